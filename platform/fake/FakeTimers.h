#pragma once

#include "platform/Timers.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

// A manual clock for tests. Nothing runs by itself: Advance moves time
// forward and runs every callback that falls due, in time order (timers due
// at the same instant in the order they were started), each followed by the
// posted functions it caused, as the window thread would keep up with them.
// A suspended timer keeps its beat but its ticks are left out. The fake
// cannot wait on a descriptor: a device watch asks its device every
// lookEveryMs of the clock, as a timer started with the watch, so a line
// reads on the same beat as the poller it stands in for. Background work
// runs when the clock next advances, before the timers.
class FakeTimerService final : public ITimerService {
public:
    Handle StartPeriodic(int periodMs, Callback callback) override;
    void StopPeriodic(Handle handle) override;
    void SuspendPeriodic(Handle handle) override;
    void ResumePeriodic(Handle handle) override;
    bool CanWatch() const override { return true; }
    Handle StartWatch(const DeviceWatch& watch, WatchCallback callback) override;
    void ArmWatch(Handle handle) override;
    void StopWatch(Handle handle) override;
    Handle StartWindowTimer(int periodMs, Callback callback) override;
    void StopWindowTimer(Handle handle) override;
    void PostToWindow(Callback fn) override;
    // Held until the clock next advances (or RunBackground), so a test sees
    // the window go on while the work is under way.
    bool RunInBackground(Callback work) override;
    std::int64_t NowMs() const override { return now_; }
    // False unless a test says otherwise: then the callers that would post
    // to the window act at once, as in the window thread's own loop.
    bool OnWindowThread() const override { return onWindowThread_; }
    void SetOnWindowThread(bool on) { onWindowThread_ = on; }

    // Runs the background work handed over so far, each followed by what it
    // posted; returns how many ran.
    int RunBackground();
    std::size_t BackgroundCount() const { return background_.size(); }

    // Moves the clock forward by `ms`, running what falls due on the way.
    void Advance(std::int64_t ms);
    // Runs posted functions until none is left; returns how many ran.
    int RunPosted();

    // Watches count as timers: each has its beat.
    bool IsRunning(Handle handle) const { return timers_.count(handle) != 0; }
    bool IsSuspended(Handle handle) const;
    int PeriodOf(Handle handle) const;
    int RunningCount() const { return static_cast<int>(timers_.size()); }
    std::size_t PostedCount() const;

    // Makes the next Start* fail (returns 0), as when no timer can be had.
    void FailNextStart() { failNext_ = true; }

private:
    struct Timer {
        int period = 0;
        std::int64_t due = 0;
        bool window = false;
        bool suspended = false;
        Callback callback;
    };
    enum class WatchMode { Armed, Quiet, Resting };
    struct Watch {
        DeviceWatch device;
        WatchCallback callback;
        WatchMode mode = WatchMode::Armed;
    };

    Handle Start(int periodMs, Callback callback, bool window);
    // The timer due first at or before `limit`, or 0.
    Handle NextDue(std::int64_t limit) const;
    // One look of a watch at its device.
    void LookAt(Handle watch);

    std::int64_t now_ = 0;
    Handle nextHandle_ = 1;
    bool failNext_ = false;
    bool onWindowThread_ = false;
    std::map<Handle, Timer> timers_;
    std::map<Handle, Watch> watches_;
    mutable std::mutex postedMutex_;
    std::deque<Callback> posted_;
    std::deque<Callback> background_;
};
