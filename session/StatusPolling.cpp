/*
 * Turns a repeating window timer into status requests on the line, at most one a tick. Tick picks
 * the slot; Request queues the message and then tells the listener. AsksWithin reads the round's
 * position to foretell a slot's turn without moving it. Stopping or holding leaves the counters
 * alone, so the turns resume where they were.
 */
#include "session/StatusPolling.h"

#include <algorithm>
#include <utility>

CStatusPolling::CStatusPolling(ITimerService& timers, CLineController& line, const CLoudspeakerSystem& system,
                               std::function<bool()> onEditPage)
    : timers_(timers), line_(line), system_(system), onEditPage_(std::move(onEditPage))
{
}

CStatusPolling::~CStatusPolling()
{
    Stop();
}

void CStatusPolling::Start()
{
    Stop();
    timer_ = timers_.StartWindowTimer(kPeriodMs, [this] { Tick(); });
}

void CStatusPolling::Stop()
{
    if (timer_ == 0)
        return;
    timers_.StopWindowTimer(timer_);
    timer_ = 0;
}

void CStatusPolling::Request(int slot)
{
    // A slot no scan gave an ID has no loudspeaker to ask.
    if (!system_.HasDeviceId(slot))
        return;
    line_.Send(line::StatusRequest{system_.StatusAddress(slot)});
    if (asked_)
        asked_(slot);
}

bool CStatusPolling::AsksWithin(int slot, int ms) const
{
    if (timer_ == 0 || held_ || !system_.HasDeviceId(slot))
        return false;
    if (onEditPage_())
        return slot == system_.GetCurrent() && ms >= kPeriodMs;
    const int found = std::min(system_.GetFound(), system_.GetCount());
    if (slot < 0 || slot >= found)
        return false;
    const int next = pollIndex_ >= found ? 0 : pollIndex_;
    // The next tick counts as 1: with 4 found and member 3 next, slot 1 is asked after (1 - 3 + 4)
    // % 4 + 1 = 3 ticks, 600 ms.
    const int ticks = (slot - next + found) % found + 1;
    return ticks * kPeriodMs <= ms;
}

void CStatusPolling::Tick()
{
    if (held_)
        return;
    const int found = std::min(system_.GetFound(), system_.GetCount());
    if (onEditPage_()) {
        const int current = system_.GetCurrent();
        if (++editPollTicks_ >= kEditTicksPerRetry) {
            editPollTicks_ = 0;
            // The silent members take turns: one gone for good must not keep
            // another that missed a reply from being asked again.
            for (int k = 1; k <= found; ++k) {
                // Begins after the last retried member and ends on it: with 4 found and 1 asked
                // last, the order is 2, 3, 0, 1.
                const int slot = (retryIndex_ + k) % found;
                if (slot != current && !system_.IsAnswering(slot)) {
                    retryIndex_ = slot;
                    Request(slot);
                    return;
                }
            }
        }
        if (current >= 0)
            Request(current);
        return;
    }
    if (found <= 0)
        return;
    if (pollIndex_ >= found)
        pollIndex_ = 0;
    // A member without a device ID still uses up its turn, though Request sends nothing.
    Request(pollIndex_);
    if (++pollIndex_ >= found)
        pollIndex_ = 0;
}
