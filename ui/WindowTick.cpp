/*
 * Posts periodic work through a weak reference, so that Stop, by releasing work_, also cancels
 * ticks still queued.
 */
#include "ui/WindowTick.h"

#include <utility>

bool CWindowTick::Start(ITimerService* timers, int periodMs, std::function<void()> work)
{
    Stop();
    if (timers == nullptr)
        return false;
    work_ = std::make_shared<Work>(Work{std::move(work)});
    std::weak_ptr<Work> weak = work_;
    handle_ = timers->StartPeriodic(periodMs, [timers, weak] {
        timers->PostToWindow([weak] {
            // The locked pointer keeps the function alive during the call, even if the work itself
            // calls Stop.
            if (const auto live = weak.lock())
                live->fn();
        });
    });
    if (handle_ == 0) {
        work_.reset();
        return false;
    }
    timers_ = timers;
    return true;
}

void CWindowTick::Stop()
{
    if (handle_ != 0 && timers_ != nullptr)
        timers_->StopPeriodic(handle_);
    handle_ = 0;
    timers_ = nullptr;
    work_.reset();
}
