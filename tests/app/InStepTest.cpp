// The editor and the loudspeakers in step, on the fake platform with the
// simulated loudspeakers on the other end of the fake line: a project sent
// to them, the read-back after a lost line, the steady online state, the
// project's changed mark and the question at closing, and the slots' device
// IDs across SAVE and LOAD.
#include "comm/Frames.h"
#include "comm/Messages.h"
#include "model/Parameters.h"
#include "model/Payloads.h"
#include "model/ProjectFile.h"
#include "tests/app/ConsoleHarness.h"
#include "tools/linesim/LineSimulator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using E = CEditPanel;
using D = CDeviceListPanel;

// Long enough for a whole scan; Scan() asserts that it is over by then.
constexpr int kScanMs = 4800;
constexpr const char* kSaveQuestion = "Save changes to the current Project?";

// The size is tested first so that the bytes up to f[7] exist; a shorter frame is simply no
// settings block. Byte 2, not looked at here, holds the device ID that other helpers compare.
bool IsSettingsBlock(const Bytes& f)
{
    return f.size() > 8 && f[1] == 0x31 && f[5] == 0x01 && f[6] == 0x02 && f[7] == 0x12;
}
// The exact size matters here, unlike in the block tests: a longer frame with the same bytes is no
// probe.
bool IsProbe(const Bytes& f)
{
    return f.size() == 9 && f[1] == 0x31 && f[6] == 0x0E;
}
// Byte 5 is 0x00 in this request and 0x01 in the frames that carry settings, which lets a test
// count edits to an ID that is being polled.
bool IsStatusRequest(const Bytes& f)
{
    return f.size() == 10 && f[1] == 0x31 && f[5] == 0x00 && f[6] == 0x01 && f[7] == 0x01;
}
// A settings value or a whole settings block.
bool IsSettingsEdit(const Bytes& f)
{
    return f.size() > 8 && f[1] == 0x31 && f[5] == 0x01 && f[6] == frames::kPageProcessing;
}

// Joins the window to simulated loudspeakers. What the window writes passes through the responder,
// is cut into frames for the log and is fed to the simulator, whose answers return through the
// line. Tests then compare three sides: the editor's records, the simulator's settings and the
// logged frames.
struct InStep : ConsoleHarness {
    std::unique_ptr<CLineSimulator> sim;
    // Complete frames the editor wrote, in order; the loudspeakers' replies are not in it. Tests
    // clear it before the action they want to look at.
    std::vector<Bytes> log;
    // The bytes of a frame whose end has not come yet.
    Bytes partial;
    fs::path dir;

    // Also called by tests that run several cases: after TearDown() it gives the next case a new
    // window and an empty directory.
    void SetUp() override
    {
        ConsoleHarness::SetUp();
        // The process ID and the test's name keep tests that run at the same time out of each
        // other's files.
        dir = fs::temp_directory_path() / ("trx-instep-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // The window goes first and its files after it, so nothing it does while closing meets a
        // missing directory.
        ConsoleHarness::TearDown();
        fs::remove_all(dir);
    }

    // May be called again with the window still open, which stands for other loudspeakers on the
    // same line. The responder reaches the simulator through the member, so it talks to the new
    // one at once.
    void Simulate(std::vector<int> ids, std::vector<int> models = {})
    {
        SimOptions options;
        options.ids = std::move(ids);
        options.models = std::move(models);
        // The names go by position in the list and not by ID: with IDs 5, 15, 7 the loudspeaker
        // with ID 15 is "Right" and ID 7 is "Sub".
        options.names = {"Left", "Right", "Sub", "Fill"};
        sim = std::make_unique<CLineSimulator>(options);
        sim->SetOutput([this](std::span<const std::uint8_t> frame) { line.Send(frame); });
        line.SetResponder([this](std::span<const std::uint8_t> bytes) {
            // The pacer writes a long frame in the parts the line carries.
            for (const std::uint8_t b : bytes) {
                partial.push_back(b);
                // 0xF7 ends a frame. The exchange moves the collected bytes into the log and
                // leaves the buffer empty for the next frame.
                if (b == 0xF7)
                    log.push_back(std::exchange(partial, {}));
            }
            // The simulator follows the window's fake clock and has to know the time before it
            // gets the bytes to answer.
            sim->SetTime(timers.NowMs());
            sim->Feed(bytes);
        });
    }
    // Leaves the log and the messages empty, so that what a test finds there afterwards comes from
    // its own actions.
    void Scan()
    {
        ClickSystem(kIdScan);
        timers.Advance(kScanMs);
        ASSERT_FALSE(console->IsScanning());
        log.clear();
        dialogs.messages.clear();
    }
    // Writes the project alone, without the .json companion that SAVE puts beside it, so the file
    // does not say which loudspeakers its records came from.
    std::string WriteProject(const std::vector<LoudspeakerSettings>& records)
    {
        const fs::path path = dir / "show.ksy";
        const Bytes bytes = BuildProject(records);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete when its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // LOAD, not saving first; `offer` answers the offer to send.
    void Load(const std::string& path, MessageResult offer = MessageResult::No)
    {
        // The answers are used in order: the first for the question about saving, the second for
        // the offer to send. They have to be set before the click, which brings up both dialogs.
        dialogs.messageAnswers = {MessageResult::No, offer};
        dialogs.fileAnswers = {path};
        ClickSystem(kIdLoad);
    }
    // Looks at frames to any address; a test that expects a certain receiver checks byte 2 itself.
    std::vector<Bytes> Blocks() const
    {
        std::vector<Bytes> blocks;
        for (const Bytes& f : log)
            if (IsSettingsBlock(f))
                blocks.push_back(f);
        return blocks;
    }
    // The settings frames to `id`, in the order sent.
    std::vector<Bytes> EditsTo(int id) const
    {
        std::vector<Bytes> edits;
        // Frames to a group carry device 0x7F, so a linked edit does not appear under the IDs of
        // its members.
        for (const Bytes& f : log)
            if (IsSettingsEdit(f) && f[2] == id)
                edits.push_back(f);
        return edits;
    }
    // The single values that take a loudspeaker holding `from` to `to`.
    static std::vector<Bytes> ValuesFor(int id, const SettingsPayload& from, const SettingsPayload& to)
    {
        std::vector<Bytes> frames;
        // The index in the payload is the parameter number. Payloads that differ at 33 alone give
        // one frame for parameter 33, and equal payloads give none.
        for (std::size_t p = 0; p < from.size(); ++p) {
            if (from[p] != to[p])
                frames.push_back(messages::SettingsValueSet({static_cast<std::uint8_t>(id), 0},
                                                            static_cast<std::uint8_t>(p), to[p]));
        }
        return frames;
    }
    // Returns a copy, so a result kept from before an action still holds the old settings
    // afterwards. The ID must be one that was simulated.
    SettingsPayload SimSettings(int id) { return sim->Find(id)->settings; }
    // Gives each record a level and a threshold of its own, so a record sent to the wrong
    // loudspeaker shows: index 2 gets level 22 and threshold 5.
    static std::vector<LoudspeakerSettings> Records(int n)
    {
        std::vector<LoudspeakerSettings> records(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            records[static_cast<std::size_t>(k)].level = static_cast<std::uint8_t>(20 + k);
            records[static_cast<std::size_t>(k)].compThreshold = static_cast<std::uint8_t>(3 + k);
        }
        return records;
    }
    D& List() { return console->DeviceListPanel(); }
    std::string Line1() { return System().StatusLine1().GetText(); }
    std::string Line2() { return System().StatusLine2().GetText(); }
    // The page also decides who is polled: on the status page the listed loudspeakers, on the edit
    // page mainly the current one.
    void ShowPage(int page) { System().PageSelector().SetValue(static_cast<float>(page)); }
};

// ---------------------------------------------------------------- sending a project

TEST_F(InStep, AProjectGoesRecordByRecordToTheLoudspeakersInTheirSlots)
{
    // The question has to occur somewhere in the offer after LOAD but at the very start of the one
    // from Send Project; the result must match whole.
    struct Case {
        const char* what;
        std::vector<int> ids;
        int records;
        const char* question;
        const char* result;
    };
    // The leftover loudspeakers are listed by ID: in the last case ID 7 comes before ID 15, though
    // 15 stands first in the list.
    const Case cases[] = {
        {"as many",
         {0, 2},
         2,
         "Send 2 records of the Project to 2 loudspeakers?",
         "Sent to 2 loudspeakers:\nrecord 1 to ID 0 (Left)\nrecord 2 to ID 2 (Right)"},
        {"fewer loudspeakers",
         {5},
         3,
         "Send 3 records of the Project to 1 loudspeaker?",
         "Sent to 1 loudspeaker:\nrecord 1 to ID 5 (Left)\nLeft over, no loudspeaker: records 2, 3."},
        {"more loudspeakers",
         {5, 15, 7},
         1,
         "Send 1 record of the Project to 3 loudspeakers?",
         "Sent to 1 loudspeaker:\nrecord 1 to ID 5 (Left)\nLeft over, no record (settings kept): ID 7 (Sub), ID 15 "
         "(Right)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The test framework has already set up the fixture, so each case first takes that window
        // down and then makes its own.
        TearDown();
        SetUp();
        Simulate(c.ids);
        Scan();
        // Taken after the scan and before the project is loaded: the state from which the expected
        // single values are worked out.
        std::vector<SettingsPayload> before;
        for (const int id : c.ids)
            before.push_back(SimSettings(id));
        const auto records = Records(c.records);
        // LOAD itself sends nothing; it offers to.
        Load(WriteProject(records), MessageResult::No);
        // Gives a send that LOAD might have started by itself the time to show up in the log.
        timers.Advance(500);
        EXPECT_TRUE(Blocks().empty());
        // The question about saving comes first, the offer to send second.
        ASSERT_EQ(dialogs.messages.size(), 2U);
        EXPECT_EQ(dialogs.messages[1].buttons, MessageButtons::YesNo);
        EXPECT_NE(dialogs.messages[1].text.find(c.question), std::string::npos) << dialogs.messages[1].text;
        EXPECT_EQ(Line1(), "PROJECT NOT SENT");

        dialogs.messages.clear();
        log.clear();
        dialogs.messageAnswers = {MessageResult::Ok};
        ASSERT_TRUE(console->IsCommandEnabled(kCmdSendProject));
        console->OnCommand(kCmdSendProject);
        ASSERT_FALSE(dialogs.messages.empty());
        // Finding the text at position 0 means that the message begins with it.
        EXPECT_EQ(dialogs.messages[0].text.rfind(c.question, 0), 0U) << dialogs.messages[0].text;
        EXPECT_EQ(dialogs.messages[0].buttons, MessageButtons::OkCancel);
        ASSERT_TRUE(dialogs.progress != nullptr && dialogs.progress->open);
        timers.Advance(2000);
        EXPECT_FALSE(dialogs.progress->open);
        // The bar has to reach the end even where records or loudspeakers are left over.
        EXPECT_EQ(dialogs.progress->positions.back(), 100);
        ASSERT_EQ(dialogs.messages.size(), 2U);
        EXPECT_EQ(dialogs.messages[1].text, c.result);

        // Record k to slot k's ID, only what differs from what it held, and
        // nothing to the rest.
        EXPECT_TRUE(Blocks().empty()) << "two values differ: no whole block";
        // The shorter list decides: three records and one loudspeaker make one transfer, and so do
        // one record and three loudspeakers.
        const std::size_t sent = std::min<std::size_t>(c.ids.size(), records.size());
        for (std::size_t k = 0; k < sent; ++k) {
            const SettingsPayload wanted = SettingsToPayload(records[k]);
            // Compares the order as well: the values go out by rising parameter number.
            EXPECT_EQ(EditsTo(c.ids[k]), ValuesFor(c.ids[k], before[k], wanted));
            EXPECT_EQ(SimSettings(c.ids[k]), wanted);
        }
        for (std::size_t k = sent; k < c.ids.size(); ++k) {
            EXPECT_TRUE(EditsTo(c.ids[k]).empty());
            EXPECT_EQ(SimSettings(c.ids[k]), before[k]) << "a loudspeaker without a record keeps its own";
        }
        // The send must hand the line back to the polling when it is done.
        EXPECT_TRUE(console->IsStatusPolling());
    }
}

TEST_F(InStep, NothingIsSentBeforeAScanNorWhenTheQuestionIsCancelled)
{
    // No scan has run, so there is no loudspeaker to send to; a message says so in place of the
    // question.
    console->OnCommand(kCmdSendProject);
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_EQ(dialogs.messages[0].text, CProjectSending::kNoLoudspeakersText);

    Simulate({0, 1});
    Scan();
    dialogs.messageAnswers = {MessageResult::Cancel};
    console->OnCommand(kCmdSendProject);
    timers.Advance(1000);
    EXPECT_TRUE(Blocks().empty());
    // The progress dialog may never have been made, hence the test for null before its state is
    // read.
    EXPECT_FALSE(dialogs.progress != nullptr && dialogs.progress->open);
    // Cancelling the question must leave the polling as it was after the scan.
    EXPECT_TRUE(console->IsStatusPolling());
}

TEST_F(InStep, ACancelledOrLostSendSaysHowFarItGot)
{
    // Both ways of stopping early must close the progress box and report, and differ in the first
    // words of the report.
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "line lost" : "cancelled");
        TearDown();
        SetUp();
        Simulate({0, 1, 2});
        Scan();
        dialogs.messageAnswers = {MessageResult::Ok};
        console->OnCommand(kCmdSendProject);
        ASSERT_TRUE(console->IsSendingProject());
        EXPECT_EQ(dialogs.progress->text, "Record 1 to ID 0");
        if (lost) {
            line.Unplug();
            // The loss is not seen at the moment of unplugging; the timers have to run a little
            // first.
            timers.Advance(5);
        } else {
            dialogs.progress->PressCancel();
        }
        EXPECT_FALSE(console->IsSendingProject());
        EXPECT_FALSE(dialogs.progress->open);
        timers.Advance(1000);
        // One block may already have been on its way when the send stopped, so one is allowed and
        // a second is not.
        EXPECT_LE(Blocks().size(), 1U) << "nothing after the first block";
        ASSERT_EQ(dialogs.messages.size(), 2U);
        EXPECT_EQ(
            dialogs.messages[1].text.rfind(lost ? CProjectSending::kStoppedText : CProjectSending::kCancelledText, 0),
            0U)
            << dialogs.messages[1].text;
        EXPECT_NE(dialogs.messages[1].text.find("The send stopped before every loudspeaker had its record."),
                  std::string::npos);
    }
}

TEST_F(InStep, ALoadedProjectThatTheLoudspeakersHoldIsNotOfferedToBeSent)
{
    Simulate({0, 2});
    Scan();
    // What the scan read back is what a project saved now holds.
    dialogs.fileAnswers = {(dir / "same.ksy").string()};
    // The file gets the records as the scan filled them, so each one equals what its loudspeaker
    // holds.
    ClickSystem(kIdSave);
    dialogs.messages.clear();
    Load((dir / "same.ksy").string());
    // The question before LOAD comes even for a project saved a moment ago. The offer would have
    // been a second message.
    ASSERT_EQ(dialogs.messages.size(), 1U) << "only the question before LOAD";
    EXPECT_EQ(dialogs.messages[0].text, kSaveQuestion);
}

// ---------------------------------------------------------------- projects that know their loudspeakers

struct KnownLoudspeakers : InStep {
    // With one model throughout no record is refused for its crossover kind, so these tests look
    // at the matching alone.
    const std::vector<int> kAllModelOne = {1, 1, 1, 1};
    // Applies the payload to a settings object and reads the field there, so the tests need not
    // know where the level lies in the payload.
    static int LevelOf(const SettingsPayload& payload)
    {
        LoudspeakerSettings settings;
        ApplySettingsPayload(settings, payload);
        return settings.level;
    }
    // A project saved from IDs 0..3, each record its own level.
    std::string SaveFromFour()
    {
        Simulate({0, 1, 2, 3}, kAllModelOne);
        Scan();
        // Written into the records directly and not sent: the loudspeakers keep their own level,
        // and a later send has just that to change. The levels 30 to 33 tell afterwards which
        // record arrived where.
        for (int i = 0; i < 4; ++i)
            console->Session().System().Record(i).settings.level = static_cast<std::uint8_t>(30 + i);
        const std::string path = (dir / "show.ksy").string();
        dialogs.fileAnswers = {path};
        ClickSystem(kIdSave);
        // SAVE writes a companion beside the project, from which LOAD learns the loudspeakers'
        // IDs, names and models.
        EXPECT_TRUE(fs::exists(path + ".json"));
        return path;
    }
    // LOAD on the line as it is now, then Send Project; the question asked.
    std::string LoadAndSend(const std::string& path)
    {
        Load(path);
        // Drops LOAD's messages and frames, so that the question and the log below belong to Send
        // Project.
        dialogs.messages.clear();
        log.clear();
        dialogs.messageAnswers = {MessageResult::Ok};
        dialogs.projectSendTables.clear();
        console->OnCommand(kCmdSendProject);
        // A project that knows its loudspeakers asks with a table, another one with a plain
        // message. The text comes from whichever was shown and is empty if neither was.
        const std::string question = dialogs.projectSendTables.empty()
                                         ? (dialogs.messages.empty() ? "" : dialogs.messages[0].text)
                                         : TableText(dialogs.projectSendTables[0]);
        // The question has been taken by now; this lets the send run to its end.
        timers.Advance(2000);
        return question;
    }
    // The table dialog's rows, a line each.
    static std::string TableText(const ProjectSendTable& table)
    {
        std::string text = table.heading;
        for (const ProjectSendTable::Row& row : table.rows) {
            text += "\nrecord " + row.record + " (" + row.savedFrom + ")";
            // A record without a loudspeaker has nothing to say about matching or changes, so its
            // line ends here.
            if (row.loudspeaker.empty()) {
                text += ": no loudspeaker, not sent";
                continue;
            }
            text += " -> " + row.loudspeaker + ", " + row.how + ": " + row.changes;
            if (row.refused)
                text += " - refused";
        }
        for (const std::string& note : table.notes)
            text += "\n" + note;
        return text;
    }
    // The loudspeakers that got settings, in the order sent, and the level
    // each holds then.
    std::vector<std::pair<int, int>> SentLevels() // device ID, level
    {
        std::vector<std::pair<int, int>> sent;
        for (const Bytes& f : log) {
            // Takes an ID at its first settings frame and skips the later ones. The level is read
            // from the simulator and not from the frame, so this is to be called when the send is
            // over.
            if (IsSettingsEdit(f) && std::none_of(sent.begin(), sent.end(), [&](auto& p) { return p.first == f[2]; }))
                sent.emplace_back(f[2], LevelOf(SimSettings(f[2])));
        }
        return sent;
    }
};

// A record follows its loudspeaker's ID even if that leaves a gap. The names are a trap: with ID 2
// missing, ID 3 is now the one called "Sub", but it must not get the record saved from ID 2's
// "Sub".
TEST_F(KnownLoudspeakers, ALoudspeakerTakenOffLeavesItsRecordUnsentAndTheOthersTheirOwn)
{
    const std::string path = SaveFromFour();
    Simulate({0, 1, 3}, kAllModelOne);
    Scan();
    const SettingsPayload kept = SimSettings(1);
    const std::string question = LoadAndSend(path);
    EXPECT_EQ(question, "Send 4 records of the Project to 3 loudspeakers? Each record goes to the loudspeaker it "
                        "was saved from.\n"
                        "record 1 (ID 0, Left, model 1) -> ID 0 (Left) model 1, by ID: 1 setting changes (level)\n"
                        "record 2 (ID 1, Right, model 1) -> ID 1 (Right) model 1, by ID: 1 setting changes (level)\n"
                        "record 3 (ID 3, Sub, model 1) -> ID 3 (Sub) model 1, by ID: 1 setting changes (level)\n"
                        "record 4 (ID 2, Sub, model 1): no loudspeaker, not sent");
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().text, "Sent to 3 loudspeakers:\nrecord 1 to ID 0 (Left)\nrecord 2 to ID 1 "
                                            "(Right)\nrecord 3 to ID 3 (Sub)\nLeft over, no loudspeaker: record 4.");
    // Level 33 at ID 3 is the fourth saved record. Going by row would have given it the third,
    // with level 32.
    EXPECT_EQ(SentLevels(), (std::vector<std::pair<int, int>>{{0, 30}, {1, 31}, {3, 33}}));
    EXPECT_EQ(LevelOf(SimSettings(3)), 33);
    EXPECT_NE(SimSettings(1), kept) << "ID 1 had its own record";
}

// ID 2 no longer answers, so its record can be placed by name alone: "Sub" is now ID 9 and has to
// get level 32.
TEST_F(KnownLoudspeakers, ARenumberedLoudspeakerIsFoundByItsName)
{
    const std::string path = SaveFromFour();
    // The one that was ID 2 ("Sub") now answers as ID 9.
    Simulate({0, 1, 9, 3}, kAllModelOne);
    Scan();
    const std::string question = LoadAndSend(path);
    // LOAD has already put the record in the slot of the renumbered loudspeaker, so the table
    // lists it under ID 9 and as matched by ID.
    EXPECT_NE(question.find("record 4 (ID 9, Sub, model 1) -> ID 9 (Sub) model 1, by ID"), std::string::npos)
        << question;
    std::vector<std::pair<int, int>> sent = SentLevels();
    // The order of sending does not matter here, just which level reached which ID.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{0, 30}, {1, 31}, {3, 33}, {9, 32}}));
}

TEST_F(KnownLoudspeakers, WithoutCompanionARecordGoesByRowAsBefore)
{
    const std::string path = SaveFromFour();
    // Without the companion the records have no known origin, and they go by row instead.
    fs::remove(path + ".json");
    Simulate({0, 1, 3}, kAllModelOne);
    Scan();
    const std::string question = LoadAndSend(path);
    EXPECT_EQ(question.rfind("Send 4 records of the Project to 3 loudspeakers?\n\nRecord 1 goes to the loudspeaker in "
                             "row 1",
                             0),
              0U)
        << question;
    // ID 3 stands in row 3 and gets level 32. With the companion the same line-up gives it 33.
    EXPECT_EQ(SentLevels(), (std::vector<std::pair<int, int>>{{0, 30}, {1, 31}, {3, 32}}));
}

TEST_F(KnownLoudspeakers, AProjectDifferingInOneBandPutsExactlyThatValueOnTheWire)
{
    Simulate({0, 1, 2, 3}, kAllModelOne);
    Scan();
    const std::string path = (dir / "show.ksy").string();
    dialogs.fileAnswers = {path};
    ClickSystem(kIdSave);
    // The saved project with ID 2's band 4 at another gain.
    auto project = console->Session().System().ProjectMembers();
    // One value of one record is moved; the other values still equal what the loudspeakers hold.
    project[2].band[3].gain = static_cast<std::uint8_t>(project[2].band[3].gain + 5);
    const Bytes bytes = BuildProject(project);
    // Overwrites the project alone. The companion from SAVE stays beside it and still ties the
    // records to their IDs.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string question = LoadAndSend(path);
    EXPECT_NE(question.find("ID 2 (Sub) model 1, by ID: 1 setting changes (EQ band 4)"), std::string::npos) << question;
    std::vector<Bytes> edits;
    // Collects settings frames to any address, so one sent to another loudspeaker or to a group
    // would show too.
    for (const Bytes& f : log)
        if (IsSettingsEdit(f))
            edits.push_back(f);
    const auto gain = static_cast<std::uint8_t>(BandParameter(kParamBandGain, 3));
    EXPECT_EQ(edits, (std::vector<Bytes>{messages::SettingsValueSet({2, 0}, gain, project[2].band[3].gain)}));
    EXPECT_EQ(SimSettings(2), SettingsToPayload(project[2]));
}

// A low-pass record does not fit a loudspeaker whose crossover is a high-pass. Such a record is
// named at LOAD, kept as an extra row and left out of the send, unless the user picks that very
// row in the table.
TEST_F(KnownLoudspeakers, ARecordOfTheOtherCrossoverKindIsNamedAtLoadRefusedThenSentWhereOverridden)
{
    // Saved with a subwoofer (model 4) as ID 3; now ID 3 is a top (model 1).
    Simulate({0, 1, 2, 3}, {1, 1, 1, 4});
    Scan();
    for (int i = 0; i < 4; ++i)
        console->Session().System().Record(i).settings.level = static_cast<std::uint8_t>(30 + i);
    const std::string path = (dir / "show.ksy").string();
    dialogs.fileAnswers = {path};
    ClickSystem(kIdSave);
    Simulate({0, 1, 2, 3}, kAllModelOne);
    Scan();
    // What the top holds before LOAD; after the send without an override it must still hold this.
    const SettingsPayload topHeld = SimSettings(3);

    Load(path);
    // Stays false unless some message begins with the full sentence; other messages may come
    // before or after it.
    bool worded = false;
    for (const auto& m : dialogs.messages)
        worded = worded || m.text.rfind("Record 4 was saved from a model 4 loudspeaker, whose crossover is a low-pass; "
                                        "ID 3 (Fill) is a model 1, whose crossover is a high-pass.",
                                        0) == 0;
    EXPECT_TRUE(worded) << "LOAD says which record and why";

    // The record is kept apart, ID 3 keeping its own; the table shows it for
    // ID 3 as an error, and the send leaves ID 3 alone.
    dialogs.projectSendAnswers = {std::vector<int>{}};
    log.clear();
    std::string question = LoadAndSend(path);
    ASSERT_EQ(dialogs.projectSendTables.size(), 1U);
    const ProjectSendTable table = dialogs.projectSendTables[0];
    // Four loudspeakers give four rows, and the refused record adds a fifth.
    ASSERT_EQ(table.rows.size(), 5U) << question;
    EXPECT_EQ(table.rows[3].savedFrom, "ID 3, Fill, model 1") << "ID 3's own record";
    EXPECT_FALSE(table.rows[3].refused);
    // ID 3's slot kept what the loudspeaker holds, so this row has nothing to send.
    EXPECT_EQ(table.rows[3].changes, "0 settings change");
    // The table's rows count from 0 and its records from 1: row 4 is the "record 5" of the closing
    // message.
    const ProjectSendTable::Row& sub = table.rows[4];
    EXPECT_EQ(sub.savedFrom, "ID 3, Fill, model 4");
    EXPECT_EQ(sub.loudspeaker, "ID 3 (Fill) model 1");
    EXPECT_EQ(sub.how, "by ID");
    EXPECT_TRUE(sub.refused);
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(table.rows[static_cast<std::size_t>(row)].refused) << row;
    // Without an override the refused row must not cost ID 3 a single settings frame.
    EXPECT_TRUE(EditsTo(3).empty());
    EXPECT_EQ(SimSettings(3), topHeld);
    EXPECT_NE(dialogs.messages.back().text.find("Not sent, the other crossover kind: record 5."), std::string::npos)
        << dialogs.messages.back().text;

    // Overridden for that row alone: ID 3 gets the sub's record, and holds it
    // in the editor too; nothing else goes out.
    dialogs.projectSendAnswers = {std::vector<int>{4}};
    // Starts an empty log for the second send, so that the three other loudspeakers can be shown
    // to get nothing more.
    log.clear();
    dialogs.messageAnswers = {MessageResult::Ok};
    dialogs.projectSendTables.clear();
    console->OnCommand(kCmdSendProject);
    timers.Advance(2000);
    ASSERT_EQ(dialogs.projectSendTables.size(), 1U);
    // 33 is the level given to the subwoofer's record, 30 + 3.
    EXPECT_EQ(LevelOf(SimSettings(3)), 33);
    EXPECT_EQ(console->Session().System().Record(3).settings.level, 33);
    for (const int id : {0, 1, 2})
        EXPECT_TRUE(EditsTo(id).empty()) << id;
    EXPECT_EQ(dialogs.messages.back().text.find("Not sent"), std::string::npos) << dialogs.messages.back().text;
}

TEST_F(KnownLoudspeakers, TheOfferAfterLoadLeadsToTheTableNotToARowByRowSend)
{
    const std::string path = SaveFromFour();
    Simulate({0, 1, 3}, kAllModelOne);
    Scan();
    // An empty optional leaves the table by cancelling. An empty list, by contrast, sends without
    // overriding any refusal.
    dialogs.projectSendAnswers = {std::nullopt};
    Load(path, MessageResult::Yes);
    timers.Advance(2000);
    bool offered = false;
    // The offer has to announce the table and must not speak of rows, since this project knows its
    // loudspeakers.
    for (const auto& m : dialogs.messages)
        offered = offered || (m.buttons == MessageButtons::YesNo &&
                              m.text.find("The table that follows shows which record goes to which loudspeaker") !=
                                  std::string::npos &&
                              m.text.find("row 1") == std::string::npos);
    EXPECT_TRUE(offered);
    ASSERT_EQ(dialogs.projectSendTables.size(), 1U) << "Yes leads to the table";
    EXPECT_TRUE(EditsTo(0).empty() && EditsTo(1).empty() && EditsTo(3).empty()) << "the table was cancelled";
}

TEST_F(KnownLoudspeakers, ADamagedCompanionIsNamedAndTheProjectLoadsByRow)
{
    const std::string path = SaveFromFour();
    // Replaces the companion with one of another version. It cannot be used, but that must not
    // keep the project itself from loading.
    std::ofstream(path + ".json") << "{\"version\": 7}";
    dialogs.messages.clear();
    Load(path);
    bool named = false;
    for (const auto& m : dialogs.messages)
        named = named || m.text.find("show.ksy.json was written by a newer version") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_EQ(System().GetCount(), 4);
    EXPECT_EQ(console->Session().System().Record(3).settings.level, 33);
}

// ---------------------------------------------------------------- a lost line

struct LostLine : InStep {
    // Three loudspeakers found; then the line goes and comes back.
    void LoseLine()
    {
        line.Unplug();
        // The loss is noticed by a timer and not by the unplugging itself.
        timers.Advance(5);
        ASSERT_TRUE(console->Line().IsLineLost());
    }
    void LineBack()
    {
        // Cleared before the line returns, so that the log holds the whole read-back from its
        // first frame.
        log.clear();
        line.Plug();
        timers.Advance(1000);
        ASSERT_FALSE(console->Line().IsLineLost());
        // Each member's probe has its turn; then the polling asks again.
        timers.Advance(4 * CLineSync::kProbeMs);
    }
    // Moves the gain of band index 2, parameter 12, on the given slot. The level, parameter 33,
    // stays as it was, so a test can change the level at the loudspeaker and tell the two sides
    // apart.
    void EditLevelOf(int slot, int dy)
    {
        ClickSystem(kIdFirstLoudspeaker + slot);
        ASSERT_EQ(System().GetCurrent(), slot);
        PressFader(E::kIdFirstBandGain + 2, dy);
    }
};

// Covers the three outcomes side by side: slot 0 is left alone, slot 1 changed by itself and is
// taken into the editor, and slot 2 was edited without a line and gets the editor's settings.
TEST_F(LostLine, WhatChangedMeanwhileIsTakenSentOrLeftAsItIs)
{
    Simulate({0, 1, 2});
    Scan();
    const SettingsPayload unchanged = SimSettings(0);
    LoseLine();
    // Loudspeaker 1 was power-cycled into other settings; 2 as well, but
    // the editor edited it while the line was away.
    SimLoudspeaker& cycled = *sim->Find(1);
    // Index 33 is the level, as the check on record 1 shows further down.
    cycled.settings[33] = 70;
    cycled.settings[1] = 9;
    sim->Find(2)->settings[33] = 71;
    EditLevelOf(2, 5);
    timers.Advance(500);
    EXPECT_TRUE(log.empty() || std::none_of(log.begin(), log.end(), IsSettingsBlock)) << "nothing into a dead line";
    const std::uint8_t editorsLevel = Record(2).settings.level;
    // If the editor's level were 71 as well, the check that it replaced the loudspeaker's would
    // prove nothing.
    ASSERT_NE(editorsLevel, 71);

    LineBack();
    // Each member was asked alone, and no rescan went out.
    std::set<int> probed;
    for (const Bytes& f : log)
        if (IsProbe(f))
            probed.insert(f[2]);
    // Byte 2 of a probe is the device ID; each of the three members had to be asked.
    EXPECT_EQ(probed, (std::set<int>{0, 1, 2}));
    EXPECT_TRUE(dialogs.messages.empty()) << "nothing to ask: no loudspeaker both changed and edited before";

    EXPECT_EQ(SimSettings(0), unchanged);
    EXPECT_EQ(SettingsToPayload(Record(0).settings), unchanged);
    // The power-cycled one is taken as it is...
    EXPECT_EQ(SettingsToPayload(Record(1).settings), SimSettings(1));
    EXPECT_EQ(Record(1).settings.level, 70);
    // ...and the edited one got the editor's settings as a whole block.
    const std::vector<Bytes> blocks = Blocks();
    // One block in all: neither the unchanged loudspeaker nor the one that was taken over is
    // written to.
    ASSERT_EQ(blocks.size(), 1U);
    EXPECT_EQ(blocks[0][2], 2);
    EXPECT_EQ(SimSettings(2), SettingsToPayload(Record(2).settings));
    EXPECT_EQ(SimSettings(2)[33], editorsLevel) << "its own level gave way to the editor's";
    // Index 12 is the gain that EditLevelOf moved while the line was away.
    EXPECT_EQ(SimSettings(2)[12], static_cast<int>(Value(E::kIdFirstBandGain + 2))) << "the edit reached it";
    // The edit page shows what the current one holds; polling goes on.
    EXPECT_TRUE(console->IsStatusPolling());
    // Shows that the polling really sends again and is not merely marked as running.
    log.clear();
    timers.Advance(1000);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), IsStatusRequest));
}

// Here the two sides disagree with no clear winner: the editor has edits for the loudspeaker, and
// the loudspeaker has changed since it last answered. The user decides, and both sides must then
// hold the chosen settings.
TEST_F(LostLine, OneChangedElsewhereAfterEditsIsAskedAboutOnce)
{
    for (const MessageResult answer : {MessageResult::Yes, MessageResult::No}) {
        SCOPED_TRACE(answer == MessageResult::Yes ? "send the editor's" : "take the loudspeaker's");
        TearDown();
        SetUp();
        Simulate({0, 4});
        Scan();
        // Edited before the loss (it went out), then changed elsewhere.
        EditLevelOf(1, 5);
        // Time for the edit to reach the loudspeaker before the line goes; the assertion below
        // relies on it.
        timers.Advance(500);
        ClickSystem(kIdFirstLoudspeaker + 0);
        const SettingsPayload editors = SettingsToPayload(Record(1).settings);
        ASSERT_EQ(SimSettings(4), editors);
        LoseLine();
        // The change from elsewhere: the level alone, while the editor's edit was a band gain.
        sim->Find(4)->settings[33] = 90;
        const SettingsPayload theirs = SimSettings(4);
        // The question comes up inside LineBack(), so its answer has to be ready before the call.
        dialogs.messageAnswers = {answer};
        LineBack();
        ASSERT_EQ(dialogs.messages.size(), 1U);
        EXPECT_EQ(dialogs.messages[0].text,
                  "These loudspeakers hold other settings than the editor, which has changes for them since they "
                  "last answered:\nID 4 (Right)\n\nSend the editor's settings to them (Yes), or take the "
                  "loudspeakers' settings into the editor (No)?");
        timers.Advance(500);
        // Yes makes the loudspeaker follow the editor, No the editor the loudspeaker.
        const SettingsPayload expected = answer == MessageResult::Yes ? editors : theirs;
        EXPECT_EQ(SimSettings(4), expected);
        EXPECT_EQ(SettingsToPayload(Record(1).settings), expected);
        // What nothing was taken into keeps its undo steps.
        EXPECT_EQ(console->History().CanUndo(), answer == MessageResult::Yes);
    }
}

// ---------------------------------------------------------------- the online state

TEST_F(InStep, ARowGoesOfflineOnlyAtTheThirdMissedReplyInARow)
{
    // A single loudspeaker makes each poll go to it, so misses can be counted one by one.
    Simulate({3});
    Scan();
    ShowPage(kPageStatus);
    // One poll every 200 ms, each to the one loudspeaker; `false` misses:
    // each step runs until the next request went out and its reply came or
    // its time-out passed.
    const auto requests = [&] { return std::count_if(log.begin(), log.end(), IsStatusRequest); };
    const auto poll = [&](bool answers) {
        // Set before the request goes out, so that it decides about the very next poll.
        sim->Find(3)->silent = !answers;
        const auto before = requests();
        // Waits for one more request, for 400 ms at most, which is two polling periods.
        for (int t = 0; t < 400 && requests() == before; t += 5)
            timers.Advance(5);
        // Covers the reply or its time-out but stays below the 200 ms period, so no second poll
        // slips in.
        timers.Advance(150);
    };
    const auto status = [&] { return List().StatusLabel(0).GetText(); };
    // The misses come as one, then two, with a reply after each run. The count has to start again
    // at every reply, or the third miss in all would already show the row offline.
    for (const bool answers : {false, true, false, false, true}) {
        poll(answers);
        EXPECT_EQ(status(), "online");
        EXPECT_TRUE(System().GetLoudspeaker(0).IsEnabled());
    }
    // Two misses after the last reply: still one short of offline.
    poll(false);
    poll(false);
    EXPECT_EQ(status(), "online");
    EXPECT_FALSE(List().LampsDark(0));
    poll(false);
    // The third in a row. The label, the icon and the lamps have to change together.
    EXPECT_EQ(status(), "offline");
    EXPECT_FALSE(System().GetLoudspeaker(0).IsEnabled());
    // An offline row's lamps are dark, not their last colours...
    EXPECT_TRUE(List().LampsDark(0));
    // ...and the first reply brings it back, lamps lit.
    poll(true);
    EXPECT_EQ(status(), "online");
    EXPECT_TRUE(System().GetLoudspeaker(0).IsEnabled());
    EXPECT_FALSE(List().LampsDark(0));
}

// ---------------------------------------------------------------- a loudspeaker fallen silent

struct Silent : InStep {
    // Frames of the log to `id` (or its group: device 0x7F) that `is` picks.
    std::size_t Count(int id, bool (*is)(const Bytes&)) const
    {
        // Takes the ID as it stands in the frame, so frames to the group are counted under 0x7F
        // and not under a member's ID.
        return static_cast<std::size_t>(
            std::count_if(log.begin(), log.end(), [&](const Bytes& f) { return f[2] == id && is(f); }));
    }
    // Differs from the settings block in byte 6 alone: 0x01 here, 0x02 there.
    static bool IsInfoBlock(const Bytes& f)
    {
        return f.size() > 8 && f[1] == 0x31 && f[5] == 0x01 && f[6] == 0x01 && f[7] == 0x12;
    }
    // The icon and the row in the device list both have to say so; one of them alone does not
    // count.
    bool ShownOffline(int slot)
    {
        return !System().GetLoudspeaker(slot).IsEnabled() && List().StatusLabel(slot).GetText() == "offline";
    }
    // Advances in small steps until `slot` is shown offline; the time it took.
    std::int64_t UntilOffline(int slot, std::int64_t most)
    {
        // Measured on the fake clock in steps of 5 ms. If the slot never goes offline the result
        // is at least `most`, and if it already is offline the result is 0.
        const std::int64_t from = timers.NowMs();
        while (!ShownOffline(slot) && timers.NowMs() - from < most)
            timers.Advance(5);
        return timers.NowMs() - from;
    }
    // Lets time pass during the gesture, so that polls and replies come between the moves. From 20
    // to 200 in 20 steps is 9 pixels a move and 400 ms in all.
    void Drag(int id, int fromDy, int toDy, int steps)
    {
        const Rect r = Control(id).GetRect();
        const int x = Edit().GetLeft() + (r.left + r.right) / 2;
        const auto y = [&](int dy) { return Edit().GetTop() + r.top + dy; };
        console->OnLButtonDown(kMouseLeft, x, y(fromDy));
        for (int k = 1; k <= steps; ++k) {
            console->OnMouseMove(kMouseLeft, x, y(fromDy + (toDy - fromDy) * k / steps));
            timers.Advance(20);
        }
        console->OnLButtonUp(0, x, y(toDy));
    }
    SettingsPayload EditorSettings(int slot) { return SettingsToPayload(Record(slot).settings); }
};

// Edits to a silent loudspeaker are kept and delivered as blocks once it answers, while edits to
// the others go out normally.
TEST_F(Silent, TheCurrentOneEditedWhileSilentGetsTheEditorsBlocksWhenItAnswers)
{
    Simulate({0, 1});
    Scan();
    // A scan leaves the last loudspeaker found as the current one.
    ASSERT_EQ(System().GetCurrent(), 1);
    SimLoudspeaker& current = *sim->Find(1);
    current.offLine = true;
    EXPECT_LE(UntilOffline(1, 2000), 1000);
    // Taken once it is shown offline: what it must still hold after the edits it could not hear.
    const SettingsPayload before = current.settings;
    // Band 1 raised and MUTE on the silent one; loudspeaker 0, answering,
    // gets its level.
    PressFader(E::kIdFirstBandGain, 10);
    ClickEdit(E::kIdMute);
    // Moves the polling on to loudspeaker 0, so the silent one has to be brought back without
    // being the current one.
    ClickSystem(kIdFirstLoudspeaker + 0);
    ASSERT_EQ(System().GetCurrent(), 0);
    PressFader(E::kIdLevel, 40);
    timers.Advance(1000);
    EXPECT_EQ(current.settings, before) << "it heard nothing";
    EXPECT_FALSE(current.Muted());
    ASSERT_EQ(SimSettings(0), EditorSettings(0));
    // The two records differ in state: 0 has confirmed its edit by answering, 1 has edits waiting.
    EXPECT_TRUE(console->Sync().IsDelivered(0));
    EXPECT_TRUE(console->Sync().HasKeptEdits(1));

    log.clear();
    current.offLine = false;
    // On the edit page of loudspeaker 0 a silent member is asked every
    // fifth tick.
    timers.Advance(1500);
    EXPECT_TRUE(System().GetLoudspeaker(1).IsEnabled());
    // Two blocks are needed: the gain lies in the settings, the mute in the info.
    EXPECT_EQ(Count(1, IsSettingsBlock), 1U);
    EXPECT_EQ(Count(1, IsInfoBlock), 1U);
    EXPECT_EQ(current.settings, EditorSettings(1));
    EXPECT_NE(current.settings, before);
    EXPECT_TRUE(current.Muted()) << "the icon's mute is what it plays";
    EXPECT_EQ(Count(0, IsSettingsBlock) + Count(0, IsInfoBlock), 0U) << "nothing again to the one that answered";
    EXPECT_TRUE(dialogs.messages.empty());
    // From then on it is in step, and nothing more is sent.
    timers.Advance(2000);
    // The log was not cleared, so this is still the one block from before.
    EXPECT_EQ(Count(1, IsSettingsBlock), 1U);
    EXPECT_TRUE(console->Sync().IsDelivered(1));
}

// The counterpart of the lost line for a single loudspeaker: edited, confirmed, then silent, and
// different when it returns.
TEST_F(Silent, OneThatChangedWhileSilentAfterEditsIsAskedAboutWhenItAnswers)
{
    for (const MessageResult answer : {MessageResult::Yes, MessageResult::No}) {
        SCOPED_TRACE(answer == MessageResult::Yes ? "send the editor's" : "take the loudspeaker's");
        TearDown();
        SetUp();
        Simulate({0, 1});
        Scan();
        // An edit it answered after, then silence, and a power cycle into
        // another level meanwhile.
        PressFader(E::kIdLevel, 40);
        // Time for the edit to go out and for a later reply to confirm it.
        timers.Advance(500);
        ClickSystem(kIdFirstLoudspeaker + 0);
        const SettingsPayload editors = EditorSettings(1);
        ASSERT_EQ(SimSettings(1), editors);
        // The edit counts as delivered, so a difference found later must come from the
        // loudspeaker's side, and that calls for the question.
        ASSERT_TRUE(console->Sync().IsDelivered(1));
        // Makes it current again, so that it is polled and its silence gets noticed.
        ClickSystem(kIdFirstLoudspeaker + 1);
        sim->Find(1)->offLine = true;
        UntilOffline(1, 2000);
        ASSERT_TRUE(ShownOffline(1));
        // Changed while it does not answer, as after a power cycle; the editor cannot know of it
        // yet.
        sim->Find(1)->settings[33] = 50;
        const SettingsPayload theirs = SimSettings(1);
        dialogs.messageAnswers = {answer};
        sim->Find(1)->offLine = false;
        timers.Advance(1500);
        ASSERT_EQ(dialogs.messages.size(), 1U);
        EXPECT_NE(dialogs.messages[0].text.find("\nID 1 (Right)\n"), std::string::npos) << dialogs.messages[0].text;
        // Gives the chosen side time to reach the other.
        timers.Advance(500);
        const SettingsPayload expected = answer == MessageResult::Yes ? editors : theirs;
        EXPECT_EQ(SimSettings(1), expected);
        EXPECT_EQ(EditorSettings(1), expected);
        EXPECT_TRUE(console->IsStatusPolling());
        // The read-back must be closed after the answer, whichever it was.
        EXPECT_FALSE(console->Sync().IsReadingBack());
    }
}

// Without edits in the editor nothing can be lost by taking the loudspeaker's settings, so there
// is nothing to ask.
TEST_F(Silent, AnUneditedOneBackFromSilenceIsTakenAsItIsWithoutAQuestion)
{
    Simulate({0, 1});
    Scan();
    sim->Find(1)->offLine = true;
    UntilOffline(1, 2000);
    sim->Find(1)->settings[33] = 50;
    sim->Find(1)->offLine = false;
    timers.Advance(1500);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(EditorSettings(1), SimSettings(1));
    // The fader runs against the stored number: it shows 54 minus the level, so a level of 50
    // reads 4.
    EXPECT_EQ(Value(E::kIdLevel), static_cast<float>(54 - 50)) << "the page shows what it holds";
}

// A member that is not the current one is seldom polled on the edit page. A linked edit has to
// start requests to it, or its silence would stay unnoticed and the edit would be lost.
TEST_F(Silent, ANonPolledOneEditedWhileSilentIsShownOfflineWithinASecondAndBroughtInStep)
{
    Simulate({0, 1, 2});
    Scan();
    // Slot 2 is the polled one, which leaves 0 and 1 to be asked because of the edit.
    ASSERT_EQ(System().GetCurrent(), 2);
    ClickSystem(kIdLink);
    ASSERT_TRUE(System().IsLinkOn());
    sim->Find(0)->offLine = true;
    log.clear();
    // On the edit page only loudspeaker 2 is polled; the edit reaches all.
    PressFader(E::kIdLevel, 40);
    EXPECT_LE(UntilOffline(0, 3000), 1000);
    // A member goes offline at the third missed reply, so at least three requests are needed.
    EXPECT_GE(Count(0, IsStatusRequest), 3U) << "asked until it was shown offline";
    EXPECT_GE(Count(1, IsStatusRequest), 1U) << "the answering one is asked too";
    // Its edit must not pass as delivered just because the frame to the group went out.
    EXPECT_FALSE(console->Sync().IsDelivered(0));
    // Not heard from since the scan, the answering one gets the blocks too.
    timers.Advance(1000);
    EXPECT_TRUE(console->Sync().IsDelivered(1));
    EXPECT_EQ(SimSettings(1), EditorSettings(1));

    log.clear();
    sim->Find(0)->offLine = false;
    // The polling asks a silent member every fifth tick.
    timers.Advance(2000);
    EXPECT_FALSE(ShownOffline(0));
    // The blocks go out once when it is back, and to its own ID.
    EXPECT_EQ(Count(0, IsSettingsBlock), 1U);
    EXPECT_EQ(SimSettings(0), EditorSettings(0));
    // The others are in step by now and must not be written to again, whether singly or through
    // the group.
    EXPECT_EQ(Count(1, IsSettingsBlock) + Count(2, IsSettingsBlock) + Count(0x7F, IsSettingsBlock), 0U);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Silent, AnEditAnsweredAfterIsDeliveredAndNothingGoesTwice)
{
    Simulate({0, 1});
    Scan();
    ClickSystem(kIdLink);
    // Loudspeaker 0 is not polled and was not heard from since the scan: it
    // may have been away as the edit went by and be back when asked, so it
    // gets the editor's blocks once when it answers.
    log.clear();
    // The linked level goes to the group; loudspeaker 1 is current and polled, loudspeaker 0 is
    // not.
    PressFader(E::kIdLevel, 40);
    timers.Advance(800);
    // This one block settles whether loudspeaker 0 heard the edit.
    EXPECT_EQ(Count(0, IsSettingsBlock), 1U);
    EXPECT_TRUE(console->Sync().IsDelivered(0));
    EXPECT_EQ(Count(1, IsSettingsBlock), 0U) << "the polled one answered a moment before";
    // Heard from a moment ago, it is asked during a drag of twenty steps,
    // but not for every step, and nothing goes to it twice.
    log.clear();
    Drag(E::kIdLevel, 20, 200, 20);
    timers.Advance(1000);
    const std::size_t asked = Count(0, IsStatusRequest);
    // Twenty moves within 400 ms must bring at least one request but far fewer than one per move,
    // or the line would fill up with questions.
    EXPECT_GE(asked, 1U);
    EXPECT_LE(asked, 3U);
    EXPECT_TRUE(console->Sync().IsDelivered(0));
    EXPECT_TRUE(console->Sync().IsDelivered(1));
    EXPECT_EQ(SimSettings(0), EditorSettings(0));
    EXPECT_EQ(SimSettings(1), EditorSettings(1));
    // Both answered during the drag, so the single values are enough and no block follows.
    EXPECT_EQ(Count(0, IsSettingsBlock) + Count(0x7F, IsSettingsBlock) + Count(1, IsSettingsBlock), 0U);
    // Answered: nothing more goes to it, as a block or as a request.
    log.clear();
    timers.Advance(3000);
    EXPECT_EQ(Count(0, IsStatusRequest), 0U);
    // The two numbers agree only if every logged frame is a status request to ID 1.
    EXPECT_EQ(log.size(), Count(1, IsStatusRequest)) << "only the polling of the current one";
}

TEST_F(Silent, AfterLoadWithoutAScanNothingIsSentUntilAScanGivesTheIds)
{
    // The loudspeakers are on the line but have not been scanned, and the second has ID 2 and not
    // the 1 its slot would suggest.
    Simulate({0, 2});
    Load(WriteProject(Records(2)));
    // Said once LOAD's own status text is up.
    timers.Advance(10);
    EXPECT_EQ(Line1(), "NOT SCANNED");
    EXPECT_EQ(Line2(), "press SCAN");
    log.clear();
    // From here on the actions that would normally send are tried in turn: mute, faders,
    // selection, the list's mute button and undo.
    ClickEdit(E::kIdMute);
    EXPECT_EQ(Line1(), "NOT SCANNED");
    PressFader(E::kIdLevel, 40);
    ClickSystem(kIdFirstLoudspeaker + 1);
    PressFader(E::kIdFirstBandGain, 10);
    Click(List(), List().MuteButton(1));
    console->OnCommand(kCmdEditUndo);
    timers.Advance(1000);
    // Not a single frame may go out, not even a poll, since the IDs would be guesses.
    EXPECT_TRUE(log.empty()) << log.size() << " frames went to guessed IDs";
    EXPECT_FALSE(sim->Find(0)->Muted());

    // A scan gives the IDs: slot 1 is ID 2.
    Scan();
    ClickSystem(kIdFirstLoudspeaker + 1);
    ClickEdit(E::kIdMute);
    timers.Advance(200);
    // The same click now reaches ID 2, the device in slot 1.
    EXPECT_TRUE(sim->Find(2)->Muted());
    EXPECT_FALSE(sim->Find(0)->Muted());
}

// The third record sits in slot 2, and one of the loudspeakers found has ID 2. Taking the slot
// number for an ID would overwrite that loudspeaker.
TEST_F(Silent, RecordsBeyondTheScannedOnesSendNothing)
{
    // Two found at IDs 0 and 2; a project of three: the third record's slot
    // has no ID, whatever its number says.
    Simulate({0, 2});
    Scan();
    Load(WriteProject(Records(3)));
    EXPECT_NE(Line1(), "NOT SCANNED");
    ClickSystem(kIdFirstLoudspeaker + 2);
    ASSERT_EQ(System().GetCurrent(), 2);
    log.clear();
    PressFader(E::kIdLevel, 40);
    console->OnCommand(kCmdEditUndo);
    timers.Advance(500);
    // Byte 5 is 0x01 in frames that write and 0x00 in status requests, so the polling of the real
    // ID 2 is not counted.
    EXPECT_EQ(Count(2, [](const Bytes& f) { return f[5] == 0x01; }), 0U) << "nothing to ID 2 for the third record";
}

// ---------------------------------------------------------------- the project's changes

TEST_F(InStep, TheTitleMarksAChangedProjectAndClosingAsksToSaveIt)
{
    // A new window has no file yet, hence "Untitled"; the asterisk behind the name is the changed
    // mark.
    EXPECT_EQ(host.Title(), "Untitled - T:RX Editor Demo v1.0");
    EXPECT_FALSE(console->Project().IsChanged());
    PressFader(E::kIdFirstBandGain + 2, 5);
    EXPECT_TRUE(console->Project().IsChanged());
    EXPECT_EQ(host.Title(), "Untitled* - T:RX Editor Demo v1.0");

    // Cancel keeps the editor open, and so does a save dialog left.
    dialogs.messageAnswers = {MessageResult::Cancel, MessageResult::Yes};
    // Uses the first answer, Cancel.
    host.PressCloseBox();
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_EQ(dialogs.messages[0].text, kSaveQuestion);
    EXPECT_EQ(dialogs.messages[0].buttons, MessageButtons::YesNoCancel);
    EXPECT_FALSE(host.Closed());
    // Uses the second answer, Yes. No file name has been set for the save dialog, so it counts as
    // left, and then the window must not close either, or the edit would be lost.
    host.PressCloseBox();
    EXPECT_FALSE(host.Closed()) << "the save dialog was cancelled";

    // Yes saves, and the window closes.
    const std::string path = (dir / "mine.ksy").string();
    dialogs.messageAnswers = {MessageResult::Yes};
    dialogs.fileAnswers = {path};
    host.PressCloseBox();
    EXPECT_TRUE(host.Closed());
    EXPECT_EQ(host.Title(), "mine.ksy - T:RX Editor Demo v1.0");
    // Reads the file back to show that closing waited for a real save.
    const ProjectContents saved = LoadProjectFile(path);
    ASSERT_EQ(saved.records.size(), 1U);
    EXPECT_EQ(saved.records[0], Record(0).settings);
}

// After No the window closes at the first question and no file appears.
TEST_F(InStep, NoClosesWithoutSaving)
{
    PressFader(E::kIdFirstBandGain + 2, 5);
    dialogs.messageAnswers = {MessageResult::No};
    host.PressCloseBox();
    EXPECT_TRUE(host.Closed());
    EXPECT_EQ(dialogs.messages.size(), 1U);
    EXPECT_TRUE(fs::is_empty(dir));
}

// The menu command has to take the same way as the close box, question included.
TEST_F(InStep, ExitAsksAsTheCloseBoxDoes)
{
    PressFader(E::kIdFirstBandGain + 2, 5);
    dialogs.messageAnswers = {MessageResult::Cancel};
    console->OnCommand(kCmdAppExit);
    // Gives a close that was merely put off the time to happen.
    timers.Advance(10);
    EXPECT_FALSE(host.Closed());
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_EQ(dialogs.messages[0].text, kSaveQuestion);
    dialogs.messageAnswers = {MessageResult::No};
    console->OnCommand(kCmdAppExit);
    EXPECT_TRUE(host.Closed());
}

// COPY is clicked to show that using the program does not by itself count as changing the project.
TEST_F(InStep, AnUnchangedProjectClosesWithoutAQuestion)
{
    ClickSystem(kIdCopy);
    host.PressCloseBox();
    EXPECT_TRUE(host.Closed());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(InStep, EditsResetPasteAndUndoMarkTheProjectAndSaveAndLoadClearIt)
{
    const std::string path = (dir / "p.ksy").string();
    // Also checks that the mark is gone, so each action that follows starts from an unmarked
    // project.
    const auto save = [&] {
        dialogs.fileAnswers = {path};
        ClickSystem(kIdSave);
        EXPECT_FALSE(console->Project().IsChanged());
    };
    save();
    EXPECT_EQ(host.Title(), "p.ksy - T:RX Editor Demo v1.0");
    // The settings may be the defaults already; RESET marks the project all the same.
    ClickSystem(kIdReset);
    EXPECT_TRUE(console->Project().IsChanged());
    save();
    ClickSystem(kIdCopy);
    EXPECT_FALSE(console->Project().IsChanged()) << "COPY changes nothing";
    // Pastes the settings onto the record they were copied from. Nothing differs afterwards, yet
    // the paste counts as a change.
    ClickSystem(kIdPaste);
    EXPECT_TRUE(console->Project().IsChanged());
    save();
    PressFader(E::kIdFirstBandGain + 2, 5);
    save();
    // The undo steps outlive a save. Taking one back after it makes the record differ from the
    // file, so the mark has to return.
    console->OnCommand(kCmdEditUndo);
    EXPECT_TRUE(console->Project().IsChanged());
    // The edits made since the last save are given up here, as Load() answers No to the question.
    Load(path);
    EXPECT_FALSE(console->Project().IsChanged());
    EXPECT_EQ(host.Title(), "p.ksy - T:RX Editor Demo v1.0");
    // A scan alone changes nothing that closing would lose: the records
    // hold what the loudspeakers do.
    Simulate({0});
    Scan();
    EXPECT_FALSE(console->Project().IsChanged());
    PressFader(E::kIdFirstBandGain + 2, 5);
    EXPECT_TRUE(console->Project().IsChanged()) << "an edit after it does";
}

// ---------------------------------------------------------------- mends

TEST_F(InStep, SaveAndLoadKeepTheDeviceIdsThatPollsAndMuteGoTo)
{
    // The IDs are not the slot numbers: if LOAD numbered the slots afresh, slot 1 would become ID
    // 1, where neither case has a loudspeaker.
    for (const std::vector<int>& ids : {std::vector<int>{0, 2}, std::vector<int>{5, 15}}) {
        SCOPED_TRACE(ids[1]);
        TearDown();
        SetUp();
        Simulate(ids);
        Scan();
        const std::string path = (dir / "ids.ksy").string();
        dialogs.fileAnswers = {path};
        ClickSystem(kIdSave);
        Load(path);
        // The project brings records, but the IDs have to remain those of the scan.
        EXPECT_EQ(System().DeviceId(0), ids[0]);
        EXPECT_EQ(System().DeviceId(1), ids[1]);
        EXPECT_EQ(List().NumberLabel(1).GetText(), std::to_string(ids[1]));

        // On this page both loudspeakers are polled, so the polled IDs can be compared as a set.
        ShowPage(kPageStatus);
        log.clear();
        timers.Advance(2000);
        std::set<int> polled;
        for (const Bytes& f : log)
            if (IsStatusRequest(f))
                polled.insert(f[2]);
        EXPECT_EQ(polled, (std::set<int>{ids[0], ids[1]}));
        EXPECT_EQ(List().StatusLabel(1).GetText(), "online");

        log.clear();
        // The button belongs to row 1; the frame has to go to the ID in that slot.
        Click(List(), List().MuteButton(1));
        timers.Advance(100);
        EXPECT_TRUE(sim->Find(ids[1])->Muted()) << "MUTE reached the loudspeaker at its own ID";
        EXPECT_FALSE(sim->Find(ids[0])->Muted());
    }
}

// At this loss there are no members to read back. That must not leave anything behind that holds
// up the edits made after a later scan.
TEST_F(InStep, ALineLostAndBackBeforeAnyScanCarriesTheEditsAfterTheScan)
{
    Simulate({0});
    line.Unplug();
    timers.Advance(5);
    ASSERT_TRUE(console->Line().IsLineLost());
    line.Plug();
    timers.Advance(1000);
    ASSERT_FALSE(console->Line().IsLineLost());
    Scan();
    PressFader(E::kIdLevel, 40);
    timers.Advance(500);
    EXPECT_EQ(SimSettings(0), SettingsToPayload(Record(0).settings));
}

TEST_F(InStep, OpenAndTheConfigurationWaitForTheScan)
{
    Simulate({0, 1});
    ClickSystem(kIdScan);
    // 500 ms of the scan's 4800, so it is still running when the commands are tried.
    timers.Advance(500);
    ASSERT_TRUE(console->IsScanning());
    // A file is at hand, so if Open got through, the project would load and the count at the end
    // would be 3.
    dialogs.fileAnswers = {WriteProject(Records(3))};
    for (const int command : {kCmdFileOpen, kCmdConfiguration, kCmdSendProject}) {
        EXPECT_FALSE(console->IsCommandEnabled(command)) << command;
        // The command is given although it is disabled: the handler has to refuse by itself and
        // not rely on the menu.
        console->OnCommand(command);
    }
    EXPECT_TRUE(dialogs.fileRequests.empty());
    EXPECT_TRUE(dialogs.configurationShownWith.empty());
    EXPECT_TRUE(dialogs.messages.empty());
    // The rest of the scan has to end as if nothing had been tried.
    timers.Advance(kScanMs);
    EXPECT_EQ(System().GetCount(), 2);
    EXPECT_EQ(Line2(), "2 devices");
    EXPECT_TRUE(console->IsCommandEnabled(kCmdFileOpen));
}

} // namespace

// ---------------------------------------------------------------- scenes

struct Scenes : KnownLoudspeakers {
    // Edits through the session and not through a fader, so a test can set an exact value. The
    // gesture around the edit makes it one undo step. The band counts from 0, and the level is
    // passed with 0.
    void EditOf(int slot, ParameterId parameter, int band, int value)
    {
        CSystemSession& session = console->Session();
        session.Select(slot);
        session.BeginGesture("Edit");
        ASSERT_TRUE(session.Edit(parameter, band, value));
        session.EndGesture();
        timers.Advance(200);
    }
    // The name is the answer to the text dialog and must be ready before the command.
    void Store(const std::string& name)
    {
        dialogs.textAnswers = {name};
        ASSERT_TRUE(console->IsCommandEnabled(kCmdSceneStore));
        console->OnCommand(kCmdSceneStore);
        timers.Advance(200);
    }
    // Recalls the scene in menu place `index`; the settings frames to each ID.
    std::vector<std::vector<Bytes>> Recall(int index)
    {
        log.clear();
        EXPECT_TRUE(console->IsCommandEnabled(kCmdSceneRecallFirst + index));
        console->OnCommand(kCmdSceneRecallFirst + index);
        timers.Advance(500);
        // The outer index is the device ID, 0 to 3, so the callers simulate IDs within that range.
        std::vector<std::vector<Bytes>> to(4);
        for (int id = 0; id < 4; ++id)
            to[static_cast<std::size_t>(id)] = EditsTo(id);
        return to;
    }
    // Builds the frame for one setting. Inside this fixture it hides the Value that reads a
    // control, which the other tests call with one argument.
    static Bytes Value(int id, int parameter, int value)
    {
        return messages::SettingsValueSet({static_cast<std::uint8_t>(id), 0}, static_cast<std::uint8_t>(parameter),
                                          static_cast<std::uint16_t>(value));
    }
};

TEST_F(Scenes, StoreTwoRecallEachRenameDeleteUndoAndReadThemBack)
{
    Simulate({0, 1, 2, 3}, kAllModelOne);
    Scan();
    EditOf(1, ParameterId::Level, 0, 50);
    Store("Show");
    EXPECT_EQ(Line1(), "SCENE STORED");
    // Speech: ID 1 quieter, ID 2's band 2 lower.
    EditOf(1, ParameterId::Level, 0, 40);
    // Six steps lower than the scanned gain; the stored "Show" keeps the higher one.
    const int gain = Record(2).settings.band[1].gain - 6;
    EditOf(2, ParameterId::BandGain, 1, gain);
    Store("Speech");
    ASSERT_EQ(console->Session().Scenes().List().size(), 2U);
    EXPECT_EQ(console->CommandText(kCmdSceneRecallFirst), "Show");
    EXPECT_EQ(console->CommandText(kCmdSceneRecallFirst + 1), "Speech");
    // The menu shows as many places as there are scenes, so the third stays hidden.
    EXPECT_FALSE(console->IsCommandShown(kCmdSceneRecallFirst + 2));

    // Back to the gain before the edit, the one stored in "Show".
    const int showGain = gain + 6;
    const int bandGain = BandParameter(kParamBandGain, 1);
    // Show: exactly what differs from Speech, and nothing to IDs 0 and 3.
    auto to = Recall(0);
    EXPECT_TRUE(to[0].empty() && to[3].empty());
    // The loudspeakers hold "Speech" at this point, so ID 1 needs its level moved from 40 to 50
    // and nothing else.
    EXPECT_EQ(to[1], (std::vector<Bytes>{Value(1, kParamLevel, 50)}));
    EXPECT_EQ(to[2], (std::vector<Bytes>{Value(2, bandGain, showGain)}));
    EXPECT_EQ(Line1(), "SCENE RECALLED");
    EXPECT_EQ(Line2(), "Show");
    EXPECT_EQ(LevelOf(SimSettings(1)), 50);

    // The recall is one undo step: both loudspeakers go back to Speech.
    ASSERT_TRUE(console->IsCommandEnabled(kCmdEditUndo));
    EXPECT_EQ(console->CommandText(kCmdEditUndo), "Undo Recall Scene Show");
    log.clear();
    console->OnCommand(kCmdEditUndo);
    timers.Advance(500);
    // Undo sends the values from before the recall, one frame to each loudspeaker it had changed.
    EXPECT_EQ(EditsTo(1), (std::vector<Bytes>{Value(1, kParamLevel, 40)}));
    EXPECT_EQ(EditsTo(2), (std::vector<Bytes>{Value(2, bandGain, gain)}));
    EXPECT_EQ(LevelOf(SimSettings(1)), 40);

    // Speech again: the loudspeakers hold it, nothing goes out.
    to = Recall(1);
    for (const auto& frames : to)
        EXPECT_TRUE(frames.empty());
    // The status line names the scene even though nothing had to be sent.
    EXPECT_EQ(Line2(), "Speech");

    // Rename Show to Night, delete Speech.
    dialogs.textAnswers = {"Night"};
    // The answer was set for the scene in the first place, so "Show" gets the new name and keeps
    // its settings.
    console->OnCommand(kCmdSceneRenameFirst);
    EXPECT_EQ(console->CommandText(kCmdSceneRecallFirst), "Night");
    dialogs.messageAnswers = {MessageResult::Yes};
    EXPECT_EQ(console->CommandText(kCmdSceneDeleteFirst + 1), "Speech...");
    console->OnCommand(kCmdSceneDeleteFirst + 1);
    ASSERT_EQ(console->Session().Scenes().List().size(), 1U);
    // With one scene left, the second menu place disappears again.
    EXPECT_FALSE(console->IsCommandShown(kCmdSceneRecallFirst + 1));

    // Saved beside the project and read back with it.
    const std::string path = (dir / "venue.ksy").string();
    dialogs.fileAnswers = {path};
    ClickSystem(kIdSave);
    const CompanionContents read = LoadCompanionFile(path);
    ASSERT_EQ(read.state, CompanionState::Read) << read.problem;
    ASSERT_EQ(read.companion.scenes.size(), 1U);
    const Scene& night = read.companion.scenes[0];
    EXPECT_EQ(night.name, "Night");
    // A scene covers all four loudspeakers and not just the two whose settings were edited.
    ASSERT_EQ(night.loudspeakers.size(), 4U);
    EXPECT_EQ(night.loudspeakers[1].id, 1);
    EXPECT_EQ(night.loudspeakers[1].settings.level, 50);
    EXPECT_EQ(night.loudspeakers[2].settings.band[1].gain, showGain);
    // Empties the editor's scenes first, so that the one found after LOAD can have come from the
    // file alone.
    console->Session().Scenes().Replace({});
    Load(path);
    ASSERT_EQ(console->Session().Scenes().List().size(), 1U);
    EXPECT_EQ(console->Session().Scenes().List()[0], night);
}

// A stored scene must not be lost by a slip: no name stores nothing, and a name already in use
// needs a Yes.
TEST_F(Scenes, ANameIsAskedForAndAStoredOneIsReplacedOnlyWhenSaidSo)
{
    Simulate({0, 1}, {1, 1});
    Scan();
    dialogs.textAnswers = {std::nullopt};
    console->OnCommand(kCmdSceneStore);
    EXPECT_TRUE(console->Session().Scenes().List().empty()) << "cancelled";
    // A name of blanks counts as no name.
    Store("  ");
    EXPECT_TRUE(console->Session().Scenes().List().empty());
    EXPECT_EQ(dialogs.messages.back().text, "A scene needs a name.");
    Store("Show");
    // A level the stored "Show" does not have, which tells afterwards whether the scene was
    // replaced.
    EditOf(0, ParameterId::Level, 0, 12);
    dialogs.messageAnswers = {MessageResult::No};
    Store("Show");
    EXPECT_NE(console->Session().Scenes().List()[0].loudspeakers[0].settings.level, 12);
    dialogs.messageAnswers = {MessageResult::Yes};
    Store("Show");
    EXPECT_EQ(console->Session().Scenes().List()[0].loudspeakers[0].settings.level, 12);
    // Replaced in its place, not added as a second scene of the same name.
    EXPECT_EQ(console->Session().Scenes().List().size(), 1U);
}
