/*
 * Checks how a line monitor turns the traffic of a real controller on a fake port into readable
 * rows. The monitor attaches itself as the line's observer when opened, and gathers written bytes,
 * received bytes and noted events. Update then makes rows of them, applies the filter and reports
 * how many rows were appended and how many left at the front. The tests produce traffic through
 * the controller and serial.Send, advance the fake clock so that it is read, and compare the row
 * texts, times and counts.
 */
#include "comm/LineMonitor.h"

#include "comm/Frames.h"
#include "comm/LineController.h"
#include "comm/Messages.h"
#include "model/SettingTexts.h"
#include "platform/fake/FakeSerialPorts.h"
#include "platform/fake/FakeTimers.h"
#include "tests/comm/RecordingClient.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes IdentifyReply(std::uint8_t device, std::uint8_t model)
{
    return frames::BuildDeviceFrame(Bytes{device, 0x7F, model, 0x01, 0x0F, 0x04}, {});
}

Bytes StatusReply(std::uint8_t device)
{
    return frames::BuildDeviceFrame(Bytes{device, 0x00, 0x03, 0x01, 0x01, 0x01}, Bytes{0, 40, 0, 50, 100, 100, 0, 0});
}

class LineMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Moves the clock off zero before the monitor opens, so that a row time of 50 ms proves
        // that times count from Open and not from the clock's start.
        timers.Advance(1000);
        ASSERT_TRUE(line.Connect(1));
        monitor.Open();
    }

    // Every shown row as "way device/group message".
    std::vector<std::string> Rows()
    {
        // What was observed since the last call becomes rows only here. Tests that read RowCount
        // or Row directly depend on an earlier Update, SetFilter, SetPaused or Close.
        monitor.Update();
        std::vector<std::string> rows;
        for (std::size_t i = 0; i < monitor.RowCount(); ++i) {
            const MonitorRow& row = monitor.Row(i);
            const char* way =
                row.way == MonitorRow::Way::Sent ? "> " : (row.way == MonitorRow::Way::Received ? "< " : "");
            rows.push_back(way + row.message);
        }
        return rows;
    }

    FakeTimerService timers;
    FakeSerialPorts ports;
    FakeSerialLine& serial = ports.Port(1);
    RecordingClient client;
    CLineController line{timers, ports, client};
    // Declared after line and so destroyed before it, because its first callback reaches into line
    // to set or remove the observer. The wall clock is fixed at a whole second, which gives every
    // row the same known time of day.
    CLineMonitor monitor{timers, [this](ILineObserver* observer) { line.SetObserver(observer); },
                         linedecode::ValueTexts{SettingValueText}, [] { return std::int64_t{1'700'000'000'000}; }};
};

TEST_F(LineMonitorTest, ScanEditTimeOutAndLostLineBecomeRowsInOrder)
{
    // A scan as the main window runs it: online, then one probe per ID.
    line.Note({LineEventKind::ScanStarted});
    line.WriteDirect(frames::BuildEditorOnline(true));
    for (std::uint8_t id = 0; id < 2; ++id) {
        line.WriteDirect(frames::BuildIdentifyProbe(id));
        serial.Send(IdentifyReply(id, 2));
        timers.Advance(50);
    }
    line.Note({LineEventKind::ScanEnded, -1, 2});
    // An edit, then a status request nobody answers.
    line.SendSetting(line::SettingsValueSet{{1, 0}, 12, 21});
    line.Enqueue(messages::StatusRequest({1, 0}), false);
    // Two probes of 50 ms each have brought the time to 100 ms, when the value is written. At 105
    // ms it has about 2.3 ms to go and the request follows it. Another 105 ms, the 21 ticks of the
    // wait, put the time-out at 210 ms.
    timers.Advance(5);
    timers.Advance(105);
    serial.Unplug();
    timers.Advance(5);
    serial.Plug();
    // The loss is noticed at 215 ms, and the first try to reopen, a second later, finds the port
    // plugged in again.
    timers.Advance(1000);

    const std::vector<std::string> expected = {
        "Scan started",
        "> Editor online: online",
        "> Identify probe",
        "< Identify reply: ID 0, model 2",
        "> Identify probe",
        "< Identify reply: ID 1, model 2",
        "Scan ended: 2 loudspeakers found",
        "> Settings value: EQ3 gain = +3 dB",
        "> Status request",
        "Time-out: no reply from 1 after 105 ms",
        "LINE LOST",
        "LINE BACK",
    };
    EXPECT_EQ(Rows(), expected);

    const MonitorRow& probe = monitor.Row(4);
    EXPECT_EQ(probe.device, 1);
    EXPECT_EQ(probe.group, 0x7F);
    // The byte before F7 is the exclusive or of those between F0 and itself: 31 ^ 01 ^ 7F ^ 00 ^
    // 00 ^ 0E = 41.
    EXPECT_EQ(probe.hex, "F0 31 01 7F 00 00 0E 41 F7");
    EXPECT_EQ(probe.timeMs, 50) << "milliseconds since the monitor opened";
    EXPECT_EQ(probe.wallClockMs, 1'700'000'000'000);
    const MonitorRow& timeout = monitor.Row(9);
    EXPECT_TRUE(timeout.marked);
    EXPECT_EQ(timeout.timeMs, 210);
    EXPECT_EQ(monitor.Row(8).timeMs, 105);
    EXPECT_TRUE(monitor.Row(10).marked);
    EXPECT_FALSE(monitor.Row(5).marked);
}

TEST_F(LineMonitorTest, ReceivedBytesAreGatheredIntoFramesAcrossReadsAndStrayBytesMarked)
{
    const Bytes reply = StatusReply(2);
    Bytes wire{0x55, 0x66};
    // The first read ends five bytes into the reply, so the monitor has to keep that beginning
    // until the next read. The two stray bytes before it get a row of their own.
    wire.insert(wire.end(), reply.begin(), reply.begin() + 5);
    serial.Send(wire);
    timers.Advance(5);
    Bytes rest(reply.begin() + 5, reply.end());
    // A frame cut short by the next start, then stray bytes at the end.
    rest.insert(rest.end(), {0xF0, 0x31, 0x02, 0xF0});
    // Skips the reply's own start byte, since the 0xF0 added last already serves as one. It ends
    // the broken frame F0 31 02 after three bytes and begins a complete reply.
    rest.insert(rest.end(), reply.begin() + 1, reply.end());
    rest.push_back(0x01);
    serial.Send(rest);
    timers.Advance(5);
    const std::vector<std::string> expected = {
        "< Stray bytes: 2 bytes outside any frame",
        "< Status: temp 40, no protection, meter 50, comp 100/100, 0 feedback filters",
        "< Broken frame: 3 bytes, cut short by a new frame",
        "< Status: temp 40, no protection, meter 50, comp 100/100, 0 feedback filters",
        "< Stray bytes: 1 byte outside any frame",
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_TRUE(monitor.Row(0).marked);
    EXPECT_TRUE(monitor.Row(2).marked);
    EXPECT_FALSE(monitor.Row(1).marked);
}

TEST_F(LineMonitorTest, FiltersByDeviceDirectionAndKind)
{
    line.Enqueue(messages::StatusRequest({1, 0}), false);
    timers.Advance(5);
    serial.Send(StatusReply(1));
    timers.Advance(5);
    line.SendSetting(line::SettingsValueSet{{2, 0}, 33, 0});
    line.SendSetting(line::MuteSet{{0x7F, 0x7F}, true});
    // The MUTE goes a tick after the value, once the value is leaving.
    timers.Advance(10);
    line.Note({LineEventKind::ScanStarted});
    ASSERT_EQ(Rows().size(), 5u);

    const struct {
        const char* what;
        // The device, with -1 for any, then whether sent and received frames are shown, then
        // whether polling requests and status replies are hidden. The MUTE to 7F/7F passes either
        // device number, and the scan event passes every filter here.
        MonitorFilter filter;
        std::vector<std::string> rows;
    } cases[] = {
        {"device 1: its own rows, those for every loudspeaker, events",
         {1, true, true, false, false},
         {"> Status request", "< Status: temp 40, no protection, meter 50, comp 100/100, 0 feedback filters",
          "> Mute: muted", "Scan started"}},
        {"device 2",
         {2, true, true, false, false},
         {"> Settings value: MASTER LEVEL = 0 dB", "> Mute: muted", "Scan started"}},
        {"sent only",
         {-1, true, false, false, false},
         {"> Status request", "> Settings value: MASTER LEVEL = 0 dB", "> Mute: muted", "Scan started"}},
        {"received only",
         {-1, false, true, false, false},
         {"< Status: temp 40, no protection, meter 50, comp 100/100, 0 feedback filters", "Scan started"}},
        {"no polling, no status replies",
         {-1, true, true, true, true},
         {"> Settings value: MASTER LEVEL = 0 dB", "> Mute: muted", "Scan started"}},
        {"no status replies",
         {-1, true, true, false, true},
         {"> Status request", "> Settings value: MASTER LEVEL = 0 dB", "> Mute: muted", "Scan started"}},
    };
    for (const auto& c : cases) {
        monitor.SetFilter(c.filter);
        EXPECT_EQ(Rows(), c.rows) << c.what;
    }
    // What arrives under a filter is filtered as it comes.
    monitor.SetFilter({-1, true, true, true, false});
    line.Enqueue(messages::StatusRequest({1, 0}), false);
    timers.Advance(5);
    serial.Send(StatusReply(1));
    timers.Advance(5);
    const MonitorUpdate update = monitor.Update();
    EXPECT_EQ(update.appended, 1u);
    // Of the five earlier rows the filter hides the status request, which leaves four, and the new
    // reply makes five. The new request is hidden but kept, so the empty filter brings back both
    // requests and shows seven.
    EXPECT_EQ(monitor.RowCount(), 5u);
    monitor.SetFilter({});
    EXPECT_EQ(monitor.RowCount(), 7u);
}

TEST_F(LineMonitorTest, PauseHoldsTheRowsStillAndKeepsWhatArrives)
{
    line.WriteDirect(frames::BuildIdentifyProbe(0));
    ASSERT_EQ(Rows().size(), 1u);
    monitor.SetPaused(true);
    line.WriteDirect(frames::BuildIdentifyProbe(1));
    line.WriteDirect(frames::BuildIdentifyProbe(2));
    const MonitorUpdate whilePaused = monitor.Update();
    EXPECT_EQ(whilePaused.appended, 0u);
    EXPECT_EQ(monitor.RowCount(), 1u);
    EXPECT_EQ(monitor.KeptRows(), 3u);
    // Releases the held rows at once: the two probes show without another call of Update.
    monitor.SetPaused(false);
    ASSERT_EQ(monitor.RowCount(), 3u);
    EXPECT_EQ(monitor.Row(2).device, 2);

    monitor.Clear();
    EXPECT_EQ(monitor.RowCount(), 0u);
    EXPECT_EQ(monitor.KeptRows(), 0u);
}

TEST_F(LineMonitorTest, KeepsAtMostTheNewestHundredThousandRows)
{
    const Bytes probe = frames::BuildIdentifyProbe(3);
    std::size_t removed = 0;
    std::size_t appended = 0;
    for (std::size_t i = 0; i < CLineMonitor::kMaxRows + 250; ++i) {
        line.Note({LineEventKind::ReplyTimeout, static_cast<int>(i % 16), static_cast<std::int64_t>(i)});
        if (i % 1000 == 999) {
            const MonitorUpdate update = monitor.Update();
            removed += update.removedFront;
            appended += update.appended;
        }
    }
    const MonitorUpdate update = monitor.Update();
    removed += update.removedFront;
    appended += update.appended;
    ASSERT_EQ(monitor.RowCount(), CLineMonitor::kMaxRows);
    // The updates inside the loop append 100000 rows, and the last one appends 250 more and
    // removes as many at the front. The difference is therefore the number of rows shown, which a
    // view that follows only these counts relies on.
    EXPECT_EQ(appended - removed, CLineMonitor::kMaxRows);
    // The oldest went: the first kept is number 250.
    EXPECT_EQ(monitor.Row(0).message, "Time-out: no reply from 10 after 250 ms");
    EXPECT_EQ(monitor.Row(CLineMonitor::kMaxRows - 1).message, "Time-out: no reply from 9 after 100249 ms");

    // All in one update: what came and went at once is not counted twice.
    monitor.Clear();
    for (std::size_t i = 0; i < CLineMonitor::kMaxRows + 10; ++i)
        line.Note({LineEventKind::LineBack});
    const MonitorUpdate once = monitor.Update();
    // Of 100010 events the first ten never became visible, so they count neither as appended nor
    // as removed.
    EXPECT_EQ(once.appended, CLineMonitor::kMaxRows);
    EXPECT_EQ(once.removedFront, 0u);
}

TEST_F(LineMonitorTest, AClosedMonitorHearsNothingAndDetachesFromTheLine)
{
    line.WriteDirect(frames::BuildIdentifyProbe(0));
    monitor.Close();
    // Closing takes in what was already observed, so the probe has its row without an Update, and
    // then removes the observer. Opening again attaches the same tap and keeps the old row.
    EXPECT_EQ(line.Link().Observer(), nullptr);
    EXPECT_EQ(monitor.RowCount(), 1u) << "what was on its way when it closed still counts";
    line.WriteDirect(frames::BuildIdentifyProbe(1));
    line.Note({LineEventKind::LineLost});
    EXPECT_EQ(monitor.Update().appended, 0u);
    monitor.Open();
    EXPECT_EQ(line.Link().Observer(), &monitor.Tap());
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(LineMonitorTest, TextLinesCarryTimeWallClockWayAddressMessageAndBytes)
{
    timers.Advance(7);
    line.WriteDirect(messages::SettingsValueSet({2, 0}, 12, 21));
    line.Note({LineEventKind::LineLost});
    monitor.Update();
    ASSERT_EQ(monitor.RowCount(), 2u);
    // Only the length and the milliseconds of this text are checked. The rest is taken over into
    // the expected lines as the monitor prints it.
    const std::string wall = monitor.WallClockText(monitor.Row(0));
    ASSERT_EQ(wall.size(), 23u) << wall;
    EXPECT_EQ(wall.substr(19), ".000");
    EXPECT_EQ(monitor.TextLine(monitor.Row(0)), "         7 ms  " + wall +
                                                    "  sent      2/0        Settings value: EQ3 gain = +3 dB  "
                                                    "[F0 31 02 00 03 01 02 00 0C 15 00 00 2A F7]");
    EXPECT_EQ(monitor.TextLine(monitor.Row(1)), "         7 ms  " + wall + "  event              ! LINE LOST");
    EXPECT_EQ(monitor.Text(), monitor.TextLine(monitor.Row(0)) + '\n' + monitor.TextLine(monitor.Row(1)) + '\n');
}

TEST_F(LineMonitorTest, DuringAFirmwareTransferTheLoadersBytesAreItsOwn)
{
    // Between this note and the one that ends the transfer, single bytes are read as the loader's
    // answers. The same 0x06 is "Block received" before the end and a stray byte after it.
    line.Note({LineEventKind::TransferStarted, 1, 300, TransferKindCode::Firmware});
    serial.Send(Bytes{0x3C});
    timers.Advance(5);
    // The memory selector and the first block go out in one write.
    Bytes block{0x00, 0x3E, 0x00, 0x00};
    // The data consists of the byte that ends a normal frame, so a monitor still looking for
    // frames would cut the block apart. The sum 128 * 0xF7 is 0x7B80, of which the cast keeps
    // 0x80.
    block.insert(block.end(), 128, 0xF7);
    block.push_back(static_cast<std::uint8_t>(128 * 0xF7));
    line.WriteDirect(block);
    serial.Send(Bytes{0x06});
    timers.Advance(5);
    line.Note({LineEventKind::TransferEnded, 1, 0, TransferKindCode::Firmware});
    serial.Send(Bytes{0x06});
    timers.Advance(5);
    const std::vector<std::string> expected = {
        "Transfer started: firmware, 300 bytes",    "< Loader ready",   "> Loader memory: memory 0",
        "> Loader block: offset 0x0000, 132 bytes", "< Block received", "Transfer ended: firmware, completed",
        "< Stray bytes: 1 byte outside any frame",
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(monitor.Row(2).hex, "00");
    // The one write of 133 bytes gives two rows: the selector alone, then the block of 3 + 128 + 1
    // = 132 bytes, whose hex text is cut off and ends with the full length.
    EXPECT_EQ(monitor.Row(3).hex, "3E 00 00 F7 F7 F7 F7 F7 F7 F7 F7 F7 F7 F7 F7 F7 ... (132 bytes)");
}

} // namespace
