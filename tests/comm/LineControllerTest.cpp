/*
 * Drives a line controller against a fake serial port, fake timers and a client that records its
 * calls as text, and checks what reaches the wire and when. Time moves only through
 * timers.Advance, and the port is read and queued frames are written on a 5 ms beat. A test queues
 * frames, lets time pass, plays the loudspeaker's part with serial.Send, and then compares the
 * written bytes, the recorded calls and the queue. Written keeps its bytes between checks while
 * TakeWritten empties them, which decides whether a later comparison must repeat earlier frames.
 */
#include "comm/LineController.h"

#include "comm/Frames.h"
#include "platform/fake/FakeSerialPorts.h"
#include "platform/fake/FakeTimers.h"
#include "tests/comm/RecordingClient.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;

// Queued with false as Enqueue's second argument, this holds back whatever is queued behind it
// until a frame arrives or the wait runs out. Edits are queued with true, and nothing is awaited
// after them.
Bytes StatusRequest(std::uint8_t device)
{
    return frames::BuildDeviceFrame(Bytes{device, 0x00, 0x03, 0x00, 0x01, 0x01}, {});
}

Bytes StatusReply(std::uint8_t device)
{
    return frames::BuildDeviceFrame(Bytes{device, 0x00, 0x03, 0x01, 0x01, 0x01}, Bytes{0, 40, 0, 50, 100, 100, 0, 3});
}

// Comes to 14 bytes once framed, about 7.3 ms at 19200 bit/s and ten bits a byte. That is longer
// than one 5 ms tick but shorter than two, so a frame behind it can be written a tick later, while
// this one is still leaving.
Bytes Edit(std::uint8_t value)
{
    return frames::BuildDeviceFrame(Bytes{0x01, 0x00, 0x03, 0x01, 0x02, 0x00}, Bytes{33, value, 0, 0});
}

// Another parameter than Edit's, at the same loudspeaker.
Bytes OtherEdit(std::uint8_t value)
{
    return frames::BuildDeviceFrame(Bytes{0x01, 0x00, 0x03, 0x01, 0x02, 0x00}, Bytes{34, value, 0, 0});
}

// The messages whose frames Edit and OtherEdit are.
line::Message EditMessage(std::uint8_t value)
{
    return line::SettingsValueSet{{0x01, 0x00}, 33, value};
}

line::Message OtherEditMessage(std::uint8_t value)
{
    return line::SettingsValueSet{{0x01, 0x00}, 34, value};
}

// The size check must come first: with a tail longer than all, the subtraction would give an
// iterator before the beginning.
bool EndsWith(const Bytes& all, const Bytes& tail)
{
    return all.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), all.end() - static_cast<long>(tail.size()));
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The order of the members matters: the controller is built from timers, ports and client, so it
// is declared last and destroyed first, while they still exist.
class LineControllerTest : public ::testing::Test {
protected:
    FakeTimerService timers;
    FakeSerialPorts ports;
    FakeSerialLine& serial = ports.Port(1);
    RecordingClient client;
    CLineController line{timers, ports, client};
};

TEST_F(LineControllerTest, ConnectOpensAtNineteenTwoHundredAndStartsPollingAndPacing)
{
    ASSERT_TRUE(line.Connect(1));
    const LineSettings settings = serial.Settings();
    EXPECT_EQ(settings.baudRate, 19200u);
    EXPECT_EQ(settings.dataBits, 8);
    EXPECT_EQ(settings.parity, 0);
    EXPECT_EQ(settings.stopBits, 0);
    EXPECT_EQ(line.Link().State(), LinkState::Polling);
    EXPECT_TRUE(line.IsPacing());
    EXPECT_EQ(timers.RunningCount(), 2);
}

TEST_F(LineControllerTest, ConnectThatCannotOpenStartsNothing)
{
    const struct {
        const char* what;
        int port;
        bool busy;
    } cases[] = {{"port 0", 0, false}, {"port in use", 1, true}, {"port out of range", 300, false}};
    for (const auto& c : cases) {
        // Set in each round, because the same port and controller serve all three cases: the mark
        // left by "port in use" has to be cleared again.
        serial.SetBusy(c.busy);
        EXPECT_FALSE(line.Connect(c.port)) << c.what;
        EXPECT_EQ(line.Link().State(), LinkState::Closed) << c.what;
        EXPECT_EQ(timers.RunningCount(), 0) << c.what;
    }
}

TEST_F(LineControllerTest, ReconnectMovesToTheNewPortAndEmptiesTheQueue)
{
    FakeSerialLine& two = ports.Port(2);
    ASSERT_TRUE(line.Connect(1));
    // Without pacing the edit stays in the queue, so the reconnect has something to throw away. An
    // edit meant for the first port must not come out at the second.
    line.StopPacing();
    line.Enqueue(Edit(1), true);
    ASSERT_TRUE(line.Connect(2));
    EXPECT_FALSE(serial.IsOpen());
    EXPECT_TRUE(two.IsOpen());
    EXPECT_EQ(line.Queue().Size(), 0u);
    timers.Advance(20);
    EXPECT_TRUE(two.Written().empty());
}

TEST_F(LineControllerTest, RepliesSplitAcrossEventsAreAssembled)
{
    ASSERT_TRUE(line.Connect(1));
    const Bytes reply = Join({Bytes{0x55, 0xF7}, StatusReply(2), StatusReply(3)});
    // Nine bytes are the two stray ones, of which 0xF7 is a frame's end byte, and the first seven
    // of an 18-byte reply. The stray end must not produce a frame, and the seven bytes must
    // survive until the next read.
    serial.Send(std::span(reply).first(9));
    timers.Advance(5);
    EXPECT_TRUE(client.calls.empty());
    serial.Send(std::span(reply).subspan(9));
    timers.Advance(5);
    EXPECT_EQ(client.calls, (Calls{"status 2 00 28 00 32 64 64 00 03", "status 3 00 28 00 32 64 64 00 03"}));
}

TEST_F(LineControllerTest, UnansweredRequestTimesOutOnTheTwentyFirstTick)
{
    ASSERT_TRUE(line.Connect(1));
    line.Enqueue(StatusRequest(2), false);
    line.Enqueue(Edit(7), true);
    timers.Advance(5);
    EXPECT_EQ(serial.Written(), StatusRequest(2));
    // The request was written on the tick at 5 ms, so these 20 ticks lead to 105 ms, still inside
    // the wait. The tick at 110 ms ends it, and the edit held back until then goes out in that
    // same step.
    timers.Advance(5 * CSendQueue::kWaitTicks);
    EXPECT_TRUE(client.calls.empty());
    EXPECT_EQ(serial.Written(), StatusRequest(2));
    timers.Advance(5);
    EXPECT_EQ(client.calls, (Calls{"timeout 0 2", "timeout 1 2"}));
    EXPECT_EQ(serial.Written(), Join({StatusRequest(2), Edit(7)}));
}

TEST_F(LineControllerTest, AnyFrameEndsTheWaitEvenWithABadChecksum)
{
    ASSERT_TRUE(line.Connect(1));
    line.Enqueue(StatusRequest(2), false);
    line.Enqueue(Edit(7), true);
    timers.Advance(5);
    Bytes damaged = StatusReply(2);
    // The byte before the end byte is the checksum. The client gets no status from the damaged
    // frame, but the wait is over: the edit leaves at 10 ms, and no time-out comes at 110 ms.
    damaged[damaged.size() - 2] ^= 0x01;
    serial.Send(damaged);
    timers.Advance(5);
    EXPECT_EQ(serial.Written(), Join({StatusRequest(2), Edit(7)}));
    timers.Advance(200);
    EXPECT_TRUE(client.calls.empty());
}

TEST_F(LineControllerTest, UnsolicitedFrameDoesNotReleaseAnUnsentEdit)
{
    ASSERT_TRUE(line.Connect(1));
    // Stops the writing but not the reading, so the foreign reply still arrives while the edit is
    // unsent. No request is out, so that reply must not take the edit from the queue as if it had
    // been answered.
    line.StopPacing();
    line.Enqueue(Edit(7), true);
    serial.Send(StatusReply(4));
    timers.Advance(5);
    EXPECT_EQ(client.calls.size(), 1u);
    EXPECT_EQ(line.Queue().Size(), 1u);
    ASSERT_TRUE(line.StartPacing());
    timers.Advance(5);
    EXPECT_EQ(serial.Written(), Edit(7));
}

TEST_F(LineControllerTest, ShutdownSaysOfflineThenClosesAndEmpties)
{
    ASSERT_TRUE(line.Connect(1));
    line.StopPacing();
    line.Enqueue(Edit(7), true);
    line.Shutdown();
    // Pacing is off and an edit is waiting, so this frame alone proves that the offline message
    // passes the queue, and that it is written before the port closes.
    EXPECT_EQ(serial.Written(), frames::BuildEditorOnline(false));
    EXPECT_FALSE(serial.IsOpen());
    EXPECT_EQ(timers.RunningCount(), 0);
    EXPECT_EQ(line.Queue().Size(), 0u);
}

TEST_F(LineControllerTest, LostLineClosesAndComesBackOnceTheDeviceReturns)
{
    ASSERT_TRUE(line.Connect(1));
    line.Enqueue(Edit(1), true);
    serial.Unplug();
    timers.Advance(5);
    EXPECT_EQ(client.calls, (Calls{"lost"}));
    EXPECT_TRUE(line.IsLineLost());
    EXPECT_EQ(line.Link().State(), LinkState::Closed);
    EXPECT_FALSE(line.IsPacing());
    EXPECT_EQ(line.Queue().Size(), 0u);

    // Edits made meanwhile are not kept for the line's return.
    line.Enqueue(Edit(2), true);
    // The loss was noticed at 5 ms and a try to reopen follows every second. At 3000 ms those of
    // 1005 and 2005 ms have failed, and the port is back just in time for the third at 3005 ms.
    timers.Advance(2995);
    EXPECT_EQ(line.ReopenAttempts(), 2);
    EXPECT_EQ(line.Link().OpenError(), SerialOpenError::NoSuchDevice);
    serial.Plug();
    timers.Advance(5);
    EXPECT_EQ(client.calls, (Calls{"lost", "back"}));
    EXPECT_EQ(line.ReopenAttempts(), 3);
    EXPECT_FALSE(line.IsLineLost());
    EXPECT_EQ(line.Link().State(), LinkState::Polling);
    EXPECT_TRUE(line.IsPacing());
    EXPECT_EQ(serial.Settings().baudRate, 19200u);

    serial.TakeWritten();
    line.Enqueue(Edit(3), true);
    timers.Advance(5);
    EXPECT_EQ(serial.Written(), Edit(3));
    timers.Advance(5000);
    EXPECT_EQ(client.calls.size(), 2u) << "nothing more is tried once the line is back";
}

TEST_F(LineControllerTest, ConnectOrShutdownEndTheTriesForALostLine)
{
    FakeSerialLine& two = ports.Port(2);
    for (const bool shutdown : {false, true}) {
        serial.Plug();
        ASSERT_TRUE(line.Connect(1));
        serial.Unplug();
        timers.Advance(5);
        ASSERT_TRUE(line.IsLineLost());
        if (shutdown)
            line.Shutdown();
        else
            EXPECT_TRUE(line.Connect(2));
        serial.Plug();
        // Long enough for three tries at the lost port, had they not been ended by the connect or
        // the shutdown.
        timers.Advance(3000);
        EXPECT_FALSE(line.IsLineLost());
        EXPECT_FALSE(serial.IsOpen()) << "the lost port must not be taken again";
        EXPECT_EQ(two.IsOpen(), !shutdown);
        EXPECT_EQ(timers.RunningCount(), shutdown ? 0 : 2);
    }
}

TEST_F(LineControllerTest, ThePacerSleepsWhileIdleAndWakesOnItsOwnBeat)
{
    ASSERT_TRUE(line.Connect(1));
    timers.Advance(5);
    EXPECT_TRUE(timers.IsSuspended(line.PacingTimer()));
    timers.Advance(2);
    line.Enqueue(Edit(1), true);
    EXPECT_FALSE(timers.IsSuspended(line.PacingTimer()));
    timers.Advance(2);
    EXPECT_TRUE(serial.Written().empty()) << "the beat started with pacing: 5, 10, 15 ...";
    timers.Advance(1);
    EXPECT_EQ(serial.TakeWritten(), Edit(1));
    // While a reply is awaited it stays awake, counting its ticks.
    line.Enqueue(StatusRequest(2), false);
    // The edit written at 10 ms lets the request out at 15 ms, so its time-out is due at 120 ms.
    // Time now stands at 110 ms, and the reply is read at 115 ms, one tick before that.
    timers.Advance(5 * CSendQueue::kWaitTicks);
    EXPECT_FALSE(timers.IsSuspended(line.PacingTimer()));
    serial.Send(StatusReply(2));
    timers.Advance(10);
    EXPECT_TRUE(timers.IsSuspended(line.PacingTimer()));
    EXPECT_EQ(client.calls, (Calls{"status 2 00 28 00 32 64 64 00 03"}));
}

TEST(LineControllerSettings, AValueGoesOutAgainOnlyWhenTheLoudspeakersCopyMayHaveChanged)
{
    // Built anew for each case, since the controller remembers the values it has sent and one case
    // would otherwise change the result of the next.
    struct Line {
        FakeTimerService timers;
        FakeSerialPorts ports;
        FakeSerialLine& serial = ports.Port(1);
        RecordingClient client;
        CLineController line{timers, ports, client};
    };
    const struct {
        const char* what;
        std::function<void(Line&)> between;
        bool again;
    } cases[] = {
        {"nothing in between", [](Line&) {}, false},
        {"a value of another parameter", [](Line& l) { l.line.SendSetting(OtherEditMessage(4)); }, false},
        {"another value of the same parameter", [](Line& l) { l.line.SendSetting(EditMessage(2)); }, true},
        {"a change the caller knows of", [](Line& l) { l.line.ForgetSentSettings(); }, true},
        {"the queue emptied unsent", [](Line& l) { l.line.ClearQueue(); }, true},
        {"a frame dropped from the full queue",
         [](Line& l) {
             l.line.StopPacing();
             // One frame more than the queue holds, with pacing off so that none leaves meanwhile:
             // one has to be dropped.
             for (std::size_t i = 0; i <= CSendQueue::kCapacity; ++i)
                 l.line.Enqueue(StatusReply(3), true);
             l.line.StartPacing();
         },
         true},
        {"a reply that never came",
         [](Line& l) {
             l.line.Enqueue(StatusRequest(2), false);
             // One tick until the request gets out behind the value just written, then the 21
             // ticks of its wait: 22 in all.
             l.timers.Advance(5 * (CSendQueue::kWaitTicks + 2));
         },
         true},
    };
    for (const auto& c : cases) {
        Line l;
        ASSERT_TRUE(l.line.Connect(1));
        EXPECT_TRUE(l.line.SendSetting(EditMessage(1))) << c.what;
        l.timers.Advance(5);
        EXPECT_EQ(l.serial.TakeWritten(), Edit(1)) << c.what;
        c.between(l);
        // Lets the frames of the step above go out first. If the value 2 were still waiting here,
        // going back to 1 would withdraw it, and SendSetting would return false because the line
        // already carried 1.
        l.timers.Advance(5);
        l.serial.TakeWritten();
        EXPECT_EQ(l.line.SendSetting(EditMessage(1)), c.again) << c.what;
        // Long enough for a full queue at 19200 bit/s.
        l.timers.Advance(1000);
        EXPECT_EQ(EndsWith(l.serial.TakeWritten(), Edit(1)), c.again) << c.what;
    }
}

TEST_F(LineControllerTest, AValueWaitingBehindARequestIsReplacedByTheLatest)
{
    ASSERT_TRUE(line.Connect(1));
    line.Enqueue(StatusRequest(2), false);
    timers.Advance(5);
    for (std::uint8_t v = 10; v <= 14; ++v)
        line.SendSetting(EditMessage(v));
    line.SendSetting(OtherEditMessage(1));
    line.SendSetting(EditMessage(15));
    // The request still counts while its reply is awaited, and each parameter adds one value. The
    // 15 takes the place where 10 to 14 waited, so it leaves before the other parameter although
    // it was sent after it.
    EXPECT_EQ(line.Queue().Size(), 3u);
    serial.Send(StatusReply(2));
    // One frame a tick while the one before it has more than a tick to go.
    timers.Advance(10);
    EXPECT_EQ(serial.Written(), Join({StatusRequest(2), Edit(15), OtherEdit(1)}));
}

} // namespace

namespace {

TEST_F(LineControllerTest, RawReceiverTakesTheBytesUntilItHandsThemBack)
{
    ASSERT_TRUE(line.Connect(1));
    line.Enqueue(StatusRequest(2), false);
    timers.Advance(5);
    line.StopPacing();
    ASSERT_FALSE(line.Queue().Ready());
    Bytes raw;
    line.SetRawReceiver([&](std::uint8_t b) {
        raw.push_back(b);
        if (b == 0x04)
            line.SetRawReceiver({}); // from inside: the rest is frames again
    });
    // The middle of these 20 bytes is the very reply the request waits for, yet the raw receiver
    // takes it and the queue stays blocked. Once 0x04 has removed the receiver, a frame from
    // device 3 is enough to end the wait for device 2.
    serial.Send(Join({Bytes{0x3C}, StatusReply(2), Bytes{0x04}}));
    timers.Advance(10);
    EXPECT_FALSE(line.Queue().Ready()) << "raw bytes answer no request";
    serial.Send(StatusReply(3));
    timers.Advance(10);
    EXPECT_TRUE(line.Queue().Ready());
    EXPECT_EQ(raw, Join({Bytes{0x3C}, StatusReply(2), Bytes{0x04}}));
    EXPECT_EQ(client.calls, (Calls{"status 3 00 28 00 32 64 64 00 03"}));
    EXPECT_FALSE(line.HasRawReceiver());
}

} // namespace
