// The scan, the replies and the status polling of a whole main window on
// the fake platform, with the simulated loudspeakers answering on the other
// end of the fake line.
#include "comm/Frames.h"
#include "comm/Messages.h"
#include "tests/app/ConsoleHarness.h"
#include "tests/comm/ReplyFrames.h"
#include "tools/linesim/LineSimulator.h"

#include <algorithm>
#include <set>

namespace {

using test_frames::Reply;

using Bytes = std::vector<std::uint8_t>;
using E = CEditPanel;
using D = CDeviceListPanel;

// Runs a whole console window against simulated loudspeakers and checks what it writes, lists and
// shows during and after a scan. Simulate() joins the two ends: bytes the console writes are split
// into frames, logged with the fake time, offered to onFrame and then fed to the simulator, whose
// answers return through the fake line. Nothing moves until timers.Advance() runs the clock, so
// each test acts, advances and then reads the labels, the records or the log. Simulate() must come
// before the action whose frames a test wants to see, because the log starts there.
constexpr int kScanMs = 4800;

// Cuts a written block after each 0xF7, which stays as the last byte of its frame. Bytes after the
// last 0xF7 are dropped, so a frame shows up only if it lies whole in one block; an empty block
// gives no frames.
std::vector<Bytes> SplitFrames(std::span<const std::uint8_t> bytes)
{
    std::vector<Bytes> frames;
    Bytes frame;
    for (const std::uint8_t b : bytes) {
        frame.push_back(b);
        if (b == 0xF7) {
            frames.push_back(frame);
            frame.clear();
        }
    }
    return frames;
}

// The length test comes first, so the short-circuit keeps the indexes inside shorter frames. Byte
// 2 is left out of the match because it holds the device asked, which PolledOver() reads.
bool IsStatusRequest(const Bytes& frame)
{
    return frame.size() == 10 && frame[1] == 0x31 && frame[5] == 0x00 && frame[6] == 0x01 && frame[7] == 0x01;
}

// The feedback bits travel as two bytes of seven bits, high part first: 0x0F0 is 240, which goes
// out as 1 and 112, and 1 * 128 + 112 gives 240 again.
Bytes StatusReply(std::uint8_t device, std::uint8_t temperature, std::uint8_t protection, std::uint8_t level = 0,
                  std::uint16_t feedback = 0)
{
    return Reply(device, 0x01, 0x01,
                 {0, temperature, protection, level, 100, 100, static_cast<std::uint8_t>(feedback >> 7),
                  static_cast<std::uint8_t>(feedback & 0x7F)});
}

struct ScanTest : ConsoleHarness {
    // Replaced by every Simulate() call. The responder reaches it through this fixture, so it
    // feeds whichever simulator is current; tests also use it to silence a loudspeaker or read its
    // settings.
    std::unique_ptr<CLineSimulator> sim;
    // Every frame the editor wrote, with the fake clock's time.
    std::vector<std::pair<std::int64_t, Bytes>> log;
    // Optional hook, called for each frame after it is logged and before the simulator gets the
    // bytes. A test can therefore look at the window at the moment of a write, or put in a reply
    // ahead of the simulator's own.
    std::function<void(const Bytes&)> onFrame;

    void Simulate(SimOptions options)
    {
        sim = std::make_unique<CLineSimulator>(options);
        sim->SetOutput([this](std::span<const std::uint8_t> frame) { line.Send(frame); });
        line.SetResponder([this](std::span<const std::uint8_t> bytes) {
            for (const Bytes& frame : SplitFrames(bytes)) {
                log.emplace_back(timers.NowMs(), frame);
                if (onFrame)
                    onFrame(frame);
            }
            // The simulator has no clock of its own here, so it is given the fake time before it
            // handles the bytes.
            sim->SetTime(timers.NowMs());
            sim->Feed(bytes);
        });
    }
    // The three names are handed over whatever the count is. Empty models and ids leave the choice
    // to the simulator.
    void Simulate(int count, std::vector<int> models = {}, std::vector<int> ids = {})
    {
        SimOptions options;
        options.count = count;
        options.models = std::move(models);
        options.ids = std::move(ids);
        options.names = {"Left", "Right", "Sub"};
        Simulate(options);
    }
    // Presses SCAN and lets the whole scan run.
    void Scan()
    {
        ClickSystem(kIdScan);
        // The fake clock stops exactly where the scan ends: 16 IDs at 300 ms each make 4800 ms. A
        // test that needs a moment inside the scan must click SCAN and advance by itself.
        timers.Advance(kScanMs);
    }
    void ShowPage(int page) { System().PageSelector().SetValue(static_cast<float>(page)); }
    D& List() { return console->DeviceListPanel(); }
    std::string Line1() { return System().StatusLine1().GetText(); }
    std::string Line2() { return System().StatusLine2().GetText(); }
    std::vector<Bytes> Written()
    {
        std::vector<Bytes> frames;
        for (const auto& entry : log)
            frames.push_back(entry.second);
        return frames;
    }
    // The device bytes of the status requests written from now over `ms`.
    std::multiset<int> PolledOver(int ms)
    {
        log.clear();
        timers.Advance(ms);
        std::multiset<int> polled;
        for (const auto& entry : log) {
            if (IsStatusRequest(entry.second))
                polled.insert(entry.second[2]);
        }
        return polled;
    }
};

TEST_F(ScanTest, ThreeLoudspeakersAreFoundListedAndPolled)
{
    Simulate(3, {2, 5, 1});
    Scan();

    const std::vector<Bytes> written = Written();
    // One editor-online frame and 16 probes make 17. More may follow, since polling begins when
    // the scan is over.
    ASSERT_GE(written.size(), 17u);
    EXPECT_EQ(written[0], frames::BuildEditorOnline(true));
    for (std::uint8_t id = 0; id < 16; ++id)
        EXPECT_EQ(written[1u + id], frames::BuildIdentifyProbe(id)) << int(id);

    EXPECT_EQ(Line1(), "SCAN COMPLETED");
    EXPECT_EQ(Line2(), "3 devices");
    EXPECT_EQ(System().GetCount(), 3);
    EXPECT_EQ(console->FoundCount(), 3);
    EXPECT_EQ(List().GetRowCount(), 3);
    const char* names[] = {"Left", "Right", "Sub"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(List().NameLabel(i).GetText(), names[i]);
        EXPECT_EQ(List().NumberLabel(i).GetText(), std::to_string(i));
        EXPECT_EQ(List().StatusLabel(i).GetText(), "online");
        EXPECT_EQ(Record(i).model, std::vector<int>({2, 5, 1})[static_cast<std::size_t>(i)]);
    }
    // The loudspeaker found last becomes the current one, which is why the name entry shows "Sub"
    // and the polling below goes to device 2.
    EXPECT_EQ(System().GetCurrent(), 2);
    EXPECT_EQ(List().GetSelectedRow(), 2);
    EXPECT_EQ(Edit().NameEntry().GetText(), "Sub");
    EXPECT_EQ(console->InputBlock(), 0);
    EXPECT_TRUE(console->StatusTextOn());
    EXPECT_EQ(System().ScanButton().GetValue(), 0.0f);
    EXPECT_TRUE(console->IsStatusPolling());
    // The edit page asks the current loudspeaker, in its group.
    const std::multiset<int> polled = PolledOver(1000);
    // One request every 200 ms makes five in a second; four are enough here, as the write of one
    // may fall just outside the period.
    EXPECT_GE(polled.count(2), 4u);
}

TEST_F(ScanTest, TheCountLineAndThePollingFollowWhatAnswered)
{
    const struct {
        int count;
        const char* line1;
        const char* line2;
        bool polling;
    } cases[] = {
        {1, "SCAN COMPLETED", "1 device", true},
        {0, "SCAN ERROR", "0 devices", false},
    };
    // Both cases run in the same window, so the scan that finds nobody must also remove the
    // loudspeaker found by the one before it. That is why no loudspeaker is current after the
    // loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Simulate(c.count);
        Scan();
        EXPECT_EQ(Line1(), c.line1);
        EXPECT_EQ(Line2(), c.line2);
        EXPECT_EQ(List().GetRowCount(), c.count);
        EXPECT_EQ(console->IsStatusPolling(), c.polling);
        // PolledOver() clears the log and thus counts only requests after the scan. With nobody
        // found, not one may be written in a whole second.
        EXPECT_EQ(PolledOver(1000).empty(), !c.polling);
        EXPECT_EQ(console->InputBlock(), 0);
    }
    EXPECT_EQ(System().GetCurrent(), -1);
}

TEST_F(ScanTest, ProbesKeepTheirScheduleAndInputWaitsForTheEnd)
{
    Simulate(2);
    const std::int64_t start = timers.NowMs();
    ClickSystem(kIdScan);
    EXPECT_EQ(console->InputBlock(), CConsole::kBlockMouse | CConsole::kBlockKeys);
    EXPECT_FALSE(console->StatusTextOn());

    // A click during the scan changes no control.
    timers.Advance(120);
    // At 120 ms the probe of ID 0 has gone out at 50 ms and the next is due at 300 ms, so the line
    // still reads "ID: 00". Both clicks must be swallowed by the input block.
    ClickSystem(kIdLink);
    ClickEdit(E::kIdCompOn);
    EXPECT_EQ(System().LinkButton().GetValue(), 0.0f);
    EXPECT_EQ(Value(E::kIdCompOn), 0.0f);
    EXPECT_EQ(Line2(), "ID: 00");

    // 120 ms have passed already, so this step ends at 4799 ms, the last one in which the scan
    // still runs. The single millisecond after it must finish the scan.
    timers.Advance(kScanMs - 121);
    EXPECT_TRUE(console->IsScanning());
    timers.Advance(1);
    EXPECT_FALSE(console->IsScanning());

    std::vector<std::int64_t> probeTimes;
    for (const auto& [at, frame] : log) {
        if (frame.size() == 9 && frame[6] == 0x0E)
            probeTimes.push_back(at - start);
    }
    ASSERT_EQ(probeTimes.size(), 16u);
    // Only the first probe is off the 300 ms grid: it goes at 50 ms, the second at 300, the third
    // at 600 and the sixteenth at 4500, which leaves the last ID its full 300 ms before the end at
    // 4800.
    EXPECT_EQ(probeTimes[0], 50);
    EXPECT_EQ(probeTimes[1], 300);
    for (std::size_t i = 2; i < probeTimes.size(); ++i)
        EXPECT_EQ(probeTimes[i] - probeTimes[i - 1], 300) << i;
}

TEST_F(ScanTest, ASecondScanStartsFromAnEmptySystem)
{
    Simulate(3);
    Scan();
    ASSERT_EQ(List().GetRowCount(), 3);
    // Starting at -1 makes the test fail if the probe of ID 0 is never seen, instead of passing on
    // a leftover 0.
    int rowsAtFirstProbe = -1;
    int slotsAtFirstProbe = -1;
    // Set after the first scan, so it sees only the second. It samples the window as the first
    // probe is written, which proves that the old rows and slots go before any reply can add new
    // ones.
    onFrame = [&](const Bytes& frame) {
        if (frame == frames::BuildIdentifyProbe(0)) {
            rowsAtFirstProbe = List().GetRowCount();
            slotsAtFirstProbe = System().GetCount();
        }
    };
    sim->Find(0)->silent = true;
    Scan();
    EXPECT_EQ(rowsAtFirstProbe, 0);
    EXPECT_EQ(slotsAtFirstProbe, 0);
    EXPECT_EQ(List().GetRowCount(), 2);
    // Loudspeaker 0 no longer answers, so the next one moves up: rows are filled in the order of
    // the answers and not by ID.
    EXPECT_EQ(List().NameLabel(0).GetText(), "Right");
}

TEST_F(ScanTest, WithoutAPollingLinkScanTurnsStraightOff)
{
    Simulate(3);
    console->Line().Link().Close();
    // Cleared after closing the link, so that whatever is in the log at the end must come from the
    // SCAN press. The full scan time is still run to catch probes that would come late.
    log.clear();
    ClickSystem(kIdScan);
    EXPECT_EQ(System().ScanButton().GetValue(), 0.0f);
    EXPECT_FALSE(console->IsScanning());
    EXPECT_EQ(console->InputBlock(), 0);
    timers.Advance(kScanMs);
    EXPECT_TRUE(log.empty());
}

TEST_F(ScanTest, StatusRepliesLightTheRowLampsOnTheirScale)
{
    Simulate(2, {2, 1});
    Scan();
    ShowPage(kPageStatus);
    // Takes the simulator off the line, so that its own answers to the polling cannot change the
    // lamps between a sent reply and the check.
    line.SetResponder({});
    const struct {
        std::uint8_t device;
        std::uint8_t temperature;
        std::uint8_t protection;
        float temp;
        float prot;
    } cases[] = {
        {0, 25, 0, D::kRed, D::kGreen},   {0, 26, 0, D::kYellow, D::kGreen}, {0, 30, 0, D::kYellow, D::kGreen},
        {0, 36, 5, D::kYellow, D::kRed},  {0, 37, 0, D::kGreen, D::kGreen},  {1, 30, 0, D::kRed, D::kGreen},
        {1, 61, 0, D::kRed, D::kGreen},   {1, 62, 1, D::kYellow, D::kRed},   {1, 76, 0, D::kYellow, D::kGreen},
        {1, 77, 0, D::kGreen, D::kGreen},
    };
    for (const auto& c : cases) {
        line.Send(StatusReply(c.device, c.temperature, c.protection));
        timers.Advance(5);
        EXPECT_EQ(List().TempLamp(c.device).GetValue(), c.temp) << int(c.device) << " " << int(c.temperature);
        EXPECT_EQ(List().ProtLamp(c.device).GetValue(), c.prot) << int(c.device) << " " << int(c.protection);
    }
}

TEST_F(ScanTest, OnTheEditPageStatusRepliesMoveTheMetersOfTheCurrentLoudspeakerOnly)
{
    Simulate(2);
    Scan();
    line.SetResponder({});
    // Counts the meter lamps that are not dark, whatever their colour.
    const auto lit = [this] {
        int n = 0;
        for (int i = 0; i < E::kMeterLamps; ++i)
            n += Edit().Lamp(E::kIdFirstMeterLamp + i)->GetValue() != 0.0f ? 1 : 0;
        return n;
    };
    // The same reply is sent first for loudspeaker 0 and then for loudspeaker 1, which is current
    // as the last one found. Only the device byte differs, so it alone decides whether the meters
    // move.
    line.Send(StatusReply(0, 40, 0, 110, 0x0F0));
    timers.Advance(5);
    EXPECT_EQ(lit(), 0) << "loudspeaker 0 is not the current one";
    line.Send(StatusReply(1, 40, 0, 110, 0x0F0));
    timers.Advance(5);
    EXPECT_EQ(lit(), E::kMeterLamps);
    EXPECT_EQ(Edit().FeedbackMask(), 0x0F0);
    // The row lamps belong to the status page.
    EXPECT_EQ(List().TempLamp(1).GetValue(), D::kGreen);
}

TEST_F(ScanTest, GapsInTheIdsGiveOneRowAndSlotPerLoudspeakerAddressedByItsId)
{
    // Loudspeaker ID 2 lands in slot 1, so slot and ID differ from here on. Row, record and
    // selection go by slot, while frames, the number label and sim->Find() go by ID; mixing them
    // up would address the absent ID 1.
    Simulate(2, {2, 5}, {0, 2});
    Scan();
    ASSERT_EQ(System().GetCount(), 2);
    EXPECT_EQ(List().GetRowCount(), 2);
    EXPECT_EQ(List().NumberLabel(1).GetText(), "2");
    EXPECT_EQ(List().NameLabel(1).GetText(), "Right");
    EXPECT_EQ(Record(1).model, 5);
    EXPECT_EQ(Record(1).info.Name(), "Right");
    EXPECT_EQ(System().GetCurrent(), 1);

    // An edit of the current loudspeaker goes to ID 2.
    log.clear();
    PressFader(E::kIdLevel, -3);
    timers.Advance(20);
    int levelsToTwo = 0;
    for (const Bytes& frame : Written())
        levelsToTwo += frame.size() == 14 && frame[2] == 2 && frame[8] == kParamLevel ? 1 : 0;
    EXPECT_EQ(levelsToTwo, 1);
    // The loudspeaker holds the level counted down from 54, so a fader at 50 is stored as 4. ID 0
    // must keep its 0, as the edit was not meant for it.
    EXPECT_EQ(sim->Find(2)->settings[kParamLevel], 54 - static_cast<int>(Value(E::kIdLevel)));
    EXPECT_EQ(sim->Find(0)->settings[kParamLevel], 0);

    ShowPage(kPageStatus);
    const std::multiset<int> polled = PolledOver(2000);
    // Ten requests in 2000 ms, shared by two members in turn, make about five each.
    EXPECT_GE(polled.count(0), 4u);
    EXPECT_GE(polled.count(2), 4u);
    EXPECT_EQ(polled.count(1), 0u) << "never an absent ID";
}

TEST_F(ScanTest, OnlyTheFirstIdentifyReplyOfAScanCounts)
{
    Simulate(1);
    // The loudspeaker answers every probe of ID 0 twice.
    onFrame = [this](const Bytes& frame) {
        if (frame == frames::BuildIdentifyProbe(0))
            line.Send(Reply(0, 0x0F, 0x04, {}, 0));
    };
    Scan();
    EXPECT_EQ(System().GetCount(), 1);
    EXPECT_EQ(List().GetRowCount(), 1);

    // Outside a scan an identify reply changes nothing.
    line.Send(Reply(5, 0x0F, 0x04, {}, 3));
    timers.Advance(5);
    EXPECT_EQ(System().GetCount(), 1);
    // Slot 1 is the one after the single loudspeaker found, where a late reply taken as a new
    // member would have left its model.
    EXPECT_EQ(Record(1).model, 0);
}

TEST_F(ScanTest, ASilentLoudspeakerGoesOfflineAndComesBackWithItsNextReply)
{
    Simulate(3);
    Scan();
    ShowPage(kPageStatus);
    sim->Find(0)->silent = true;
    // Three members in turn: its third missed reply in a row comes within 2 s.
    timers.Advance(2000);
    EXPECT_EQ(List().StatusLabel(0).GetText(), "offline");
    EXPECT_FALSE(System().GetLoudspeaker(0).IsEnabled());
    EXPECT_TRUE(System().GetLoudspeaker(1).IsEnabled());
    // A disabled icon takes no press.
    Click(System(), System().GetLoudspeaker(0));
    EXPECT_EQ(System().GetCurrent(), 2);

    // Back on the edit page, where only the current one is asked for its
    // meters, the silent one is still asked now and then.
    ShowPage(kPageEdit);
    // It must be able to answer before the polling runs on, since only a reply brings it back
    // online. In 1200 ms there are about six requests: every fifth goes to a silent member, the
    // others to the current loudspeaker, 2.
    sim->Find(0)->silent = false;
    const std::multiset<int> polled = PolledOver(1200);
    EXPECT_GE(polled.count(0), 1u);
    EXPECT_GE(polled.count(2), 3u);
    EXPECT_EQ(List().StatusLabel(0).GetText(), "online");
    EXPECT_TRUE(System().GetLoudspeaker(0).IsEnabled());
    Click(System(), System().GetLoudspeaker(0));
    EXPECT_EQ(System().GetCurrent(), 0);
}

TEST_F(ScanTest, StartUpListsLoudspeakerZeroOnline)
{
    // No simulator and no scan here: this is the list as the harness's start-up leaves it.
    EXPECT_EQ(List().GetRowCount(), 1);
    EXPECT_EQ(List().GetSelectedRow(), 0);
    EXPECT_EQ(List().NumberLabel(0).GetText(), "0");
    EXPECT_EQ(List().GroupLabel(0).GetText(), "0");
    EXPECT_EQ(List().StatusLabel(0).GetText(), "online");
    EXPECT_EQ(List().StatusLabel(0).GetStyle().textColour, Rgb(0, 140, 0));
}

TEST_F(ScanTest, RowKeysNeverDriftFromTheModes)
{
    Simulate(2);
    Scan();
    ShowPage(kPageStatus);
    Click(List(), List().MuteButton(0));
    Click(List(), List().SoloButton(1));
    for (int i = 0; i < 2; ++i) {
        // The expected keys are worked out from the record's mode and not written down, so the
        // test holds whatever modes the two clicks lead to. Row 0 also has to follow the solo
        // pressed on row 1.
        const int mode = Record(i).mode;
        EXPECT_EQ(List().MuteButton(i).GetValue(), mode == kModeMuted ? 1.0f : 0.0f) << i;
        EXPECT_EQ(List().SoloButton(i).GetValue(), mode == kModeSoloed ? 1.0f : 0.0f) << i;
    }
}

} // namespace

namespace {

TEST_F(ScanTest, AScanStartedUnderTheLogoKeepsItsLinesToTheEnd)
{
    // A fresh window, scanning at once (as the command line may ask).
    TearDown();
    console = std::make_unique<CConsole>(platform);
    host.SetClient(console.get());
    ASSERT_EQ(console->Create(host), 0);
    Simulate(3);
    // No time passes between Create() and this press, so the logo is still up when the scan
    // starts. The end of the logo must then leave the scan's text alone.
    console->PressScan();
    timers.Advance(kScanMs);
    EXPECT_EQ(Line1(), "SCAN COMPLETED");
    EXPECT_EQ(Line2(), "3 devices");
    EXPECT_TRUE(console->StatusTextOn());
}

} // namespace

namespace {

// The monitor's window as the main window sees it: it opens the monitor.
struct FakeMonitorWindow : ILineMonitorWindow {
    // Not owned. It is null while the window is hidden, and IsShown() relies on that.
    ILineMonitorModel* model = nullptr;
    int hidden = 0;
    void Show(ILineMonitorModel& shown) override
    {
        model = &shown;
        model->Open();
    }
    bool IsShown() const override { return model != nullptr; }
    void Hide() override
    {
        // Counts every call, even one made while nothing is shown, so a test can tell that the
        // main window asked exactly once.
        ++hidden;
        if (model)
            model->Close();
        model = nullptr;
    }
};

TEST_F(ScanTest, TheLineMonitorShowsTheScanItsRepliesThePollingAndAnEdit)
{
    EXPECT_FALSE(console->IsCommandEnabled(kCmdLineMonitor)) << "no window, no monitor";
    FakeMonitorWindow window;
    platform.lineMonitor = &window;
    ASSERT_TRUE(console->IsCommandEnabled(kCmdLineMonitor));
    // The monitor is opened before the scan, since it can list only what passes while it is open.
    console->OnCommand(kCmdLineMonitor);
    ASSERT_TRUE(window.IsShown());

    Simulate(2, {2, 2});
    Scan();
    PressFader(E::kIdFirstBandGain + 2, 5);
    // Longer than one 200 ms polling period, so a status request and its answer follow the edit in
    // the rows.
    timers.Advance(300);
    CLineMonitor& monitor = console->LineMonitor();
    monitor.Update();
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < monitor.RowCount(); ++i)
        rows.push_back(monitor.Row(i).message);

    // In this order, with whatever else between them.
    const std::vector<std::string> expected = {
        "Scan started",
        "Editor online: online",
        "Identify probe",
        "Identify reply: ID 0, model 2",
        "Identify probe",
        "Identify reply: ID 1, model 2",
        "Scan ended: 2 loudspeakers found",
        "Settings value: EQ3 gain = +12 dB",
        "Status request",
        "Status: temp",
    };
    auto at = rows.begin();
    for (const std::string& want : expected) {
        // The search goes on from the row after the last match. Each expected text therefore needs
        // a row of its own, and the second "Identify probe" cannot be met by the first one again.
        // Comparing only the beginnings leaves room for measured values, as after "Status: temp".
        at = std::find_if(at, rows.end(), [&want](const std::string& row) { return row.starts_with(want); });
        ASSERT_NE(at, rows.end()) << "missing in order: " << want << "\n" << monitor.Text();
        ++at;
    }
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Identify probe"), 16);
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const std::string& row) {
        return row.starts_with("Bad") || row.starts_with("Wrong") || row.starts_with("Stray");
    }));

    // The window goes with the main window, and the monitor stops hearing.
    host.Close();
    EXPECT_EQ(window.hidden, 1);
    EXPECT_FALSE(monitor.IsOpen());
    EXPECT_EQ(console->Line().Link().Observer(), nullptr);
}

} // namespace
