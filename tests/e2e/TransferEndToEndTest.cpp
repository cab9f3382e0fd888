// The editor put together as trx-editor puts it (QtPlatform with its real
// dialogs, timers and settings, termios serial ports) on Qt's offscreen
// platform, driven through its File menu, against the trx-linesim program on
// a pseudo-terminal. It needs no display and no scan, so a firmware image
// and a loudspeaker that falls silent are quick to run; the dump goes
// through the editor's own process in EditorProcessTest.
#include "LineSimProcess.h"
#include "app/Console.h"
#include "platform/posix/PosixSerialPorts.h"
#include "platform/qt/QtMainWindow.h"
#include "platform/qt/QtPlatform.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Long enough for a loaded machine; waits end as soon as what they wait for holds.
constexpr auto kDeadline = std::chrono::seconds(60);

fs::path g_folder;
int g_argc = 1;
char g_program[] = "trx_transfer_e2e_tests";
char* g_argv[] = {g_program, nullptr};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Bytes ReadFile(const fs::path& path)
{
    const std::string text = ReadText(path);
    return Bytes(text.begin(), text.end());
}

void WriteFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Chunk(const char* tag, std::size_t length)
{
    Bytes chunk(tag, tag + 4);
    for (int i = 0; i < 4; ++i)
        chunk.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    for (std::size_t i = 0; i < length; ++i)
        chunk.push_back(static_cast<std::uint8_t>(i * 7 + length));
    return chunk;
}

using SimProcess = LineSimProcess;

// One editor on COM1 = the simulator's terminal, and a watcher that answers
// the modal dialogs the transfers open: the file dialog takes `nextFile`, a
// message box is read and confirmed.
class TransferEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = g_folder / info->name();
        fs::create_directories(dir);
    }

    void StartEditor(SimProcess& sim)
    {
        ASSERT_TRUE(sim.Ready());
        platform = std::make_unique<QtPlatform>(g_argc, g_argv);
        Platform& services = platform->Services();
        services.settings->SetString("Ports", "COM1", sim.Path());
        services.settings->SetInt("Setup", "SerialPort", 1);
        ports = std::make_unique<PosixSerialPorts>(*services.settings);
        services.serial = ports.get();
        console = std::make_unique<CConsole>(services);
        window = dynamic_cast<QtMainWindow*>(platform->CreateMainWindow(
            *console, CConsole::Title(), CConsole::kOuterWidth, CConsole::kOuterHeight, 0, 0));
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(console->Create(*window), 0);
        ASSERT_EQ(console->Line().Link().State(), LinkState::Polling);
        // What a scan starts once it found the line.
        console->StartStatusPolling();

        watcher.setInterval(20);
        QObject::connect(&watcher, &QTimer::timeout, [this] { AnswerDialogs(); });
        watcher.start();
    }

    void TearDown() override
    {
        // The close box may ask about the scanned project: the watcher answers No.
        if (window != nullptr && !window->Destroyed())
            window->close();
        watcher.stop();
        console.reset();
        platform.reset();
        fs::remove_all(dir);
    }

    void AnswerDialogs()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* files = dynamic_cast<QFileDialog*>(modal)) {
            // Typed as a user would: selectFile leaves a focused name field alone.
            if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QString::fromStdString(nextFile));
            static_cast<QDialog*>(files)->accept(); // QFileDialog's own accept takes the typed name
            // One that will not take the name must not hold the test for ever.
            if (++fileAttempts > 50)
                files->reject();
        } else if (auto* box = dynamic_cast<QMessageBox*>(modal)) {
            messages.push_back(box->text().toStdString());
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else if (QAbstractButton* no = box->button(QMessageBox::No))
                no->click();
        }
        // The progress dialog holds the main window's input without being modal.
        if (window == nullptr)
            return;
        auto* progress = window->findChild<QDialog*>(QStringLiteral("progressDialog"));
        if (progress != nullptr && progress->isVisible()) {
            progressTitle = progress->windowTitle().toStdString();
            if (auto* text = progress->findChild<QLabel*>(QStringLiteral("progressText")))
                progressText = text->text().toStdString();
        }
    }

    // A scan of the line, as the SCAN key starts it.
    bool Scan()
    {
        console->PressScan();
        return RunUntil([this] { return !console->IsScanning(); });
    }

    // Runs the event loop until `done` holds or the deadline passes.
    bool RunUntil(const std::function<bool()>& done, Clock::duration limit = kDeadline)
    {
        const auto until = Clock::now() + limit;
        while (!done() && Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return done();
    }

    // Starts a menu command on `file` and waits for its transfer to end.
    bool Transfer(int command, const fs::path& file)
    {
        nextFile = file.string();
        fileAttempts = 0;
        QAction* action = window->ActionOf(command);
        window->RefreshMenu();
        if (action == nullptr || !action->isEnabled())
            return false;
        action->trigger();
        if (!console->Transfers().IsRunning())
            return false;
        return RunUntil([this] { return !console->Transfers().IsRunning(); });
    }

    // The simulator's log shows `text` after its first `mark` characters.
    bool LogShows(const std::string& text, std::size_t mark = 0)
    {
        return RunUntil([&] {
            const std::string log = ReadText(dir / "line.log");
            return log.size() > mark && log.find(text, mark) != std::string::npos;
        });
    }
    // The status polling writes again: a request to loudspeaker 0 after the
    // log's present end.
    bool PollsAgain() { return LogShows(" in  F0 31 00 00 03 00 01 01", ReadText(dir / "line.log").size()); }

    fs::path dir;
    std::unique_ptr<QtPlatform> platform;
    std::unique_ptr<PosixSerialPorts> ports;
    std::unique_ptr<CConsole> console;
    QtMainWindow* window = nullptr;
    QTimer watcher;
    std::string nextFile;
    int fileAttempts = 0;
    std::string progressTitle;
    std::string progressText;
    std::vector<std::string> messages;
};

TEST_F(TransferEndToEnd, FirmwareOfSomeKilobytesArrivesWholeDespiteRefusedBlocks)
{
    Bytes image(5000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 131 + 17);
    WriteFile(dir / "code.bin", image);
    SimProcess sim({"--ids", "0,1", "--loader", "0", "--nak", "3,17", "--received", (dir / "received").string(),
                    "--log", (dir / "line.log").string()});
    StartEditor(sim);

    ASSERT_TRUE(Transfer(kCmdUpdateFirmware, dir / "code.bin"));
    EXPECT_EQ(progressTitle, "Updating firmware of loudspeaker 0");
    ASSERT_TRUE(RunUntil([this] { return !messages.empty(); }));
    EXPECT_EQ(messages, std::vector<std::string>{"The firmware \"code.bin\" was written to loudspeaker 0."});
    Bytes expected = image;
    expected.resize(40 * 128, 0xFF);
    EXPECT_EQ(ReadFile(dir / "received"), expected);
    EXPECT_TRUE(LogShows("(block refused, injected)"));
    EXPECT_TRUE(LogShows("(firmware complete, the loader is left)"));
    EXPECT_TRUE(PollsAgain());
}

TEST_F(TransferEndToEnd, SilentLoudspeakerEndsInTheTimeOutMessageAndTheEditorGoesOn)
{
    WriteFile(dir / "show.kmw", Chunk("AFD ", 2000));
    SimProcess sim({"--ids", "0", "--stop-answering", "4", "--log", (dir / "line.log").string()});
    StartEditor(sim);
    ASSERT_TRUE(Scan());

    const auto start = Clock::now();
    ASSERT_TRUE(Transfer(kCmdSendDump, dir / "show.kmw"));
    const auto took = Clock::now() - start;
    // The 3 s a wait is given up after, not the 30 s a dump's EOF is awaited
    // (the bound above it leaves room for a loaded machine).
    EXPECT_GE(took, std::chrono::milliseconds(3000));
    EXPECT_LT(took, std::chrono::seconds(25));
    ASSERT_TRUE(RunUntil([this] { return !messages.empty(); }));
    EXPECT_EQ(messages, std::vector<std::string>{"Loudspeaker 0 stopped answering!"});
    EXPECT_TRUE(LogShows("(dump cancelled in a chunk)")) << "the editor cancels the dump";
    EXPECT_TRUE(PollsAgain());
    EXPECT_TRUE(window->ActionOf(kCmdSendDump)->isEnabled());
}

} // namespace

int main(int argc, char** argv)
{
    // One private settings folder for the whole run: Qt reads it once.
    char pattern[] = "/tmp/trx-transfer-e2e-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    g_folder = pattern;
    ::setenv("XDG_CONFIG_HOME", pattern, 1);
    ::setenv("XDG_RUNTIME_DIR", pattern, 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    fs::remove_all(g_folder, ignored);
    return result;
}
