/*
 * Looks at copies of the queued frames on a window timer and calls back once the watched bytes are
 * no longer among them; a lost or stopped line ends the watch silently.
 */
#include "comm/SentNotice.h"

#include "comm/LineController.h"

#include <algorithm>
#include <utility>

CSentNotice::CSentNotice(ITimerService& timers, CLineController& line) : timers_(timers), line_(line)
{
}

CSentNotice::~CSentNotice()
{
    Cancel();
}

void CSentNotice::Watch(std::vector<std::uint8_t> frame, std::function<void()> sent)
{
    Cancel();
    frame_ = std::move(frame);
    sent_ = std::move(sent);
    timer_ = timers_.StartWindowTimer(kLookMs, [this] { Look(); });
}

void CSentNotice::Cancel()
{
    if (timer_ != 0)
        timers_.StopWindowTimer(timer_);
    timer_ = 0;
    sent_ = nullptr;
}

void CSentNotice::Look()
{
    if (line_.IsLineLost() || line_.Link().State() != LinkState::Polling) {
        Cancel();
        return;
    }
    const std::vector<std::vector<std::uint8_t>> waiting = line_.Queue().Frames();
    if (std::find(waiting.begin(), waiting.end(), frame_) != waiting.end())
        return;
    // Taken out first because Cancel clears sent_; with the watch already ended, the callback may
    // start a new one.
    const std::function<void()> sent = std::move(sent_);
    Cancel();
    if (sent)
        sent();
}
