/*
 * Drives a console window through its menu commands and buttons with faked dialogs, timers,
 * settings and line, and checks the outcome in what the fakes recorded and in files on disk. A
 * test queues the answers for the dialogs before it triggers an item, then reads the requests and
 * messages that item left behind. Menus gives a test its own temporary folder and, on request, a
 * simulated line; Report adds a known system of two loudspeakers and helpers that export it and
 * turn a page into plain text. Some tests tear the window down and make another on the same
 * platform to show what the settings keep; this also deletes the temporary folder, which must be
 * made again before files are written there.
 */
#include "ConsoleHarness.h"
#include "FileSizeLimit.h"
#include "app/FileFolders.h"
#include "app/RecentProjects.h"
#include "model/ProjectFile.h"
#include "platform/qt/QtReportWriter.h"
#include "tools/linesim/LineSimulator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The File, View and Help menus on the fake platform: what each item does,
// when it is offered, the folders the file dialogs remember, the messages
// that name a file, and the settings report.

namespace {

namespace fs = std::filesystem;
using E = CEditPanel;
using Bytes = ConsoleHarness::Bytes;

// The description and the pattern are parted by '|' and the list ends with "||". The tests compare
// the whole string, so a changed description fails them as a changed pattern does.
constexpr const char* kProjectFilter = "Ostra Loudspeakers System (*.ksy)|*.ksy||";
constexpr const char* kPresetFilter = "Ostra Loudspeaker Preset (*.kpr)|*.kpr||";

struct Menus : ConsoleHarness {
    fs::path dir;
    // Null until Simulate() is called; Run() tests for that and then moves the timers alone.
    std::unique_ptr<CLineSimulator> sim;
    // The platform holds a pointer to this writer, so it belongs to the fixture and is there for
    // each console a test makes.
    QtReportWriter reportWriter;

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process number keeps test programs running side by side apart, and the test's name
        // keeps the tests of one run apart.
        dir = fs::temp_directory_path() / ("trx-menus-" + std::to_string(::getpid()) + "-" + info->name());
        // An earlier process with the same number may have left a folder behind, and its files
        // would upset checks on what exists.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Set ahead of the base set-up, so that whatever is built there from the platform already
        // finds the report writer.
        platform.reports = &reportWriter;
        ConsoleHarness::SetUp();
    }
    void TearDown() override
    {
        // The window goes first and its folder after it. Some tests call this in their middle to
        // close the window, and it runs again when they end, so both steps have to stand a second
        // call.
        ConsoleHarness::TearDown();
        fs::remove_all(dir);
    }

    std::string PathOf(const std::string& name) const { return (dir / name).string(); }
    // Makes the folder as well as naming it, so the path can be used in a dialog's answer at once.
    std::string Folder(const std::string& name) const
    {
        fs::create_directories(dir / name);
        return (dir / name).string();
    }
    std::string Write(const std::string& path, const Bytes& bytes) const
    {
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before the path is handed back.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Binary mode keeps the bytes as they are, which the PDF signature and the form feeds need. A
    // file that cannot be opened gives an empty string, so callers check for that or for content.
    static std::string ReadText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Loudspeakers 0, 1 and 5 answering on the fake line.
    void Simulate()
    {
        SimOptions options;
        options.ids = {0, 1, 5};
        sim = std::make_unique<CLineSimulator>(options);
        // The two callbacks close the loop: what the console sends goes to the simulator, and what
        // the simulator answers goes back in on the line. Both reach through the fixture, so the
        // simulator has to stay in place while the line is in use.
        sim->SetOutput([this](std::span<const std::uint8_t> bytes) { line.Send(bytes); });
        line.SetResponder([this](std::span<const std::uint8_t> bytes) { sim->Feed(bytes); });
    }
    // Moves the fake time in steps of 5 ms, so the length is rounded up to a multiple of five:
    // Run(100) makes 20 steps and Run(6000) makes 1200. The simulator gets the present time and
    // its turn before the timers move on, so its answers are in before the next timers fire.
    void Run(int ms)
    {
        for (int t = 0; t < ms; t += 5) {
            if (sim) {
                sim->SetTime(timers.NowMs());
                sim->Tick();
            }
            timers.Advance(5);
        }
    }
    // The selector holds its page as a float, as controls do; the cast makes it comparable with
    // the page constants.
    int Page() const { return static_cast<int>(console->SystemPanel().PageSelector().GetValue()); }
};

// The items that stand for a control, and what must hold after each.
constexpr std::array kControlCommands{kCmdFileOpen,   kCmdFileSave, kCmdFileSaveAs, kCmdExportReport,
                                      kCmdStatusView, kCmdEditView, kCmdInfoView};

// One continuous story: each step starts from the project the step before left, and the dialog
// requests pile up, so index 0 is Open, 1 the first save and 2 Save As.
TEST_F(Menus, FileItemsWorkAsOnADesktop)
{
    // Open...: an unchanged project asks nothing; the dialog says what it is for.
    ASSERT_TRUE(console->IsCommandEnabled(kCmdFileOpen));
    console->OnCommand(kCmdFileOpen);
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_FALSE(dialogs.fileRequests[0].save);
    EXPECT_EQ(dialogs.fileRequests[0].filter, kProjectFilter);
    EXPECT_EQ(dialogs.fileRequests[0].title, "Open Project");
    EXPECT_TRUE(dialogs.messages.empty());
    // The menu item works through the Load button, which must be back at rest afterwards.
    EXPECT_EQ(System().LoadButton().GetValue(), 0.0f);

    // Save of a project without a file is Save As: the dialog, then the file.
    PressFader(E::kIdFirstBandGain, 5);
    const std::uint8_t gain = static_cast<std::uint8_t>(Value(E::kIdFirstBandGain));
    // The answer has no extension on purpose: the file is looked for as show.ksy, so the save has
    // to add it.
    dialogs.fileAnswers = {PathOf("show")};
    console->OnCommand(kCmdFileSave);
    ASSERT_EQ(dialogs.fileRequests.size(), 2u);
    EXPECT_TRUE(dialogs.fileRequests[1].save);
    EXPECT_EQ(dialogs.fileRequests[1].defaultName, "");
    EXPECT_EQ(dialogs.fileRequests[1].title, "Save Project");
    auto saved = LoadProjectFile(PathOf("show.ksy"));
    ASSERT_EQ(saved.records.size(), 1u);
    EXPECT_EQ(saved.records[0].band[0].gain, gain);
    EXPECT_EQ(System().SaveButton().GetValue(), 0.0f);

    // Save again writes the project's own file without a dialog.
    PressFader(E::kIdFirstBandGain, -5);
    ASSERT_TRUE(console->Project().IsChanged());
    console->OnCommand(kCmdFileSave);
    // Still two requests, which shows that this save asked for no name.
    EXPECT_EQ(dialogs.fileRequests.size(), 2u);
    EXPECT_FALSE(console->Project().IsChanged());
    saved = LoadProjectFile(PathOf("show.ksy"));
    ASSERT_EQ(saved.records.size(), 1u);
    EXPECT_EQ(saved.records[0].band[0].gain, static_cast<std::uint8_t>(Value(E::kIdFirstBandGain)));
    // The file from the first save holds the old gain, so this proves that the second save really
    // wrote.
    EXPECT_NE(saved.records[0].band[0].gain, gain);

    // Save As... asks for a new name, and the copy becomes the project.
    dialogs.fileAnswers = {PathOf("copy.ksy")};
    console->OnCommand(kCmdFileSaveAs);
    ASSERT_EQ(dialogs.fileRequests.size(), 3u);
    EXPECT_TRUE(dialogs.fileRequests[2].save);
    // No name is suggested even though the project already has show.ksy as its file.
    EXPECT_EQ(dialogs.fileRequests[2].defaultName, "");
    EXPECT_EQ(dialogs.fileRequests[2].title, "Save Project As");
    EXPECT_TRUE(fs::exists(PathOf("copy.ksy")));
    EXPECT_EQ(host.Title(), "copy.ksy - T:RX Editor Demo v1.0");
    EXPECT_EQ(System().SaveButton().GetValue(), 0.0f);
    // The text after the << is evaluated only when the check fails, so back() is not called on an
    // empty list.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.back().text;

    // New Project (Ctrl+N): an empty system, no file, nothing changed.
    ASSERT_TRUE(console->IsCommandEnabled(kCmdFileNew));
    console->OnCommand(kCmdFileNew);
    EXPECT_EQ(System().GetCount(), 0);
    EXPECT_EQ(host.Title(), "Untitled - T:RX Editor Demo v1.0");
    EXPECT_FALSE(console->Project().IsChanged());
    EXPECT_FALSE(console->IsCommandEnabled(kCmdSendProject)) << "a project without records sends nothing";

    // Exit closes the window as the close box does.
    ASSERT_TRUE(console->IsCommandEnabled(kCmdAppExit));
    console->OnCommand(kCmdAppExit);
    EXPECT_TRUE(host.Closed());
}

// Runs five actions against four answers, twenty rounds in all, each from a fresh window, so that
// no round depends on the one before it.
TEST_F(Menus, TheChangedProjectQuestionSavesDiscardsOrStopsTheWholeAction)
{
    const std::string other = PathOf("other.ksy");
    const std::string own = PathOf("own.ksy");
    // Closes the old window and starts another with clean records in the fakes. The host gets its
    // client before Create(), and the lists are cleared after the logo time, so nothing from the
    // start counts as part of the action. An ASSERT here leaves the lambda, not the test around
    // it.
    const auto fresh = [&] {
        host.Close();
        host = FakeWindowHost();
        console = std::make_unique<CConsole>(platform);
        host.SetClient(console.get());
        ASSERT_EQ(console->Create(host), 0);
        timers.Advance(CConsole::kLogoMs);
        dialogs.messages.clear();
        dialogs.fileRequests.clear();
        dialogs.messageAnswers.clear();
        dialogs.fileAnswers.clear();
        // A file left from an earlier round would answer the question whether this round saved
        // one.
        fs::remove(own);
        // Two records make the file recognisable: the fresh project has one loudspeaker, New
        // Project leaves none, and Open Recent must give two. It is written again for each round
        // in case an action touched it.
        ASSERT_EQ(SaveProjectFile(other, std::vector<LoudspeakerSettings>(2)), FileResult::Ok);
        // Puts the file into the recent list by way of the settings, so Open Recent has an entry
        // without any dialog having run.
        settings.SetString(CRecentProjects::kSection, "File1", other);
    };
    // Each action brings its own test for success, because closing, clearing and loading leave
    // different traces.
    struct Action {
        const char* name;
        std::function<void()> run;
        // Whether the action went on past the question.
        std::function<bool()> wentOn;
    };
    const Action actions[] = {
        {"close box", [&] { host.PressCloseBox(); }, [&] { return host.Closed(); }},
        {"Exit", [&] { console->OnCommand(kCmdAppExit); }, [&] { return host.Closed(); }},
        {"New Project", [&] { console->OnCommand(kCmdFileNew); }, [&] { return System().GetCount() == 0; }},
        {"Open...", [&] { console->OnCommand(kCmdFileOpen); },
         [&] {
             // Counting requests would not do: saving an untitled project opens a Save As dialog
             // too. Only a request that is not for saving shows that Open itself was reached.
             return std::any_of(dialogs.fileRequests.begin(), dialogs.fileRequests.end(),
                                [](const FakeDialogs::FileRequest& r) { return !r.save; });
         }},
        {"Open Recent",
         [&] {
             const auto files = console->RecentProjects().Files();
             // The entry is looked up because its place varies: with an own file, that file was
             // saved last and stands above this one.
             const auto at = std::find(files.begin(), files.end(), other) - files.begin();
             console->OnCommand(kCmdRecentFirst + static_cast<int>(at));
         },
         [&] { return System().GetCount() == 2; }},
    };
    struct Answer {
        const char* name;
        MessageResult answer;
        bool hasOwnFile;
        bool goesOn;
        // Read only for rows with an own file; the other rows have no file to compare.
        bool savesOwnFile;
    };
    const Answer answers[] = {
        {"Save, own file", MessageResult::Save, true, true, true},
        // Save As cancelled: nothing saved, nothing done.
        {"Save, untitled, Save As cancelled", MessageResult::Save, false, false, false},
        {"Discard", MessageResult::Discard, false, true, false},
        {"Cancel", MessageResult::Cancel, true, false, false},
    };
    for (const Action& action : actions) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(std::string(action.name) + " / " + a.name);
            fresh();
            if (a.hasOwnFile) {
                dialogs.fileAnswers = {own};
                // Gives the project its file before the edit, so the file holds the old gain until
                // something saves again.
                console->OnCommand(kCmdFileSaveAs);
                ASSERT_TRUE(fs::exists(own));
                // Drops the request of this preparation, so that those found later come from the
                // action.
                dialogs.fileRequests.clear();
            }
            PressFader(E::kIdFirstBandGain, 5);
            const std::uint8_t gain = Record(0).settings.band[0].gain;
            ASSERT_TRUE(console->Project().IsChanged());
            // In the untitled row the file answers are still empty from fresh(), and that stands
            // for a cancelled Save As dialog.
            dialogs.messageAnswers = {a.answer};
            action.run();
            // Exactly one message: the question is not repeated, and nothing else is reported.
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].text, "Save changes to the current Project?");
            EXPECT_TRUE(dialogs.messages[0].saveChanges) << "Save, Discard and Cancel";
            EXPECT_EQ(action.wentOn(), a.goesOn);
            if (a.hasOwnFile) {
                const auto saved = LoadProjectFile(own);
                ASSERT_EQ(saved.records.size(), 1u);
                // After Save the file has the new gain and the comparison is true; after Cancel it
                // still has the one from before the edit and the comparison is false. Either
                // result must match the table.
                EXPECT_EQ(saved.records[0].band[0].gain == gain, a.savesOwnFile);
            }
            if (!a.hasOwnFile && a.answer == MessageResult::Save) {
                ASSERT_FALSE(dialogs.fileRequests.empty());
                EXPECT_TRUE(dialogs.fileRequests[0].save) << "the Save As dialog, cancelled";
                EXPECT_EQ(dialogs.fileRequests.size(), 1u) << "and nothing after it";
            }
        }
    }
}

TEST_F(Menus, OpenRecentListsTheLastEightGreysTheMissingAndRemovesThem)
{
    std::vector<std::string> files;
    for (int i = 0; i < 9; ++i) {
        files.push_back(PathOf("p" + std::to_string(i) + ".ksy"));
        // The record count tells files apart once they are loaded: i % 3 + 1 gives p0 one record,
        // p1 two, p2 three, p3 one again and so on.
        ASSERT_EQ(SaveProjectFile(files.back(), std::vector<LoudspeakerSettings>(static_cast<std::size_t>(i % 3 + 1))),
                  FileResult::Ok);
    }
    // Nothing yet: no entries, nothing to clear.
    for (int k = 0; k < 8; ++k)
        EXPECT_FALSE(console->IsCommandShown(kCmdRecentFirst + k));
    EXPECT_FALSE(console->IsCommandEnabled(kCmdRecentClear));

    // Loaded and saved files go to the top; the ninth pushes the first out.
    for (int i = 0; i < 8; ++i) {
        dialogs.fileAnswers = {files[static_cast<std::size_t>(i)]};
        // Nothing is edited between the loads, so no question about changes comes up and one file
        // answer is enough for each.
        console->OnCommand(kCmdFileOpen);
    }
    dialogs.fileAnswers = {files[8]};
    // The ninth file enters the list by being saved rather than loaded, which covers both ways in.
    console->OnCommand(kCmdFileSaveAs);
    // Reads the names backwards and stops one short of the end: p8 down to p1, eight names,
    // without p0, the oldest.
    std::vector<std::string> expected(files.rbegin(), files.rend() - 1);
    EXPECT_EQ(console->RecentProjects().Files(), expected);
    // The '&' makes the digit the item's shortcut key; the file name and, after two blanks, its
    // folder follow.
    EXPECT_EQ(console->CommandText(kCmdRecentFirst), "&1 p8.ksy  (" + dir.string() + ")");
    for (int k = 0; k < 8; ++k) {
        EXPECT_TRUE(console->IsCommandShown(kCmdRecentFirst + k)) << k;
        EXPECT_TRUE(console->IsCommandEnabled(kCmdRecentFirst + k)) << k;
    }
    // Opening one again moves it up, and loads it.
    console->OnCommand(kCmdRecentFirst + 3); // p5
    // The list ran p8, p7, p6, p5, so offset 3 is p5 with 5 % 3 + 1 = 3 records. The system before
    // came from p7 with two, so the count shows that the file was loaded.
    EXPECT_EQ(System().GetCount(), 3);
    EXPECT_EQ(console->RecentProjects().Files().front(), files[5]);
    EXPECT_EQ(host.Title(), "p5.ksy - T:RX Editor Demo v1.0");

    // A file that went away is greyed, opens nothing, and can be removed.
    fs::remove(files[2]);
    // Gives the position in the list as it is now, or the length of the list when the file is not
    // in it.
    const auto at = [&](const std::string& f) {
        const auto list = console->RecentProjects().Files();
        return static_cast<int>(std::find(list.begin(), list.end(), f) - list.begin());
    };
    // With p5 moved up the list is p5, p8, p7, p6, p4, p3, p2, p1, so p2 is found at 6.
    const int gone = at(files[2]);
    ASSERT_LT(gone, 8);
    EXPECT_TRUE(console->IsCommandShown(kCmdRecentFirst + gone));
    EXPECT_FALSE(console->IsCommandEnabled(kCmdRecentFirst + gone));
    const int count = System().GetCount();
    // The command is sent although the item is greyed, because a command can also arrive without
    // the menu; it has to be ignored quietly, without a message.
    console->OnCommand(kCmdRecentFirst + gone);
    EXPECT_EQ(System().GetCount(), count);
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_TRUE(console->IsCommandEnabled(kCmdRecentRemoveMissing));
    console->OnCommand(kCmdRecentRemoveMissing);
    EXPECT_EQ(console->RecentProjects().Files().size(), 7u);
    // Seven entries are left at 0 to 6, so 7 means not found.
    EXPECT_EQ(at(files[2]), 7);
    EXPECT_FALSE(console->IsCommandShown(kCmdRecentFirst + 7));
    EXPECT_FALSE(console->IsCommandEnabled(kCmdRecentRemoveMissing));

    // The list lives in the settings: a new window has it too; Clear empties it.
    TearDown();
    host = FakeWindowHost();
    console = std::make_unique<CConsole>(platform);
    host.SetClient(console.get());
    ASSERT_EQ(console->Create(host), 0);
    // The files themselves were deleted with the folder, yet the seven entries are still there: a
    // missing file leaves the list when the user asks for it, not by itself.
    EXPECT_EQ(console->RecentProjects().Files().size(), 7u);
    console->OnCommand(kCmdRecentClear);
    EXPECT_TRUE(console->RecentProjects().Files().empty());
    EXPECT_FALSE(console->IsCommandShown(kCmdRecentFirst));
}

TEST_F(Menus, ViewItemsSwitchThePageAndCheckTheOneShown)
{
    // Ties a command to the page number it must select and the panel that must then be open.
    struct Case {
        int command;
        int page;
        const CPanel* open;
    };
    // The window starts on the edit page and that case comes last, so each command makes a real
    // change: edit to status, status to info, info to edit. The panel addresses hold because this
    // test keeps one console throughout.
    const Case cases[] = {
        {kCmdStatusView, kPageStatus, &console->DeviceListPanel()},
        {kCmdInfoView, kPageInfo, &console->InfoPanel()},
        {kCmdEditView, kPageEdit, &console->EditPanel()},
    };
    EXPECT_TRUE(console->IsCommandChecked(kCmdEditView));
    for (const Case& c : cases) {
        console->OnCommand(c.command);
        EXPECT_EQ(Page(), c.page) << c.command;
        for (const Case& other : cases) {
            // Compares against all three cases, so the test fails if the old mark or the old panel
            // stays behind, not just if the new one is missing.
            EXPECT_EQ(console->IsCommandChecked(other.command), other.command == c.command) << c.command;
            const auto& panels = console->Panels();
            const bool open = std::find(panels.begin(), panels.end(), other.open) != panels.end();
            EXPECT_EQ(open, other.command == c.command) << c.command << " " << other.command;
        }
    }
    // The selector's own change moves the mark as well.
    System().PageSelector().SetValue(static_cast<float>(kPageStatus));
    // Here the page was changed at the control, with no command run, so the mark has to follow the
    // selector's value.
    EXPECT_TRUE(console->IsCommandChecked(kCmdStatusView));
    EXPECT_FALSE(console->IsCommandChecked(kCmdEditView));
    EXPECT_FALSE(console->IsCommandChecked(kCmdConfiguration));
}

TEST_F(Menus, AboutNamesTheProgramAndItsVersion)
{
    ASSERT_TRUE(console->IsCommandEnabled(kCmdAppAbout));
    console->OnCommand(kCmdAppAbout);
    ASSERT_EQ(dialogs.aboutShown.size(), 1u);
    EXPECT_EQ(dialogs.aboutShown[0].name, "T:RX Editor");
    EXPECT_EQ(dialogs.aboutShown[0].version, "1.0");
    // Looks for one word, which leaves the rest of the summary free to be reworded.
    EXPECT_NE(dialogs.aboutShown[0].summary.find("loudspeakers"), std::string::npos);
}

TEST_F(Menus, ItemsOfTheControlsAreOfferedOnlyWhileTheControlsTakeClicks)
{
    Simulate();
    for (const int command : kControlCommands)
        EXPECT_TRUE(console->IsCommandEnabled(command)) << command;

    // During a scan the mouse is held back: none of them, and a key
    // pressed anyway does nothing.
    console->PressScan();
    ASSERT_TRUE(console->IsScanning());
    for (const int command : kControlCommands)
        EXPECT_FALSE(console->IsCommandEnabled(command)) << command;
    // Leaving the program and the About box do not stand for a control, so the scan does not hold
    // them back.
    EXPECT_TRUE(console->IsCommandEnabled(kCmdAppExit));
    EXPECT_TRUE(console->IsCommandEnabled(kCmdAppAbout));
    const int page = Page();
    // Both commands are greyed at this point and are sent regardless; the page, the dialogs and
    // the Load button must show no trace of them.
    console->OnCommand(kCmdStatusView);
    console->OnCommand(kCmdFileOpen);
    EXPECT_EQ(Page(), page);
    EXPECT_TRUE(dialogs.fileRequests.empty());
    EXPECT_EQ(System().LoadButton().GetValue(), 0.0f);
    // Six seconds of fake time let the scan finish; the three loudspeakers found afterwards are
    // the simulated ones with IDs 0, 1 and 5.
    Run(6000);
    ASSERT_FALSE(console->IsScanning());
    ASSERT_EQ(System().GetCount(), 3);
    for (const int command : kControlCommands)
        EXPECT_TRUE(console->IsCommandEnabled(command)) << command;

    // During a transfer the progress dialog holds the window.
    std::vector<std::uint8_t> image{'A', 'F', 'D', ' ', 0, 4, 0, 0};
    // The eight bytes in front stay as they are and 1024 bytes of 0x11 follow, which makes a file
    // of 1032 bytes.
    image.resize(image.size() + 1024, 0x11);
    dialogs.fileAnswers = {Write(PathOf("show.kmw"), image)};
    console->OnCommand(kCmdSendDump);
    // Fake time stands still until Run() is called, so the transfer stays at its start while the
    // items are checked.
    ASSERT_TRUE(console->Transfers().IsRunning());
    for (const int command : kControlCommands)
        EXPECT_FALSE(console->IsCommandEnabled(command)) << command;
    const std::size_t asked = dialogs.fileRequests.size();
    console->OnCommand(kCmdFileSaveAs);
    console->OnCommand(kCmdExportReport);
    EXPECT_EQ(dialogs.fileRequests.size(), asked);
    // Runs in steps of 100 ms and stops as soon as the transfer ends. The limit of 30000 ms keeps
    // a stuck transfer from hanging the test; the check after the loop tells the two endings
    // apart.
    for (int t = 0; t < 30000 && console->Transfers().IsRunning(); t += 100)
        Run(100);
    ASSERT_FALSE(console->Transfers().IsRunning());
    for (const int command : kControlCommands)
        EXPECT_TRUE(console->IsCommandEnabled(command)) << command;
}

TEST_F(Menus, EachKindOfFileOpensInTheFolderLastUsedForIt)
{
    AddMembers({0});
    const std::string projects = Folder("projects");
    const std::string presets = Folder("presets");
    const std::string reports = Folder("reports");
    const std::string images = Folder("images");

    // Nothing remembered yet: every dialog opens where the system puts it.
    dialogs.fileAnswers = {projects + "/a.ksy"};
    ClickSystem(kIdSave);
    // The folder in the request is the one known before the dialog opened; this answer's folder
    // counts from the next dialog of the same kind on.
    EXPECT_EQ(dialogs.fileRequests.back().folder, "");
    dialogs.fileAnswers = {presets + "/p.kpr"};
    ClickSystem(kIdExport);
    EXPECT_EQ(dialogs.fileRequests.back().folder, "");
    dialogs.fileAnswers = {reports + "/r.html"};
    console->OnCommand(kCmdExportReport);
    EXPECT_EQ(dialogs.fileRequests.back().folder, "");
    // A cancelled dialog remembers nothing.
    console->OnCommand(kCmdUpdateFirmware);

    // Pairs each way to a file dialog with the folder it should start in. An empty filter means
    // that the filter is not compared.
    struct Case {
        const char* what;
        std::function<void()> open;
        std::string folder;
        std::string filter;
    };
    // Load and save share one folder, as do import and export: the folder goes with the kind of
    // file, not with the item.
    const Case cases[] = {
        {"load", [&] { ClickSystem(kIdLoad); }, projects, kProjectFilter},
        {"save", [&] { ClickSystem(kIdSave); }, projects, kProjectFilter},
        {"import", [&] { ClickSystem(kIdImport); }, presets, kPresetFilter},
        {"export", [&] { ClickSystem(kIdExport); }, presets, kPresetFilter},
        {"report", [&] { console->OnCommand(kCmdExportReport); }, reports, ""},
    };
    for (const Case& c : cases) {
        // Stands ready for a question that comes before the file dialog. Assigning it replaces an
        // answer left unused in the round before. No file answer is queued, so each dialog is
        // cancelled and the remembered folders stay as they are.
        dialogs.messageAnswers = {MessageResult::No};
        c.open();
        ASSERT_FALSE(dialogs.fileRequests.empty()) << c.what;
        EXPECT_EQ(dialogs.fileRequests.back().folder, c.folder) << c.what;
        if (!c.filter.empty()) {
            EXPECT_EQ(dialogs.fileRequests.back().filter, c.filter) << c.what;
        }
    }

    // The folders live in the settings file, one key per kind.
    EXPECT_EQ(settings.GetString(CFileFolders::kSection, "Projects"), projects);
    EXPECT_EQ(settings.GetString(CFileFolders::kSection, "Presets"), presets);
    EXPECT_EQ(settings.GetString(CFileFolders::kSection, "Reports"), reports);
    // No dialog for dump images has run and the one for firmware was cancelled, so neither has a
    // key.
    EXPECT_EQ(settings.GetString(CFileFolders::kSection, "DumpImages"), std::nullopt);
    EXPECT_EQ(settings.GetString(CFileFolders::kSection, "Firmware"), std::nullopt);

    // A relative answer is kept as the absolute folder; dump images and
    // firmware keep their own.
    CFileFolders folders(platform.settings, platform.dialogs);
    // The path goes up one level and back down; the remembered folder must be the tidied form,
    // without the ".." and without the file name.
    folders.Remember(FileKind::DumpImage, images + "/../images/show.kmw");
    // A bare file name has no folder part, so the folder remembered is the working directory of
    // the test program.
    folders.Remember(FileKind::Firmware, "loader.bin");
    EXPECT_EQ(folders.Folder(FileKind::DumpImage), images);
    EXPECT_EQ(folders.Folder(FileKind::Firmware), fs::current_path().string());
    // This object did not set the project folder; it reads what the console stored in the same
    // settings.
    EXPECT_EQ(folders.Folder(FileKind::Project), projects);

    // A new window on the same settings starts where this one left off.
    TearDown();
    console = std::make_unique<CConsole>(platform);
    host.SetClient(console.get());
    ASSERT_EQ(console->Create(host), 0);
    dialogs.messageAnswers = {MessageResult::No};
    ClickSystem(kIdLoad);
    // TearDown() deleted the folder itself, and the dialog still gets its path, which comes from
    // the settings.
    EXPECT_EQ(dialogs.fileRequests.back().folder, projects);
    fs::create_directories(dir);
}

TEST_F(Menus, FileErrorsNameTheFileAndTheSystemsReason)
{
    const std::string missing = PathOf("missing.ksy");
    // A folder with a file's name passes for an answer and then fails at the system. It has an
    // extension already, so the expected detail is this exact path, also where presets or reports
    // are written.
    const std::string folder = Folder("a folder.ksy");
    // The missing parents make the save fail; a save is not expected to create folders.
    const std::string unwritable = PathOf("no/such/folder/show.ksy");
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string text;
        std::string caption;
        // The path, followed by a colon and the system's own words when the system gave a reason.
        // The expected words are the English ones.
        std::string detail;
    };
    const Case cases[] = {
        {"load a missing file",
         [&] {
             dialogs.messageAnswers = {MessageResult::No};
             dialogs.fileAnswers = {missing};
             ClickSystem(kIdLoad);
         },
         "File could not be opened!", "Load Error", missing + ": No such file or directory"},
        {"load a folder",
         [&] {
             dialogs.messageAnswers = {MessageResult::No};
             dialogs.fileAnswers = {folder};
             ClickSystem(kIdLoad);
         },
         "File could not be opened!", "Load Error", folder + ": Is a directory"},
        {"save into a missing folder",
         [&] {
             dialogs.fileAnswers = {unwritable};
             ClickSystem(kIdSave);
         },
         "File could not be saved!", "Save Error", unwritable + ": No such file or directory"},
        {"import a folder",
         [&] {
             dialogs.fileAnswers = {folder};
             ClickSystem(kIdImport);
         },
         "File could not be opened!", "Import Error", folder + ": Is a directory"},
        {"export over a folder",
         [&] {
             dialogs.fileAnswers = {folder};
             ClickSystem(kIdExport);
         },
         "File could not be saved!", "Export Error", folder + ": Is a directory"},
        {"short preset",
         [&] {
             // The file can be read without trouble and is refused for its length of 155 bytes, so
             // there is no system reason and the detail is the path alone.
             dialogs.fileAnswers = {Write(PathOf("short.kpr"), Bytes(155, 1))};
             ClickSystem(kIdImport);
         },
         "File Format Error!", "Import Error", PathOf("short.kpr")},
        {"report over a folder",
         [&] {
             dialogs.fileAnswers = {folder};
             console->OnCommand(kCmdExportReport);
         },
         "Report could not be written!", "Export Report Error", folder + ": Is a directory"},
    };
    for (const Case& c : cases) {
        // Emptied so that back() cannot pick up the box of the case before.
        dialogs.messages.clear();
        c.act();
        ASSERT_FALSE(dialogs.messages.empty()) << c.what;
        const FakeDialogs::Message& box = dialogs.messages.back();
        EXPECT_EQ(box.text, c.text) << c.what;
        EXPECT_EQ(box.caption, c.caption) << c.what;
        EXPECT_EQ(box.detail, c.detail) << c.what;
        EXPECT_EQ(box.icon, MessageIcon::Error) << c.what;
    }

    // A write the system refuses half-way (as a full disk would) says its
    // reason, and the file there stays as it was.
    const struct {
        const char* what;
        std::function<void()> act;
        std::string file;
        std::string text;
    } refused[] = {
        {"save", [&] { ClickSystem(kIdSave); }, PathOf("full.ksy"), "File could not be saved!"},
        {"export", [&] { ClickSystem(kIdExport); }, PathOf("full.kpr"), "File could not be saved!"},
        {"report as a page", [&] { console->OnCommand(kCmdExportReport); }, PathOf("full.html"),
         "Report could not be written!"},
        {"report as a PDF", [&] { console->OnCommand(kCmdExportReport); }, PathOf("full.pdf"),
         "Report could not be written!"},
    };
    for (const auto& c : refused) {
        const std::string old = "the old file";
        // Another temporary stream: the old text is written and closed before the limit below
        // applies.
        std::ofstream(c.file) << old;
        dialogs.messages.clear();
        dialogs.fileAnswers = {c.file};
        {
            // The limit is the length of the old text, 12 bytes, and whatever is saved or exported
            // here is longer. Writing straight into the file would therefore destroy the old text
            // before being refused. The inner block lifts the limit before the next round writes
            // its own file.
            FileSizeLimit limit(old.size());
            ASSERT_TRUE(limit.Held());
            c.act();
        }
        ASSERT_FALSE(dialogs.messages.empty()) << c.what;
        EXPECT_EQ(dialogs.messages.back().text, c.text) << c.what;
        EXPECT_EQ(dialogs.messages.back().detail, c.file + ": File too large") << c.what;
        // Compares the whole content, so a shortened file fails as well as an overwritten one.
        EXPECT_EQ(ReadText(c.file), old) << c.what;
    }

    // Without the right to read, the system says so (root reads anything).
    if (::geteuid() != 0) {
        // What the 44 bytes hold does not matter, since mode 0 stops the load at opening. The file
        // can still be deleted afterwards, because that takes rights on the folder and not on the
        // file.
        const std::string locked = Write(PathOf("locked.ksy"), Bytes(44, 0));
        ::chmod(locked.c_str(), 0);
        dialogs.messageAnswers = {MessageResult::No};
        dialogs.fileAnswers = {locked};
        ClickSystem(kIdLoad);
        EXPECT_EQ(dialogs.messages.back().detail, locked + ": Permission denied");
    }
}

TEST_F(Menus, AProjectNamedAtStartThatIsMissingIsNamedWithTheReason)
{
    TearDown();
    // TearDown() removed the folder; with it back, the file is the one thing missing.
    fs::create_directories(dir);
    dialogs.messages.clear();
    console = std::make_unique<CConsole>(platform);
    host.SetClient(console.get());
    const std::string missing = PathOf("gone.ksy");
    // Create() still returns 0: a project that cannot be opened is reported, and the window starts
    // all the same.
    ASSERT_EQ(console->Create(host, StartOptions{missing, {}}), 0);
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().text, "File could not be opened!");
    EXPECT_EQ(dialogs.messages.back().detail, missing + ": No such file or directory");
}

// ---------------------------------------------------------------- the report

struct Report : Menus {
    // Two members: "Front Left" (ID 0, group 1, online, muted, band 2 at
    // +6 dB) and "Sub <L&R>" (ID 5, group 2, offline, delay 250 metres).
    void SetUpSystem()
    {
        // The numbers are the groups of the two members. Their IDs are separate, and the second
        // one is set to 5 on the next line.
        AddMembers({1, 2});
        System().SetDeviceId(1, 5);
        Record(0).info.SetName("Front Left");
        // The raw gain has 18 as its zero, so 24 reads as 24 - 18 = +6 dB. Index 1 is the band the
        // report numbers 2.
        Record(0).settings.band[1].gain = 24;
        Record(0).settings.level = 3;
        Record(0).mode = kModeMuted;
        // The first two values show up in the report as release 1.02. The second loudspeaker gets
        // no status, and its release is shown as "-".
        Record(0).status = {1, 2, 0, 0};
        Record(1).info.SetName("Sub <L&R>");
        Record(1).model = 5;
        Record(1).settings.delayUnit = 1;
        // Appears as 720.00 ms, since 34560 / 48 = 720, and as 249.84 m, which is 0.72 s at 347
        // m/s.
        Record(1).settings.delay = 34560;
        // Zero is a special value here: the report shows it as "infinite", not as a time of 0.
        Record(1).settings.releaseTime = 0;
        Record(1).info.preset = 3;
        // The records were filled directly, past the panels, so the first is loaded once its
        // values are complete.
        console->LoadLoudspeaker(0);
        // No simulated line runs in these tests, so who answers is set by hand: one yes and one
        // no, to have both words in the report.
        console->Session().System().SetAnswering(0, true);
        console->Session().System().SetAnswering(1, false);
    }
    // The installation as the export dialog is left with.
    static ReportDetails Hall() { return {"Spring Tour", "Town Hall, Main Street", "A. Installer", "City of Example"}; }
    // Queues the details and the file name, then runs the command, which asks for them in that
    // order. It returns the path as answered; when the name has no extension, the caller has to
    // add the one the export put on.
    std::string Export(const std::string& name)
    {
        dialogs.reportDetailsAnswers = {Hall()};
        dialogs.fileAnswers = {PathOf(name)};
        console->OnCommand(kCmdExportReport);
        return PathOf(name);
    }
    // The text of an HTML page: tags out, entities of the escapes back. By
    // hand, not with std::regex: its matcher recurses once per character, and
    // a page's style sheet and pictures overflow the stack of a sanitized build.
    static std::string HtmlText(const std::string& html)
    {
        // Works in four passes whose order matters: whole style and picture blocks go out, then
        // single tags, then the entities are turned back, then white space is folded. Entities
        // turned back before the tags were gone would make "&lt;L&amp;R&gt;" look like a tag and
        // lose it.
        std::string bare;
        for (std::size_t i = 0; i < html.size();) {
            std::size_t end = std::string::npos;
            // The picture's opening has no '>' because attributes follow it there. Their content
            // must go as a whole, since removing just the tags would leave style rules and curve
            // labels among the text.
            for (const auto& [open, close] : {std::pair{"<style>", "</style>"}, std::pair{"<svg", "</svg>"}}) {
                if (end == std::string::npos && html.compare(i, std::strlen(open), open) == 0) {
                    // A block that is never closed leaves end at npos, so its '<' is copied and
                    // the next pass treats it as a plain tag.
                    end = html.find(close, i + std::strlen(open));
                    if (end != std::string::npos)
                        end += std::strlen(close);
                }
            }
            if (end != std::string::npos) {
                i = end;
                continue;
            }
            bare += html[i++];
        }
        std::string text;
        for (std::size_t i = 0; i < bare.size();) {
            // A '<' with no '>' after it is no tag and is kept as text.
            const std::size_t close = bare[i] == '<' ? bare.find('>', i) : std::string::npos;
            if (close != std::string::npos) {
                // A blank takes the tag's place, otherwise neighbouring table cells would run
                // together: "<td>0</td><td>1</td>" has to read "0 1", not "01".
                text += ' ';
                i = close + 1;
            } else {
                text += bare[i++];
            }
        }
        // The ampersand comes last. Taken first, "&amp;lt;" would become "&lt;" and then "<",
        // though the page shows the text "&lt;".
        for (const auto& [entity, character] :
             {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&quot;", "\""}, std::pair{"&amp;", "&"}}) {
            std::string replaced;
            for (std::size_t i = 0; i < text.size();) {
                if (text.compare(i, std::strlen(entity), entity) == 0) {
                    replaced += character;
                    i += std::strlen(entity);
                } else {
                    replaced += text[i++];
                }
            }
            text = std::move(replaced);
        }
        std::string spaced;
        for (const char c : text) {
            // The cast matters for bytes above 127, such as those of UTF-8 text: isspace() is
            // undefined for negative values.
            if (std::isspace(static_cast<unsigned char>(c)) == 0)
                spaced += c;
            else if (spaced.empty() || spaced.back() != ' ')
                spaced += ' '; // a run of white space is one space
        }
        return spaced;
    }
};

TEST_F(Report, HtmlPageHoldsTheInstallationTheSummaryAndEveryMemberInPlainWords)
{
    SetUpSystem();
    // Saving first gives the project a file, which the report names and from which the export
    // dialog derives its suggestion, hall.pdf.
    dialogs.fileAnswers = {PathOf("hall.ksy")};
    ClickSystem(kIdSave);
    const std::string html = ReadText(Export("hall.html"));
    ASSERT_FALSE(html.empty());
    // A name is text, never markup.
    EXPECT_EQ(html.find("<L&R>"), std::string::npos);
    // The name as it must stand in the page's source; the same name reads "Sub <L&R>" in the text
    // further down.
    EXPECT_NE(html.find("Sub &lt;L&amp;R&gt;"), std::string::npos);
    EXPECT_EQ(dialogs.fileRequests.back().defaultName, "hall.pdf");
    EXPECT_EQ(dialogs.fileRequests.back().title, "Export Report");
    EXPECT_TRUE(dialogs.messages.empty());
    const std::string text = HtmlText(html);

    // Three pages: one for the summary and one for each of the two members.
    for (const char* expected :
         {"Project Spring Tour", "Venue Town Hall, Main Street", "Installer A. Installer", "Client City of Example",
          "Project file hall.ksy", "Page 1 of 3", "Page 2 of 3", "Page 3 of 3"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
    // The moment of export cannot be known, so its form is checked: date, time, one more word,
    // then the program's name and the start of its version.
    EXPECT_TRUE(std::regex_search(text, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d \\S+ T:RX Editor \\d"))) << text;

    // The summary: a row per member in slot order.
    const auto summary = text.find("Summary");
    ASSERT_NE(summary, std::string::npos);
    // Searches from the summary's heading on, so that words on the page before it cannot satisfy
    // the check.
    EXPECT_NE(text.find("Name ID Group Model Release Answering Level Delay Mute/Solo Heard", summary),
              std::string::npos)
        << text;
    // Follows the column heads: ID 0, group 1, release 1.02 from the status, -3 dB from level 3,
    // muted from the mode.
    EXPECT_NE(text.find("Front Left 0 1 T10 (model 0) 1.02 yes -3 dB 0.00 ms muted A", summary),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Sub <L&R> 5 2 S15 (model 5) - no 0 dB 720.00 ms - A", summary), std::string::npos)
        << text;

    // Each member's section, in slot order, with its fields in plain words.
    const auto front = text.find("1. Front Left");
    // The number in front marks the section's heading; the summary's row has the name without it.
    const auto sub = text.find("2. Sub");
    ASSERT_NE(front, std::string::npos);
    ASSERT_NE(sub, std::string::npos);
    ASSERT_LT(front, sub);
    // Cut at the second heading, so that a value belonging to one member cannot pass for the
    // other's.
    const std::string first = text.substr(front, sub - front);
    const std::string second = text.substr(sub);
    const std::pair<const char*, const char*> firstFields[] = {
        {"Name", "Front Left"},
        {"Device ID", "0"},
        {"Group", "1"},
        {"Model", "T10 (model 0)"},
        {"Release", "1.02"},
        {"Answering", "yes"},
        {"Mute/Solo", "muted"},
        {"Settings heard", "A"},
        {"Output level", "-3 dB"},
        {"Equaliser", "in use"},
        {"Crossover", "high-pass, off"},
        {"Delay", "0.00 ms (0.00 m)"},
        {"Feedback release time", "10 min"},
    };
    // The blank after the value makes it match to its end: "Device ID 0" would not be satisfied by
    // an ID of 05.
    for (const auto& [label, value] : firstFields)
        EXPECT_NE(first.find(std::string(" ") + label + " " + value + " "), std::string::npos)
            << label << " = " << value << " in " << first;
    // The bands as a table: band, type, frequency, gain, Q, on.
    EXPECT_NE(first.find("Band Type Frequency Gain Q Band on"), std::string::npos) << first;
    EXPECT_NE(first.find(" 1 low shelve 31 Hz 0 dB"), std::string::npos) << first;
    EXPECT_NE(first.find(" 2 parametric "), std::string::npos) << first;
    // This is the raw gain of 24 set for band 2.
    EXPECT_NE(first.find("+6 dB"), std::string::npos) << first;
    EXPECT_EQ(first.find("MASTER"), std::string::npos) << "no status-line words";
    const std::pair<const char*, const char*> secondFields[] = {
        {"Name", "Sub <L&R>"},
        {"Device ID", "5"},
        {"Group", "2"},
        {"Model", "S15 (model 5)"},
        {"Answering", "no"},
        {"Mute/Solo", "-"},
        {"Preset", "side"},
        {"Crossover", "low-pass"},
        {"Delay", "720.00 ms (249.84 m)"},
        {"Feedback release time", "infinite"},
    };
    // No blank is asked for after the value here, so it need only begin that way: "low-pass" also
    // matches when more words follow.
    for (const auto& [label, value] : secondFields)
        EXPECT_NE(second.find(std::string(" ") + label + " " + value), std::string::npos)
            << label << " = " << value << " in " << second;

    // One response curve for each member, on a light ground.
    int curves = 0;
    // Starts again one character past each find, so the same curve is not counted twice.
    for (auto at = html.find("<polyline"); at != std::string::npos; at = html.find("<polyline", at + 1))
        ++curves;
    EXPECT_EQ(curves, 2);
    EXPECT_NE(html.find("fill=\"#ffffff\""), std::string::npos);
}

TEST_F(Report, TheDetailsAreAskedInTheExportDialogAndRemembered)
{
    SetUpSystem();
    Export("a.html");
    ASSERT_EQ(dialogs.reportDetailsShown.size(), 1u);
    EXPECT_EQ(dialogs.reportDetailsShown[0].venue, "");
    // The next export offers what was given; Cancel there writes nothing.
    dialogs.reportDetailsAnswers = {std::nullopt};
    // A file answer is queued although none should be used: if the dialog did open, b.html would
    // be written and the checks below would notice.
    dialogs.fileAnswers = {PathOf("b.html")};
    const std::size_t asked = dialogs.fileRequests.size();
    console->OnCommand(kCmdExportReport);
    ASSERT_EQ(dialogs.reportDetailsShown.size(), 2u);
    EXPECT_EQ(dialogs.reportDetailsShown[1].venue, Hall().venue);
    EXPECT_EQ(dialogs.reportDetailsShown[1].installer, Hall().installer);
    EXPECT_EQ(dialogs.reportDetailsShown[1].client, Hall().client);
    // The details are asked before the file name, so Cancel there ends the export early.
    EXPECT_EQ(dialogs.fileRequests.size(), asked) << "no file dialog after Cancel";
    EXPECT_FALSE(fs::exists(PathOf("b.html")));

    // A new window on the same settings remembers them; the project's name
    // comes from its file when the one given was for another.
    TearDown();
    // The project and its file are written here next, and TearDown() took the folder away.
    fs::create_directories(dir);
    host = FakeWindowHost();
    console = std::make_unique<CConsole>(platform);
    host.SetClient(console.get());
    ASSERT_EQ(console->Create(host), 0);
    timers.Advance(CConsole::kLogoMs);
    dialogs.fileAnswers = {PathOf("gala.ksy")};
    ClickSystem(kIdSave);
    dialogs.fileAnswers = {};
    console->OnCommand(kCmdExportReport);
    ASSERT_EQ(dialogs.reportDetailsShown.size(), 3u);
    EXPECT_EQ(dialogs.reportDetailsShown[2].client, Hall().client);
    // The stored details still say "Spring Tour"; a project saved as gala.ksy is offered under its
    // own name, while the client is carried over.
    EXPECT_EQ(dialogs.reportDetailsShown[2].project, "gala");
}

TEST_F(Report, PdfHasTheSummaryFirstThenAPagePerMemberEachNumbered)
{
    SetUpSystem();
    const std::string pdf = Export("hall");
    ASSERT_TRUE(fs::exists(pdf + ".pdf")) << "the extension is added";
    // The signature at the start of a PDF file; this check needs no outside tool.
    EXPECT_EQ(ReadText(pdf + ".pdf").substr(0, 5), "%PDF-");
    // The rest reads the pages with pdftotext. Without it the test ends here as skipped, after the
    // checks above have run.
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const std::string out = PathOf("hall.txt");
    // The option keeps table columns side by side on one line, which the row patterns below rely
    // on. The quotes hold each path together for the shell.
    ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + ".pdf' '" + out + "'").c_str()), 0);
    const std::string text = ReadText(out);
    // pdftotext ends every page with a form feed.
    ASSERT_EQ(std::count(text.begin(), text.end(), '\f'), 3) << text;
    std::vector<std::string> pages;
    // Cuts the text at each form feed, leaving the feed out. The count of three checked above is
    // what makes pages[0] to pages[2] valid.
    for (std::size_t from = 0, at; (at = text.find('\f', from)) != std::string::npos; from = at + 1)
        pages.push_back(text.substr(from, at - from));
    // Patterns instead of plain text, because the layout pads columns with a varying number of
    // blanks; hence the " +" between words and the escaped dots and brackets.
    const auto has = [](const std::string& page, const std::string& pattern) {
        return std::regex_search(page, std::regex(pattern));
    };
    // This project was not saved before the export, so the line for its file reads "(not saved)".
    for (const char* expected :
         {"Loudspeaker System Settings", "Project +Spring Tour", "Venue +Town Hall, Main Street",
          "Installer +A\\. Installer", "Client +City of Example", "Project file +\\(not saved\\)", "Summary",
          "Front Left +0 +1 +T10 \\(model 0\\) +1\\.02 +yes +-3 dB +0\\.00 ms +muted +A",
          "Sub <L&R> +5 +2 +S15 \\(model 5\\) +- +no +0 dB +720\\.00 ms +- +A", "Page 1 of 3"})
        EXPECT_TRUE(has(pages[0], expected)) << expected << " in " << pages[0];
    for (const char* expected : {"1\\. Front Left", "Answering +yes", "Mute/Solo +muted", "Equaliser response",
                                 "Output level +-3 dB", "Feedback release time +10 min", "Page 2 of 3"})
        EXPECT_TRUE(has(pages[1], expected)) << expected << " in " << pages[1];
    for (const char* expected : {"2\\. Sub", "Answering +no", "Crossover +low-pass", "720\\.00 ms \\(249\\.84 m\\)",
                                 "infinite", "Preset +side", "Page 3 of 3"})
        EXPECT_TRUE(has(pages[2], expected)) << expected << " in " << pages[2];
    // The first member's page must not carry over anything from the second.
    EXPECT_EQ(pages[1].find("Sub"), std::string::npos);
    EXPECT_EQ(text.find("MASTER"), std::string::npos) << "no status-line words";
}

TEST_F(Report, EditsAndTheSetHeardAreInTheReport)
{
    AddMembers({0, 0});
    // Three past the first band's gain is the fourth band. Nothing is saved afterwards, so the
    // report has to take the gain from the running project.
    PressFader(E::kIdFirstBandGain + 3, 5);
    // Takes off the zero point of 18: a control at 24 is +6 dB, one at 12 is -6 dB.
    const int shown = static_cast<int>(Value(E::kIdFirstBandGain + 3)) - 18;
    std::string text = HtmlText(ReadText(Export("live.html")));
    // to_string() writes the minus sign itself, so a sign is added for positive gains alone, and
    // zero is "0 dB".
    const std::string gain = (shown > 0 ? "+" : "") + std::to_string(shown) + " dB";
    EXPECT_NE(text.find(" 4 parametric "), std::string::npos) << text;
    EXPECT_NE(text.find(gain), std::string::npos) << gain << " in " << text;
    EXPECT_NE(text.find("Project file (not saved)"), std::string::npos);

    // B heard on the first loudspeaker: the summary and its section say so.
    console->OnCommand(kCmdCompareAB);
    text = HtmlText(ReadText(Export("ab.html")));
    // The switch affects the loudspeaker being edited; the other stays on A, so both wordings must
    // be in the same report.
    EXPECT_NE(text.find("Settings heard B"), std::string::npos) << text;
    EXPECT_NE(text.find("Settings heard A"), std::string::npos) << text;
}

} // namespace
