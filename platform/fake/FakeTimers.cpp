#include "platform/fake/FakeTimers.h"

#include <utility>

ITimerService::Handle FakeTimerService::Start(int periodMs, Callback callback, bool window)
{
    if (failNext_ || periodMs <= 0 || !callback) {
        failNext_ = false;
        return 0;
    }
    const Handle handle = nextHandle_++;
    timers_[handle] = Timer{periodMs, now_ + periodMs, window, std::move(callback)};
    return handle;
}

ITimerService::Handle FakeTimerService::StartPeriodic(int periodMs, Callback callback)
{
    return Start(periodMs, std::move(callback), false);
}

ITimerService::Handle FakeTimerService::StartWindowTimer(int periodMs, Callback callback)
{
    return Start(periodMs, std::move(callback), true);
}

void FakeTimerService::StopPeriodic(Handle handle)
{
    timers_.erase(handle);
}

void FakeTimerService::StopWindowTimer(Handle handle)
{
    timers_.erase(handle);
}

void FakeTimerService::PostToWindow(Callback fn)
{
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(fn));
}

std::size_t FakeTimerService::PostedCount() const
{
    std::lock_guard lock(postedMutex_);
    return posted_.size();
}

int FakeTimerService::PeriodOf(Handle handle) const
{
    const auto it = timers_.find(handle);
    return it == timers_.end() ? 0 : it->second.period;
}

int FakeTimerService::RunPosted()
{
    int ran = 0;
    for (;;) {
        Callback fn;
        {
            std::lock_guard lock(postedMutex_);
            if (posted_.empty())
                return ran;
            fn = std::move(posted_.front());
            posted_.pop_front();
        }
        fn();
        ++ran;
    }
}

ITimerService::Handle FakeTimerService::NextDue(std::int64_t limit) const
{
    Handle best = 0;
    std::int64_t bestDue = limit + 1;
    // Handles grow with start order, so the first of equal due times wins.
    for (const auto& [handle, timer] : timers_) {
        if (timer.due < bestDue) {
            best = handle;
            bestDue = timer.due;
        }
    }
    return best;
}

void FakeTimerService::Advance(std::int64_t ms)
{
    const std::int64_t target = now_ + (ms > 0 ? ms : 0);
    RunPosted();
    while (const Handle handle = NextDue(target)) {
        Timer& timer = timers_[handle];
        now_ = timer.due;
        timer.due += timer.period;
        // The callback may stop or start timers, so it runs from a copy.
        Callback callback = timer.callback;
        callback();
        RunPosted();
    }
    now_ = target;
}
