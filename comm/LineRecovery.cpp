#include "comm/LineRecovery.h"

#include <utility>

CLineRecovery::CLineRecovery(ITimerService& timers, std::function<bool()> reopen, std::function<void()> back)
    : timers_(timers), reopen_(std::move(reopen)), back_(std::move(back))
{
}

CLineRecovery::~CLineRecovery()
{
    Cancel();
}

void CLineRecovery::Start()
{
    if (timer_ != 0)
        return;
    attempts_ = 0;
    // On the window thread: reopening touches the link, the queue and the
    // timers of the line.
    timer_ = timers_.StartWindowTimer(kRetryMs, [this] { Tick(); });
}

void CLineRecovery::Cancel()
{
    if (timer_ == 0)
        return;
    timers_.StopWindowTimer(timer_);
    timer_ = 0;
}

void CLineRecovery::Tick()
{
    ++attempts_;
    if (!reopen_())
        return;
    Cancel();
    back_();
}
