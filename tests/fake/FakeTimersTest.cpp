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
    EXPECT_NE(timers.StartPeriodic(5, [&] { ++ticks; }), 0);
}
