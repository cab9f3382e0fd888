/*
 * Runs the Qt timer service against real timers, threads and pipes. The thread running a test is
 * the window thread, so posts, window timers and window-thread watches call back only while
 * PumpUntil processes events. Periodic callbacks come on other threads, and TickCounter and
 * WatchRecorder pass their results over under a mutex. To show that something does not happen, a
 * test lets a second periodic timer tick a number of times as a clock and then looks at the count.
 */
#include "platform/qt/QtTimerService.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Generous bound for waiting on real timers; tests end as soon as the
// condition holds, never by waiting out a time.
constexpr auto kBound = std::chrono::seconds(10);

// Runs the window thread's events until `done` holds or the bound passes.
bool PumpUntil(const std::function<bool()>& done)
{
    // The condition is tested before the deadline and before any event is processed, so one that
    // already holds returns true at once.
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // The 5 ms cap brings the loop back to the condition and the deadline even if events keep
        // arriving.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Counts ticks and lets a test wait for a number of them.
class TickCounter {
public:
    void Tick()
    {
        {
            const std::lock_guard lock(mutex_);
            ++ticks_;
        }
        // Notifies after the lock is released, so a woken waiter does not run straight into a held
        // mutex.
        changed_.notify_all();
    }
    // Waits for a total, not for new ticks: WaitFor(3) after five ticks returns at once. Because
    // the predicate is checked under the lock, a tick that came before the call is not missed.
    bool WaitFor(int ticks)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kBound, [&] { return ticks_ >= ticks; });
    }
    int Ticks()
    {
        const std::lock_guard lock(mutex_);
        return ticks_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int ticks_ = 0;
};

TEST(QtTimerService, PeriodicCallbacksRunOffTheWindowThread)
{
    QtTimerService timers;
    TickCounter counter;
    std::atomic<bool> onWindowThread{false};
    const auto windowThread = std::this_thread::get_id();
    const auto handle = timers.StartPeriodic(5, [&] {
        if (std::this_thread::get_id() == windowThread)
            onWindowThread = true;
        counter.Tick();
    });
    ASSERT_NE(handle, 0);
    ASSERT_TRUE(counter.WaitFor(3));
    // The callback refers to counter, which is declared after the service and so destroyed before
    // it; the timer has to end first.
    timers.StopPeriodic(handle);
    EXPECT_FALSE(onWindowThread);
}

TEST(QtTimerService, StopFromAnotherThreadWaitsForTheRunningCallback)
{
    QtTimerService timers;
    std::atomic<bool> entered{false};
    std::atomic<bool> stopCalled{false};
    std::atomic<bool> stopReturned{false};
    std::atomic<bool> stopReturnedDuringCallback{false};
    std::atomic<int> ticks{0};
    const auto handle = timers.StartPeriodic(1, [&] {
        ++ticks;
        // Only the first callback goes on to the long wait; later ones are just counted.
        if (entered.exchange(true))
            return;
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        while (!stopCalled && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        for (int i = 0; i < 2000; ++i)
            std::this_thread::yield(); // give a Stop that does not wait the chance to return
        // Sampled while the callback is still running. If StopPeriodic had returned without
        // waiting, the flag would be set by now.
        stopReturnedDuringCallback = stopReturned.load();
    });
    // Holds the stopper back until a callback is in progress, so that the stop has something to
    // wait for.
    while (!entered)
        std::this_thread::yield();
    std::thread stopper([&] {
        // Has to be set before the call: StopPeriodic waits for the callback, and the callback
        // waits for this flag. Set afterwards, the callback would spin until its deadline.
        stopCalled = true;
        timers.StopPeriodic(handle);
        stopReturned = true;
    });
    stopper.join();
    EXPECT_FALSE(stopReturnedDuringCallback);
    // StopPeriodic has returned by now, so the count must not move any more.
    const int afterStop = ticks;
    timers.StopPeriodic(handle); // unknown by now: ignored
    EXPECT_EQ(ticks, afterStop);
}

TEST(QtTimerService, StopFromInsideItsOwnCallbackEndsTheTicks)
{
    QtTimerService timers;
    std::atomic<int> selfStopped{0};
    ITimerService::Handle self = 0;
    std::mutex handleMutex;
    {
        // Held across StartPeriodic because the first tick may come before the handle is assigned.
        // The callback takes the same mutex and so reads self only once it is set.
        const std::lock_guard lock(handleMutex);
        self = timers.StartPeriodic(2, [&] {
            ++selfStopped;
            const std::lock_guard inner(handleMutex);
            // Runs on the callback's own thread, where waiting for the running callback to end
            // would be waiting for itself.
            timers.StopPeriodic(self);
        });
    }
    // A second timer of the same period is the clock that shows no more ticks came.
    TickCounter clock;
    const auto clockHandle = timers.StartPeriodic(2, [&] { clock.Tick(); });
    ASSERT_TRUE(clock.WaitFor(10));
    timers.StopPeriodic(clockHandle);
    EXPECT_EQ(selfStopped, 1);
}

TEST(QtTimerService, RejectsUselessTimersAndIgnoresUnknownHandles)
{
    QtTimerService timers;
    // Handle 0 stands for no timer; a period of zero or less, or an empty callback, yields it.
    EXPECT_EQ(timers.StartPeriodic(0, [] {}), 0);
    EXPECT_EQ(timers.StartPeriodic(5, nullptr), 0);
    EXPECT_EQ(timers.StartWindowTimer(-1, [] {}), 0);
    timers.StopPeriodic(0);
    timers.StopPeriodic(12345);
    timers.StopWindowTimer(12345);
}

// Under a sanitizer this also shows that no tick outlives the service.
TEST(QtTimerService, DestroyingTheServiceJoinsRunningTimers)
{
    // Lives on the heap so that it can be freed right after the service. A late tick would then
    // touch freed memory.
    auto counter = std::make_unique<TickCounter>();
    {
        // The timer is left running on purpose: ending it is up to the destructor at the close of
        // this block.
        QtTimerService timers;
        timers.StartPeriodic(1, [&] { counter->Tick(); });
        ASSERT_TRUE(counter->WaitFor(2));
    }
    counter.reset();
}

TEST(QtTimerService, PostsRunOnTheWindowThreadInPostingOrder)
{
    QtTimerService timers;
    std::vector<int> order;
    std::atomic<bool> offThread{false};
    const auto windowThread = std::this_thread::get_id();
    // The number is captured by value because the parameter is gone when the returned callback
    // runs; the rest refers to locals of the test.
    auto record = [&](int n) {
        return [&, n] {
            if (std::this_thread::get_id() != windowThread)
                offThread = true;
            order.push_back(n);
        };
    };
    for (int i = 0; i < 50; ++i)
        timers.PostToWindow(record(i));
    // Joined before the first pump, so all 100 posts are queued by then, with the window thread's
    // own 0 to 49 ahead of 50 to 99.
    std::thread poster([&] {
        for (int i = 50; i < 100; ++i)
            timers.PostToWindow(record(i));
    });
    poster.join();
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 100; }));
    EXPECT_FALSE(offThread);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(QtTimerService, WindowTimerRunsOnTheWindowThreadAndMayStopItself)
{
    QtTimerService timers;
    int once = 0;
    int repeating = 0;
    ITimerService::Handle oneShot = 0;
    // The handle needs no mutex here: the callback cannot run before PumpUntil, and by then the
    // assignment is done.
    oneShot = timers.StartWindowTimer(1, [&] {
        ++once;
        timers.StopWindowTimer(oneShot);
    });
    const auto handle = timers.StartWindowTimer(1, [&] { ++repeating; });
    // Five ticks of an equal timer give the one-shot time to fire again if its stop had failed.
    ASSERT_TRUE(PumpUntil([&] { return repeating >= 5; }));
    timers.StopWindowTimer(handle);
    EXPECT_EQ(once, 1);
}

TEST(QtTimerService, SuspendedTimerSleepsUntilResumed)
{
    QtTimerService timers;
    TickCounter sleeper;
    ITimerService::Handle self = 0;
    std::mutex handleMutex;
    {
        const std::lock_guard lock(handleMutex);
        self = timers.StartPeriodic(2, [&] {
            sleeper.Tick();
            const std::lock_guard inner(handleMutex);
            timers.SuspendPeriodic(self);
        });
    }
    ASSERT_TRUE(sleeper.WaitFor(1));
    TickCounter clock;
    const auto clockHandle = timers.StartPeriodic(2, [&] { clock.Tick(); });
    ASSERT_TRUE(clock.WaitFor(10));
    // Ten clock ticks of the same period have passed, yet the sleeper still has only the tick in
    // which it suspended itself.
    EXPECT_EQ(sleeper.Ticks(), 1);
    timers.ResumePeriodic(self);
    EXPECT_TRUE(sleeper.WaitFor(2));
    timers.StopPeriodic(clockHandle);
    timers.StopPeriodic(self);
}

// The events of a watch, for a test to wait on.
class WatchRecorder {
public:
    // The callback returns false each time, which leaves the watch resting until ArmWatch. It
    // holds a pointer to this recorder, which therefore has to outlive the watch.
    ITimerService::WatchCallback Callback()
    {
        return [this](ITimerService::WatchEvent event) {
            {
                const std::lock_guard lock(mutex_);
                events_.push_back(event);
            }
            changed_.notify_all();
            return false;
        };
    }
    bool WaitFor(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kBound, [&] { return events_.size() >= count; });
    }
    // Hands out a copy made under the lock, so a test can examine it while further events come in.
    std::vector<ITimerService::WatchEvent> Events()
    {
        const std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ITimerService::WatchEvent> events_;
};

TEST(QtTimerService, WatchWakesOnBytesAndOnHangUpAndOtherwiseRests)
{
    using Event = ITimerService::WatchEvent;
    int fds[2] = {-1, -1};
    // The read end plays the device and the write end its far side; closing the write end is the
    // hang-up.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    QtTimerService timers;
    WatchRecorder recorder;
    ITimerService::DeviceWatch device;
    device.descriptor = fds[0];
    const auto watch = timers.StartWatch(device, recorder.Callback());
    ASSERT_NE(watch, 0);
    const char byte = 1;
    ASSERT_EQ(::write(fds[1], &byte, 1), 1);
    ASSERT_TRUE(recorder.WaitFor(1));
    // The byte stays unread, yet the resting watch does not call again ...
    TickCounter clock;
    const auto clockHandle = timers.StartPeriodic(2, [&] { clock.Tick(); });
    ASSERT_TRUE(clock.WaitFor(10));
    timers.StopPeriodic(clockHandle);
    EXPECT_EQ(recorder.Events().size(), 1u);
    // ... until it is armed again.
    timers.ArmWatch(watch);
    // No new byte is written: the old one is still unread, so arming alone brings the second
    // event.
    ASSERT_TRUE(recorder.WaitFor(2));
    // Resting, it still hears the other end go.
    ::close(fds[1]);
    ASSERT_TRUE(recorder.WaitFor(3));
    EXPECT_EQ(recorder.Events(), (std::vector<Event>{Event::Readable, Event::Readable, Event::Gone}));
    // Stopped before the read end is closed, so the watch does not hold a descriptor number the
    // system may hand out again.
    timers.StopWatch(watch);
    ::close(fds[0]);
}

TEST(QtTimerService, WindowThreadWatchCallsOnceOnTheWindowThreadUntilArmedAndHearsTheDeviceGo)
{
    using Event = ITimerService::WatchEvent;
    int fds[2] = {-1, -1};
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    QtTimerService timers;
    std::vector<Event> events;
    std::vector<std::thread::id> threads;
    // How many more calls ask to be called again.
    int again = 0;
    ITimerService::DeviceWatch device;
    device.descriptor = fds[0];
    device.onWindowThread = true;
    const auto watch = timers.StartWatch(device, [&](Event event) {
        events.push_back(event);
        threads.push_back(std::this_thread::get_id());
        // Counts down the calls that ask for another. With again at 1, the next call returns true
        // and the one after it false.
        return again-- > 0;
    });
    ASSERT_NE(watch, 0);
    const char byte = 1;
    ASSERT_EQ(::write(fds[1], &byte, 1), 1);
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 1; }));
    // The byte stays unread: a resting watch does not call again, however
    // often the loop runs ...
    TickCounter clock;
    const auto clockHandle = timers.StartPeriodic(2, [&] { clock.Tick(); });
    // Pumps instead of blocking in clock.WaitFor: with the window thread asleep the watch could
    // not call at all, and its silence would prove nothing.
    ASSERT_TRUE(PumpUntil([&] { return clock.Ticks() >= 10; }));
    EXPECT_EQ(events.size(), 1u);
    // ... until armed, here from another thread; asked to, it stays armed.
    again = 1;
    std::thread([&] { timers.ArmWatch(watch); }).join();
    // The arm brings call two, which asks to stay armed, and that brings call three, which rests.
    ASSERT_TRUE(PumpUntil([&] { return events.size() >= 3; }));
    ASSERT_TRUE(PumpUntil([&] { return clock.Ticks() >= 20; }));
    EXPECT_EQ(events.size(), 3u);
    char taken = 0;
    // Takes the byte away so that the next event can only be the hang-up, not another Readable.
    ASSERT_EQ(::read(fds[0], &taken, 1), 1);
    timers.ArmWatch(watch);
    ::close(fds[1]);
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 4; }));
    EXPECT_EQ(events.back(), Event::Gone);
    EXPECT_EQ(events[0], Event::Readable);
    for (const std::thread::id id : threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    // After a hang-up, only an arm would call again; stopped, nothing does.
    timers.StopWatch(watch);
    // The handle is stopped by now, so arming it must have no effect.
    timers.ArmWatch(watch);
    const int before = clock.Ticks();
    ASSERT_TRUE(PumpUntil([&] { return clock.Ticks() >= before + 10; }));
    timers.StopPeriodic(clockHandle);
    EXPECT_EQ(events.size(), 4u);
    ::close(fds[0]);
}

} // namespace
