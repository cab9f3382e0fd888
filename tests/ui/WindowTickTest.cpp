/*
 * Tests that CWindowTick passes its work from the periodic timer to the window thread, and drops
 * it once the tick is stopped, restarted or destroyed. SplitTimers stands in for the timer
 * service: FireAll plays the timer thread, RunPosted the window thread, and a test acts between
 * the two.
 */
#include "ui/WindowTick.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

// Keeps the timer thread's callbacks and the posted work apart, so a test
// can stop a timer between a tick's post and its run on the window thread.
class SplitTimers : public ITimerService {
public:
    Handle StartPeriodic(int, Callback cb) override
    {
        periodic[next] = std::move(cb);
        return next++;
    }
    void StopPeriodic(Handle h) override { periodic.erase(h); }
    Handle StartWindowTimer(int, Callback) override { return 0; }
    void StopWindowTimer(Handle) override {}
    void PostToWindow(Callback fn) override { posted.push_back(std::move(fn)); }
    std::int64_t NowMs() const override { return 0; }

    void FireAll()
    {
        for (auto& [h, cb] : periodic)
            cb();
    }
    void RunPosted()
    {
        // Moved out first, so work that posts again waits for the next call and cannot disturb
        // this loop.
        auto work = std::move(posted);
        posted.clear();
        for (auto& fn : work)
            fn();
    }

    std::map<Handle, Callback> periodic;
    std::vector<Callback> posted;
    // Starts at 1, so no periodic handle equals the 0 that StartWindowTimer returns.
    Handle next = 1;
};

TEST(WindowTick, WorkRunsOnlyThroughThePostAndNotAfterStop)
{
    SplitTimers timers;
    int runs = 0;
    CWindowTick tick;
    ASSERT_TRUE(tick.Start(&timers, 30, [&] { ++runs; }));
    timers.FireAll();
    EXPECT_EQ(runs, 0); // the timer thread only posts
    timers.RunPosted();
    EXPECT_EQ(runs, 1);

    timers.FireAll();
    tick.Stop();
    timers.RunPosted();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(timers.periodic.empty());
}

TEST(WindowTick, RestartDropsTicksOfTheEarlierRunAndDestructionStops)
{
    SplitTimers timers;
    std::vector<int> runs;
    {
        CWindowTick tick;
        tick.Start(&timers, 30, [&] { runs.push_back(1); });
        timers.FireAll();
        tick.Start(&timers, 30, [&] { runs.push_back(2); });
        EXPECT_EQ(timers.periodic.size(), 1u);
        // Two posts are now queued, one from each run; only the second may add to runs.
        timers.FireAll();
        timers.RunPosted();
        timers.FireAll();
    }
    // The post made just before the destructor ran is still queued and must do nothing.
    timers.RunPosted();
    EXPECT_EQ(runs, std::vector<int>{2});
    EXPECT_TRUE(timers.periodic.empty());
}

TEST(WindowTick, NoServiceOrNoTimerIsNotRunning)
{
    CWindowTick tick;
    EXPECT_FALSE(tick.Start(nullptr, 30, [] {}));
    EXPECT_FALSE(tick.IsRunning());
}

} // namespace
