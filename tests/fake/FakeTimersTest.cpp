/*
 * Drives the fake timer service by hand and compares what its callbacks wrote down with the exact
 * millisecond and order expected. Time moves only inside Advance, which runs whatever falls due on
 * the way, so no test waits for real. Periodic timers, window timers, posted work and device
 * watches share that one clock.
 */
#include "platform/fake/FakeTimers.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// The fake clock is what every timing test stands on, so its ordering rules
// are pinned down here.

TEST(FakeTimerService, RunsDueCallbacksInTimeOrderWithTiesInStartOrder)
{
    FakeTimerService timers;
    std::vector<std::string> log;
    timers.StartPeriodic(5, [&] { log.push_back("a@" + std::to_string(timers.NowMs())); });
    timers.StartWindowTimer(10, [&] { log.push_back("b@" + std::to_string(timers.NowMs())); });
    // Both timers are due at 10 and at 20, and the one started first goes first each time. Inside
    // a callback the clock reads the due time, not the end of the Advance.
    timers.Advance(20);
    EXPECT_EQ(log, (std::vector<std::string>{"a@5", "a@10", "b@10", "a@15", "a@20", "b@20"}));
    EXPECT_EQ(timers.NowMs(), 20);
}

TEST(FakeTimerService, PostedWorkRunsRightAfterTheTickThatPostedIt)
{
    FakeTimerService timers;
    std::vector<std::string> log;
    timers.StartPeriodic(5, [&] {
        log.push_back("tick");
        // Posted work does not wait for the Advance to end: it even goes before the other timer,
        // due at the same 5 ms.
        timers.PostToWindow([&] { log.push_back("posted"); });
    });
    timers.StartPeriodic(5, [&] { log.push_back("other"); });
    timers.Advance(5);
    EXPECT_EQ(log, (std::vector<std::string>{"tick", "posted", "other"}));
}

TEST(FakeTimerService, CallbackMayStopItselfAndStartAnother)
{
    FakeTimerService timers;
    int first = 0;
    int second = 0;
    // Declared ahead of the start because the callback reads it by reference; the handle is in it
    // before Advance first runs the callback.
    ITimerService::Handle self = 0;
    self = timers.StartPeriodic(10, [&] {
        ++first;
        timers.StopPeriodic(self);
        timers.StartPeriodic(3, [&] { ++second; });
    });
    timers.Advance(19);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 3); // at 13, 16 and 19
    EXPECT_FALSE(timers.IsRunning(self));
}

TEST(FakeTimerService, FailedStartGivesNoHandleAndNothingRuns)
{
    FakeTimerService timers;
    timers.FailNextStart();
    int ticks = 0;
    EXPECT_EQ(timers.StartPeriodic(5, [&] { ++ticks; }), 0);
    timers.Advance(50);
    EXPECT_EQ(ticks, 0);
    // The failure is used up by one start; the next gets a handle.
    EXPECT_NE(timers.StartPeriodic(5, [&] { ++ticks; }), 0);
}

TEST(FakeTimerService, SuspendedTimerKeepsItsBeatButLeavesItsTicksOut)
{
    FakeTimerService timers;
    std::vector<std::int64_t> ticks;
    const ITimerService::Handle pacer = timers.StartPeriodic(5, [&] { ticks.push_back(timers.NowMs()); });
    timers.Advance(5);
    timers.SuspendPeriodic(pacer);
    // The beats at 10 and 15 fall in the pause and are not made up. The next tick comes at 20, on
    // the old beat, not at 22, five after the resume.
    timers.Advance(12); // 17
    EXPECT_TRUE(timers.IsSuspended(pacer));
    timers.ResumePeriodic(pacer);
    timers.Advance(8); // 25
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{5, 20, 25}));
    EXPECT_EQ(timers.RunningCount(), 1);
}

// A device whose readiness a test sets by hand, and what its watch says.
struct WatchedDevice {
    bool readable = false;
    bool gone = false;
    bool askAgain = false;
    std::vector<std::string> events;

    ITimerService::DeviceWatch Watch()
    {
        ITimerService::DeviceWatch watch;
        watch.readable = [this] { return readable; };
        watch.gone = [this] { return gone; };
        return watch;
    }
    ITimerService::WatchCallback Callback(FakeTimerService& timers)
    {
        // The device and the timers are held by reference and must outlive the watch. askAgain is
        // read at each call, so a test can change it between calls.
        return [this, &timers](ITimerService::WatchEvent event) {
            events.push_back((event == ITimerService::WatchEvent::Gone ? "gone@" : "readable@") +
                             std::to_string(timers.NowMs()));
            return askAgain;
        };
    }
};

TEST(FakeTimerService, WatchLooksOnItsBeatAndRestsAsItsCallbackSays)
{
    FakeTimerService timers;
    WatchedDevice device;
    const ITimerService::Handle watch = timers.StartWatch(device.Watch(), device.Callback(timers));
    ASSERT_NE(watch, 0);
    device.readable = true;
    timers.Advance(12);
    // Called once: resting after it, until armed again.
    EXPECT_EQ(device.events, (std::vector<std::string>{"readable@5"}));
    // Armed at 12, the watch looks again at 15, and at 20 because the callback now returns true.
    timers.ArmWatch(watch);
    device.askAgain = true;
    timers.Advance(10);
    EXPECT_EQ(device.events, (std::vector<std::string>{"readable@5", "readable@15", "readable@20"}));
    // Resting after a readable call, the device's going still wakes it; then nothing does.
    device.askAgain = false;
    // The look at 25 calls back once more and returns false, so the watch rests again.
    timers.Advance(5);
    device.gone = true;
    timers.Advance(20);
    EXPECT_EQ(device.events.back(), "gone@30");
    EXPECT_EQ(device.events.size(), 5u);
    timers.StopWatch(watch);
    EXPECT_EQ(timers.RunningCount(), 0);
    timers.FailNextStart();
    EXPECT_EQ(timers.StartWatch(device.Watch(), device.Callback(timers)), 0);
}
