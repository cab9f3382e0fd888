/*
 * Tests CSystemFiles on real files in a temporary directory, with fake dialogs and settings in
 * place of the user. A test typically queues paths in fakeDialogs.fileAnswers, calls a save, load,
 * import or export, and then checks the result, the requests the dialogs saw and the messages
 * shown. Loading a project takes three calls in order: ChooseProject, ReadProject and LoadEnded,
 * the last of which reports a file cut short.
 */
#include "app/SystemFiles.h"

#include "model/FileMessages.h"
#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeSettings.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

// The project and preset files with their dialogs and messages, without a window.

namespace {

namespace fs = std::filesystem;

class SystemFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process ID and the test's name keep parallel runs out of each other's directory;
        // clearing it first drops what an aborted run left under the same name.
        dir = fs::temp_directory_path() / ("trx-systemfiles-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string PathOf(const char* name) const { return (dir / name).string(); }

    fs::path dir;
    // Members are built in the order of declaration, so the fakes come before the pointers to them
    // and folders before files, which takes it.
    FakeDialogs fakeDialogs;
    FakeSettingsStore fakeSettings;
    IDialogs* dialogs = &fakeDialogs;
    ISettingsStore* settings = &fakeSettings;
    CFileFolders folders{settings, dialogs};
    CSystemFiles files{folders, dialogs};
};

TEST_F(SystemFilesTest, AProjectSavedIsReadBackAndBecomesTheCurrentOne)
{
    std::vector<LoudspeakerSettings> members(3, LoudspeakerSettings::Default());
    members[1].level = 12;
    fakeDialogs.fileAnswers = {PathOf("show")};
    ASSERT_TRUE(files.SaveProject(members, false));
    EXPECT_EQ(files.ProjectFile(), PathOf("show.ksy"));
    // GoogleTest evaluates the streamed text on a failure alone, so front() is not called on the
    // empty list.
    EXPECT_TRUE(fakeDialogs.messages.empty()) << fakeDialogs.messages.front().text;

    // The next save offers the project's name, Save As none.
    fakeDialogs.fileAnswers = {std::nullopt, std::nullopt};
    EXPECT_FALSE(files.SaveProject(members, false));
    EXPECT_FALSE(files.SaveProject(members, true));
    ASSERT_EQ(fakeDialogs.fileRequests.size(), 3u);
    EXPECT_EQ(fakeDialogs.fileRequests[1].defaultName, "show.ksy");
    EXPECT_EQ(fakeDialogs.fileRequests[2].defaultName, "");

    fakeDialogs.fileAnswers = {PathOf("show.ksy")};
    const auto chosen = files.ChooseProject();
    ASSERT_TRUE(chosen);
    const ProjectContents read = files.ReadProject(*chosen);
    EXPECT_EQ(read.result, FileResult::Ok);
    EXPECT_EQ(read.records, members);
    EXPECT_TRUE(files.LoadEnded(read, *chosen));
    EXPECT_TRUE(fakeDialogs.messages.empty());
}

TEST_F(SystemFilesTest, AProjectThatCannotBeReadSaysWhy)
{
    const ProjectContents missing = files.ReadProject(PathOf("missing.ksy"));
    EXPECT_EQ(missing.result, FileResult::OpenFailed);
    ASSERT_EQ(fakeDialogs.messages.size(), 1u);

    {
        std::ofstream out(PathOf("short.ksy"), std::ios::binary);
        // One whole record and 5 bytes of a second; the inner block closes the stream, so that the
        // bytes are written out before ReadProject.
        const std::string bytes(LoudspeakerSettings::kSize + 5, '\x01');
        out << bytes;
    }
    const ProjectContents shorter = files.ReadProject(PathOf("short.ksy"));
    EXPECT_EQ(shorter.records.size(), 1u) << "the complete record before the short one";
    EXPECT_EQ(fakeDialogs.messages.size(), 1u) << "told only once the records are taken";
    EXPECT_FALSE(files.LoadEnded(shorter, PathOf("short.ksy")));
    EXPECT_EQ(fakeDialogs.messages.size(), 2u);
    EXPECT_TRUE(files.ProjectFile().empty());
}

TEST_F(SystemFilesTest, APresetExportedIsImportedAgain)
{
    PresetRecord record;
    record.model = 5;
    record.info.SetName("FILL");
    fakeDialogs.fileAnswers = {PathOf("fill")};
    ASSERT_TRUE(files.ExportPreset(record));
    ASSERT_EQ(fakeDialogs.messages.size(), 0u);

    // The export was given "fill" and the file is now found as "fill.kpr", so the extension was
    // added on saving.
    fakeDialogs.fileAnswers = {PathOf("fill.kpr")};
    const auto imported = files.ImportPreset();
    ASSERT_TRUE(imported);
    EXPECT_EQ(*imported, record);

    // A cancelled dialog reads nothing and says nothing; a refused file says why.
    EXPECT_FALSE(files.ImportPreset());
    EXPECT_TRUE(fakeDialogs.messages.empty());
    fakeDialogs.fileAnswers = {PathOf("none.kpr")};
    EXPECT_FALSE(files.ImportPreset());
    EXPECT_EQ(fakeDialogs.messages.size(), 1u);
}

} // namespace
