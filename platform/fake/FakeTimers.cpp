/*
 * Runs timers, device watches, posted functions and background work from a clock that moves only
 * in Advance. A watch is an entry in watches_ plus a timer under the same handle, whose tick calls
 * LookAt. The posted queue has a mutex, so other threads may post; the timers, watches and
 * background queue have none and belong to the thread that drives the clock.
 */
#include "platform/fake/FakeTimers.h"

#include <utility>

ITimerService::Handle FakeTimerService::Start(int periodMs, Callback callback, bool window)
{
    // A refused start also uses up a failure asked for by FailNextStart, whatever the reason for
    // the refusal. Handles begin at 1, so 0 can mean failure.
    if (failNext_ || periodMs <= 0 || !callback) {
        failNext_ = false;
        return 0;
    }
    const Handle handle = nextHandle_++;
    timers_[handle] = Timer{periodMs, now_ + periodMs, window, false, std::move(callback)};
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

void FakeTimerService::SuspendPeriodic(Handle handle)
{
    if (const auto it = timers_.find(handle); it != timers_.end())
        it->second.suspended = true;
}

void FakeTimerService::ResumePeriodic(Handle handle)
{
    if (const auto it = timers_.find(handle); it != timers_.end())
        it->second.suspended = false;
}

bool FakeTimerService::IsSuspended(Handle handle) const
{
    const auto it = timers_.find(handle);
    return it != timers_.end() && it->second.suspended;
}

ITimerService::Handle FakeTimerService::StartWatch(const DeviceWatch& watch, WatchCallback callback)
{
    if (!callback || !watch.readable || !watch.gone) {
        failNext_ = false;
        return 0;
    }
    // The beat is a timer of its own: same handle, same ordering as the rest.
    const Handle handle = nextHandle_;
    if (Start(
            watch.lookEveryMs, [this, handle] { LookAt(handle); }, false) == 0)
        return 0;
    watches_[handle] = Watch{watch, std::move(callback), WatchMode::Armed};
    return handle;
}

void FakeTimerService::ArmWatch(Handle handle)
{
    if (const auto it = watches_.find(handle); it != watches_.end())
        it->second.mode = WatchMode::Armed;
}

void FakeTimerService::StopWatch(Handle handle)
{
    // The timer goes only if the handle was a watch, so a plain timer's handle passed here does no
    // harm.
    if (watches_.erase(handle) != 0)
        timers_.erase(handle);
}

void FakeTimerService::LookAt(Handle handle)
{
    const auto it = watches_.find(handle);
    // Resting, entered once the device is gone, stops the looks until the watch is armed again;
    // the timer itself keeps ticking.
    if (it == watches_.end() || it->second.mode == WatchMode::Resting)
        return;
    Watch& watch = it->second;
    WatchEvent event = WatchEvent::Gone;
    if (watch.device.gone()) {
        watch.mode = WatchMode::Resting;
    } else if (watch.mode == WatchMode::Armed && watch.device.readable()) {
        event = WatchEvent::Readable;
        // Quiet holds back further readable events until the watch is armed again, but a device
        // that goes away is still reported.
        watch.mode = WatchMode::Quiet;
    } else {
        return;
    }
    // The callback may stop the watch, so it runs from a copy.
    WatchCallback callback = watch.callback;
    // A true result arms the watch again. It is looked up afresh, because the callback may have
    // erased it and left the earlier iterator and reference dangling.
    if (callback(event)) {
        if (const auto still = watches_.find(handle); still != watches_.end())
            still->second.mode = WatchMode::Armed;
    }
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
            // Taken out under the lock but run after it is released, so a posted function may post
            // more; those run in this same call.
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
    // One past the limit lets the strict comparison accept a timer due exactly at it: with a limit
    // of 20, a timer due at 20 beats 21.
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

bool FakeTimerService::RunInBackground(Callback work)
{
    if (!work)
        return false;
    background_.push_back(std::move(work));
    return true;
}

int FakeTimerService::RunBackground()
{
    int ran = 0;
    // Work that queues more work extends this loop, so the added work runs in the same call.
    while (!background_.empty()) {
        Callback work = std::move(background_.front());
        background_.pop_front();
        work();
        RunPosted();
        ++ran;
    }
    return ran;
}

void FakeTimerService::Advance(std::int64_t ms)
{
    const std::int64_t target = now_ + (ms > 0 ? ms : 0);
    RunPosted();
    RunBackground();
    while (const Handle handle = NextDue(target)) {
        Timer& timer = timers_[handle];
        now_ = timer.due;
        // Moved on before the callback, which may erase this timer, and before the suspended
        // check, or a suspended timer would stay due and the loop would not end. With a period of
        // 10 started at 0, Advance(25) ticks at 10 and 20, leaves the clock at 25 and the next
        // tick due at 30.
        timer.due += timer.period;
        if (timer.suspended)
            continue;
        // The callback may stop or start timers, so it runs from a copy.
        Callback callback = timer.callback;
        callback();
        RunPosted();
    }
    now_ = target;
}
