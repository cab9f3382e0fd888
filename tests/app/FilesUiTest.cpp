/*
 * Exercises saving, loading, exporting and importing through the window's buttons, the File menu,
 * a start argument and a project handed in from outside. Tests queue answers for the file and
 * message dialogs first, then trigger the action, then check the dialogs shown, the files on disk,
 * the records, the edit panel and the bytes sent. A project file holds 44 bytes for each member,
 * and a preset file is one record of 156 bytes. The failure tests pin down how much of the old
 * state survives.
 */
#include "ConsoleHarness.h"
#include "comm/Messages.h"
#include "model/Payloads.h"
#include "model/PresetFile.h"
#include "model/ProjectFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using E = CEditPanel;
using Bytes = ConsoleHarness::Bytes;
using Frames = std::vector<Bytes>;
namespace fs = std::filesystem;

constexpr const char* kProjectFilter = "Ostra Loudspeakers System (*.ksy)|*.ksy||";

struct FilesUi : ConsoleHarness {
    fs::path dir;

    void SetUp() override
    {
        // The test's name goes into the folder name beside the process ID, so two tests do not
        // share files; a leftover folder of the same name is removed before use.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("trx-files-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ConsoleHarness::SetUp();
    }
    void TearDown() override
    {
        ConsoleHarness::TearDown();
        fs::remove_all(dir);
    }

    std::string PathOf(const char* name) const { return (dir / name).string(); }
    // A file that does not exist reads as no bytes rather than as an error; the load test relies
    // on this to see that nothing was saved.
    static Bytes Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Write(const std::string& path, const Bytes& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A project of two loudspeakers that differ from the defaults.
    std::string TwoRecordProject()
    {
        // The two changed values mark the records: a first band gain of 25 shows that record 0
        // reached the edit panel, and a level of 10 that record 1 was read.
        std::vector<LoudspeakerSettings> records(2);
        records[0].band[0].gain = 25;
        records[1].level = 10;
        const std::string path = PathOf("two.ksy");
        Write(path, BuildProject(records));
        return path;
    }
    // `index` counts every box since the list was last cleared, questions included, so an error
    // that follows a save question is at 1, not 0.
    void ExpectMessage(std::size_t index, const char* text, const char* caption)
    {
        ASSERT_GT(dialogs.messages.size(), index);
        EXPECT_EQ(dialogs.messages[index].text, text);
        EXPECT_EQ(dialogs.messages[index].caption, caption);
        EXPECT_EQ(dialogs.messages[index].buttons, MessageButtons::Ok);
        EXPECT_EQ(dialogs.messages[index].icon, MessageIcon::Error);
    }
};

TEST_F(FilesUi, SaveWritesEveryMemberAsTheEditPanelShowsIt)
{
    dialogs.fileAnswers = {PathOf("project")};
    ClickSystem(kIdSave);
    const auto defaults = LoudspeakerSettings::Default().Bytes();
    // The answer had no extension, yet the file is found as project.ksy. With one member the
    // project is just that member's settings, with no header around them.
    EXPECT_EQ(Read(PathOf("project.ksy")), Bytes(defaults.begin(), defaults.end()));
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_TRUE(dialogs.fileRequests[0].save);
    EXPECT_EQ(dialogs.fileRequests[0].filter, "Ostra Loudspeakers System (*.ksy)|*.ksy||");
    EXPECT_EQ(System().SaveButton().GetValue(), 0.0f);

    // The edit panel's live values reach the file.
    PressFader(E::kIdFirstBandGain + 1, 5);
    const auto gain = static_cast<std::uint8_t>(Value(E::kIdFirstBandGain + 1));
    dialogs.fileAnswers = {PathOf("project.ksy")};
    ClickSystem(kIdSave);
    const Bytes saved = Read(PathOf("project.ksy"));
    ASSERT_EQ(saved.size(), 44u);
    // Byte 14 of the member's 44 holds the gain of the second band, the one whose fader was moved.
    EXPECT_EQ(saved[9 + 5], gain);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FilesUi, ExportWritesTheWholeLoudspeakerRecord)
{
    Record(0).info.SetName("Front");
    // The name was written straight into the record, so the record is loaded again to bring the
    // edit panel into line before the export.
    console->LoadLoudspeaker(0);
    dialogs.fileAnswers = {PathOf("front.kpr")};
    ClickSystem(kIdExport);
    const Bytes file = Read(PathOf("front.kpr"));
    ASSERT_EQ(file.size(), 156u);
    const PresetContents preset = ParsePreset(file);
    ASSERT_EQ(preset.result, FileResult::Ok);
    EXPECT_EQ(preset.record.settings, LoudspeakerSettings::Default());
    EXPECT_EQ(preset.record.info.Name(), "Front");
    EXPECT_EQ(preset.record.id, 100);
    EXPECT_EQ(dialogs.fileRequests.at(0).filter, "Ostra Loudspeaker Preset (*.kpr)|*.kpr||");
}

TEST_F(FilesUi, LoadOffersToSaveFirstAndLoadsWhateverTheAnswer)
{
    struct Case {
        const char* what;
        MessageResult answer;
        std::vector<std::optional<std::string>> files; // "" stands for the project to load
        std::vector<bool> requests;                    // save dialog first?
        bool saved;
    };
    // The answers are used in order: after Yes the save dialog takes the first file and the load
    // dialog the second, while after No there is only the load dialog. A nullopt is a cancelled
    // dialog, and the load goes on regardless.
    const Case cases[] = {
        {"yes", MessageResult::Yes, {"saved.ksy", ""}, {true, false}, true},
        {"yes, save cancelled", MessageResult::Yes, {std::nullopt, ""}, {true, false}, false},
        {"no", MessageResult::No, {""}, {false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the defaults shown and no saved file.
        ClickSystem(kIdReset);
        // Without this, the file saved by the first case would still be there when a later one
        // checks that nothing was saved.
        fs::remove(PathOf("saved.ksy"));
        dialogs.messages.clear();
        dialogs.fileRequests.clear();
        const std::string project = TwoRecordProject();
        dialogs.messageAnswers = {c.answer};
        for (const auto& f : c.files)
            dialogs.fileAnswers.push_back(f && f->empty() ? project : f ? std::optional(PathOf(f->c_str())) : f);
        ClickSystem(kIdLoad);

        ASSERT_FALSE(dialogs.messages.empty());
        EXPECT_EQ(dialogs.messages[0].text, "Save changes to the current Project?");
        EXPECT_EQ(dialogs.messages[0].caption, "Loudspeakers System Editor");
        EXPECT_EQ(dialogs.messages[0].buttons, MessageButtons::YesNo);
        EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Exclamation);
        ASSERT_EQ(dialogs.fileRequests.size(), c.requests.size());
        for (std::size_t i = 0; i < c.requests.size(); ++i)
            EXPECT_EQ(dialogs.fileRequests[i].save, c.requests[i]);
        EXPECT_EQ(dialogs.fileRequests.back().filter, kProjectFilter);
        // 44 bytes is one member: the project shown before the load was saved, not the two-member
        // one being loaded, which would give 88.
        EXPECT_EQ(Read(PathOf("saved.ksy")).size(), c.saved ? 44u : 0u);

        EXPECT_EQ(System().GetCount(), 2);
        EXPECT_EQ(System().GetCurrent(), 0);
        EXPECT_EQ(Value(E::kIdFirstBandGain), 25.0f);
        EXPECT_EQ(Record(1).settings.level, 10);
        EXPECT_EQ(System().LoadButton().GetValue(), 0.0f);
        EXPECT_EQ(System().SaveButton().GetValue(), 0.0f);
        // The save question is the only box, so the load itself reported no error.
        EXPECT_EQ(dialogs.messages.size(), 1u);
    }
}

TEST_F(FilesUi, FailedLoadReportsItAndLeavesTheEditPanelAsItWas)
{
    PressFader(E::kIdFirstBandGain + 2, 5);
    const float gain = Value(E::kIdFirstBandGain + 2);
    // Drops the message of the fader edit, so the check at the end of the test starts from an
    // empty line.
    Sent();

    // A missing file changes nothing at all.
    // Every message box takes the next answer, the error's OK too.
    dialogs.messageAnswers = {MessageResult::No, MessageResult::Ok, MessageResult::No};
    dialogs.fileAnswers = {PathOf("missing.ksy")};
    ClickSystem(kIdLoad);
    ExpectMessage(1, "File could not be opened!", "Load Error");
    EXPECT_EQ(System().GetCurrent(), 0);

    // 100 bytes: two records, then the short one.
    Bytes bytes = Read(TwoRecordProject());
    // The two records take 88 bytes, so growing to 100 leaves 12 zero bytes, too few for a third
    // record of 44.
    bytes.resize(100, 0);
    Write(PathOf("short.ksy"), bytes);
    dialogs.fileAnswers = {PathOf("short.ksy")};
    ClickSystem(kIdLoad);
    ExpectMessage(3, "File Format Error!", "Load Error");
    // The format error does not undo what was read before it: both whole records are in place, but
    // neither is made current.
    EXPECT_EQ(System().GetCount(), 2);
    EXPECT_EQ(Record(0).settings.band[0].gain, 25);
    EXPECT_EQ(System().GetCurrent(), -1);
    // The panel keeps the edited third band, and its first band still shows 18 although record 0
    // now holds 25.
    EXPECT_EQ(Value(E::kIdFirstBandGain + 2), gain);
    EXPECT_EQ(Value(E::kIdFirstBandGain), 18.0f);
    EXPECT_EQ(System().LoadButton().GetValue(), 0.0f);

    // Without a current loudspeaker an edit reaches neither a record nor the line.
    PressFader(E::kIdFirstBandGain + 2, -5);
    // Nothing was taken from the line since before the two loads, so this also shows that the
    // failed loads sent nothing.
    EXPECT_TRUE(Sent().empty());
}

TEST_F(FilesUi, ImportTakesThePresetSendsItWholeAndRestartsPolling)
{
    AddMembers({0, 0});
    Record(0).info.SetName("Front");
    Record(0).info.group = 3;
    Record(0).settings.level = 7;
    console->LoadLoudspeaker(0);
    dialogs.fileAnswers = {PathOf("front.kpr")};
    ClickSystem(kIdExport);

    // Makes the second loudspeaker current, so the preset exported from the first is imported into
    // a different member.
    Click(System(), System().GetLoudspeaker(1));
    dialogs.fileAnswers = {PathOf("front.kpr")};
    ClickSystem(kIdImport);
    EXPECT_EQ(Record(1).settings.level, 7);
    EXPECT_EQ(Record(1).info.Name(), "Front");
    // The number stays that of the member imported into, while name, group and level come from the
    // preset.
    EXPECT_EQ(Record(1).info.number, 1);
    EXPECT_EQ(Record(1).info.group, 3);
    EXPECT_EQ(System().GetCurrentGroup(), 3);
    EXPECT_EQ(Value(E::kIdGroup), 3.0f);
    EXPECT_EQ(Edit().NameEntry().GetText(), "Front");
    EXPECT_TRUE(console->IsStatusPolling());

    // The messages are expected at the member's own ID, 1, but already in group 3, which the
    // preset has just brought.
    const messages::Address to{1, 3};
    const Bytes info = messages::InfoBlockSet(to, InfoToPayload(Record(1).info));
    // The comparison covers the order and the count: settings first, then the information block
    // twice, then the status request that polling starts with.
    EXPECT_EQ(Sent(), (Frames{messages::SettingsBlockSet(to, SettingsToPayload(Record(1).settings)), info, info,
                              messages::StatusRequest(to)}));
}

TEST_F(FilesUi, ShortPresetChangesNothing)
{
    const LoudspeakerData before = Record(0);
    // One byte less than the 156 an export writes.
    Write(PathOf("short.kpr"), Bytes(155, 1));
    dialogs.fileAnswers = {PathOf("short.kpr")};
    ClickSystem(kIdImport);
    ExpectMessage(0, "File Format Error!", "Import Error");
    EXPECT_EQ(Record(0), before);
    EXPECT_FALSE(console->IsStatusPolling());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(FilesUi, MenuOpenLoadsAfterTheQuestionForAChangedProject)
{
    EXPECT_TRUE(console->IsCommandEnabled(kCmdFileOpen));
    // Unchanged: nothing to ask.
    dialogs.fileAnswers = {TwoRecordProject()};
    console->OnCommand(kCmdFileOpen);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(System().GetCount(), 2);
    EXPECT_EQ(dialogs.fileRequests.at(0).title, "Open Project");
    EXPECT_EQ(System().LoadButton().GetValue(), 0.0f);

    PressFader(E::kIdFirstBandGain, 5);
    // The menu's box is answered with Discard, where the Load button's plain box takes Yes or No.
    // Discarding goes straight on to the open dialog.
    dialogs.messageAnswers = {MessageResult::Discard};
    dialogs.fileAnswers = {TwoRecordProject()};
    console->OnCommand(kCmdFileOpen);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Save changes to the current Project?");
    EXPECT_TRUE(dialogs.messages[0].saveChanges);
    // The file's value has replaced the one the fader was moved to.
    EXPECT_EQ(Value(E::kIdFirstBandGain), 25.0f);
}

} // namespace

TEST_F(FilesUi, AProjectNamedAtStartIsLoadedWithoutAQuestionAndAMissingOneIsReported)
{
    const std::string project = TwoRecordProject();
    for (const bool missing : {false, true}) {
        // The harness has already created a window, so it is closed and a new console and host are
        // made to go through start-up again with a project path.
        host.Close();
        console = std::make_unique<CConsole>(platform);
        host = FakeWindowHost();
        host.SetClient(console.get());
        dialogs.messages.clear();
        // Creation succeeds in both rounds: a missing project is reported in a box, but the window
        // still opens, with a single loudspeaker.
        ASSERT_EQ(console->Create(host, {missing ? PathOf("none.ksy") : project, ""}), 0);
        if (missing) {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
            EXPECT_EQ(System().GetCount(), 1);
            continue;
        }
        EXPECT_TRUE(dialogs.messages.empty());
        // The path is already known, so no file dialog is needed.
        EXPECT_TRUE(dialogs.fileRequests.empty());
        EXPECT_EQ(System().GetCount(), 2);
        EXPECT_EQ(Value(E::kIdFirstBandGain), 25.0f);
        EXPECT_EQ(Record(1).settings.level, 10);
    }
}

TEST_F(FilesUi, AProjectOpenedFromOutsideOffersToSaveFirst)
{
    const std::string project = TwoRecordProject();
    PressFader(E::kIdFirstBandGain, 5);
    dialogs.messageAnswers = {MessageResult::Discard};
    // The fader edit above leaves the project changed, so the question comes up here. With the
    // path passed in and the answer Discard, neither an open nor a save dialog follows.
    console->OpenProject(project);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Save changes to the current Project?");
    EXPECT_TRUE(dialogs.fileRequests.empty());
    EXPECT_EQ(System().GetCount(), 2);
    EXPECT_EQ(Value(E::kIdFirstBandGain), 25.0f);
}
