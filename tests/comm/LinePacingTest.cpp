#include "comm/Frames.h"
#include "comm/LineBudget.h"
#include "comm/LineController.h"
#include "platform/fake/FakeSerialPorts.h"
#include "platform/fake/FakeTimers.h"
#include "tests/comm/RecordingClient.h"

#include <gtest/gtest.h>

// Pacing by what the line carries: frames wait in the send queue, where a
// newer value replaces a waiting one, rather than in the driver; a free line
// takes a frame at once.

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Value(std::uint8_t parameter, std::uint16_t value, std::uint8_t device = 0x01)
{
    return frames::BuildDeviceFrame(Bytes{device, 0x00, 0x03, 0x01, 0x02, 0x00},
                                    Bytes{parameter, static_cast<std::uint8_t>(value & 0x7F),
                                          static_cast<std::uint8_t>((value >> 7) & 0x7F),
                                          static_cast<std::uint8_t>(value >> 14)});
}

// The message whose frame Value is.
line::Message ValueMessage(std::uint8_t parameter, std::uint16_t value, std::uint8_t device = 0x01)
{
    return line::SettingsValueSet{{device, 0x00}, parameter, value};
}

// Sent and forgotten, but no value: nothing may replace it.
Bytes Mute()
{
    return frames::BuildDeviceFrame(Bytes{0x7F, 0x7F, 0x03, 0x01, 0x01, 0x00}, Bytes{0x12, 0x01});
}

Bytes StatusRequest(std::uint8_t device)
{
    return frames::BuildDeviceFrame(Bytes{device, 0x00, 0x03, 0x00, 0x01, 0x01}, {});
}

std::vector<Bytes> Split(const Bytes& written)
{
    std::vector<Bytes> frames;
    Bytes frame;
    for (const std::uint8_t b : written) {
        frame.push_back(b);
        if (b == frames::kEnd)
            frames.push_back(std::exchange(frame, {}));
    }
    return frames;
}

TEST(LineBudget, DrainsAtTenBitsAByteAndTheDriversCountBoundsIt)
{
    CLineBudget budget(19200);
    EXPECT_EQ(budget.Backlog(0), 0u);
    EXPECT_TRUE(budget.QuietFor(0, 5000)) << "nothing written yet";
    budget.Wrote(14, 1000);
    const struct {
        std::int64_t atUs;
        int driver;
        std::size_t backlog;
    } cases[] = {
        {1000, -1, 14},        {1000 + 3646, -1, 7}, {1000 + 7292, -1, 0}, {1000 + 7292, 0, 0},
        {1000 + 7292, 40, 40}, {1000, 3, 14},        {50000, -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(budget.Backlog(c.atUs, c.driver), c.backlog) << c.atUs << " " << c.driver;
    // What is written while bytes are still on the wire queues behind them.
    budget.Wrote(14, 2000);
    EXPECT_EQ(budget.Backlog(1000 + 7292), 14u);
    EXPECT_FALSE(budget.QuietFor(1000 + 2 * 7292 + 4000, 5000));
    EXPECT_TRUE(budget.QuietFor(1000 + 2 * 7292 + 5000, 5000));
    // A frame may follow once what is ahead leaves before the next tick: never
    // behind one that has not started.
    const std::int64_t freeAt = 1000 + 2 * 7292;
    EXPECT_EQ(budget.Ahead(), 9u) << "bytes in 5 ms at 19200 bit/s";
    const struct {
        std::int64_t atUs;
        int driver;
        bool may;
    } writes[] = {
        {1000 + 7292, -1, false},   {freeAt - 5001, -1, false}, {freeAt - 5000, -1, true},   {freeAt - 5000, 9, true},
        {freeAt - 5000, 10, false}, {freeAt, 0, true},          {freeAt + 10000, 14, false},
    };
    for (const auto& w : writes)
        EXPECT_EQ(budget.MayWrite(w.atUs, w.driver), w.may) << w.atUs - freeAt << " " << w.driver;
    // Two short frames (2 ms each) ahead are within a tick, but the first
    // has not started: the next waits.
    budget.Wrote(4, 100000);
    budget.Wrote(4, 100000);
    EXPECT_FALSE(budget.MayWrite(100000));
    EXPECT_TRUE(budget.MayWrite(100000 + 2084));
}

class LinePacing : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        // The parameter is what the port reports as its output count: none,
        // or 0 as a pseudo-terminal does; the budget decides either way.
        serial.SetOutputCount(GetParam());
        ASSERT_TRUE(line.Connect(1));
        // Past the pacer's first tick and one more: the line is free.
        timers.Advance(10);
    }
    FakeTimerService timers;
    FakeSerialPorts ports;
    FakeSerialLine& serial = ports.Port(1);
    RecordingClient client;
    CLineController line{timers, ports, client};
};

TEST_P(LinePacing, AFrameOnAFreeLineGoesOutAtOnceAndABusyLineKeepsTheBeat)
{
    timers.Advance(3);
    line.SendSetting(ValueMessage(33, 1));
    EXPECT_EQ(serial.TakeWritten(), Value(33, 1)) << "written as it was queued";
    EXPECT_TRUE(timers.IsSuspended(line.PacingTimer())) << "no pacer tick for it";
    // The line is busy now: the next frame waits for the beat, and for the
    // line to take it.
    line.SendSetting(ValueMessage(34, 1));
    EXPECT_TRUE(serial.Written().empty());
    timers.Advance(2);
    EXPECT_TRUE(serial.Written().empty()) << "at 15 ms the first has more than a tick to go";
    timers.Advance(4);
    EXPECT_TRUE(serial.Written().empty());
    timers.Advance(1);
    EXPECT_EQ(serial.TakeWritten(), Value(34, 1)) << "on the beat at 20 ms, as the first ends";
}

TEST_P(LinePacing, FramesBeyondWhatTheLineCarriesWaitAndTheLatestValueReplacesTheWaitingOne)
{
    // 200 new values a second for two seconds; the line carries about 137
    // such frames a second.
    std::int64_t lastEditMs = 0;
    std::vector<Bytes> frames;
    std::size_t mostAhead = 0;
    for (int i = 0; i < 400; ++i) {
        line.SendSetting(ValueMessage(8, static_cast<std::uint16_t>(i % 2 == 0 ? i : 1000 - i)));
        lastEditMs = timers.NowMs();
        for (int ms = 0; ms < 5; ++ms) {
            timers.Advance(1);
            mostAhead = std::max(mostAhead, line.Budget().Backlog(timers.NowMs() * 1000));
        }
    }
    const Bytes last = Value(8, 1000 - 399);
    // Never more than one frame ahead of the one just written.
    EXPECT_LE(mostAhead, line.Budget().Ahead() + 1 + last.size());
    EXPECT_LE(line.Queue().Size(), 1u) << "one value per parameter waits, no more";
    line.Enqueue(Mute(), true);
    const std::int64_t muteMs = timers.NowMs();
    Bytes written = serial.TakeWritten();
    std::int64_t finalMs = -1;
    std::int64_t muteOutMs = -1;
    for (int ms = 0; ms < 100 && muteOutMs < 0; ++ms) {
        timers.Advance(1);
        const Bytes more = serial.TakeWritten();
        written.insert(written.end(), more.begin(), more.end());
        const std::vector<Bytes> now = Split(written);
        if (finalMs < 0 && std::find(now.begin(), now.end(), last) != now.end())
            finalMs = timers.NowMs();
        if (!now.empty() && now.back() == Mute())
            muteOutMs = timers.NowMs();
    }
    frames = Split(written);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[frames.size() - 2], last) << "the final value goes out, and then the MUTE";
    EXPECT_EQ(frames.back(), Mute());
    // Written, that is; on the wire one frame's time later at most.
    EXPECT_LE(finalMs - lastEditMs, 15);
    EXPECT_LE(muteOutMs - muteMs, 20);
}

TEST_P(LinePacing, AMuteQueuedBehindABurstOfValuesIsHeldOnlyByTheFewAhead)
{
    // Twelve parameters moved at once (a whole band and more), then MUTE.
    for (std::uint8_t p = 0; p < 12; ++p)
        line.SendSetting(ValueMessage(p, 5));
    line.Enqueue(Mute(), true);
    for (std::uint8_t p = 0; p < 12; ++p)
        line.SendSetting(ValueMessage(p, 6));
    // Behind it the next values queue anew: none may pass the MUTE.
    EXPECT_EQ(line.Queue().Size(), 11u + 1 + 12);
    timers.Advance(2000);
    const std::vector<Bytes> frames = Split(serial.TakeWritten());
    ASSERT_EQ(frames.size(), 25u);
    EXPECT_EQ(frames[12], Mute());
    EXPECT_EQ(frames[24], Value(11, 6));
}

TEST_P(LinePacing, AValueTheLineCarriesAlreadyWithdrawsTheWaitingOne)
{
    line.SendSetting(ValueMessage(8, 5));
    EXPECT_EQ(serial.TakeWritten(), Value(8, 5));
    // The drag turns back while 6 waits behind the busy line.
    EXPECT_TRUE(line.SendSetting(ValueMessage(8, 6)));
    EXPECT_FALSE(line.SendSetting(ValueMessage(8, 5)));
    EXPECT_EQ(line.Queue().Size(), 0u);
    EXPECT_FALSE(line.SendSetting(ValueMessage(8, 5))) << "compared with what was written";
    timers.Advance(100);
    EXPECT_TRUE(serial.TakeWritten().empty());
}

// A wire behind a port whose driver reports what it still holds: frames
// leave one after the other at the wire's own speed, which flow control may
// make slower than the bit rate the budget counts with.
class Wire {
public:
    explicit Wire(int baud) : byteUs_(10'000'000 / baud) {}

    // The frames written and not yet carried at `us`, and whether the first
    // of them has started.
    std::size_t Ahead(std::int64_t us, bool& firstStarted) const
    {
        std::size_t ahead = 0;
        firstStarted = true;
        for (const auto& [start, end] : frames_) {
            if (end <= us)
                continue;
            firstStarted = ahead > 0 ? firstStarted : start <= us;
            ++ahead;
        }
        return ahead;
    }
    // When the frame written at `us` starts and ends.
    std::pair<std::int64_t, std::int64_t> Write(std::size_t bytes, std::int64_t us)
    {
        const std::int64_t start = std::max(us, frames_.empty() ? us : frames_.back().second);
        frames_.emplace_back(start, start + static_cast<std::int64_t>(bytes) * byteUs_);
        return frames_.back();
    }
    // The driver's count: bytes not yet carried at `us`.
    int Unsent(std::int64_t us) const
    {
        const std::int64_t left = frames_.empty() ? 0 : frames_.back().second - us;
        return left > 0 ? static_cast<int>((left + byteUs_ - 1) / byteUs_) : 0;
    }
    std::int64_t FrameUs(std::size_t bytes) const { return static_cast<std::int64_t>(bytes) * byteUs_; }

private:
    std::int64_t byteUs_;
    std::vector<std::pair<std::int64_t, std::int64_t>> frames_;
};

TEST(LineReportingItsOutput, ADragWritesBehindTheLeavingFrameAloneAndTheMuteFollowsTheLatestValue)
{
    // At the bit rate, and held back to half of it by flow control.
    for (const int baud : {19200, 9600}) {
        // The burst ends at each phase against the pacer's beat.
        for (int phase = 0; phase < 5; ++phase) {
            FakeTimerService timers;
            FakeSerialPorts ports;
            FakeSerialLine& serial = ports.Port(1);
            RecordingClient client;
            CLineController line{timers, ports, client};
            Wire wire(baud);
            serial.SetOutputCount(0);
            int crowded = 0;
            std::vector<Bytes> written;
            std::int64_t muteStartUs = -1;
            serial.SetResponder([&](std::span<const std::uint8_t> bytes) {
                const std::int64_t now = timers.NowMs() * 1000;
                bool firstStarted = true;
                const std::size_t ahead = wire.Ahead(now, firstStarted);
                if (ahead > 1 || !firstStarted)
                    ++crowded;
                const Bytes frame(bytes.begin(), bytes.end());
                const std::int64_t start = wire.Write(frame.size(), now).first;
                if (frame == Mute())
                    muteStartUs = start;
                written.push_back(frame);
                serial.SetOutputCount(wire.Unsent(now));
            });
            ASSERT_TRUE(line.Connect(1));
            timers.Advance(10);
            written.clear();
            // A drag: a new LEVEL every millisecond for a second.
            const int edits = 1000 + phase;
            for (int i = 0; i < edits; ++i) {
                line.SendSetting(ValueMessage(33, static_cast<std::uint16_t>(i % 300)));
                serial.SetOutputCount(wire.Unsent(timers.NowMs() * 1000));
                timers.Advance(1);
            }
            const std::int64_t muteUs = timers.NowMs() * 1000;
            line.Enqueue(Mute(), true);
            for (int ms = 0; ms < 100 && muteStartUs < 0; ++ms) {
                serial.SetOutputCount(wire.Unsent(timers.NowMs() * 1000));
                timers.Advance(1);
            }
            const std::string what = std::to_string(baud) + " bit/s, phase " + std::to_string(phase);
            EXPECT_EQ(crowded, 0) << what << ": written behind more than the frame leaving";
            ASSERT_GE(written.size(), 2u) << what;
            EXPECT_EQ(written[written.size() - 2], Value(33, static_cast<std::uint16_t>((edits - 1) % 300))) << what;
            EXPECT_EQ(written.back(), Mute()) << what;
            // Ahead of the MUTE: the frame leaving (written at most a tick
            // before its predecessor ended) and the final value.
            const std::int64_t frameUs = wire.FrameUs(Value(33, 0).size());
            EXPECT_LE(muteStartUs - muteUs, 2 * frameUs + CLineBudget::kLookAheadUs + 1000) << what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OutputCount, LinePacing, ::testing::Values(-1, 0),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param < 0 ? std::string("NoneReported") : std::string("ZeroReported");
                         });

class LineHeldByTheDriver : public ::testing::Test {
protected:
    FakeTimerService timers;
    FakeSerialPorts ports;
    FakeSerialLine& serial = ports.Port(1);
    RecordingClient client;
    CLineController line{timers, ports, client};
};

TEST_F(LineHeldByTheDriver, FramesWaitWhileThePortSaysItIsFull)
{
    ASSERT_TRUE(line.Connect(1));
    timers.Advance(10);
    // Flow control holds the line: the driver still has most of its queue.
    serial.SetOutputCount(1500);
    line.SendSetting(ValueMessage(8, 1));
    line.SendSetting(ValueMessage(9, 1));
    line.SendSetting(ValueMessage(8, 2));
    timers.Advance(200);
    EXPECT_TRUE(serial.Written().empty());
    EXPECT_EQ(line.Queue().Size(), 2u) << "the latest of each value waits";
    serial.SetOutputCount(static_cast<int>(line.Budget().Ahead()) + 1);
    timers.Advance(50);
    EXPECT_TRUE(serial.Written().empty()) << "more than one frame's worth ahead";
    serial.SetOutputCount(0);
    timers.Advance(5);
    // The first goes on the wire, the second a tick later, behind it as it
    // leaves.
    EXPECT_EQ(Split(serial.TakeWritten()), (std::vector<Bytes>{Value(8, 2)}));
    timers.Advance(5);
    EXPECT_EQ(Split(serial.TakeWritten()), (std::vector<Bytes>{Value(9, 1)}));
}

TEST_F(LineHeldByTheDriver, ARequestBehindABusyLineIsWrittenOnTheBeatAndTimesOutOnItsTwentyFirstTick)
{
    ASSERT_TRUE(line.Connect(1));
    timers.Advance(13);
    // A free line: the value goes at once; the line is busy then, so the
    // request goes on the beat at which the value has a tick or less to go.
    line.SendSetting(ValueMessage(8, 1));
    line.Enqueue(StatusRequest(2), false);
    EXPECT_EQ(serial.TakeWritten(), Value(8, 1));
    timers.Advance(2);
    EXPECT_TRUE(serial.Written().empty());
    timers.Advance(5);
    EXPECT_EQ(serial.TakeWritten(), StatusRequest(2));
    timers.Advance(5 * CSendQueue::kWaitTicks);
    EXPECT_TRUE(client.calls.empty());
    timers.Advance(4);
    EXPECT_TRUE(client.calls.empty());
    timers.Advance(1);
    EXPECT_EQ(client.calls, (std::vector<std::string>{"timeout 0 2", "timeout 1 2"}));
}

TEST_F(LineHeldByTheDriver, ARequestOnAFreeLineGoesAtOnceAndWaitsForItsReplyWithoutThePacer)
{
    ASSERT_TRUE(line.Connect(1));
    timers.Advance(13);
    line.Enqueue(StatusRequest(2), false);
    line.SendSetting(ValueMessage(8, 1));
    EXPECT_EQ(serial.TakeWritten(), StatusRequest(2)) << "written as it was queued";
    // No reply: the 21 ticks' time from the write, and the pacer slept.
    timers.Advance(5 * CSendQueue::kWaitTicks + 4);
    EXPECT_TRUE(client.calls.empty());
    EXPECT_TRUE(serial.Written().empty()) << "nothing passes the awaited request";
    EXPECT_TRUE(timers.IsSuspended(line.PacingTimer()));
    timers.Advance(1);
    EXPECT_EQ(client.calls, (std::vector<std::string>{"timeout 0 2", "timeout 1 2"}));
    EXPECT_EQ(serial.TakeWritten(), Value(8, 1)) << "what waited goes with the time-out";

    // Answered: what waited goes as the reply is read, still without a tick.
    client.calls.clear();
    timers.Advance(20);
    line.Enqueue(StatusRequest(3), false);
    line.SendSetting(ValueMessage(8, 2));
    EXPECT_EQ(serial.TakeWritten(), StatusRequest(3));
    serial.Send(frames::BuildDeviceFrame(Bytes{3, 0x00, 0x03, 0x01, 0x01, 0x01}, Bytes(8, 0)));
    timers.Advance(5);
    EXPECT_EQ(serial.TakeWritten(), Value(8, 2));
    EXPECT_TRUE(timers.IsSuspended(line.PacingTimer()));
    timers.Advance(200);
    EXPECT_EQ(client.calls.size(), 1u) << "the status reply, and no time-out";
}

} // namespace
