/*
 * Checks the JSON companion kept beside a project file and the matching of project records to
 * loudspeakers that it makes possible. SaveProjectFile writes the project and, when given one, the
 * companion at the same path plus ".json"; the two are loaded by separate calls, so a bad
 * companion leaves the project readable. The matching tests use no files: a companion and a list
 * of found loudspeakers go into MatchProjectRecords or CProjectSend, which pairs them, yields
 * blocks through Next and reports through Outcome and Table. Records are counted from 0 in the
 * code and from 1 in the texts.
 */
#include "model/ProjectCompanion.h"

#include "model/ProjectFile.h"
#include "model/ProjectSend.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives each file test an empty directory of its own and removes it afterwards, so tests can use
// the same file names without seeing each other's files.
class CompanionFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name keeps tests apart and the process number keeps apart several runs at the
        // same time.
        dir_ = fs::temp_directory_path() /
               (std::string("trx-companion-") + info->name() + "-" + std::to_string(::getpid()));
        // Clears what an interrupted run with the same process number may have left;
        // create_directories alone would accept the old files.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
    // Reads in binary mode so that bytes can be compared unchanged. A file that cannot be opened
    // gives an empty string, not an error.
    static std::string ReadText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk before the next load.
    static void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    fs::path dir_;
};

// Levels count up from 10, so every record differs from its neighbours and a swapped order shows.
// Calling it again with the same n gives equal records, which tests use as the expected value.
std::vector<LoudspeakerSettings> Records(int n)
{
    std::vector<LoudspeakerSettings> records(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        records[static_cast<std::size_t>(k)].level = static_cast<std::uint8_t>(10 + k);
    return records;
}

// The name follows the ID, not the position: in {0, 7, 3} the second record is "SPK7". Models
// missing at the end of the list become 1.
ProjectCompanion SavedFrom(std::vector<int> ids, std::vector<int> models = {})
{
    ProjectCompanion companion;
    for (std::size_t k = 0; k < ids.size(); ++k)
        companion.records.push_back(
            {ids[k], "SPK" + std::to_string(ids[k]), 1, k < models.size() ? models[k] : 1, "1.02"});
    return companion;
}

// Loudspeakers found in slot order: ID, name, model.
struct Found {
    int id;
    std::string name;
    int model = 1;
};

// The position in the list becomes the slot and the ID goes into the address. Keeping the two
// different, as for ID 3 in slot 2, shows up code that mixes them.
std::vector<ProjectSendTarget> Targets(const std::vector<Found>& found)
{
    std::vector<ProjectSendTarget> targets;
    for (std::size_t k = 0; k < found.size(); ++k)
        targets.push_back(
            {static_cast<int>(k), {static_cast<std::uint8_t>(found[k].id), 1}, found[k].name, found[k].model});
    return targets;
}

TEST_F(CompanionFileTest, TheProjectStaysByteForByteAndTheCompanionReadsBack)
{
    const auto records = Records(3);
    ProjectCompanion companion = SavedFrom({0, 7, 3}, {1, 4, 2});
    // Quotation marks in a name have to be escaped in the JSON and come back unchanged.
    companion.records[1].name = "SUB \"left\"";
    // An ID of -1 means none is known. It is written as null, which the text check below looks
    // for, and must read back as -1.
    companion.records[2].id = -1;
    companion.records[2].model = -1;
    const std::string path = PathOf("show.ksy");
    std::error_code error;
    ASSERT_EQ(SaveProjectFile(path, records, companion, error), FileResult::Ok);

    const std::string project = ReadText(path);
    const auto expected = BuildProject(records);
    // Compares with the bytes built without any companion: saving one must not alter the project
    // file itself.
    EXPECT_EQ(project, std::string(expected.begin(), expected.end()));
    EXPECT_EQ(LoadProjectFile(path).records, records);

    const std::string text = ReadText(PathOf("show.ksy.json"));
    EXPECT_NE(text.find("\"version\": 1"), std::string::npos) << text;
    EXPECT_NE(text.find("\"id\": null"), std::string::npos) << text;
    const CompanionContents back = LoadCompanionFile(path);
    EXPECT_EQ(back.state, CompanionState::Read);
    EXPECT_EQ(back.companion, companion);
    EXPECT_EQ(back.problem, "");
}

TEST_F(CompanionFileTest, MeasurementsReadBackBesideTheRecords)
{
    ProjectCompanion companion = SavedFrom({0, 7});
    companion.measurements.normaliseHz = 250.0;
    // The second entry has an empty name and no points, so empty values must survive too. The
    // numbers are exact in binary, so comparing them with == is sound.
    companion.measurements.list = {{1, "room \"left\".frd", false, {20.0, 1000.0, 20000.0}, {-3.25, 0.0, 12.5}},
                                   {0, "", true, {}, {}}};
    const std::string path = PathOf("show.ksy");
    std::error_code error;
    ASSERT_EQ(SaveProjectFile(path, Records(2), companion, error), FileResult::Ok);
    const CompanionContents back = LoadCompanionFile(path);
    ASSERT_EQ(back.state, CompanionState::Read) << back.problem;
    EXPECT_EQ(back.companion, companion);

    // Without measurements the file has no such section, as before.
    companion.measurements = {};
    ASSERT_EQ(SaveProjectFile(path, Records(2), companion, error), FileResult::Ok);
    EXPECT_EQ(ReadText(PathOf("show.ksy.json")).find("measurements"), std::string::npos);
    EXPECT_EQ(LoadCompanionFile(path).companion, companion);
}

TEST_F(CompanionFileTest, AProjectWithoutCompanionLoadsAsBefore)
{
    const std::string path = PathOf("old.ksy");
    // The form without a companion writes the project alone and creates no JSON file.
    ASSERT_EQ(SaveProjectFile(path, Records(2)), FileResult::Ok);
    EXPECT_FALSE(fs::exists(PathOf("old.ksy.json")));
    // A missing companion is an ordinary case: the result equals a default CompanionContents, with
    // no problem text to show.
    EXPECT_EQ(LoadCompanionFile(path), CompanionContents{});
    EXPECT_EQ(LoadProjectFile(path).records, Records(2));
}

TEST_F(CompanionFileTest, ADamagedOrNewerCompanionIsNamedAndTheProjectStillLoads)
{
    // The version is judged before the rest: the version 2 row has text where records belong and
    // is still reported as newer, not damaged. Values are checked for range as well as type, which
    // is why an ID of 300, a point at 0 Hz and a normaliseHz of 5 are refused, and settings too
    // short for a record are refused as well.
    const struct {
        const char* text;
        CompanionState state;
        const char* why;
    } cases[] = {
        {"", CompanionState::Damaged, "(not a JSON object)"},
        {"{\"version\": 1, \"records\": [", CompanionState::Damaged, "(not a JSON object)"},
        {"[1, 2]", CompanionState::Damaged, "(not a JSON object)"},
        {"{\"records\": []}", CompanionState::Damaged, "(no version)"},
        {"{\"version\": \"1\", \"records\": []}", CompanionState::Damaged, "(no version)"},
        {"{\"version\": 1}", CompanionState::Damaged, "(no records)"},
        {"{\"version\": 1, \"records\": [3]}", CompanionState::Damaged, "(a record is not an object)"},
        {"{\"version\": 1, \"records\": [{\"id\": \"2\"}]}", CompanionState::Damaged, "(a record has a wrong value)"},
        {"{\"version\": 1, \"records\": [{\"id\": 300}]}", CompanionState::Damaged, "(a record has a wrong value)"},
        {"{\"version\": 1, \"records\": [{\"name\": 5}]}", CompanionState::Damaged, "(a record has a wrong value)"},
        {"{\"version\": 2, \"records\": \"later\"}", CompanionState::Newer, "(version 2)"},
        {"{\"version\": 1, \"records\": [], \"measurements\": []}", CompanionState::Damaged,
         "(a measurement has a wrong value)"},
        {"{\"version\": 1, \"records\": [], \"measurements\": {\"list\": [{\"record\": 0, \"points\": [[0, 1]]}]}}",
         CompanionState::Damaged, "(a measurement has a wrong value)"},
        {"{\"version\": 1, \"records\": [], \"measurements\": {\"normaliseHz\": 5, \"list\": []}}",
         CompanionState::Damaged, "(a measurement has a wrong value)"},
        {"{\"version\": 1, \"records\": [], \"scenes\": {}}", CompanionState::Damaged, "(a scene has a wrong value)"},
        {"{\"version\": 1, \"records\": [], \"scenes\": [{\"name\": \"Show\", \"loudspeakers\": [{\"id\": 1, "
         "\"settings\": \"00ff\"}]}]}",
         CompanionState::Damaged, "(a scene has a wrong value)"},
        {"{\"version\": 1, \"records\": [], \"scenes\": [{\"loudspeakers\": []}]}", CompanionState::Damaged,
         "(a scene has a wrong value)"},
    };
    const std::string path = PathOf("show.ksy");
    ASSERT_EQ(SaveProjectFile(path, Records(2)), FileResult::Ok);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteText(PathOf("show.ksy.json"), c.text);
        const CompanionContents read = LoadCompanionFile(path);
        EXPECT_EQ(read.state, c.state);
        // A companion that fails to read gives no records, so a caller cannot match against part
        // of a list.
        EXPECT_TRUE(read.companion.records.empty());
        EXPECT_NE(read.problem.find("show.ksy.json"), std::string::npos) << read.problem;
        EXPECT_NE(read.problem.find(c.why), std::string::npos) << read.problem;
        // Loaded again for each row, to show that the state of the companion has no influence on
        // the project.
        const ProjectContents project = LoadProjectFile(path);
        EXPECT_EQ(project.result, FileResult::Ok);
        EXPECT_EQ(project.records, Records(2));
    }
}

TEST_F(CompanionFileTest, ScenesReadBackAndAFileWithoutThemReadsAsBefore)
{
    ProjectCompanion companion;
    companion.records = {{0, "Left", 0, 1, "1.2"}, {1, "Sub", 2, 4, "1.2"}};
    const auto records = Records(2);
    LoudspeakerSettings quiet = records[1];
    // Changes a level, a switch inside a band and a delay too large for one byte, so the stored
    // settings must carry single and wider fields alike. The scene also holds an ID of -1 and its
    // name a letter outside ASCII.
    quiet.level = 3;
    quiet.band[4].on = 0;
    quiet.delay = 1234;
    companion.scenes = {{"Show", {{0, "Left", records[0]}, {1, "Sub", records[1]}}},
                        {"Night \u00e9", {{0, "Left", records[0]}, {-1, "Sub", quiet}}}};
    const std::string path = PathOf("venue.ksy");
    std::error_code error;
    ASSERT_EQ(SaveProjectFile(path, records, companion, error), FileResult::Ok);
    const CompanionContents read = LoadCompanionFile(path);
    ASSERT_EQ(read.state, CompanionState::Read) << read.problem;
    // Covers the scenes too, with their order, names and full settings.
    EXPECT_EQ(read.companion, companion);
    EXPECT_EQ(LoadProjectFile(path).records, records) << "the project stays as it was";

    // A companion of the records alone (an older one) has no scenes.
    companion.scenes.clear();
    ASSERT_EQ(SaveProjectFile(path, records, companion, error), FileResult::Ok);
    EXPECT_EQ(ReadText(CompanionPath(path)).find("scenes"), std::string::npos);
    EXPECT_EQ(LoadCompanionFile(path).companion, companion);
}

TEST_F(CompanionFileTest, AFailedCompanionSaveIsAFailedSave)
{
    const std::string path = PathOf("show.ksy");
    // A directory in the companion's place makes writing it fail even for a user whom file
    // permissions would not stop.
    fs::create_directory(PathOf("show.ksy.json"));
    std::error_code error;
    EXPECT_EQ(SaveProjectFile(path, Records(1), SavedFrom({0}), error), FileResult::SaveFailed);
}

// One matching situation. Without a companion the records go by row; the expected matches have one
// entry per record and so also set how many records the project has.
struct MatchCase {
    const char* what;
    std::optional<ProjectCompanion> companion;
    std::vector<Found> found;
    std::vector<ProjectMatch> matches;
};

TEST(ProjectMatching, ByIdThenByNameAndByRowOnlyWithoutCompanion)
{
    using H = ProjectMatchHow;
    // A match lists the record, the slot or -1, and how it was found. IDs must be settled for all
    // records before names are tried: with saved IDs 5 and 1 and one loudspeaker of ID 1 named
    // "SPK5", record 0 would otherwise take it by name. In the renumbered row, IDs 0, 1 and 3 are
    // claimed first, and record 2 then finds "SPK2" in slot 1 under ID 9.
    const MatchCase cases[] = {
        {"without companion, by row",
         std::nullopt,
         {{0, "SPK0"}, {1, "SPK1"}, {3, "SPK3"}},
         {{0, 0, H::Row}, {1, 1, H::Row}, {2, 2, H::Row}, {3, -1, H::None}}},
        {"ID 2 taken off the line",
         SavedFrom({0, 1, 2, 3}),
         {{0, "SPK0"}, {1, "SPK1"}, {3, "SPK3"}},
         {{0, 0, H::Id}, {1, 1, H::Id}, {2, -1, H::None}, {3, 2, H::Id}}},
        {"ID 2 renumbered 9, named the same",
         SavedFrom({0, 1, 2, 3}),
         {{0, "SPK0"}, {9, "SPK2"}, {1, "SPK1"}, {3, "SPK3"}},
         {{0, 0, H::Id}, {1, 2, H::Id}, {2, 1, H::Name}, {3, 3, H::Id}}},
        {"a name never takes a loudspeaker an ID claimed",
         SavedFrom({5, 1}),
         {{1, "SPK5"}},
         {{0, -1, H::None}, {1, 0, H::Id}}},
        {"a record saved without ID goes by name",
         ProjectCompanion{{{-1, "FILL", 0, 1, ""}}, {}},
         {{4, "X"}, {6, "FILL"}},
         {{0, 1, H::Name}}},
        {"records past the companion have no loudspeaker",
         SavedFrom({0}),
         {{0, "SPK0"}, {1, "SPK1"}},
         {{0, 0, H::Id}, {1, -1, H::None}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t records = c.matches.size();
        // A null companion pointer is what selects matching by row; an existing companion without
        // a fitting entry leaves the record unmatched instead.
        EXPECT_EQ(MatchProjectRecords(records, c.companion ? &*c.companion : nullptr, Targets(c.found)), c.matches);
    }
}

TEST(ProjectMatching, TheOtherCrossoverKindIsRefusedUnlessOverridden)
{
    const auto records = Records(2);
    // Record 0 was saved from model 4 and meets model 1, the other kind. Record 1 goes from model
    // 1 to model 2, a different model of the same kind, and is allowed.
    const ProjectCompanion companion = SavedFrom({0, 1}, {4, 1});
    const auto found = Targets({{0, "SPK0", 1}, {1, "SPK1", 2}});

    CProjectSend refused(records, found, {&companion, {}, {}});
    // Total counts just the blocks that will go out. It has to be 1 before Next is dereferenced
    // below.
    ASSERT_EQ(refused.Total(), 1);
    EXPECT_TRUE(refused.Matches()[0].wrongKind);
    EXPECT_FALSE(refused.Matches()[1].wrongKind);
    // The refused record is skipped, so the first block is already record 1.
    EXPECT_EQ(refused.Next()->record, 1);
    EXPECT_EQ(refused.Outcome().recordsRefused, std::vector<int>{0});
    EXPECT_NE(ProjectSendResultText(refused.Outcome()).find("Not sent, the other crossover kind: record 1."),
              std::string::npos);

    // The second member lists records to send in spite of the wrong kind. Naming record 0 brings
    // it back into the total and empties the refused list.
    CProjectSend overridden(records, found, {&companion, {0}, {}});
    EXPECT_EQ(overridden.Total(), 2);
    EXPECT_TRUE(overridden.Outcome().recordsRefused.empty());

    // The kinds divide between models 3 and 4. An unknown model, -1, counts as fitting, so a
    // missing model does not block sending.
    EXPECT_TRUE(SameCrossoverKind(4, 7));
    EXPECT_TRUE(SameCrossoverKind(0, 3));
    EXPECT_FALSE(SameCrossoverKind(3, 4));
    EXPECT_TRUE(SameCrossoverKind(-1, 4));
}

TEST(ProjectMatching, EachBlockGoesToTheLoudspeakerItsRecordWasSavedFrom)
{
    const auto records = Records(4);
    const ProjectCompanion companion = SavedFrom({0, 1, 2, 3});
    // ID 2 is absent, so ID 3 sits in slot 2. Sending by row would put record 2 into it.
    CProjectSend send(records, Targets({{0, "SPK0"}, {1, "SPK1"}, {3, "SPK3"}}), {&companion, {}, {}});
    std::vector<std::pair<int, int>> sent; // record, device
    // Next returns an empty value when nothing is left. Outcome is read after that, so its sent
    // list is complete.
    while (auto block = send.Next()) {
        sent.emplace_back(block->record, block->to.device);
        EXPECT_EQ(block->payload, SettingsToPayload(records[static_cast<std::size_t>(block->record)]));
    }
    // The second number is the ID in the address, not the slot: record 3 goes to ID 3, though that
    // loudspeaker is in slot 2.
    EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {3, 3}}));
    const ProjectSendOutcome outcome = send.Outcome();
    EXPECT_EQ(outcome.sentRecords, (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(outcome.recordsLeftOver, std::vector<int>{2});
    EXPECT_EQ(ProjectSendResultText(outcome), "Sent to 3 loudspeakers:\nrecord 1 to ID 0 (SPK0)\nrecord 2 to ID 1 "
                                              "(SPK1)\nrecord 4 to ID 3 (SPK3)\nLeft over, no loudspeaker: record 3.");
}

TEST(ProjectMatching, TheTableNamesEachRecordItsLoudspeakerAndWhatChanges)
{
    auto records = Records(4);
    const ProjectCompanion companion = SavedFrom({0, 1, 2, 3}, {1, 1, 1, 4});
    // What the loudspeakers hold: slot 0 as the project, slot 1 one band
    // off, slot 2 (ID 3) level, delay and crossover off.
    std::vector<LoudspeakerSettings> held = {records[0], records[1], records[3], records[0]};
    held[1].band[2].gain = static_cast<std::uint8_t>(held[1].band[2].gain + 1);
    // This entry starts as a copy of records[3], the record matched to it by ID, so just the delay
    // and the crossover frequency differ and the table reports 2 changes.
    held[2].delay = 40;
    held[2].xoverFreq = 9;
    auto found = Targets({{0, "SPK0"}, {1, "SPK1"}, {3, "SPK3", 1}, {8, "NEW"}});
    // The third member holds the present settings by slot, in the same order as the found
    // loudspeakers; the table compares each record with the slot it is matched to.
    const CProjectSend send(records, found, {&companion, {}, {held.begin(), held.end()}});
    const std::vector<std::string> expected = {
        "record 1 (ID 0, SPK0, model 1) -> ID 0 (SPK0) model 1, by ID: 0 settings change",
        "record 2 (ID 1, SPK1, model 1) -> ID 1 (SPK1) model 1, by ID: 1 setting changes (EQ band 3)",
        "record 3 (ID 2, SPK2, model 1): no loudspeaker, not sent",
        "record 4 (ID 3, SPK3, model 4) -> ID 3 (SPK3) model 1, by ID: 2 settings change (delay, crossover)\n"
        "ERROR: the other crossover kind, not sent",
        "ID 8 (NEW): no record, settings kept",
    };
    EXPECT_EQ(send.Table(), expected);
    // Records 1 and 2 are sent. Record 1 counts although it would change nothing, record 3 has no
    // loudspeaker and record 4 is refused for its crossover kind.
    EXPECT_EQ(send.Total(), 2);
    // rfind with position 0 can match only at the start, so this checks how the question begins
    // and leaves the rest open.
    EXPECT_EQ(send.Question().rfind("Send 4 records of the Project to 4 loudspeakers?\n\nEach record goes to the "
                                    "loudspeaker it was saved from:\nrecord 1 ",
                                    0),
              0U);
}

TEST(ProjectMatching, CompareSettingsCountsEveryValueAndNamesTheMainOnes)
{
    const LoudspeakerSettings base;
    LoudspeakerSettings many = base;
    many.level = 3;
    many.band[0].freq = 9;
    many.band[0].q = 9;
    many.band[4].on = 0;
    many.compOn = 1;
    many.delayUnit = 0;
    // Six values differ but three names come out. Both changes in band 1 share one mention with
    // band 5, a change of the delay unit alone counts as "delay", and the compressor switch is
    // counted without being named.
    const SettingsChanges changes = CompareSettings(base, many);
    EXPECT_EQ(changes.count, 6);
    EXPECT_EQ(changes.main, (std::vector<std::string>{"level", "EQ bands 1, 5", "delay"}));
    // Equal settings must give a zero count and no names, also when they are far from the
    // defaults.
    EXPECT_EQ(CompareSettings(many, many).count, 0);
    EXPECT_TRUE(CompareSettings(many, many).main.empty());
}

} // namespace
