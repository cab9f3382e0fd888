/*
 * Runs the serial link on fake ports and a fake clock and checks its states, the events it hands
 * to its target and what it does when the device vanishes. Advancing the clock makes the polls
 * happen; a poll that finds bytes, errors or a loss leads to an event, which the target stores as
 * text. After announcing bytes the link keeps quiet until its owner reads, and much of the file
 * depends on this arming and disarming. The later tests hold back posted functions, or let the
 * link work inside the window thread, to check the order of events and the lifetime of the link.
 */
#include "comm/SerialLink.h"

#include "platform/fake/FakeSerialPorts.h"
#include "platform/fake/FakeTimers.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

class RecordingTarget final : public ISerialLinkTarget {
public:
    // All kinds share one list, so the tests can also check their order.
    std::vector<std::string> events;
    void OnSerialRxReady(CSerialLink&, std::uint32_t pending) override
    {
        events.push_back("rx " + std::to_string(pending));
    }
    void OnSerialLineError(CSerialLink&, std::uint32_t errors) override
    {
        events.push_back("error " + std::to_string(errors));
    }
    void OnSerialLineLost(CSerialLink&) override { events.push_back("lost"); }
};

class SerialLinkTest : public ::testing::Test {
protected:
    SerialLinkTest()
    {
        link = std::make_unique<CSerialLink>(timers, ports);
        link->SetTargetWindow(&target);
    }

    int ReadAll()
    {
        std::uint8_t buffer[64];
        int total = 0;
        while (const int n = link->Read(buffer, sizeof buffer))
            total += n;
        return total;
    }

    FakeTimerService timers;
    FakeSerialPorts ports;
    // Made from `ports`, which therefore has to be declared first. Port 1 is the one the link
    // opens when no number was set.
    FakeSerialLine& line = ports.Port(1);
    RecordingTarget target;
    // Declared last and so destroyed first, while the timers, ports and target it refers to still
    // exist.
    std::unique_ptr<CSerialLink> link;
};

TEST_F(SerialLinkTest, StatesAnswerAsTheLinkStands)
{
    // Closing a closed link succeeds, since nothing is left to do, but starting or stopping the
    // polling needs an open one.
    EXPECT_TRUE(link->Close());
    EXPECT_FALSE(link->StopPolling());
    EXPECT_FALSE(link->StartPolling());
    EXPECT_EQ(link->State(), LinkState::Closed);

    ASSERT_TRUE(link->Open());
    // A repeated call reports success without acting again, as the single open counted below
    // shows. The same goes for the timer and the drain further down.
    EXPECT_TRUE(link->Open());
    EXPECT_EQ(line.OpenCount(), 1);
    EXPECT_EQ(link->State(), LinkState::Open);

    ASSERT_TRUE(link->StartPolling());
    EXPECT_TRUE(link->StartPolling());
    EXPECT_EQ(timers.RunningCount(), 1);
    // The period is fixed while the timer runs and can be set again once polling has stopped.
    EXPECT_FALSE(link->SetPollPeriod(10));
    EXPECT_EQ(link->State(), LinkState::Polling);

    EXPECT_TRUE(link->StopPolling());
    EXPECT_TRUE(link->StopPolling());
    EXPECT_EQ(line.DrainCount(), 1);
    EXPECT_EQ(timers.RunningCount(), 0);
    EXPECT_TRUE(link->SetPollPeriod(10));
    EXPECT_EQ(link->State(), LinkState::Stopped);

    EXPECT_TRUE(link->Close());
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(link->State(), LinkState::Closed);
}

TEST_F(SerialLinkTest, OpenFailsStaysClosedAndTellsWhy)
{
    // Port 2 gets a path but no line behind it, which makes it a name that leads nowhere.
    ports.SetPath(2, "/dev/ttyUSB0");
    const struct {
        const char* what;
        int port;
        bool busy;
        SerialOpenError refusal;
        // Here the device does open and only then refuses its settings. The link must close it
        // again, which the IsOpen check in the loop covers.
        bool failConfigure;
        SerialOpenError reason;
        const char* path;
    } cases[] = {
        {"port 0 names no device", 0, false, SerialOpenError::None, false, SerialOpenError::NoSuchDevice, ""},
        {"nothing at the path", 2, false, SerialOpenError::None, false, SerialOpenError::NoSuchDevice, "/dev/ttyUSB0"},
        {"in use by another program", 1, true, SerialOpenError::None, false, SerialOpenError::InUse, "/dev/ttyS0"},
        {"no permission", 1, false, SerialOpenError::PermissionDenied, false, SerialOpenError::PermissionDenied,
         "/dev/ttyS0"},
        {"not a terminal", 1, false, SerialOpenError::NotSerial, false, SerialOpenError::NotSerial, "/dev/ttyS0"},
        {"line settings refused", 1, false, SerialOpenError::None, true, SerialOpenError::Failed, "/dev/ttyS0"},
    };
    for (const auto& c : cases) {
        // Line and link are shared by all rows, so every switch is set anew; one left over would
        // give the next row a wrong reason.
        line.SetBusy(c.busy);
        line.FailOpen(c.refusal);
        line.FailConfigure(c.failConfigure);
        link->SetPortNumber(static_cast<std::uint8_t>(c.port));
        EXPECT_FALSE(link->Open()) << c.what;
        EXPECT_EQ(link->OpenError(), c.reason) << c.what;
        EXPECT_EQ(link->DevicePath(), c.path) << c.what;
        EXPECT_EQ(link->State(), LinkState::Closed) << c.what;
        EXPECT_FALSE(line.IsOpen()) << c.what;
    }
    line.SetBusy(false);
    line.FailOpen(SerialOpenError::None);
    line.FailConfigure(false);
    link->SetPortNumber(1);
    ASSERT_TRUE(link->Open());
    // The reason of the last failure must not outlive a successful opening.
    EXPECT_EQ(link->OpenError(), SerialOpenError::None);
}

TEST_F(SerialLinkTest, PortNumberNamesItsDevice)
{
    FakeSerialLine& twelve = ports.Port(12);
    link->SetPortNumber(12);
    EXPECT_EQ(link->PortName(), "COM12");
    ASSERT_TRUE(link->Open());
    EXPECT_TRUE(twelve.IsOpen());
    // Port numbers start at 1 and the device names at 0, so 12 leads to ttyS11.
    EXPECT_EQ(ports.DevicePath(12), "/dev/ttyS11");
}

TEST_F(SerialLinkTest, OneBytesWaitingEventUntilTheWindowReads)
{
    ASSERT_TRUE(link->Open());
    ASSERT_TRUE(link->StartPolling());
    timers.Advance(20);
    EXPECT_TRUE(target.events.empty());

    line.Send(Bytes{1, 2, 3});
    timers.Advance(5);
    EXPECT_EQ(target.events, (std::vector<std::string>{"rx 3"}));
    // The notice was used up by the first three bytes, so these two cause no event however often
    // the poll runs.
    line.Send(Bytes{4, 5});
    timers.Advance(50);
    EXPECT_EQ(target.events.size(), 1u);

    std::uint8_t byte = 0;
    // Reading a single byte is enough to arm the notice again. Of the 3 + 2 bytes four are left,
    // so the next poll says "rx 4".
    ASSERT_EQ(link->Read(&byte, 1), 1);
    EXPECT_TRUE(link->NoticeArmed());
    timers.Advance(5);
    EXPECT_EQ(target.events, (std::vector<std::string>{"rx 3", "rx 4"}));

    EXPECT_EQ(ReadAll(), 4);
    // This read arms the notice too, but with no bytes waiting the polls stay silent.
    EXPECT_EQ(link->Read(&byte, 1), 0);
    timers.Advance(50);
    EXPECT_EQ(target.events.size(), 2u);
}

TEST_F(SerialLinkTest, StartPollingDiscardsEarlierBytes)
{
    ASSERT_TRUE(link->Open());
    // The start of a frame that came before anyone listened. Kept, it would be joined to the first
    // bytes of a later frame.
    line.Send(Bytes{0xF0, 0x01});
    ASSERT_TRUE(link->StartPolling());
    timers.Advance(20);
    EXPECT_TRUE(target.events.empty());
    EXPECT_EQ(line.Pending(), 0u);
}

TEST_F(SerialLinkTest, LineErrorsArePostedOnlyWhileArmed)
{
    ASSERT_TRUE(link->Open());
    ASSERT_TRUE(link->StartPolling());
    // Both are found by the same poll. The error is posted first, and the byte notice then disarms
    // the link.
    line.InjectErrors(0x08);
    line.Send(Bytes{1});
    timers.Advance(5);
    EXPECT_EQ(target.events, (std::vector<std::string>{"error 8", "rx 1"}));
    // While disarmed, the error must be held back and not lost: it comes out at the first poll
    // after the read.
    line.InjectErrors(0x02);
    timers.Advance(20);
    EXPECT_EQ(target.events.size(), 2u);
    ReadAll();
    timers.Advance(5);
    EXPECT_EQ(target.events.back(), "error 2");
}

TEST_F(SerialLinkTest, FailedPollTimerLeavesTheLinkOpen)
{
    ASSERT_TRUE(link->Open());
    timers.FailNextStart();
    EXPECT_FALSE(link->StartPolling());
    // The device stays usable and only the polling is missing, so the link goes back to Open and
    // not to Closed.
    EXPECT_EQ(link->State(), LinkState::Open);
    line.Send(Bytes{1});
    timers.Advance(20);
    EXPECT_TRUE(target.events.empty());
}

TEST_F(SerialLinkTest, VanishedDeviceIsReportedOnceAndOpensAgain)
{
    ASSERT_TRUE(link->Open());
    ASSERT_TRUE(link->StartPolling());
    line.Send(Bytes{1, 2});
    // Two bytes are still waiting when the device goes. The loss takes precedence: no "rx 2" is
    // reported and the read below gives 0.
    line.Unplug();
    timers.Advance(20);
    EXPECT_EQ(target.events, (std::vector<std::string>{"lost"}));
    std::uint8_t buffer[4] = {0xF0, 0x31, 0x00, 0xF7};
    EXPECT_EQ(link->Read(buffer, 4), 0);
    EXPECT_EQ(link->Write(buffer, 4), -1);
    // Further polls meet the same missing device and must not repeat the news.
    timers.Advance(20);
    EXPECT_EQ(target.events.size(), 1u);

    link->Close();
    EXPECT_EQ(link->State(), LinkState::Closed);
    // The device is still gone, so the link must say so instead of trusting the earlier opening.
    EXPECT_FALSE(link->Open());
    EXPECT_EQ(link->OpenError(), SerialOpenError::NoSuchDevice);
    line.Plug();
    ASSERT_TRUE(link->Open());
    ASSERT_TRUE(link->StartPolling());
    EXPECT_EQ(link->Write(buffer, 4), 4);
    EXPECT_EQ(line.Written(), Bytes(buffer, buffer + 4));

    // The next loss of the new opening is news again.
    line.Unplug();
    timers.Advance(5);
    EXPECT_EQ(target.events, (std::vector<std::string>{"lost", "lost"}));
}

TEST_F(SerialLinkTest, LossSeenWhileTheWindowHasNotReadIsStillReported)
{
    // The notice is disarmed while bytes wait unread; the loss must not wait
    // for the read.
    ASSERT_TRUE(link->Open());
    ASSERT_TRUE(link->StartPolling());
    line.Send(Bytes{1});
    timers.Advance(5);
    // Without a disarmed notice the rest of the test would prove nothing.
    ASSERT_FALSE(link->NoticeArmed());
    line.Unplug();
    timers.Advance(5);
    EXPECT_EQ(target.events, (std::vector<std::string>{"rx 1", "lost"}));
}

// Runs timers on a fake clock but keeps posted functions until told.
class HoldingTimers final : public ITimerService {
public:
    Handle StartPeriodic(int periodMs, Callback callback) override
    {
        return clock.StartPeriodic(periodMs, std::move(callback));
    }
    void StopPeriodic(Handle handle) override { clock.StopPeriodic(handle); }
    Handle StartWindowTimer(int periodMs, Callback callback) override
    {
        return clock.StartWindowTimer(periodMs, std::move(callback));
    }
    void StopWindowTimer(Handle handle) override { clock.StopWindowTimer(handle); }
    // Collects what the link posts instead of running it, so a test can change the link first and
    // then call the function itself, as a busy window thread would.
    void PostToWindow(Callback fn) override { held.push_back(std::move(fn)); }
    std::int64_t NowMs() const override { return clock.NowMs(); }

    // Periodic calls still run when this clock advances, so polls happen while their events are
    // held.
    FakeTimerService clock;
    std::vector<Callback> held;
};

TEST(SerialLinkLifetime, EventsOfAnEarlierOpeningAreDropped)
{
    HoldingTimers timers;
    FakeSerialPorts ports;
    FakeSerialLine& line = ports.Port(1);
    RecordingTarget target;
    CSerialLink link(timers, ports);
    link.SetTargetWindow(&target);
    ASSERT_TRUE(link.Open());
    ASSERT_TRUE(link.StartPolling());
    line.Unplug();
    timers.clock.Advance(5);
    ASSERT_EQ(timers.held.size(), 1u);
    // Reopened (the user chose the port again) before the loss was handled.
    link.Close();
    // The line is back before the old event runs, so its "lost" would be false for the new
    // opening.
    line.Plug();
    ASSERT_TRUE(link.Open());
    // The held function belongs to the first opening and has to recognise that another one has
    // taken its place.
    timers.held.front()();
    EXPECT_TRUE(target.events.empty());
}

TEST(SerialLinkLifetime, EventsPostedBeforeTheLinkWentAwayAreDropped)
{
    HoldingTimers timers;
    FakeSerialPorts ports;
    RecordingTarget target;
    // Held by pointer so that it can be destroyed in the middle of the test while the timers and
    // their held functions live on.
    auto link = std::make_unique<CSerialLink>(timers, ports);
    link->SetTargetWindow(&target);
    ports.Port(1).Send(Bytes{1});
    ASSERT_TRUE(link->Open());
    ASSERT_TRUE(link->StartPolling());
    // Sent again after polling began, because StartPolling throws away what came before it.
    ports.Port(1).Send(Bytes{1});
    timers.clock.Advance(5);
    ASSERT_EQ(timers.held.size(), 1u);
    link.reset();
    // Runs after the link is gone, so it must find that out without touching the link and must
    // leave the target alone.
    timers.held.front()();
    EXPECT_TRUE(target.events.empty());
}

// Woken in the window thread's own loop, the link has its target read there
// and then: nothing is posted, the notice stays armed, the line errors come
// after the read, and a loss rests the watch.
TEST(SerialLinkInTheWindowLoop, TheTargetReadsAtOnceAndNothingIsPosted)
{
    HoldingTimers timers;
    timers.clock.SetOnWindowThread(true);
    // The fake's watch stands in for the window thread's notifier.
    struct WatchingTimers final : ITimerService {
        HoldingTimers& inner;
        explicit WatchingTimers(HoldingTimers& t) : inner(t) {}
        Handle StartPeriodic(int ms, Callback cb) override { return inner.StartPeriodic(ms, std::move(cb)); }
        void StopPeriodic(Handle h) override { inner.StopPeriodic(h); }
        // Offers the link a watch on the device. Watches and the thread question go to the fake
        // clock, while posts still land in `held`, where the test can count them.
        bool CanWatch() const override { return true; }
        Handle StartWatch(const DeviceWatch& w, WatchCallback cb) override
        {
            return inner.clock.StartWatch(w, std::move(cb));
        }
        void ArmWatch(Handle h) override { inner.clock.ArmWatch(h); }
        void StopWatch(Handle h) override { inner.clock.StopWatch(h); }
        Handle StartWindowTimer(int ms, Callback cb) override { return inner.StartWindowTimer(ms, std::move(cb)); }
        void StopWindowTimer(Handle h) override { inner.StopWindowTimer(h); }
        void PostToWindow(Callback fn) override { inner.PostToWindow(std::move(fn)); }
        bool OnWindowThread() const override { return inner.clock.OnWindowThread(); }
        std::int64_t NowMs() const override { return inner.NowMs(); }
    } watching(timers);

    FakeSerialPorts ports;
    FakeSerialLine& line = ports.Port(1);
    CSerialLink link(watching, ports);
    struct ReadingTarget final : ISerialLinkTarget {
        std::vector<std::string> events;
        // Reads within the callback, unlike RecordingTarget, so the notice is armed again before
        // the link goes on.
        void OnSerialRxReady(CSerialLink& from, std::uint32_t) override
        {
            std::uint8_t bytes[16];
            const int n = from.Read(bytes, sizeof bytes);
            events.push_back("read " + std::to_string(n));
        }
        void OnSerialLineError(CSerialLink&, std::uint32_t errors) override
        {
            events.push_back("error " + std::to_string(errors));
        }
        void OnSerialLineLost(CSerialLink&) override { events.push_back("lost"); }
    } target;
    link.SetTargetWindow(&target);
    ASSERT_TRUE(link.Open());
    ASSERT_TRUE(link.StartPolling());

    line.Send(Bytes{1, 2, 3});
    timers.clock.Advance(5);
    line.InjectErrors(0x08);
    line.Send(Bytes{4});
    timers.clock.Advance(5);
    // The error was injected before byte 4 and yet follows its read. When events are posted the
    // order is the reverse, error first.
    EXPECT_EQ(target.events, (std::vector<std::string>{"read 3", "read 1", "error 8"}));
    EXPECT_TRUE(timers.held.empty());
    EXPECT_TRUE(link.NoticeArmed());

    // A loss is posted once; the watch then rests.
    line.Send(Bytes{5});
    line.Unplug();
    timers.clock.Advance(20);
    // Even on the window thread the loss is posted and not delivered on the spot, so it reaches
    // the target only when the test runs the held function.
    ASSERT_EQ(timers.held.size(), 1u);
    timers.held.front()();
    timers.clock.Advance(20);
    EXPECT_EQ(target.events.back(), "lost");
    // Held functions are not removed when run, so the size counts all posts so far. Still 1 means
    // the later 20 ms added no second loss.
    EXPECT_EQ(timers.held.size(), 1u);
}

} // namespace
