/*
 * Drives the import and export commands with scripted dialog answers and real files in a temporary
 * folder. An import reads a filter list, fits the loudspeaker's bands to it and shows a preview;
 * accepting it changes the record, sends the result and adds one undo step. The tests compare the
 * preview with the curve computed from the record, check that a cancelled or malformed import
 * leaves the bands alone, and put an exported list through the fit again.
 */
#include "ConsoleHarness.h"
#include "model/dsp/EqFit.h"
#include "model/dsp/FilterList.h"
#include "session/EqImport.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// Edit > Import EQ Filters... and Export EQ Filters... on the fake platform.

namespace {

namespace fs = std::filesystem;

// Three filters that can be fitted and one NO filter, which the first test expects to be reported
// as left out.
constexpr const char* kRoomList = "Filter Settings file\n"
                                  "Preamp: -4.0 dB\n"
                                  "Filter 1: ON LS 6dB Fc 90 Hz Gain 4 dB\n"
                                  "Filter 2: ON PK Fc 63 Hz Gain -9 dB Q 5\n"
                                  "Filter 3: ON PK Fc 2500 Hz Gain -6 dB Q 2\n"
                                  "Filter 4: ON NO Fc 50 Hz Q 10\n";

struct EqImportUi : ConsoleHarness {
    fs::path dir;
    void SetUp() override
    {
        // The process ID keeps test programs running at the same time out of each other's folders.
        dir = fs::temp_directory_path() / ("trx-eqimport-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ConsoleHarness::SetUp();
        AddMembers({0});
        // Discards what the set-up sent, so later checks of the line see only the import.
        Sent();
    }
    void TearDown() override
    {
        ConsoleHarness::TearDown();
        fs::remove_all(dir);
    }
    std::string Put(const char* name, const std::string& text)
    {
        const std::string path = (dir / name).string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is handed out.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    eqfit::Curve Heard() { return eqfit::BandsResponse(eqimport::BandsOf(Record(0))); }
};

TEST_F(EqImportUi, TheDialogShowsTheFitAndApplyIsOneUndoStep)
{
    const auto before = Record(0).settings.band;
    const std::string path = Put("room.txt", kRoomList);
    dialogs.fileAnswers = {path};
    ASSERT_TRUE(console->IsCommandEnabled(kCmdImportEqFilters));
    console->OnCommand(kCmdImportEqFilters);

    ASSERT_EQ(dialogs.eqImportsShown.size(), 1u);
    const EqImportPreview& shown = dialogs.eqImportsShown.front();
    EXPECT_EQ(shown.file, path);
    EXPECT_EQ(shown.imported.size(), 523u);
    EXPECT_EQ(shown.fitted.size(), 523u);
    EXPECT_EQ(shown.bands.size(), 6u);
    // Searching backwards from position 0 can match only at the front, so a result of 0 means the
    // text begins with this prefix; what follows it is not checked.
    EXPECT_EQ(shown.bands[0].rfind("Band 1: low shelve, +4 dB", 0), 0u) << shown.bands[0];
    EXPECT_EQ(shown.bands[3], "Band 4: off");
    ASSERT_EQ(shown.leftOut.size(), 1u);
    EXPECT_EQ(shown.leftOut[0].rfind("Filter 4 (NO 50 Hz", 0), 0u) << shown.leftOut[0];
    EXPECT_GT(shown.largestDifferenceDb, shown.rmsDifferenceDb);

    // Applied: the records hold the fitted curve and it went out.
    for (std::size_t i = 0; i < 523; ++i)
        EXPECT_NEAR(Heard()[i], shown.fitted[i], 1e-9) << i;
    EXPECT_FALSE(Sent().empty());
    EXPECT_EQ(console->CommandText(kCmdEditUndo), "Undo Import EQ Filters");
    console->OnCommand(kCmdEditUndo);
    EXPECT_EQ(Record(0).settings.band, before);
    EXPECT_NE(console->CommandText(kCmdEditUndo), "Undo Import EQ Filters");
}

TEST_F(EqImportUi, CancelAndABadFileChangeNothing)
{
    const auto before = Record(0).settings.band;
    dialogs.fileAnswers = {Put("room.txt", kRoomList)};
    // The first test queues no answer here and its import is applied; false stands for Cancel.
    dialogs.eqImportAnswers = {false};
    console->OnCommand(kCmdImportEqFilters);
    EXPECT_EQ(dialogs.eqImportsShown.size(), 1u);

    const std::string bad = Put("bad.txt", "Filter 1: ON PK Fc 100 Hz Gain -3 dB\n");
    dialogs.fileAnswers = {bad};
    console->OnCommand(kCmdImportEqFilters);
    // Still the one preview from the cancelled import: a list that fails to parse stops before the
    // dialog.
    EXPECT_EQ(dialogs.eqImportsShown.size(), 1u);
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().detail, "\"" + bad + "\", line 1: expected \"Q <value>\" in a PK filter.");
    EXPECT_EQ(dialogs.messages.back().caption, "Import EQ Filters");

    EXPECT_EQ(Record(0).settings.band, before);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(EqImportUi, AnExportedListImportsBackAsTheSameCurve)
{
    dialogs.fileAnswers = {Put("room.txt", kRoomList)};
    console->OnCommand(kCmdImportEqFilters);
    const eqfit::Curve heard = Heard();
    // Given without an extension; the list is read back from this path plus .txt, so the export
    // has to add it.
    const std::string out = (dir / "exported").string();
    dialogs.fileAnswers = {out};
    console->OnCommand(kCmdExportEqFilters);
    EXPECT_EQ(dialogs.fileRequests.back().title, "Export EQ Filters");
    const auto back = filterlist::ReadFile(out + ".txt");
    ASSERT_TRUE(back.list) << back.message;
    const eqfit::FitResult again = eqfit::Fit(*back.list);
    EXPECT_LT(eqfit::RmsDifference(again.fitted, heard), 1e-6);
}

} // namespace
