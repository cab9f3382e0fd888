/*
 * Runs dumps and firmware updates through a whole console and checks the bytes on the line, the
 * progress dialog, the closing message and the state the line is left in. The fixture scans,
 * selects the loudspeaker with ID 5 and then takes the responder away; a test calls Simulate() for
 * a fresh simulator or plays the loudspeaker itself with line.Send(). Time is the fake clock's,
 * and the simulator learns it only when a test hands it over, as RunUntilClosed() does every 5 ms.
 * A second fixture adds the session service on fake sockets and asks the same console for the same
 * transfers in JSON.
 */
#include "ConsoleHarness.h"
#include "model/TransferImage.h"
#include "platform/fake/FakeLocalSockets.h"
#include "session/SessionService.h"
#include "tools/linesim/LineSimulator.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <unistd.h>

// The two transfers from the File menu to the simulated loudspeakers, on the
// fake platform: the worker is a periodic timer the fake clock runs.

namespace {

using Bytes = ConsoleHarness::Bytes;
namespace fs = std::filesystem;

// One chunk of a dump image: four tag bytes, the length as four bytes with the lowest first, then
// that many data bytes. Chunk("AFD ", 300) has the length bytes 2C 01 00 00 and is 308 bytes long.
// The data depends on the length, so chunks of different lengths start differently.
Bytes Chunk(const char* tag, std::size_t length)
{
    Bytes chunk(tag, tag + 4);
    for (int i = 0; i < 4; ++i)
        chunk.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    for (std::size_t i = 0; i < length; ++i)
        chunk.push_back(static_cast<std::uint8_t>(i * 13 + length));
    return chunk;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The pattern repeats after 256 bytes. Neighbouring 128-byte blocks differ, beginning with 7 and
// 135, so two of them swapped would show in Received(); blocks two apart are alike.
Bytes Firmware(std::size_t size)
{
    Bytes image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return image;
}

// The third byte is the loudspeaker's ID, and 0x7D is CANCEL in the MIDI sample dump handshake.
// The tests compare these six bytes with the start or the end of what was written.
const Bytes kCancelTo5 = {0xF0, 0x7E, 0x05, 0x7D, 0x00, 0xF7};

// The directory holds both the images sent and the file the simulator writes. The simulator is
// reached through the member `sim`, so calling Simulate() again redirects the line to the new one.
struct Transfers : ConsoleHarness {
    fs::path dir;
    std::unique_ptr<CLineSimulator> sim;

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process ID and the test's name keep tests that run side by side out of each other's
        // files. It must exist before Simulate(), whose options point into it.
        dir = fs::temp_directory_path() / ("trx-transfers-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ConsoleHarness::SetUp();
        // A scan finds IDs 0, 1 and 5; slot 2 answers to ID 5 in group 3 and
        // is made the current loudspeaker.
        Simulate();
        ClickSystem(kIdScan);
        timers.Advance(4800);
        ASSERT_FALSE(console->IsScanning());
        ASSERT_EQ(System().GetCount(), 3);
        // Slot and ID differ on purpose: an address or a text that used the slot would say 2 where
        // the tests expect 5.
        ASSERT_EQ(System().DeviceId(2), 5);
        ClickSystem(kIdFirstLoudspeaker + 2);
        ASSERT_EQ(System().GetCurrent(), 2);
        ASSERT_EQ(System().GetCurrentGroup(), 3);
        // Polling runs before each transfer, so the tests can see it pause and come back.
        console->StartStatusPolling();
        // From here nothing answers. A test that needs a loudspeaker calls Simulate(), and one
        // that answers by hand is not disturbed by the simulator.
        line.SetResponder({});
        line.TakeWritten();
    }
    void TearDown() override
    {
        // The harness goes first: closing the window can still write to the line and so to the
        // simulator, whose file lies in the directory removed next.
        ConsoleHarness::TearDown();
        fs::remove_all(dir);
    }

    // The loudspeakers 0, 1 and 5 on the line.
    void Simulate(const std::function<void(SimOptions&)>& adjust = {})
    {
        // IDs and groups belong together by position, so ID 5 is in group 3. `adjust` runs last
        // and can override any of these defaults.
        SimOptions options;
        options.ids = {0, 1, 5};
        options.groups = {0, 0, 3};
        options.received = (dir / "received").string();
        if (adjust)
            adjust(options);
        sim = std::make_unique<CLineSimulator>(options);
        // Joins both directions: what the simulator says arrives on the line, and what the console
        // writes is fed to the simulator.
        sim->SetOutput([this](std::span<const std::uint8_t> bytes) { line.Send(bytes); });
        line.SetResponder([this](std::span<const std::uint8_t> bytes) { sim->Feed(bytes); });
    }

    std::string File(const char* name, const Bytes& bytes) const
    {
        // The stream is a temporary that closes at the end of its statement, so the file is
        // complete when the path is returned.
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    Bytes Received() const
    {
        // If nothing was received and there is no file, the result is empty.
        std::ifstream in(dir / "received", std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    FakeProgressDialog& Progress() { return *dialogs.progress; }

    void Command(int command, const std::string& path)
    {
        // Clears the line first, so what is written from here on belongs to the command. The file
        // answer is queued before OnCommand(), which asks for it while it runs. A failed ASSERT
        // leaves only this helper, and the calling test goes on.
        line.TakeWritten();
        dialogs.fileAnswers.push_back(path);
        ASSERT_TRUE(console->IsCommandEnabled(command));
        console->OnCommand(command);
    }
    // A firmware update of 64 KiB to a loader answered by hand: its '<' and
    // `blocks` blocks taken.
    void StartFirmwareByHand(int blocks)
    {
        Command(kCmdUpdateFirmware, File("code.bin", Firmware(65536)));
        line.Send(Bytes{0x3C});
        timers.Advance(5);
        // Each 0x06 acknowledges the block on the line, and 5 ms of clock let the worker act on
        // it. Afterwards the bar stands at `blocks`. The image has 512 blocks of 128 bytes, so the
        // update is far from its end.
        for (int i = 0; i < blocks; ++i) {
            line.Send(Bytes{0x06});
            timers.Advance(5);
        }
    }
    void CloseBoxDuring(bool firmware);

    // Runs the clock until the dialog has closed; false if it stayed open.
    bool RunUntilClosed(int limitMs = 20000)
    {
        // Each round gives the simulator the present time before the clock moves on. A dialog that
        // never opened counts as closed, so callers that need a transfer check for its outcome as
        // well. The limit is in fake milliseconds.
        for (int t = 0; t < limitMs && Progress().open; t += 5) {
            if (sim) {
                sim->SetTime(timers.NowMs());
                sim->Tick();
            }
            timers.Advance(5);
        }
        return !Progress().open;
    }
};

TEST_F(Transfers, DumpReachesTheCurrentLoudspeakerWhileNothingElseIsSent)
{
    // Some answers are refusals here, and the image must still arrive whole and without repeats.
    Simulate([](SimOptions& o) { o.naks = {2, 5}; });
    // Large enough that several packets share a percentage.
    const Bytes image = Chunk("AFD ", 20000) + Chunk("AED ", 0) + Chunk("AED ", 113);
    Command(kCmdSendDump, File("show.kmw", image));

    EXPECT_EQ(dialogs.fileRequests.back().filter, kDumpFilter);
    EXPECT_TRUE(Progress().open);
    EXPECT_EQ(Progress().title, "Sending dump to loudspeaker 5");
    EXPECT_EQ(console->Transfers().Running(), CTransferRunner::Kind::Dump);
    // The transfer has the line to itself: the polling and the pacer both stop, and neither
    // transfer can be started on top of it. The end of the test checks that all of this is undone.
    EXPECT_FALSE(console->IsStatusPolling());
    EXPECT_FALSE(console->Line().IsPacing());
    EXPECT_FALSE(console->IsCommandEnabled(kCmdSendDump));
    EXPECT_FALSE(console->IsCommandEnabled(kCmdUpdateFirmware));

    ASSERT_TRUE(RunUntilClosed());
    EXPECT_EQ(Progress().endResults, std::vector<int>{0});
    EXPECT_EQ(Received(), image);
    // It says so, naming the loudspeaker and the file.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "The dump \"show.kmw\" was sent to loudspeaker 5.");
    EXPECT_EQ(dialogs.messages[0].caption, "Send Dump");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(console->Line().Dispatcher().Partner(), 5);
    // Only the transfer's frames went out: every one for loudspeaker 5.
    Bytes frame;
    // 0xF7 ends a frame and cannot occur inside one, so the stream can be cut there. The ID is the
    // third byte.
    for (const std::uint8_t b : line.TakeWritten()) {
        frame.push_back(b);
        if (b != 0xF7)
            continue;
        EXPECT_EQ(frame[2], 5) << "a frame for another loudspeaker";
        frame.clear();
    }
    // The bar moved forward only, and only when its value changed.
    const std::vector<int>& positions = Progress().positions;
    // Starts with the second pair, because the opening position may be set twice, as the 0, 0 in
    // the firmware test's list shows.
    for (std::size_t i = 2; i < positions.size(); ++i)
        EXPECT_LT(positions[i - 1], positions[i]);
    EXPECT_FALSE(console->Transfers().IsRunning());
    EXPECT_TRUE(console->IsStatusPolling());
    EXPECT_TRUE(console->Line().IsPacing());
    EXPECT_TRUE(console->IsCommandEnabled(kCmdSendDump));
}

TEST_F(Transfers, TheWheelAndTheStepKeysMoveNothingWhileATransferRuns)
{
    Simulate();
    const int gain = CEditPanel::kIdFirstBandGain + 2;
    const Rect r = Control(gain).GetRect();
    const int x = Edit().GetLeft() + (r.left + r.right) / 2;
    const int y = Edit().GetTop() + (r.top + r.bottom) / 2;
    Control(gain).SetValue(12.0f);
    Command(kCmdSendDump, File("show.kmw", Chunk("AFD ", 2000)));
    ASSERT_TRUE(Progress().open);
    // The wheel goes straight to the control's place, while the key needs the mouse moved over the
    // control first. Neither may change the 12.
    host.Wheel(x, y, kWheelNotch);
    console->OnMouseMove(0, x, y);
    console->OnKeyDown(kKeyUp, 1, 0);
    EXPECT_EQ(Value(gain), 12.0f);
    ASSERT_TRUE(RunUntilClosed());
    // The same wheel notch now moves the value by one step. This shows that the coordinates did
    // hit the control and that the running transfer was what held it still.
    host.Wheel(x, y, kWheelNotch);
    EXPECT_EQ(Value(gain), 13.0f);
}

TEST_F(Transfers, FirmwareGoesInBlocksThroughTheLoader)
{
    Simulate([](SimOptions& o) {
        o.loader = 5;
        o.naks = {2};
    });
    const Bytes image = Firmware(1000);
    Command(kCmdUpdateFirmware, File("code.bin", image));
    EXPECT_EQ(dialogs.fileRequests.back().filter, kFirmwareFilter);
    EXPECT_EQ(Progress().title, "Updating firmware of loudspeaker 5");
    // The loader answers with single bytes and not with frames, so a raw receiver takes them
    // during the update. It has to be gone afterwards, or the loudspeakers' frames would still go
    // to it.
    EXPECT_TRUE(console->Line().HasRawReceiver());

    ASSERT_TRUE(RunUntilClosed());
    EXPECT_EQ(Progress().endResults, std::vector<int>{0});
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "The firmware \"code.bin\" was written to loudspeaker 5.");
    EXPECT_EQ(dialogs.messages[0].caption, "Update Firmware");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(Received(), image + Bytes(24, 0xFF)) << "eight blocks, the last one filled";
    // 1000 / 128 rounded down is 7. The bar starts with 0 twice, counts to 7, and the eighth
    // block's acknowledgement repeats the 7. The refused block adds no position of its own.
    EXPECT_EQ(Progress().high, 7);
    EXPECT_EQ(Progress().positions, (std::vector<int>{0, 0, 1, 2, 3, 4, 5, 6, 7, 7}));
    // 0x04 is the end byte, and nothing may have been written after it yet.
    EXPECT_EQ(line.Written().back(), 0x04);
    EXPECT_FALSE(console->Line().HasRawReceiver());
    EXPECT_TRUE(console->IsStatusPolling());
}

TEST_F(Transfers, SilentLoudspeakerEndsInTheTimeOutMessage)
{
    // `answers` is how many replies come before the silence, so each kind gets stuck in the middle
    // and not at its first step.
    const struct {
        const char* what;
        int command;
        int answers;
        const char* caption;
    } cases[] = {
        {"dump after its header", kCmdSendDump, 2, "Send Dump"},
        {"firmware after a block", kCmdUpdateFirmware, 1, "Update Firmware"},
    };
    for (const auto& c : cases) {
        Simulate([&](SimOptions& o) {
            o.loader = 5;
            o.stopAnsweringAfter = c.answers;
        });
        dialogs.messages.clear();
        const bool dump = c.command == kCmdSendDump;
        Command(c.command, dump ? File("a.kmw", Chunk("AFD ", 300)) : File("a.bin", Firmware(300)));
        const std::int64_t start = timers.NowMs();
        ASSERT_TRUE(RunUntilClosed()) << c.what;
        // The time-out is 3 seconds from the last answer. The start is taken before the answered
        // steps, hence the 200 ms of slack above it.
        EXPECT_GE(timers.NowMs() - start, 3000) << c.what;
        EXPECT_LT(timers.NowMs() - start, 3200) << c.what;
        // The end results pile up over the cases, so only the last one belongs to this round.
        EXPECT_EQ(Progress().endResults.back(), 1) << c.what;
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
        EXPECT_EQ(dialogs.messages[0].text, "Loudspeaker 5 stopped answering!") << c.what;
        EXPECT_EQ(dialogs.messages[0].caption, c.caption) << c.what;
        EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error) << c.what;
        if (dump) {
            // A dump that gives up still tells the loudspeaker so, with CANCEL as its last six
            // bytes.
            const Bytes written = line.Written();
            EXPECT_EQ(Bytes(written.end() - 6, written.end()), kCancelTo5) << c.what;
        }
        EXPECT_TRUE(console->IsStatusPolling()) << c.what;
        // The line serves the loudspeakers again.
        line.TakeWritten();
        // Everything written before was taken, so these frames show that the line is in use again
        // after the failure.
        EXPECT_FALSE(Sent().empty()) << c.what;
    }
}

TEST_F(Transfers, LoudspeakerErrorsAreShownAndEndTheDialogWithOne)
{
    // Code 20 has a text of its own, while 7 falls back to "Unknown". The 600 bytes make five
    // firmware blocks, enough for a verification that fails at 2.
    const struct {
        const char* what;
        bool firmware;
        std::function<void(SimOptions&)> fault;
        const char* text;
    } cases[] = {
        {"cancel code 20", false, [](SimOptions& o) { o.cancelCode = 20; }, "Dump Error: The flash verify failed"},
        {"cancel code 7", false, [](SimOptions& o) { o.cancelCode = 7; }, "Dump Error: Unknown"},
        {"verification", true,
         [](SimOptions& o) {
             o.loader = 5;
             o.verifyFailAt = 2;
         },
         "Verify Error! "},
    };
    for (const auto& c : cases) {
        Simulate(c.fault);
        dialogs.messages.clear();
        Command(c.firmware ? kCmdUpdateFirmware : kCmdSendDump,
                c.firmware ? File("a.bin", Firmware(600)) : File("a.kmw", Chunk("AFD ", 600)));
        ASSERT_TRUE(RunUntilClosed()) << c.what;
        EXPECT_EQ(Progress().endResults.back(), 1) << c.what;
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
        EXPECT_EQ(dialogs.messages[0].text, c.text) << c.what;
        EXPECT_EQ(dialogs.messages[0].caption, c.firmware ? "Update Firmware" : "Send Dump") << c.what;
    }
}

TEST_F(Transfers, LoaderThatLacksItsMemoryEndsWithItsMessage)
{
    // A loader answering its first block with 0x1B.
    line.SetResponder([this](std::span<const std::uint8_t> bytes) {
        // A block is 132 bytes on the line and the memory selector one byte, so a limit of 100
        // answers the block and lets the selector pass.
        if (bytes.size() > 100)
            line.Send(Bytes{0x1B});
    });
    Command(kCmdUpdateFirmware, File("a.bin", Firmware(300)));
    // The prompt comes by hand, since nothing feeds the simulator here.
    line.Send(Bytes{0x3C});
    ASSERT_TRUE(RunUntilClosed());
    EXPECT_EQ(Progress().endResults.back(), 1);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Memory not selected! ");
}

TEST_F(Transfers, BadImageIsRefusedBeforeAnythingIsSent)
{
    Simulate();
    // The first image ends in a chunk that announces 9 bytes and has one; the second has a tag
    // that is not accepted. The firmware cases lie on either side of the allowed sizes: one byte
    // above 65536, and none at all.
    const struct {
        int command;
        std::string path;
        const char* text;
    } cases[] = {
        {kCmdSendDump, File("cut.kmw", Chunk("AFD ", 40) + Bytes{'A', 'E', 'D', ' ', 9, 0, 0, 0, 1}),
         "The file \"cut.kmw\" is not a valid dump image!"},
        {kCmdSendDump, File("odd.kmw", Chunk("AFX ", 4)), "The file \"odd.kmw\" is not a valid dump image!"},
        {kCmdUpdateFirmware, File("big.bin", Firmware(65537)), "The file \"big.bin\" is larger than 65536 bytes!"},
        {kCmdUpdateFirmware, File("none.bin", {}), "The file \"none.bin\" is empty!"},
    };
    for (const auto& c : cases) {
        dialogs.messages.clear();
        Command(c.command, c.path);
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.path;
        EXPECT_EQ(dialogs.messages[0].text, c.text);
        EXPECT_FALSE(console->Transfers().IsRunning());
        // The image is checked before the dialog opens, so a refusal leaves no dialog to close and
        // never stops the pacer or the polling.
        EXPECT_TRUE(Progress().openedWith.empty());
        timers.Advance(50);
        EXPECT_TRUE(console->Line().IsPacing());
        EXPECT_TRUE(console->IsStatusPolling());
    }
    // The status polling wrote its requests; nothing of a transfer went out.
    for (const Bytes& frame : Sent())
        EXPECT_EQ(frame[1], 0x31);
}

TEST_F(Transfers, CommandsNeedACurrentLoudspeakerAndAnIdleLine)
{
    Simulate();
    for (const int command : {kCmdSendDump, kCmdUpdateFirmware})
        EXPECT_TRUE(console->IsCommandEnabled(command));

    // A cancelled file dialog changes nothing.
    console->OnCommand(kCmdSendDump);
    // No file answer was queued, which the fake dialog returns as cancelled.
    EXPECT_FALSE(console->Transfers().IsRunning());
    EXPECT_TRUE(console->IsStatusPolling());

    // Without a current loudspeaker both commands are off. Before any scan it is different: there
    // the firmware update is still offered.
    System().Clear();
    for (const int command : {kCmdSendDump, kCmdUpdateFirmware})
        EXPECT_FALSE(console->IsCommandEnabled(command));
    const std::size_t asked = dialogs.fileRequests.size();
    console->OnCommand(kCmdSendDump);
    EXPECT_EQ(dialogs.fileRequests.size(), asked) << "a disabled command does nothing";
}

TEST_F(Transfers, LostLineEndsTheTransferAtOnceAndLeavesThePacerToTheLinesReturn)
{
    for (const int command : {kCmdSendDump, kCmdUpdateFirmware}) {
        Simulate([](SimOptions& o) { o.loader = 5; });
        // The round before ended with the line unplugged and the polling stopped, so each round
        // plugs in, connects and starts the polling again.
        line.Plug();
        ASSERT_TRUE(console->Connect());
        console->StartStatusPolling();
        dialogs.messages.clear();
        const bool dump = command == kCmdSendDump;
        Command(command, dump ? File("a.kmw", Chunk("AFD ", 5000)) : File("a.bin", Firmware(5000)));
        // Long enough for the transfer to be under way, and far too short for 5000 bytes to
        // finish.
        timers.Advance(20);
        ASSERT_TRUE(Progress().open);
        line.Unplug();
        timers.Advance(5);
        EXPECT_FALSE(Progress().open) << command;
        EXPECT_EQ(Progress().endResults.back(), 1);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, "The line was lost during the transfer to loudspeaker 5!");
        EXPECT_FALSE(console->Transfers().IsRunning());
        EXPECT_FALSE(console->Line().HasRawReceiver());
        // After an ordinary end the pacer and the polling resume. Here there is no line to serve,
        // so both must stay stopped until it comes back.
        EXPECT_FALSE(console->Line().IsPacing());
        EXPECT_FALSE(console->IsStatusPolling());
        // The 3-second answer time-out would fall in here if the worker still ran, and would add a
        // second message.
        timers.Advance(3000);
        EXPECT_EQ(dialogs.messages.size(), 1u) << "no time-out after the end";
    }
}

TEST_F(Transfers, ClosingTheWindowEndsADumpQuietly)
{
    Simulate();
    Command(kCmdSendDump, File("a.kmw", Chunk("AFD ", 3000)));
    timers.Advance(30);
    ASSERT_TRUE(Progress().open);
    line.TakeWritten();
    // Closes without the question that the close box asks. The dump has to end by itself, with
    // CANCEL to the loudspeaker and no message box.
    host.Close();
    EXPECT_EQ(Progress().endResults, std::vector<int>{1});
    EXPECT_TRUE(dialogs.messages.empty());
    const Bytes written = line.Written();
    ASSERT_GE(written.size(), kCancelTo5.size());
    // Only the first six bytes are compared, because the closing window may write more after the
    // CANCEL.
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 6), kCancelTo5);
    EXPECT_EQ(timers.RunningCount(), 0) << "no worker left behind";
}

// What the dialog says, for a loudspeaker whose ID is not its slot.
TEST_F(Transfers, TheDialogNamesTheLoudspeakersIdAndSaysWhatItWaitsFor)
{
    for (const bool firmware : {false, true}) {
        // One loudspeaker with ID 1 in slot 0, so a title or message built from the slot would say
        // 0.
        Simulate([](SimOptions& o) {
            o.ids = {1};
            o.groups = {0};
        });
        ClickSystem(kIdScan);
        timers.Advance(4800);
        ASSERT_EQ(System().GetCurrent(), 0);
        ASSERT_EQ(System().DeviceId(0), 1);
        // The scan above needs a loudspeaker that answers, and one in its loader does not. That is
        // why the simulator is swapped only now.
        if (firmware) {
            // Put into its loader after the scan.
            Simulate([](SimOptions& o) {
                o.ids = {1};
                o.groups = {0};
                o.loader = 1;
            });
        }
        dialogs.messages.clear();
        Progress().texts.clear();
        Command(firmware ? kCmdUpdateFirmware : kCmdSendDump,
                firmware ? File("code.bin", Firmware(300)) : File("show.kmw", Chunk("AFD ", 300)));
        EXPECT_EQ(Progress().title, firmware ? "Updating firmware of loudspeaker 1" : "Sending dump to loudspeaker 1");
        // This is the text while the first answer is still due. It gives way to the file's name
        // once the loudspeaker has spoken, and the list below allows exactly these two texts.
        EXPECT_EQ(Progress().text,
                  firmware ? "Waiting for the loudspeaker's loader..." : "Waiting for the loudspeaker...");
        ASSERT_TRUE(RunUntilClosed());
        EXPECT_EQ(Progress().texts,
                  (std::vector<std::string>{firmware ? "Waiting for the loudspeaker's loader..."
                                                     : "Waiting for the loudspeaker...",
                                            firmware ? "Writing \"code.bin\"..." : "Sending \"show.kmw\"..."}));
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, firmware ? "The firmware \"code.bin\" was written to loudspeaker 1."
                                                     : "The dump \"show.kmw\" was sent to loudspeaker 1.");
    }
}

TEST_F(Transfers, CancelStopsADumpAtOnceWithCancelAndAMessage)
{
    Simulate();
    Command(kCmdSendDump, File("show.kmw", Chunk("AFD ", 20000)));
    // About 200 ms of the dump, with the simulator's time kept in step. The 179 packets of this
    // image are far from through by then.
    for (int t = 0; t < 200; t += 5) {
        sim->SetTime(timers.NowMs());
        timers.Advance(5);
    }
    ASSERT_TRUE(Progress().open);
    ASSERT_GT(Progress().GetPos(), 0) << "packets went out";
    line.TakeWritten();

    Progress().PressCancel();
    EXPECT_FALSE(Progress().open);
    EXPECT_EQ(Progress().endResults, std::vector<int>{1});
    // An exact comparison is possible here: the window stays open and the clock has not moved, so
    // neither a goodbye nor a status request can follow the CANCEL.
    EXPECT_EQ(line.TakeWritten(), kCancelTo5) << "CANCEL at once, and only that";
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "The dump to loudspeaker 5 was cancelled.");
    EXPECT_EQ(dialogs.messages[0].caption, "Send Dump");
    EXPECT_FALSE(console->Transfers().IsRunning());
    // Nothing of the dump follows; the status polling goes on.
    for (const Bytes& frame : Sent())
        EXPECT_EQ(frame[1], 0x31) << "a frame of the dump after its CANCEL";
    EXPECT_TRUE(console->IsStatusPolling());
    EXPECT_TRUE(console->IsCommandEnabled(kCmdSendDump));
}

TEST_F(Transfers, CancelOfAFirmwareUpdateAsksFirstAndEndsWithoutTheEndByte)
{
    StartFirmwareByHand(2);
    ASSERT_EQ(Progress().GetPos(), 2) << "blocks went out";

    // No: the update goes on.
    dialogs.messageAnswers = {MessageResult::No};
    Progress().PressCancel();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "The loudspeaker stays in its loader until an update completes.\nCancel the update?");
    EXPECT_EQ(dialogs.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(dialogs.messages[0].caption, "Update Firmware");
    EXPECT_TRUE(Progress().open);
    // The block that was on the line when the question came is acknowledged only now. The bar
    // going from 2 to 3 shows that the question did not upset the update.
    line.Send(Bytes{0x06});
    timers.Advance(5);
    EXPECT_EQ(Progress().GetPos(), 3);

    // Yes: it ends, and the loader hears no end byte.
    dialogs.messageAnswers = {MessageResult::Yes};
    line.TakeWritten();
    Progress().PressCancel();
    EXPECT_FALSE(Progress().open);
    EXPECT_EQ(Progress().endResults, std::vector<int>{1});
    EXPECT_EQ(dialogs.messages.size(), 2u) << "no box after the answer";
    // Neither the end byte 0x04 nor a CANCEL frame: the loader reads raw bytes, and the end byte
    // belongs after the last block.
    EXPECT_TRUE(line.TakeWritten().empty());
    EXPECT_FALSE(console->Line().HasRawReceiver());
    // Four seconds, to get past the 3-second time-out that a worker still running would report.
    for (int t = 0; t < 4000; t += 5)
        timers.Advance(5);
    EXPECT_EQ(dialogs.messages.size(), 2u) << "no time-out after the end";
    EXPECT_TRUE(console->IsStatusPolling());
}

TEST_F(Transfers, TheLoadersFirstPromptIsAwaitedAsLongAsItTakes)
{
    // A loader put into its loader by hand, ten seconds after the dialog opened.
    Command(kCmdUpdateFirmware, File("a.bin", Firmware(100)));
    // Far beyond the 3 seconds allowed between later answers; that limit must not apply to the
    // first prompt.
    timers.Advance(10000);
    EXPECT_TRUE(Progress().open);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(Progress().text, "Waiting for the loudspeaker's loader...");
    EXPECT_TRUE(line.TakeWritten().empty()) << "nothing goes into the waiting line";

    line.Send(Bytes{0x3C});
    timers.Advance(5);
    const Bytes first = line.TakeWritten();
    // The 132 bytes are 128 of data and four more. The 100-byte image is therefore sent as a full
    // block.
    ASSERT_EQ(first.size(), 1u + 132u) << "the memory selector and the one block";
    EXPECT_EQ(Progress().text, "Writing \"a.bin\"...");
    // A 100-byte image: one block, and a bar that is no busy bar.
    EXPECT_EQ(Progress().low, 0);
    // 100 / 128 rounds down to 0, so the range is raised to 1. With 0 as both ends the bar could
    // not show that the block was taken.
    EXPECT_EQ(Progress().high, 1);
    EXPECT_EQ(Progress().pos, 0);
    line.Send(Bytes{0x06});
    timers.Advance(5);
    // The only block is acknowledged, so the end byte follows at once and alone.
    EXPECT_EQ(line.TakeWritten(), Bytes{0x04});
    EXPECT_EQ(Progress().pos, 1) << "full once the block is taken";
    EXPECT_EQ(Progress().endResults, std::vector<int>{0});
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "The firmware \"a.bin\" was written to loudspeaker 5.");
}

TEST_F(Transfers, ALoudspeakerVerifyingForTwentySecondsAfterEofIsWaitedFor)
{
    Simulate();
    // The EOF reaches the loudspeaker 20 s late, as if it verified first.
    Bytes heldEof;
    // 0 until the EOF is caught, then the time it was caught, and -1 once it has been passed on.
    std::int64_t heldAt = 0;
    line.SetResponder([&](std::span<const std::uint8_t> bytes) {
        const Bytes eof = {0xF0, 0x7E, 0x05, 0x7B, 0x00, 0xF7};
        // Only the first EOF is held. Once heldEof is filled, everything goes straight to the
        // simulator, a repeated EOF included.
        if (heldEof.empty() && bytes.size() >= eof.size() && std::equal(eof.begin(), eof.end(), bytes.begin())) {
            heldEof.assign(bytes.begin(), bytes.end());
            heldAt = timers.NowMs();
            return;
        }
        sim->Feed(bytes);
    });
    const Bytes image = Chunk("AFD ", 300);
    Command(kCmdSendDump, File("show.kmw", image));
    // RunUntilClosed() would stop at 20 seconds and knows nothing of the held frame, so this loop
    // runs its own clock for up to 40.
    for (int t = 0; t < 40000 && Progress().open; t += 5) {
        sim->SetTime(timers.NowMs());
        // The -1 set below keeps the frame from being fed a second time.
        if (!heldEof.empty() && heldAt >= 0 && timers.NowMs() - heldAt >= 20000) {
            sim->Feed(heldEof);
            heldAt = -1;
        }
        timers.Advance(5);
    }
    ASSERT_FALSE(heldEof.empty());
    EXPECT_EQ(heldAt, -1) << "the EOF was answered";
    EXPECT_EQ(Progress().endResults, std::vector<int>{0});
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "The dump \"show.kmw\" was sent to loudspeaker 5.");
    EXPECT_EQ(Received(), image);
    // The goodbye at the window's close goes to the simulator, not to this test's gone locals.
    line.SetResponder([this](std::span<const std::uint8_t> bytes) { sim->Feed(bytes); });
}

// Shared by the two close box tests. The firmware update is answered by hand and stops after two
// blocks, the dump runs against the simulator; both are then asked the same two questions, first
// answered No and then Yes.
void Transfers::CloseBoxDuring(bool firmware)
{
    if (firmware) {
        StartFirmwareByHand(2);
    } else {
        Simulate();
        Command(kCmdSendDump, File("a.kmw", Chunk("AFD ", 65536)));
        // Used only to let 100 ms pass. 65536 bytes are 586 packets, so the dialog is expected to
        // stay open, which the check below confirms.
        RunUntilClosed(100);
    }
    ASSERT_TRUE(Progress().open);

    // No: the transfer and the window go on.
    dialogs.messageAnswers = {MessageResult::No};
    host.PressCloseBox();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              firmware ? "The firmware of loudspeaker 5 is being updated. The loudspeaker stays in its loader "
                         "until an update completes.\nCancel the update and close the editor?"
                       : "A dump is being sent to loudspeaker 5.\nCancel it and close the editor?");
    EXPECT_EQ(dialogs.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_FALSE(host.Closed());
    EXPECT_TRUE(Progress().open);
    EXPECT_TRUE(console->Transfers().IsRunning());

    // Yes: it ends, and the window closes; a project that only a scan
    // filled holds nothing to save, so no second question follows.
    dialogs.messageAnswers = {MessageResult::Yes};
    line.TakeWritten();
    host.PressCloseBox();
    EXPECT_TRUE(host.Closed());
    EXPECT_EQ(Progress().endResults, std::vector<int>{1});
    // One question for each press of the close box. A third message would be the question about
    // saving.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    const Bytes written = line.TakeWritten();
    if (firmware) {
        // The loader takes every byte as part of its stream, so even the window's own closing
        // frames have to be left out. A dump may be followed by them, which is why only its first
        // six bytes are compared below.
        EXPECT_TRUE(written.empty()) << "not a byte into the loader's stream, no frame either";
    } else {
        ASSERT_GE(written.size(), kCancelTo5.size());
        EXPECT_EQ(Bytes(written.begin(), written.begin() + 6), kCancelTo5);
    }
}

TEST_F(Transfers, TheCloseBoxDuringADumpAsksWhetherToCancelIt)
{
    CloseBoxDuring(false);
}

TEST_F(Transfers, TheCloseBoxDuringAFirmwareUpdateAsksWhetherToCancelItAndWritesNothingMore)
{
    CloseBoxDuring(true);
}

// Without a scan nothing is known to answer a dump; a loudspeaker in its
// loader answers no scan, so the update is offered.
using BeforeAScan = ConsoleHarness;

TEST_F(BeforeAScan, SendDumpNeedsAFoundLoudspeakerAndUpdateFirmwareDoesNot)
{
    EXPECT_FALSE(console->IsCommandEnabled(kCmdSendDump));
    EXPECT_TRUE(console->IsCommandEnabled(kCmdUpdateFirmware));
    // Called although the command is disabled, to show that OnCommand() checks for itself and does
    // not rely on a greyed menu.
    console->OnCommand(kCmdSendDump);
    EXPECT_TRUE(dialogs.fileRequests.empty()) << "no file is asked for";
    EXPECT_FALSE(console->Transfers().IsRunning());
}

} // namespace

namespace {

// The shown rows of the monitor as "way message", the way as > or <.
std::vector<std::string> MonitorRows(CLineMonitor& monitor)
{
    // The monitor is brought up to date before its rows are counted. Rows that are neither sent
    // nor received, such as the start and end of a transfer, get no sign in front.
    monitor.Update();
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < monitor.RowCount(); ++i) {
        const MonitorRow& row = monitor.Row(i);
        rows.push_back(
            std::string(row.way == MonitorRow::Way::Sent ? "> " : (row.way == MonitorRow::Way::Received ? "< " : "")) +
            row.message);
    }
    return rows;
}

TEST_F(Transfers, TheLineMonitorSumsUpADumpAndAFirmwareUpdate)
{
    CLineMonitor& monitor = console->LineMonitor();
    monitor.Open();
    // Polling apart, so that only the transfer's rows remain.
    monitor.SetFilter({-1, true, true, true, true});
    Simulate();
    Command(kCmdSendDump, File("show.kmw", Chunk("AFD ", 120)));
    ASSERT_TRUE(RunUntilClosed());
    // The 120 bytes are split into 112 and 8, which take 137 and 19 bytes on the line. The started
    // row counts 128, as the chunk's tag and length belong to the image too.
    const std::vector<std::string> dump = {
        "Transfer started: dump, 128 bytes",
        "> Dump attention",
        "< Acknowledge",
        "> Dump header: tag \"AFD \", 120 bytes",
        "< ACK: packet 0",
        "> Dump packet: 0, 137 bytes",
        "< ACK: packet 0",
        "> Dump packet: 1, 19 bytes",
        "< ACK: packet 1",
        "> EOF: packet 0",
        "< ACK: packet 0",
        "> Cancel",
        "Transfer ended: dump, completed",
    };
    std::vector<std::string> rows = MonitorRows(monitor);
    // Whatever the poll left between.
    std::erase_if(rows, [](const std::string& row) { return row.starts_with("Time-out"); });
    EXPECT_EQ(rows, dump);
    // Sixteen bytes as two digits each with a space between make 47 characters, and the note after
    // them 16 more. The index refers to the monitor's own rows, not to the list from which the
    // time-outs were removed.
    EXPECT_EQ(monitor.Row(5).hex.size(), 16u * 3 - 1 + std::string(" ... (137 bytes)").size())
        << "a dump packet's bytes are summed up";
    // Without this the firmware's list would begin with the rows of the dump.
    monitor.Clear();

    Simulate([](SimOptions& o) { o.loader = 5; });
    Command(kCmdUpdateFirmware, File("code.bin", Firmware(200)));
    ASSERT_TRUE(RunUntilClosed());
    rows = MonitorRows(monitor);
    std::erase_if(rows, [](const std::string& row) { return row.starts_with("Time-out"); });
    // 200 bytes are two blocks, at offsets 0 and 128. The second holds only 72 bytes of the image
    // and still goes out at the full 132.
    const std::vector<std::string> firmware = {
        "Transfer started: firmware, 200 bytes",
        "< Loader ready",
        "> Loader memory: memory 0",
        "> Loader block: offset 0x0000, 132 bytes",
        "< Block received",
        "> Loader block: offset 0x0080, 132 bytes",
        "< Block received",
        "> Loader end",
        "Transfer ended: firmware, completed",
    };
    EXPECT_EQ(rows, firmware);
}

} // namespace

// ---------------------------------------------------------------- from another program

namespace {

using json = nlohmann::json;

// A program of the user's asks for the transfers through the session
// socket: the window runs them with its dialog up, and answers the peer.
struct PeerTransfers : Transfers {
    // Declared before the service, which uses it, and so destroyed after it.
    FakeLocalSockets sockets;
    std::unique_ptr<CSessionService> service;
    bool busy = false;
    int peer = 0;
    std::vector<json> notices;

    void SetUp() override
    {
        // The service takes the console's session and a plain pointer to the console, so the
        // console has to exist first. It is scanned and polling by then, as for the menu tests.
        Transfers::SetUp();
        service = std::make_unique<CSessionService>(console->Session(), timers, sockets);
        service->SetTransfers(console.get());
        service->SetBusy([this] { return busy; });
        ASSERT_NE(sockets.Server(), nullptr);
        peer = sockets.Server()->Connect();
        // Drops whatever the service says on connecting, so that Reply() sees only what follows a
        // request.
        sockets.Server()->TakeWritten(peer);
    }
    void TearDown() override
    {
        // The service points into the console that the base tears down, so it has to go first.
        service.reset();
        Transfers::TearDown();
    }

    // One request is one line of JSON; the newline ends it.
    void Ask(const json& request) { sockets.Server()->Send(peer, request.dump() + "\n"); }
    // The reply, once there is one; the notices before it are kept.
    std::optional<json> Reply()
    {
        // Takes everything written to the peer and cuts it at the newlines; a tail without one is
        // dropped. An object with "reply" becomes the result, and the others are added to
        // `notices`, which is not cleared between calls.
        const std::string text = sockets.Server()->TakeWritten(peer);
        std::optional<json> reply;
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            json m = json::parse(text.substr(at, end - at));
            if (m.contains("reply"))
                reply = std::move(m);
            else
                notices.push_back(std::move(m));
        }
        return reply;
    }
    json Transfer(const json& request)
    {
        Ask(request);
        std::optional<json> reply = Reply();
        // A refusal is answered at once, without any clock. Only when no reply is there yet is the
        // transfer run to its end and the peer read again. Without any reply the result is a null
        // value.
        if (!reply && RunUntilClosed())
            reply = Reply();
        return reply.value_or(json());
    }
};

TEST_F(PeerTransfers, ADumpAskedForPutsTheMenusFramesOnTheLineWithTheDialogUpAndNoMessageBox)
{
    const Bytes image = Chunk("AFD ", 700) + Chunk("AED ", 0) + Chunk("AED ", 150);
    const std::string path = File("show.kmw", image);
    // The same dump from the File menu first: its frames are the measure.
    Simulate();
    Command(kCmdSendDump, path);
    ASSERT_TRUE(RunUntilClosed());
    const Bytes fromMenu = line.TakeWritten();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    dialogs.messages.clear();
    // The dialog's list of openings already holds the menu's run, so the peer's run has to add
    // exactly one to it.
    const std::size_t opened = Progress().openedWith.size();

    // A fresh simulator gives the second dump the same starting point, so the two byte streams can
    // be compared whole.
    Simulate();
    line.TakeWritten();
    // Whoever monitors the editor hears the blocks go too.
    const int watcher = sockets.Server()->Connect();
    sockets.Server()->Send(watcher, json{{"request", "monitor"}}.dump() + "\n");
    sockets.Server()->TakeWritten(watcher);
    Ask({{"request", "dump"}, {"seq", 4}, {"id", 5}, {"file", path}});
    EXPECT_TRUE(Progress().open) << "the screen shows the transfer";
    EXPECT_EQ(Progress().title, "Sending dump to loudspeaker 5");
    EXPECT_EQ(Progress().openedWith.size(), opened + 1);
    ASSERT_TRUE(RunUntilClosed());
    const std::optional<json> reply = Reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(line.TakeWritten(), fromMenu);
    EXPECT_EQ(Received(), image);
    // The text after << is evaluated only when the check fails, so the empty list is not indexed.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text;
    // 700 bytes are 7 packets of 112 at most, 150 are 2.
    EXPECT_EQ(*reply, (json{{"reply", "dump"},
                            {"seq", 4},
                            {"id", 5},
                            {"sent", 9},
                            {"blocks", 9},
                            {"complete", true},
                            {"text", "The dump \"show.kmw\" was sent to loudspeaker 5."}}));
    // One notice for each packet, with `done` counting from 1 to 9. The headers and the empty
    // chunk add none.
    ASSERT_EQ(notices.size(), 9u);
    for (std::size_t i = 0; i < notices.size(); ++i) {
        EXPECT_EQ(notices[i]["notice"], "transfer");
        EXPECT_EQ(notices[i]["kind"], "dump");
        EXPECT_EQ(notices[i]["done"], i + 1);
        EXPECT_EQ(notices[i]["total"], 9);
    }
    const std::string watched = sockets.Server()->TakeWritten(watcher);
    std::size_t heard = 0;
    // Searches the raw text, since the watcher also receives other lines. Moving on by one
    // character lets the next search start behind the match just found.
    for (std::size_t at = 0; (at = watched.find("\"notice\":\"transfer\"", at)) != std::string::npos; ++at)
        ++heard;
    EXPECT_EQ(heard, notices.size());
    EXPECT_TRUE(console->IsStatusPolling());
    EXPECT_TRUE(console->Line().IsPacing());
}

TEST_F(PeerTransfers, FirmwareAwaitsTheLoaderAsLongAsAskedAndSaysWhyItEnded)
{
    const std::string path = File("code.bin", Firmware(300));
    Simulate([](SimOptions& o) { o.loader = 5; });
    line.TakeWritten();
    const json done = Transfer({{"request", "firmware"}, {"id", 5}, {"file", path}, {"wait", 2}});
    EXPECT_EQ(done["complete"], true);
    EXPECT_EQ(done["text"], "The firmware \"code.bin\" was written to loudspeaker 5.");
    // 300 / 128 rounded down, the same count as the bar's range in the menu tests.
    EXPECT_EQ(done["blocks"], 2);
    ASSERT_FALSE(notices.empty());
    // The first notice comes with nothing done yet, so the peer can see that the update has begun.
    EXPECT_EQ(notices.front()["done"], 0);
    EXPECT_EQ(notices.back()["total"], 2);
    EXPECT_TRUE(dialogs.messages.empty());

    // No loader on the line: the prompt is awaited the seconds asked, not for ever.
    Simulate();
    const std::int64_t start = timers.NowMs();
    // `wait` is in seconds, so 2 has to end the update between 2000 and 2200 ms. From the menu the
    // same silence is waited out without a limit.
    const json silent = Transfer({{"request", "firmware"}, {"id", 1}, {"file", path}, {"wait", 2}});
    EXPECT_GE(timers.NowMs() - start, 2000);
    EXPECT_LT(timers.NowMs() - start, 2200);
    EXPECT_EQ(silent["complete"], false);
    EXPECT_EQ(silent["text"], "The loader of loudspeaker 1 did not prompt within 2 seconds!");
    // A missed prompt is told by the text alone. The lost line and the cancel at the screen bring
    // a "stopped" field as well.
    EXPECT_FALSE(silent.contains("stopped"));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(PeerTransfers, RefusedWithTheReasonAndNothingSent)
{
    Simulate();
    const std::string good = File("good.kmw", Chunk("AFD ", 300));
    // The exit number tells the kinds of refusal apart: 4 for a file that cannot be read or used,
    // 1 for a request that is wrong in itself, 3 for a state of the editor or the line that may
    // pass. The scan stands last because nothing here stops it once it has started.
    const struct {
        json request;
        int exit;
        std::string error;
        std::function<void()> before;
    } cases[] = {
        {{{"id", 5}, {"file", File("cut.kmw", Chunk("AFD ", 40) + Bytes{'A', 'E', 'D', ' ', 9, 0, 0, 0, 1})}},
         4,
         "The file \"cut.kmw\" is not a valid dump image!",
         {}},
        {{{"id", 5}, {"file", (dir / "missing.kmw").string()}},
         4,
         "The file \"missing.kmw\" could not be opened! " + (dir / "missing.kmw").string() +
             ": No such file or directory",
         {}},
        {{{"id", 5}, {"file", "good.kmw"}}, 1, "file is the absolute path of the image", {}},
        {{{"id", 3}, {"file", good}}, 3, "no loudspeaker with ID 3 answered", {}},
        {{{"id", 5}, {"file", good}},
         3,
         "the editor has a dialog or a transfer open; ask again once it is closed",
         [this] { busy = true; }},
        {{{"id", 5}, {"file", good}},
         3,
         "the editor is scanning the line; ask again when the scan has ended",
         [this] { ASSERT_EQ(console->Session().StartScan(), CSystemSession::ScanStart::Started); }},
    };
    for (const auto& c : cases) {
        // Most rows have no preparation, and calling an empty std::function would throw.
        if (c.before)
            c.before();
        line.TakeWritten();
        json request = c.request;
        request["request"] = "dump";
        Ask(request);
        const std::optional<json> reply = Reply();
        ASSERT_TRUE(reply) << c.error;
        EXPECT_EQ((*reply)["error"], c.error);
        EXPECT_EQ((*reply)["exit"], c.exit) << c.error;
        EXPECT_FALSE(console->Transfers().IsRunning());
        EXPECT_TRUE(Progress().openedWith.empty()) << c.error;
        for (const Bytes& frame : Sent())
            EXPECT_EQ(frame[1], 0x31) << "only the polling: " << c.error;
        // The scan's row must be refused for the scan and not for the flag left by the row before.
        busy = false;
    }
}

TEST_F(PeerTransfers, AnotherTransferRunningRefusesTheSecondAndTheFirstEndsAsAsked)
{
    Simulate();
    const std::string path = File("show.kmw", Chunk("AFD ", 5000));
    Ask({{"request", "dump"}, {"id", 5}, {"file", path}});
    ASSERT_TRUE(Progress().open);
    const int second = sockets.Server()->Connect();
    sockets.Server()->TakeWritten(second);
    sockets.Server()->Send(second, json{{"request", "firmware"}, {"id", 1}, {"file", path}}.dump() + "\n");
    // Parsing the whole text also shows that the second peer got a single object: a notice of the
    // running transfer beside it would make the parse throw.
    const json refused = json::parse(sockets.Server()->TakeWritten(second));
    EXPECT_EQ(refused["exit"], 3);
    EXPECT_EQ(refused["error"], "the editor is running another transfer; ask again when it has ended");
    // The refusal must not have touched the first transfer, which now runs to its end and answers
    // its own peer.
    ASSERT_TRUE(RunUntilClosed());
    const std::optional<json> reply = Reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["complete"], true);
}

TEST_F(PeerTransfers, TheLineLostOrCancelAtTheScreenEndsItWithStoppedAndWhy)
{
    // The cancel comes first because it leaves the line usable. The second round ends with the
    // line unplugged, and nothing could follow it.
    for (const bool lost : {false, true}) {
        Simulate();
        Ask({{"request", "dump"}, {"id", 5}, {"file", File("a.kmw", Chunk("AFD ", 5000))}});
        // 5000 bytes are 45 packets. After 100 ms some have gone and some have not, which the two
        // checks on "sent" rely on.
        for (int t = 0; t < 100; t += 5) {
            sim->SetTime(timers.NowMs());
            timers.Advance(5);
        }
        ASSERT_TRUE(Progress().open) << Reply().value_or(json()).dump();
        if (lost)
            line.Unplug();
        else
            Progress().PressCancel();
        timers.Advance(5);
        const std::optional<json> reply = Reply();
        ASSERT_TRUE(reply) << lost;
        EXPECT_EQ((*reply)["complete"], false);
        EXPECT_GT((*reply)["sent"].get<int>(), 0);
        EXPECT_LT((*reply)["sent"].get<int>(), (*reply)["blocks"].get<int>());
        EXPECT_EQ((*reply)["stopped"], lost ? "the line was lost" : "cancelled at the screen");
        EXPECT_EQ((*reply)["text"], lost ? "The line was lost during the transfer to loudspeaker 5!"
                                         : "The dump to loudspeaker 5 was cancelled.");
        // Gives a late message box time to appear. The peer has been told the reason in its reply,
        // so nobody at the screen should have to close one.
        timers.Advance(100);
        EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text;
        EXPECT_FALSE(console->Transfers().IsRunning());
    }
}

} // namespace
