/*
 * Takes measurements through the console from file to graph, menu, companion file and EQ fit, with
 * scripted dialog answers in place of a user. Test files are made in a directory of the test's
 * own, imported by the menu command, and then checked in three places: the console's list of
 * measurements, the graph's overlays and the frames sent to the loudspeaker. Expected curves are
 * computed beside the console with the measurement and fit functions, on the same 523 points as
 * the graph's columns. Answers must be set before the command that asks for them, and frames
 * already sent must be taken before a step whose own frames are to be compared.
 */
#include "ConsoleHarness.h"
#include "model/ProjectFile.h"
#include "model/dsp/EqFit.h"
#include "model/dsp/FilterList.h"
#include "model/dsp/Measurement.h"
#include "session/EqImport.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

// File > Import Measurement... and the measurements on the edit page's graph,
// on the fake platform: the graph's curve data, not its pixels.

namespace {

namespace fs = std::filesystem;
using E = CEditPanel;

// A loudspeaker in a room: 85 dB, a mode of +8 dB about 80 Hz, a fall above 8 kHz.
std::string RoomMeasurement(double level = 85.0)
{
    // The two heading lines test that text before the figures is passed over. At 80 Hz the
    // exponential is 1, which gives 93 dB at the default level; half an octave away it is exp(-2),
    // about 1.1 dB of the 8. At 1 kHz next to nothing of it is left, so that point stands at the
    // level itself, and at 16 kHz the fall is 6 dB.
    std::string text = "* measured at the listening place\nFreq(Hz) SPL(dB) Phase(deg)\n";
    for (double hz = 15.0; hz < 24000.0; hz *= 1.05) {
        const double octaves = std::log2(hz / 80.0);
        const double db =
            level + 8.0 * std::exp(-octaves * octaves * 8.0) - (hz > 8000.0 ? 6.0 * std::log2(hz / 8000.0) : 0.0);
        text += std::to_string(hz) + " " + std::to_string(db) + " 0\n";
    }
    return text;
}

// The room of the fit: 82 dB, a +9 dB mode at 63 Hz (Q 5), a -6 dB dip at 2.5 kHz (Q 2).
std::string ModesMeasurement()
{
    // The room is built from two peaking filters, so bands of the opposite gain can bring it close
    // to flat. Every second grid point is written, which leaves the import to fill in those
    // between.
    const auto modes =
        filterlist::Read("Filter 1: ON PK Fc 63 Hz Gain 9 dB Q 5\nFilter 2: ON PK Fc 2500 Hz Gain -6 dB Q 2\n");
    const eqfit::Curve room = eqfit::ListResponse(*modes.list);
    std::string text;
    for (int i = 0; i < eqfit::kGridPoints; i += 2)
        text +=
            std::to_string(eqfit::GridHz(i)) + "\t" + std::to_string(82.0 + room[static_cast<std::size_t>(i)]) + "\n";
    return text;
}

// The graph's column for a frequency: 522 steps over the three decades from 20 Hz to 20 kHz, so
// 523 columns with both ends. 20 Hz is column 0, 100 Hz is 122, 1 kHz is 296 and 20 kHz is 522.
int ColumnOf(double hz)
{
    return static_cast<int>(std::lround(522.0 * std::log10(hz / 20.0) / 3.0));
}

struct MeasurementUi : ConsoleHarness {
    fs::path dir;
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process number and the test's name keep tests that run at the same time out of each
        // other's files; whatever an earlier run left under the same name is removed first.
        dir = fs::temp_directory_path() / ("trx-measure-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ConsoleHarness::SetUp();
        // Called for its effect: the frames of the start are taken, so that a later call returns
        // those of the test alone.
        Sent();
    }
    void TearDown() override
    {
        // The console goes first, while its files still exist.
        ConsoleHarness::TearDown();
        fs::remove_all(dir);
    }
    std::string Put(const char* name, const std::string& text)
    {
        const std::string path = (dir / name).string();
        // Binary mode writes the bytes as given, zero bytes included. The stream is a temporary
        // that closes at the end of this statement, so the file is complete before its path is
        // returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    bool Import(const std::string& path)
    {
        // The answer the file dialog will give when the command asks. Success is judged by the
        // list having grown by exactly one, so a refused file returns false whatever message was
        // shown.
        dialogs.fileAnswers = {path};
        const std::size_t before = console->Measurements().list.size();
        console->OnCommand(kCmdImportMeasurement);
        return console->Measurements().list.size() == before + 1;
    }
    CEqGraph& Graph() { return Edit().EqGraph(); }
    // The graph's menu, as a right press on it opens it.
    const std::vector<MenuChoice>& OpenMenu(std::optional<int> answer)
    {
        // The graph's rectangle is relative to the edit panel, the mouse position to the console,
        // hence the panel's offset. The answer is the index of the entry to choose, or nothing to
        // dismiss the menu.
        const Rect r = Graph().GetRect();
        dialogs.contextMenuAnswers = {answer};
        console->OnRButtonDown(kMouseRight, Edit().GetLeft() + r.left + 200, Edit().GetTop() + r.top + 40);
        console->OnRButtonUp(0, Edit().GetLeft() + r.left + 200, Edit().GetTop() + r.top + 40);
        // The menu opens from a posted call, not within the button's release, so it is not
        // recorded until this has run.
        timers.RunPosted();
        EXPECT_FALSE(dialogs.contextMenusShown.empty());
        // The menu as it was when shown, before the chosen entry took effect: a tick changed by
        // the choice is seen in the next menu, not in this one.
        return dialogs.contextMenusShown.back();
    }
    static int IndexOf(const std::vector<MenuChoice>& menu, const std::string& text)
    {
        for (std::size_t i = 0; i < menu.size(); ++i) {
            if (menu[i].text == text)
                return static_cast<int>(i);
        }
        ADD_FAILURE() << "no entry " << text;
        return -1;
    }
};

TEST_F(MeasurementUi, TheMeasurementAndItWithTheBandsStandAtZeroAt1kHzAndFollowAnEdit)
{
    ASSERT_TRUE(console->IsCommandEnabled(kCmdImportMeasurement));
    EXPECT_FALSE(console->IsCommandEnabled(kCmdFitEqToTarget));
    const std::string path = Put("room.frd", RoomMeasurement());
    ASSERT_TRUE(Import(path));
    EXPECT_EQ(dialogs.fileRequests.back().title, "Import Measurement");
    EXPECT_TRUE(console->Project().IsChanged());
    EXPECT_TRUE(console->IsCommandEnabled(kCmdFitEqToTarget));
    ASSERT_EQ(Graph().Overlays().size(), 1u);
    const int c = ColumnOf(1000.0);
    EXPECT_EQ(Graph().NormaliseColumn(), c);

    // The same file read and put on the grid without the console, as a reference for the graph's
    // levels.
    const eqfit::Curve file = measurement::OnGrid(*measurement::ReadFile(path).points);
    // Both curves are shifted to 0 dB at the 1 kHz column, each by its own level there. The
    // difference between them must therefore be the bands' response less its own value at 1 kHz,
    // not the bare response.
    const auto expectFollows = [&](const char* when) {
        SCOPED_TRACE(when);
        const eqfit::Curve eq = eqfit::BandsResponse(eqimport::BandsOf(Record(0)));
        const std::vector<double> alone = Graph().OverlayLevels(0, false);
        const std::vector<double> with = Graph().OverlayLevels(0, true);
        ASSERT_EQ(alone.size(), 523u);
        EXPECT_NEAR(alone[static_cast<std::size_t>(c)], 0.0, 1e-9);
        EXPECT_NEAR(with[static_cast<std::size_t>(c)], 0.0, 1e-9);
        // Steps of 29 reach both ends, since 18 x 29 = 522.
        for (std::size_t i = 0; i < 523; i += 29) {
            EXPECT_NEAR(alone[i], file[i] - file[static_cast<std::size_t>(c)], 0.01) << i;
            EXPECT_NEAR(with[i] - alone[i], eq[i] - eq[static_cast<std::size_t>(c)], 1e-6) << i;
        }
        const std::vector<Point> rows = Graph().OverlayPoints(0, true);
        // 0 dB lies on row 72: 72.5 less nothing, cut to a whole number.
        EXPECT_EQ(rows[static_cast<std::size_t>(c)].y, 72);
    };
    expectFollows("flat bands");
    // The room mode, about 8 dB above the 1 kHz level, at the bands' scale of 4 rows a dB.
    const auto mode = static_cast<std::size_t>(ColumnOf(80.0));
    EXPECT_NEAR(file[mode] - file[static_cast<std::size_t>(c)], 8.0, 0.3);
    // The added half makes the cut to a whole number a rounding. A level of 8 dB gives 72.5 - 32 =
    // 40.5, so row 40, above the zero line because rows count downwards.
    EXPECT_EQ(Graph().OverlayPoints(0, false)[mode].y,
              static_cast<int>(72.5 - 4.0 * (file[mode] - file[static_cast<std::size_t>(c)])));

    // A band switched on and pulled down: the second curve follows at once.
    const std::vector<double> before = Graph().OverlayLevels(0, true);
    PressFader(E::kIdFirstBandGain + 1, -5);
    // The button toggles, so a click on a band that is already on would switch it off.
    if (!Record(0).settings.band[1].on)
        ClickEdit(E::kIdFirstBandOn + 1);
    ASSERT_TRUE(Record(0).settings.band[1].on);
    ASSERT_NE(Record(0).settings.band[1].gain, kNeutralGain);
    EXPECT_NE(Graph().OverlayLevels(0, true), before);
    expectFollows("after the edit");
}

TEST_F(MeasurementUi, ABadOrHugeFileIsNamedWithItsLineAndChangesNothing)
{
    struct Case {
        const char* name;
        std::string text;
        std::string detail; // after the quoted path
    };
    // The length of 11 on the last text is needed: it is the 7 characters of the first line and 4
    // bytes from the zero on, and without it the string would end at that zero.
    const Case cases[] = {
        {"cut.txt", "* header\n100 80\n200 eighty\n", ", line 3: expected a frequency above 0 Hz and a level in dB."},
        {"one.txt", "# one point\n100 80\n", ", line 2: expected at least two points of frequency and level."},
        {"binary.frd", std::string("100 80\n\0\x01\x02\x03", 11), " is not a text file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Put(c.name, c.text);
        EXPECT_FALSE(Import(path));
        ASSERT_FALSE(dialogs.messages.empty());
        EXPECT_EQ(dialogs.messages.back().text, "The file is not a measurement that can be imported.");
        EXPECT_EQ(dialogs.messages.back().detail, "\"" + path + "\"" + c.detail);
        EXPECT_EQ(dialogs.messages.back().caption, "Import Measurement");
    }
    // Larger than any measurement: refused by its size before it is read.
    const std::string huge = (dir / "huge.txt").string();
    {
        std::ofstream out(huge, std::ios::binary);
        // Seeking past the end and writing one byte gives the file its size without writing the
        // rest. The byte lands at the limit plus 1, so the file is two bytes over; the braces
        // close it before the import.
        out.seekp(static_cast<std::streamoff>(measurement::kMaxFileBytes) + 1);
        out.put('\n');
    }
    EXPECT_FALSE(Import(huge));
    EXPECT_NE(dialogs.messages.back().detail.find("huge.txt"), std::string::npos) << dialogs.messages.back().detail;

    EXPECT_TRUE(console->Measurements().list.empty());
    EXPECT_TRUE(Graph().Overlays().empty());
    EXPECT_FALSE(console->Project().IsChanged());
}

TEST_F(MeasurementUi, TheGraphsMenuHidesShowsAndNormalisesEachLoudspeakersOwn)
{
    AddMembers({0, 0});
    ASSERT_TRUE(Import(Put("first.txt", RoomMeasurement())));
    ASSERT_TRUE(Import(Put("second.txt", RoomMeasurement(70.0))));
    ASSERT_EQ(Graph().Overlays().size(), 2u);
    const Colour secondColour = Graph().Overlays()[1].measured;
    EXPECT_NE(Graph().Overlays()[0].measured, secondColour);
    EXPECT_NE(Graph().Overlays()[0].measured, Graph().Overlays()[0].corrected);

    // Choosing entry 0 hides first.txt, yet the menu returned still shows it ticked, as it was on
    // opening. A copy is kept because its entries are looked up again after further menus.
    const std::vector<MenuChoice> menu = OpenMenu(0);
    ASSERT_GE(menu.size(), 2u);
    EXPECT_EQ(menu[0].text, "first.txt");
    EXPECT_TRUE(menu[0].checkable && menu[0].checked);
    EXPECT_EQ(menu[1].text, "second.txt");
    EXPECT_TRUE(menu[static_cast<std::size_t>(IndexOf(menu, "Normalise at 1 kHz"))].checked);
    // first.txt hidden: the second keeps its colours.
    ASSERT_EQ(Graph().Overlays().size(), 1u);
    // The second measurement is now the first overlay, so its colour must come from its place in
    // the list of measurements, not from its place among those shown.
    EXPECT_EQ(Graph().Overlays()[0].measured, secondColour);
    EXPECT_FALSE(console->Measurements().list[0].shown);

    const std::vector<MenuChoice> again = OpenMenu(IndexOf(menu, "Normalise at 100 Hz"));
    EXPECT_FALSE(again[0].checked);
    EXPECT_EQ(Graph().NormaliseColumn(), ColumnOf(100.0));
    EXPECT_NEAR(Graph().OverlayLevels(0, true)[static_cast<std::size_t>(ColumnOf(100.0))], 0.0, 1e-9);
    // The choice made in the menu before shows as a tick here; dismissing this one changes
    // nothing.
    EXPECT_TRUE(OpenMenu(std::nullopt)[static_cast<std::size_t>(IndexOf(menu, "Normalise at 100 Hz"))].checked);

    // The other loudspeaker has none of them; back on the first, the hidden one stays hidden.
    console->Session().Select(1);
    console->LoadLoudspeaker(1);
    EXPECT_TRUE(Graph().Overlays().empty());
    const std::vector<MenuChoice> other = OpenMenu(std::nullopt);
    EXPECT_EQ(other.front().text, "Import Measurement...");
    console->Session().Select(0);
    console->LoadLoudspeaker(0);
    EXPECT_EQ(Graph().Overlays().size(), 1u);

    // Opened twice: once dismissed, to find where the entry stands now, and once to choose it.
    OpenMenu(IndexOf(OpenMenu(std::nullopt), "Remove Hidden Measurements"));
    ASSERT_EQ(console->Measurements().list.size(), 1u);
    EXPECT_EQ(console->Measurements().list[0].name, "second.txt");
}

TEST_F(MeasurementUi, MeasurementsAreKeptInTheCompanionAndTheProjectKeepsItsBytes)
{
    AddMembers({0, 0});
    ASSERT_TRUE(Import(Put("front.txt", RoomMeasurement())));
    ASSERT_TRUE(Import(Put("hidden.txt", RoomMeasurement(60.0))));
    OpenMenu(1); // hidden.txt hidden
    // A copy, not a reference, since the new project below empties the console's list.
    const CompanionMeasurements kept = console->Measurements();

    const std::string project = (dir / "show.ksy").string();
    dialogs.fileAnswers = {project};
    console->OnCommand(kCmdFileSaveAs);
    ASSERT_TRUE(fs::exists(project));
    std::ifstream in(project, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<std::uint8_t> plain = BuildProject(console->Session().System().ProjectMembers());
    // The project file must be byte for byte what the members alone produce, so nothing of the
    // measurements may have gone into it.
    EXPECT_EQ(bytes, plain);
    const CompanionContents companion = LoadCompanionFile(project);
    ASSERT_EQ(companion.state, CompanionState::Read) << companion.problem;
    ASSERT_EQ(companion.companion.measurements.list.size(), 2u);
    EXPECT_EQ(companion.companion.records.size(), 2u);

    console->OnCommand(kCmdFileNew);
    EXPECT_TRUE(console->Measurements().list.empty());
    EXPECT_TRUE(Graph().Overlays().empty());

    dialogs.fileAnswers = {project};
    console->OnCommand(kCmdFileOpen);
    const CompanionMeasurements& back = console->Measurements();
    ASSERT_EQ(back.list.size(), 2u);
    EXPECT_EQ(back.normaliseHz, kept.normaliseHz);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(back.list[k].name, kept.list[k].name);
        EXPECT_EQ(back.list[k].shown, kept.list[k].shown);
        EXPECT_EQ(back.list[k].record, 0);
        ASSERT_EQ(back.list[k].db.size(), 523u);
        // The levels may come back slightly rounded from the companion file, by less than 0.006
        // dB.
        for (std::size_t i = 0; i < 523; ++i)
            EXPECT_NEAR(back.list[k].db[i], kept.list[k].db[i], 0.006) << i;
    }
    // Two measurements are back but one overlay is drawn: the hidden one stayed hidden through the
    // file.
    EXPECT_EQ(Graph().Overlays().size(), 1u);
    EXPECT_FALSE(console->Project().IsChanged());
}

TEST_F(MeasurementUi, FitToTargetShowsThePredictionAndAppliesItAsOneStepOfOrdinaryEdits)
{
    ASSERT_TRUE(Import(Put("living room.txt", ModesMeasurement())));
    const auto before = Record(0).settings.band;
    Sent();
    // The answer edits the request it is handed and changes just the range, so the other settings
    // stay at their defaults.
    dialogs.eqFitAnswers = {[](EqFitRequest& r) {
        r.fromHz = 30.0;
        r.toHz = 16000.0;
    }};
    ASSERT_TRUE(console->IsCommandEnabled(kCmdFitEqToTarget));
    console->OnCommand(kCmdFitEqToTarget);

    ASSERT_EQ(dialogs.eqFitRequestsShown.size(), 1u);
    const EqFitRequest& asked = dialogs.eqFitRequestsShown[0];
    EXPECT_EQ(asked.measurements, std::vector<std::string>{"living room.txt"});
    EXPECT_EQ(asked.target, EqFitRequest::Target::Flat);
    EXPECT_EQ(asked.boostLimitDb, 0.0) << "cut only unless the user allows more";
    ASSERT_EQ(dialogs.eqFitPreviewsShown.size(), 1u);
    const EqFitPreview& shown = dialogs.eqFitPreviewsShown[0];
    ASSERT_EQ(shown.problem, "");
    ASSERT_EQ(shown.predicted.size(), 523u);
    EXPECT_GT(shown.largestErrorDb, shown.rmsErrorDb);
    EXPECT_LT(shown.rmsErrorDb, 3.0);
    ASSERT_EQ(shown.bands.size(), 6u);

    // Applied: the bands heard are the prediction's, cuts only, and they went out.
    const eqfit::Curve heard = eqfit::BandsResponse(eqimport::BandsOf(Record(0)));
    // The prediction must be the measurement plus the response of the bands now in the record.
    // That ties what the preview showed to what was applied, after the values were rounded to
    // those a band can hold.
    for (std::size_t i = 0; i < 523; i += 13)
        EXPECT_NEAR(shown.measured[i] + heard[i], shown.predicted[i], 1e-9) << i;
    for (const EqBand& b : Record(0).settings.band) {
        // A band that is off is not heard, so its gain is not held to the cut-only limit.
        if (b.on) {
            EXPECT_LE(b.gain, kNeutralGain);
        }
    }
    const std::vector<Bytes> frames = Sent();
    EXPECT_FALSE(frames.empty());
    const auto fitted = Record(0).settings.band;
    EXPECT_EQ(console->CommandText(kCmdEditUndo), "Undo Fit EQ to Target");
    console->OnCommand(kCmdEditUndo);
    EXPECT_EQ(Record(0).settings.band, before);
    // One undo brought back all the bands, and the next step is a different one, so the fit took
    // up a single step.
    EXPECT_NE(console->CommandText(kCmdEditUndo), "Undo Fit EQ to Target");
    Sent();

    // The same values set one by one go out as the same frames.
    CSystemSession& session = console->Session();
    eqfit::BandSet wanted;
    // The fitted values were copied before the undo; the record itself now holds the old ones
    // again.
    for (std::size_t k = 0; k < wanted.size(); ++k)
        wanted[k] = {fitted[k].type, fitted[k].gain, fitted[k].freq, fitted[k].q, fitted[k].on != 0};
    for (const eqimport::BandEdit& e : eqimport::Edits(wanted)) {
        const ParameterDescription& p = Describe(e.parameter);
        // Values the record already holds are left out, so just the changes are sent. Each of the
        // others is a gesture of its own here, against one step for the whole fit, and the frames
        // must still match in content and order.
        if (p.read(Record(0), static_cast<std::size_t>(e.band)) == e.value)
            continue;
        session.BeginGesture(p.StepName(e.band));
        session.Edit(e.parameter, e.band, e.value);
        session.EndGesture();
    }
    EXPECT_EQ(Sent(), frames);
}

TEST_F(MeasurementUi, ATargetFileThatCannotBeReadIsShownAndNothingIsApplied)
{
    ASSERT_TRUE(Import(Put("room.txt", ModesMeasurement())));
    const std::string target = Put("target.txt", "20 0\n1000 zero\n");
    const auto before = Record(0).settings.band;
    Sent();
    dialogs.eqFitAnswers = {[&](EqFitRequest& r) {
        r.target = EqFitRequest::Target::File;
        r.targetFile = target;
    }};
    console->OnCommand(kCmdFitEqToTarget);
    ASSERT_EQ(dialogs.eqFitPreviewsShown.size(), 1u);
    // A failed target still yields a preview, which carries the problem in place of a result.
    EXPECT_EQ(dialogs.eqFitPreviewsShown[0].problem,
              "\"" + target + "\", line 2: expected a frequency above 0 Hz and a level in dB.");
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().caption, "Fit EQ to Target");
    EXPECT_EQ(Record(0).settings.band, before);
    EXPECT_TRUE(Sent().empty());

    // A tilt of -3 dB a decade: the target falls by 9 dB over the three decades.
    dialogs.eqFitAnswers = {[](EqFitRequest& r) {
        r.target = EqFitRequest::Target::Tilt;
        r.tiltDbPerDecade = -3.0;
    }};
    // Answers are taken from the front, so the first command below is cancelled and adds no
    // preview, and the second gets the tilt.
    dialogs.eqFitAnswers.push_front(std::nullopt); // cancelled first
    console->OnCommand(kCmdFitEqToTarget);
    EXPECT_EQ(dialogs.eqFitPreviewsShown.size(), 1u);
    EXPECT_EQ(Record(0).settings.band, before);
    console->OnCommand(kCmdFitEqToTarget);
    ASSERT_EQ(dialogs.eqFitPreviewsShown.size(), 2u);
    const std::vector<double>& t = dialogs.eqFitPreviewsShown[1].target;
    // The curve runs from 20 Hz to 20 kHz, so its ends differ by 3 x 3 = 9 dB, wherever the target
    // as a whole is placed.
    EXPECT_NEAR(t.front() - t.back(), 9.0, 1e-9);
}

} // namespace
