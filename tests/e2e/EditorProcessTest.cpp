// Runs trx-editor as a process, with its own configuration folder and COM1
// pointed at a pseudo-terminal this test holds, and watches what the editor
// does to the line and to its settings.
#include "comm/Frames.h"
#include "comm/Messages.h"
#include "model/Parameters.h"
#include "model/Payloads.h"
#include "model/ProjectFile.h"
#include "platform/posix/PseudoTerminal.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kDeadline = std::chrono::seconds(30);

// A private configuration folder for one editor run.
class ConfigFolder {
public:
    ConfigFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "trx-e2e-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
        fs::create_directories(path_ / "Ostra Audio");
    }
    ~ConfigFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ConfigFolder(const ConfigFolder&) = delete;
    ConfigFolder& operator=(const ConfigFolder&) = delete;

    const fs::path& Path() const { return path_; }
    fs::path IniFile() const { return path_ / "Ostra Audio" / "T-RX Editor.ini"; }

    void WriteIni(const std::string& text) const { std::ofstream(IniFile()) << text; }
    std::string ReadFile(const std::string& name) const
    {
        std::ifstream in(path_ / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string ReadIni() const
    {
        std::ifstream in(IniFile());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    fs::path path_;
};

// An editor with these options; on `display` when one is given, else on
// the offscreen platform. `folder`, when given, is the editor's working
// folder, where its file dialogs start.
pid_t StartEditorWith(const ConfigFolder& config, std::vector<std::string> args, const std::string& display = {},
                      const fs::path& folder = {})
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (!folder.empty() && chdir(folder.c_str()) != 0)
        _exit(127);
    setenv("QT_QPA_PLATFORM", display.empty() ? "offscreen" : "xcb", 1);
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", config.Path().c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0)
        dup2(null, STDOUT_FILENO);
    // What the editor says stays beside its settings, for a failing test to show.
    const int err = open((config.Path() / "editor.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0)
        dup2(err, STDERR_FILENO);
    args.insert(args.begin(), TRX_EDITOR_PROGRAM);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(TRX_EDITOR_PROGRAM, argv.data());
    _exit(127);
}

// The same with one option or none.
pid_t StartEditor(const ConfigFolder& config, const char* option = nullptr, const std::string& display = {},
                  const fs::path& folder = {})
{
    std::vector<std::string> args;
    if (option != nullptr)
        args.emplace_back(option);
    return StartEditorWith(config, std::move(args), display, folder);
}

// A descriptor that becomes readable when the process ends.
int PidFd(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int MillisecondsLeft(Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the process to end; its exit status, or nothing on time-out
// (the process is then killed).
std::optional<int> WaitForExit(pid_t pid)
{
    const int pidfd = PidFd(pid);
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        poll(&p, 1, MillisecondsLeft(Clock::now() + kDeadline));
        close(pidfd);
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return std::nullopt;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Watches a terminal device for being opened by anyone.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& device)
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            inotify_add_watch(fd_, device.c_str(), IN_OPEN);
    }
    ~OpenWatch()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // True once the device was opened, false on time-out or when the
    // process ended first.
    bool WaitForOpen(pid_t pid) const
    {
        const auto until = Clock::now() + kDeadline;
        const int pidfd = PidFd(pid);
        pollfd p[2] = {{fd_, POLLIN, 0}, {pidfd, POLLIN, 0}};
        bool opened = false;
        while (!opened && Clock::now() < until) {
            if (poll(p, pidfd >= 0 ? 2 : 1, MillisecondsLeft(until)) <= 0 || (p[1].revents & POLLIN))
                break;
            alignas(inotify_event) char buffer[4096];
            opened = read(fd_, buffer, sizeof buffer) > 0;
        }
        if (pidfd >= 0)
            close(pidfd);
        return opened;
    }

private:
    int fd_ = -1;
};

// A pseudo-terminal behind COM1 of a private configuration folder.
struct EditorProcess : ::testing::Test {
    // The far end is the editor's serial port, and only the editor holds it.
    CPseudoTerminal pty{{.nonBlocking = true}};
    ConfigFolder config;

    void SetUp() override
    {
        ASSERT_TRUE(pty.Ok());
        config.WriteIni("[Ports]\nCOM1=" + pty.Path() + "\n");
    }

    // Starts an editor and waits until it has opened COM1; -1 (and no
    // editor left running) if it never did.
    pid_t StartConnected() const
    {
        const OpenWatch watch(pty.Path());
        const pid_t editor = StartEditor(config);
        if (editor <= 0)
            return -1;
        if (watch.WaitForOpen(editor))
            return editor;
        kill(editor, SIGKILL);
        waitpid(editor, nullptr, 0);
        return -1;
    }
};

// A simulated line of loudspeakers in a process of its own, behind a link
// in the configuration folder, logging every frame it takes and sends.
class SimulatedLine {
public:
    // `options` go to the program after the line's own.
    SimulatedLine(const ConfigFolder& config, int count, std::vector<std::string> options = {})
        : link_(config.Path() / "line"), log_(config.Path() / "line.log"), state_(config.Path() / "line.state")
    {
        std::vector<std::string> args = {TRX_LINESIM_PROGRAM, "--count", std::to_string(count), "--names",
                                         "Left,Right,Sub",    "--link",  link_.string(),        "--log",
                                         log_.string(),       "--state", state_.string()};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
                dup2(null, STDOUT_FILENO);
            execv(TRX_LINESIM_PROGRAM, argv.data());
            _exit(127);
        }
    }
    ~SimulatedLine()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    SimulatedLine(const SimulatedLine&) = delete;
    SimulatedLine& operator=(const SimulatedLine&) = delete;

    const fs::path& Link() const { return link_; }
    std::string Log() const
    {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Waits until the log holds every one of `lines` (frames in the log's
    // hex form), in this order; false at the deadline.
    bool WaitForLog(const std::vector<std::string>& lines) const
    {
        const auto until = Clock::now() + kDeadline;
        while (Clock::now() < until) {
            if (LogHolds(lines))
                return true;
            poll(nullptr, 0, 50);
        }
        return false;
    }
    bool WaitForLink() const { return WaitForLog({}) && fs::exists(link_); }

    // What every simulated loudspeaker holds now; empty if it did not say.
    std::string State() const
    {
        std::error_code ignored;
        fs::remove(state_, ignored);
        kill(pid_, SIGUSR1);
        const auto until = Clock::now() + kDeadline;
        while (!fs::exists(state_) && Clock::now() < until)
            poll(nullptr, 0, 20);
        std::ifstream in(state_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    bool LogHolds(const std::vector<std::string>& lines) const
    {
        if (!fs::exists(link_))
            return false;
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        const std::string text = s.str();
        std::size_t at = 0;
        for (const std::string& line : lines) {
            at = text.find(line, at);
            if (at == std::string::npos)
                return false;
            at += line.size();
        }
        return true;
    }

private:
    fs::path link_;
    fs::path log_;
    fs::path state_;
    pid_t pid_ = -1;
};

// An X server of our own: the server picks a display no one else uses, so
// the clicks sent to it land in our window only.
// An X server of our own on a display no socket in /tmp/.X11-unix holds, so
// the clicks sent to it land in our window only. The number is drawn at
// random from a high range: a server that another test is just shutting
// down could still remove the socket of one started on its old number.
// The editor's window, for xdotool: the first one its title names.
const std::string kEditorWindow = "$(xdotool search --sync --onlyvisible --name 'T:RX Editor' | head -n 1)";

class PrivateDisplay {
public:
    PrivateDisplay()
    {
        std::mt19937 random(static_cast<unsigned>(getpid()) ^
                            static_cast<unsigned>(Clock::now().time_since_epoch().count()));
        for (int attempt = 0; attempt < 8 && display_.empty(); ++attempt) {
            const int number = std::uniform_int_distribution<int>(200, 899)(random);
            const std::string socketPath = "/tmp/.X11-unix/X" + std::to_string(number);
            if (fs::exists(socketPath) || fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
                continue;
            if (Start(number) && WaitForSocket(socketPath))
                display_ = ":" + std::to_string(number);
            else
                Stop();
        }
    }
    ~PrivateDisplay() { Stop(); }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    const std::string& Name() const { return display_; }

    bool Start(int number)
    {
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            const std::string display = ":" + std::to_string(number);
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid_ > 0;
    }
    void Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    // True once the server takes connections; false when it gave up (its
    // number was taken after all) or at the deadline.
    bool WaitForSocket(const std::string& path)
    {
        const auto until = Clock::now() + kDeadline;
        while (Clock::now() < until) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            const bool connected = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            if (fd >= 0)
                close(fd);
            if (connected)
                return true;
            poll(nullptr, 0, 20);
        }
        return false;
    }

    // Runs xdotool on this display; true when it succeeded.
    bool Xdotool(const std::string& arguments) const
    {
        const std::string command = "export DISPLAY=" + display_ + "; xdotool " + arguments + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    // A click at (x, y) of the editor's window.
    bool ClickInEditor(int x, int y) const
    {
        return Xdotool("mousemove --window " + kEditorWindow + " " + std::to_string(x) + " " + std::to_string(y) +
                       " click 1");
    }

    // True once a window named `name` shows, false at `limit`.
    bool WaitForWindow(const std::string& name, std::chrono::milliseconds limit) const
    {
        const auto until = Clock::now() + limit;
        while (!Xdotool("search --onlyvisible --name '" + name + "'") && Clock::now() < until)
            ::poll(nullptr, 0, 50);
        return Clock::now() < until;
    }

    // File > Send Dump... in the editor's window, then `file` (in the
    // editor's working folder) in its file dialog. File is the first entry of
    // the menu bar; in its menu the keys go Open..., Save, Save As..., Export
    // Report..., then Send Dump... The dialog starts in the working folder
    // with its name field ready: a bare name it is, since while a path is
    // typed the dialog may pick a folder on the way.
    ::testing::AssertionResult SendDumpFromTheFileMenu(const fs::path& file) const
    {
        const std::string window = kEditorWindow;
        // A menu that was slow to open missed its keys: Escape closes it,
        // and the command is chosen again.
        bool opened = false;
        for (int i = 0; i < 3 && !opened; ++i) {
            if (!Xdotool("mousemove --window " + window +
                         " 20 8 click 1 sleep 0.5 key Down Down Down Down Down Return"))
                return ::testing::AssertionFailure() << "no window to click";
            opened = WaitForWindow("Open", std::chrono::seconds(3)) || (Xdotool("key Escape"), false);
        }
        if (!opened)
            return ::testing::AssertionFailure() << "no file dialog";
        // The dialog may show before it has the keyboard: it is given it first.
        const std::string dialog = "search --onlyvisible --name Open ";
        if (!Xdotool(dialog + "windowfocus --sync") || !Xdotool("type --delay 20 '" + file.filename().string() + "'"))
            return ::testing::AssertionFailure() << "the file dialog took no name";
        // The name's completion list may pop up and take the first Return.
        for (int i = 0; i < 10 && Xdotool(dialog); ++i) {
            ::poll(nullptr, 0, 200);
            Xdotool("key Return");
        }
        return ::testing::AssertionSuccess();
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

bool HaveCommand(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string LogLine(const char* direction, const std::vector<std::uint8_t>& frame)
{
    std::string line = direction;
    char hex[4];
    for (const std::uint8_t b : frame) {
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
    }
    return line;
}

// Waits until `display` shows the editor's status lines reading `line1`
// and `line2` (as the editor draws them); false at the deadline.
bool StatusLinesShown(const PrivateDisplay& display, const std::string& line1, const std::string& line2)
{
    const std::string command = "DISPLAY=" + display.Name() + " QT_QPA_PLATFORM=xcb " + TRX_STATUS_LINES_PROGRAM +
                                " '" + line1 + "' '" + line2 + "' >/dev/null 2>&1";
    const auto until = Clock::now() + kDeadline;
    while (Clock::now() < until) {
        if (std::system(command.c_str()) == 0)
            return true;
        poll(nullptr, 0, 100);
    }
    return false;
}

// An editor on `display` with COM1 on `sim`, scanning at start; its
// process once the scan has ended and loudspeaker 2 is polled, else -1 (and
// the test fails with what the editor and the line said).
// `folder`, when given, is the editor's working folder, where its file
// dialogs start.
pid_t StartScanned(const ConfigFolder& config, const PrivateDisplay& display, const SimulatedLine& sim,
                   const fs::path& folder = {})
{
    if (!sim.WaitForLink()) {
        ADD_FAILURE() << "the simulated line did not start";
        return -1;
    }
    config.WriteIni("[Ports]\nCOM1=" + sim.Link().string() + "\n");
    const pid_t editor = StartEditor(config, "--scan", display.Name(), folder);
    if (editor > 0 && sim.WaitForLog({"in  F0 31 02 00 03 00 01 01 30 F7"}))
        return editor;
    ADD_FAILURE() << "the scan did not end; editor " << (waitpid(editor, nullptr, WNOHANG) == 0 ? "running" : "gone")
                  << "\n"
                  << sim.Log().substr(0, 2000) << "\n"
                  << config.ReadFile("editor.err");
    if (editor > 0) {
        kill(editor, SIGKILL);
        waitpid(editor, nullptr, 0);
    }
    return -1;
}

} // namespace

TEST_F(EditorProcess, SoloAndMuteClickedOnTheStatusPageReachTheLoudspeakers)
{
    if (!HaveCommand("Xvfb") || !HaveCommand("xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    const PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    SimulatedLine sim(config, 3);
    const pid_t editor = StartScanned(config, display, sim);
    ASSERT_GT(editor, 0);

    // Without a window manager the window stands where the editor put it;
    // points are relative to it: the 930 x 620 block sits centred under the
    // menu bar, about 50 pixels from the window's top.
    const auto click = [&](int x, int y) { return display.ClickInEditor(x, y); };
    ASSERT_TRUE(click(15 + 26 + 22, 50 + 145 + 20)) << "STATUS VIEW";
    ASSERT_TRUE(click(245 + 321 + 18, 50 + 82 + 30 + 10)) << "SOLO of row 1";
    ASSERT_TRUE(click(245 + 369 + 18, 50 + 82 + 60 + 10)) << "MUTE of row 2";

    // Solo on 1 mutes everything and un-mutes 1; MUTE on 2, muted by that
    // solo, lets it join the soloed one. The line then polls all three, and
    // loudspeaker 0 alone reports no programme.
    EXPECT_TRUE(sim.WaitForLog({
        LogLine("in ", messages::MuteSet({0x7F, 0x7F}, true)),
        LogLine("in ", messages::MuteSet({1, 0}, false)),
        LogLine("in ", messages::MuteSet({2, 0}, false)),
        "in  F0 31 00 00 03 00 01 01 32 F7",
        "out F0 31 00 00 03 01 01 01 00",
    }));
    kill(editor, SIGTERM);
    EXPECT_EQ(WaitForExit(editor), 0);
}

TEST_F(EditorProcess, CtrlQClosesTheWindowAsTheCloseBoxDoes)
{
    if (!HaveCommand("Xvfb") || !HaveCommand("xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    const PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    SimulatedLine sim(config, 3);
    const pid_t editor = StartScanned(config, display, sim);
    ASSERT_GT(editor, 0);
    const std::string window = kEditorWindow;
    // Keys go to the window that has the focus: a click on the black band
    // above the pages gives it.
    ASSERT_TRUE(display.Xdotool("mousemove --window " + window + " 480 32 click 1"));
    // The window may be gone before the key's release reaches it, which
    // xdotool takes for a failure.
    display.Xdotool("key --window " + window + " ctrl+q");
    // The scan's records are no saved project: the editor asks first, and
    // No closes it.
    const std::string box = "search --onlyvisible --name 'Loudspeakers System Editor' ";
    const auto asked = Clock::now() + std::chrono::seconds(5);
    while (!display.Xdotool(box) && Clock::now() < asked)
        ::poll(nullptr, 0, 50);
    ASSERT_TRUE(display.Xdotool(box)) << "no question about the changed project";
    for (int i = 0; i < 10 && display.Xdotool(box); ++i) {
        display.Xdotool(box + "windowactivate --sync");
        display.Xdotool("key --clearmodifiers alt+n");
        ::poll(nullptr, 0, 200);
    }
    EXPECT_FALSE(display.Xdotool(box)) << "the question stayed";
    // The destroy sequence ran: the loudspeakers heard the editor go.
    EXPECT_TRUE(sim.WaitForLog({LogLine("in ", frames::BuildEditorOnline(false))})) << config.ReadFile("editor.err");
    EXPECT_EQ(WaitForExit(editor), 0);
}

TEST_F(EditorProcess, EditsUndoneWithTheKeyboardLeaveTheLoudspeakersAsTheyWere)
{
    if (!HaveCommand("Xvfb") || !HaveCommand("xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    const PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    SimulatedLine sim(config, 3);
    const pid_t editor = StartScanned(config, display, sim);
    ASSERT_GT(editor, 0);
    const std::string before = sim.State();
    ASSERT_FALSE(before.empty());

    const std::string window = kEditorWindow;
    const auto click = [&](int x, int y) { return display.ClickInEditor(x, y); };
    // On the edit page (window points, as above): the compressor's ON, the
    // loudness MODE, band 1's ON and the level fader near its foot.
    const int edits[][2] = {{245 + 576, 50 + 209}, {245 + 490, 50 + 432}, {245 + 98, 50 + 209}, {245 + 650, 50 + 500}};
    for (const auto& point : edits)
        ASSERT_TRUE(click(point[0], point[1]));
    const auto changed = [&] {
        const auto until = Clock::now() + std::chrono::seconds(10);
        std::string state;
        while (Clock::now() < until && (state = sim.State()) == before)
            poll(nullptr, 0, 50);
        return state;
    };
    EXPECT_NE(changed(), before) << "the edits reached the loudspeaker";

    for (std::size_t i = 0; i < std::size(edits); ++i)
        ASSERT_TRUE(display.Xdotool("key --window " + window + " ctrl+z"));
    const auto until = Clock::now() + std::chrono::seconds(10);
    std::string after;
    while (Clock::now() < until && (after = sim.State()) != before)
        poll(nullptr, 0, 50);
    EXPECT_EQ(after, before);

    kill(editor, SIGTERM);
    EXPECT_EQ(WaitForExit(editor), 0);
}

TEST_F(EditorProcess, AWheelNotchOverBandThreesGainRaisesItOneStep)
{
    if (!HaveCommand("Xvfb") || !HaveCommand("xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    const PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    SimulatedLine sim(config, 3);
    const pid_t editor = StartScanned(config, display, sim);
    ASSERT_GT(editor, 0);

    // Band 3's gain fader, (190, 343) to (208, 462) on the edit page, in
    // window points as above. The scan left loudspeaker 2 current, at 0 dB
    // (gain 18).
    const std::string window = kEditorWindow;
    ASSERT_TRUE(display.Xdotool("mousemove --window " + window + " " + std::to_string(245 + 199) + " " +
                                std::to_string(50 + 400)));
    // Under the pointer it says what it is.
    EXPECT_TRUE(StatusLinesShown(display, "MASTER EQ3 Gain:", "0 dB"));
    ASSERT_TRUE(display.Xdotool("click 4"));
    EXPECT_TRUE(sim.WaitForLog({LogLine("in ", messages::SettingsValueSet({2, 0}, kParamBandGain + 8, 19))}))
        << sim.Log().substr(sim.Log().size() > 2000 ? sim.Log().size() - 2000 : 0);
    EXPECT_TRUE(StatusLinesShown(display, "MASTER EQ3 Gain:", "1 dB"));

    kill(editor, SIGTERM);
    EXPECT_EQ(WaitForExit(editor), 0);
}

TEST_F(EditorProcess, ScanFindsTheSimulatedLoudspeakersAndPollsTheLastOne)
{
    SimulatedLine sim(config, 3);
    ASSERT_TRUE(sim.WaitForLink()) << "the simulated line did not start";
    config.WriteIni("[Ports]\nCOM1=" + sim.Link().string() + "\n");
    const pid_t editor = StartEditor(config, "--scan");
    ASSERT_GT(editor, 0);

    std::vector<std::string> expected = {"in  F0 31 7F 7F 03 01 00 20 01 12 F7"};
    for (int id = 0; id < 16; ++id) {
        char probe[64];
        std::snprintf(probe, sizeof probe, "in  F0 31 %02X 7F 00 00 0E %02X F7", id, 0x40 ^ id);
        expected.emplace_back(probe);
        // The last one to answer (model 4) identifies itself.
        if (id == 2)
            expected.emplace_back("out F0 31 02 00 04 01 0F 04");
    }
    // Then the edit page polls its status, in its group.
    expected.emplace_back("in  F0 31 02 00 03 00 01 01 30 F7");
    expected.emplace_back("out F0 31 02 00 03 01 01 01");
    EXPECT_TRUE(sim.WaitForLog(expected));

    kill(editor, SIGTERM);
    EXPECT_EQ(WaitForExit(editor), 0);
}

TEST_F(EditorProcess, AStoppedLineComesBackByItselfAndIsPolledWithoutARescan)
{
    const std::string polled = "in  F0 31 02 00 03 00 01 01 30 F7";
    const std::string answered = "out F0 31 02 00 03 01 01 01";
    auto sim = std::make_unique<SimulatedLine>(config, 3);
    ASSERT_TRUE(sim->WaitForLink()) << "the simulated line did not start";
    config.WriteIni("[Ports]\nCOM1=" + sim->Link().string() + "\n");
    const pid_t editor = StartEditor(config, "--scan");
    ASSERT_GT(editor, 0);
    ASSERT_TRUE(sim->WaitForLog({"in  F0 31 0F 7F 00 00 0E 4F F7", polled, answered}));

    // The simulator goes away with its pseudo-terminal: the editor's end
    // hangs up. A new one at the same link is a new terminal, which only a
    // reopen reaches.
    sim.reset();
    EXPECT_EQ(waitpid(editor, nullptr, WNOHANG), 0) << "the editor must survive the loss";
    sim = std::make_unique<SimulatedLine>(config, 3);
    ASSERT_TRUE(sim->WaitForLink());
    EXPECT_TRUE(sim->WaitForLog({polled, answered})) << "status polling did not resume";

    kill(editor, SIGTERM);
    EXPECT_EQ(WaitForExit(editor), 0);
    EXPECT_TRUE(sim->WaitForLog({"in  F0 31 7F 7F 03 01 00 20 00 13 F7"}));
    // The three found are asked again what they hold, each alone; no rescan
    // probes the IDs nobody answered to.
    EXPECT_TRUE(sim->LogHolds({"in  F0 31 00 7F 00 00 0E"})) << "the members are read back";
    EXPECT_FALSE(sim->LogHolds({"in  F0 31 03 7F 00 00 0E"})) << "no rescan: the records found before are polled";
    EXPECT_FALSE(sim->LogHolds({"in  F0 31 0F 7F 00 00 0E"})) << "no rescan: the records found before are polled";
}

TEST_F(EditorProcess, ClosingSaysOfflineOnTheLineAndStoresThePort)
{
    const pid_t editor = StartConnected();
    ASSERT_GT(editor, 0) << "the editor never opened COM1";

    ASSERT_EQ(kill(editor, SIGTERM), 0);
    std::vector<std::uint8_t> written;
    const auto until = Clock::now() + kDeadline;
    while (Clock::now() < until && (written.empty() || written.back() != 0xF7)) {
        const std::vector<std::uint8_t> more = pty.Read(1, 50);
        written.insert(written.end(), more.begin(), more.end());
    }

    EXPECT_EQ(WaitForExit(editor), 0);
    EXPECT_EQ(written, (std::vector<std::uint8_t>{0xF0, 0x31, 0x7F, 0x7F, 0x03, 0x01, 0x00, 0x20, 0x00, 0x13, 0xF7}));
    EXPECT_NE(config.ReadIni().find("SerialPort=1"), std::string::npos) << config.ReadIni();
}

TEST_F(EditorProcess, SecondCopyLeavesAtOnceAndACrashedCopyBlocksNothing)
{
    const pid_t first = StartConnected();
    ASSERT_GT(first, 0);

    const pid_t second = StartEditor(config);
    EXPECT_EQ(WaitForExit(second), 0);
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first copy must go on running";

    // A copy that dies without cleaning up leaves its socket behind.
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    const pid_t third = StartConnected();
    ASSERT_GT(third, 0) << "a stale instance must not keep the next copy out";
    kill(third, SIGTERM);
    EXPECT_EQ(WaitForExit(third), 0);
}

// What a command prints, for counting xdotool's windows.
std::string OutputOf(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

// Ten copies started at the same moment, as a file manager opens ten
// projects at once: one window, which the other nine hand their projects
// to, and which a later copy still finds.
TEST_F(EditorProcess, TenCopiesStartedAtOnceGiveOneWindowThatTheOthersHandTheirProjectsTo)
{
    if (!HaveCommand("Xvfb") || !HaveCommand("xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    const PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    constexpr int kCopies = 10;
    std::vector<fs::path> projects;
    for (int i = 0; i <= kCopies; ++i) {
        std::vector<LoudspeakerSettings> records(1);
        records[0].level = static_cast<std::uint8_t>(20 + i);
        const std::vector<std::uint8_t> bytes = BuildProject(records);
        projects.push_back(config.Path() / ("show-" + std::to_string(i) + ".ksy"));
        std::ofstream(projects.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Whatever still runs at the end is stopped.
    struct Copies {
        std::vector<pid_t> pids;
        ~Copies()
        {
            for (const pid_t pid : pids) {
                if (pid > 0) {
                    kill(pid, SIGKILL);
                    waitpid(pid, nullptr, 0);
                }
            }
        }
    } copies;
    for (int i = 0; i < kCopies; ++i)
        copies.pids.push_back(
            StartEditorWith(config, {projects[static_cast<std::size_t>(i)].string()}, display.Name()));

    // Nine leave, each having handed over; one stays.
    int running = kCopies;
    for (const auto until = Clock::now() + kDeadline; running > 1 && Clock::now() < until;) {
        for (pid_t& pid : copies.pids) {
            int status = 0;
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
                pid = -1;
                --running;
            }
        }
        ::poll(nullptr, 0, 50);
    }
    ASSERT_EQ(running, 1) << config.ReadFile("editor.err");
    const int stays = static_cast<int>(
        std::find_if(copies.pids.begin(), copies.pids.end(), [](pid_t pid) { return pid > 0; }) - copies.pids.begin());

    const std::string xdotool = "export DISPLAY=" + display.Name() + "; xdotool ";
    const auto windows = [&] {
        const std::string ids = OutputOf(xdotool + "search --onlyvisible --name 'T:RX Editor' 2>/dev/null");
        return std::count(ids.begin(), ids.end(), '\n');
    };
    ASSERT_TRUE(display.WaitForWindow("T:RX Editor", kDeadline));
    EXPECT_EQ(windows(), 1);

    // The handed-over projects are opened in turn, each after its question
    // whether to save the one before: the window ends on one of them.
    const auto handedOverShown = [&] {
        const std::string title =
            OutputOf(xdotool + "search --onlyvisible --name 'T:RX Editor' getwindowname 2>/dev/null");
        for (int i = 0; i < kCopies; ++i) {
            if (i != stays && title.find("show-" + std::to_string(i) + ".ksy") != std::string::npos)
                return true;
        }
        return false;
    };
    const std::string box = "search --onlyvisible --name 'Loudspeakers System Editor' ";
    bool shown = false;
    for (const auto until = Clock::now() + kDeadline; !shown && Clock::now() < until;) {
        if (display.Xdotool(box))
            display.Xdotool(box + "windowfocus --sync key alt+n");
        shown = !display.Xdotool(box) && handedOverShown();
        ::poll(nullptr, 0, 100);
    }
    EXPECT_TRUE(shown) << OutputOf(xdotool + "search --name 'T:RX Editor' getwindowname 2>/dev/null");
    EXPECT_EQ(windows(), 1);

    // A copy started afterwards finds that window too.
    const pid_t later = StartEditorWith(config, {projects.back().string()}, display.Name());
    EXPECT_EQ(WaitForExit(later), 0);
    EXPECT_EQ(waitpid(copies.pids[static_cast<std::size_t>(stays)], nullptr, WNOHANG), 0) << "the window goes on";
    EXPECT_EQ(windows(), 1);
}

TEST_F(EditorProcess, DumpSentFromTheFileMenuArrivesWholeAndThePollingGoesOn)
{
    if (!HaveCommand("Xvfb") || !HaveCommand("xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    const PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    // Three chunks, one of them empty; two packets are refused once.
    std::vector<std::uint8_t> image;
    for (const auto& [tag, length] : {std::pair{"AFD ", 700}, std::pair{"AED ", 0}, std::pair{"AED ", 150}}) {
        image.insert(image.end(), tag, tag + 4);
        for (int i = 0; i < 4; ++i)
            image.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
        for (int i = 0; i < length; ++i)
            image.push_back(static_cast<std::uint8_t>(i * 7 + length));
    }
    const fs::path file = config.Path() / "show.kmw";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    const fs::path received = config.Path() / "received";
    SimulatedLine sim(config, 3, {"--nak", "2,6", "--received", received.string()});
    ASSERT_TRUE(sim.WaitForLink());
    config.WriteIni("[Ports]\nCOM1=" + sim.Link().string() + "\n");
    const pid_t editor = StartEditor(config, "--scan", display.Name(), config.Path());
    ASSERT_GT(editor, 0);
    // The scan ends on the last loudspeaker found, 2, and polls it.
    const std::string polled = "in  F0 31 02 00 03 00 01 01 30 F7";
    ASSERT_TRUE(sim.WaitForLog({polled})) << config.ReadFile("editor.err");

    ASSERT_TRUE(display.SendDumpFromTheFileMenu(file));

    EXPECT_TRUE(sim.WaitForLog({"out F0 31 02 00 03 01 00 00", "(nak injected)", "(chunk taken)", "(chunk taken)",
                                "(chunk taken)", "in  F0 7E 02 7D 00 F7", "(dump ended)", polled}))
        << sim.Log().substr(0, 4000) << "\n"
        << config.ReadFile("editor.err");
    std::ifstream in(received, std::ios::binary);
    const std::vector<std::uint8_t> got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(got, image);
    kill(editor, SIGTERM);
    EXPECT_EQ(WaitForExit(editor), 0);
}

TEST_F(EditorProcess, DumpCancelledFromTheDialogReachesTheLineAsCancelAndThePollingGoesOn)
{
    if (!HaveCommand("Xvfb") || !HaveCommand("xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    const PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    // At 19200 bit/s this takes over half a minute: time to press Cancel.
    std::vector<std::uint8_t> image{'A', 'F', 'D', ' '};
    const int length = 60000;
    for (int i = 0; i < 4; ++i)
        image.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    for (int i = 0; i < length; ++i)
        image.push_back(static_cast<std::uint8_t>(i * 7));
    const fs::path file = config.Path() / "long.kmw";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    SimulatedLine sim(config, 3, {"--baud", "19200"});
    ASSERT_TRUE(sim.WaitForLink());
    config.WriteIni("[Ports]\nCOM1=" + sim.Link().string() + "\n");
    const pid_t editor = StartEditor(config, "--scan", display.Name(), config.Path());
    ASSERT_GT(editor, 0);
    const std::string polled = "in  F0 31 02 00 03 00 01 01 30 F7";
    ASSERT_TRUE(sim.WaitForLog({polled})) << config.ReadFile("editor.err");

    ASSERT_TRUE(display.SendDumpFromTheFileMenu(file));

    // Packets go out; then Cancel, the dialog's default button.
    ASSERT_TRUE(sim.WaitForLog({"out F0 31 02 00 03 01 00 00", "(packet taken)"})) << sim.Log().substr(0, 4000);
    const std::string progress = "search --onlyvisible --name 'Sending dump to loudspeaker 2' ";
    ASSERT_TRUE(display.WaitForWindow("Sending dump to loudspeaker 2", std::chrono::seconds(5)));
    ASSERT_TRUE(display.Xdotool(progress + "windowfocus --sync"));
    ASSERT_TRUE(display.Xdotool("key Return"));

    EXPECT_TRUE(sim.WaitForLog({"in  F0 7E 02 7D 00 F7", "(dump cancelled in a chunk)", polled}))
        << sim.Log().substr(0, 4000) << "\n"
        << config.ReadFile("editor.err");
    EXPECT_EQ(sim.Log().find("(dump ended)"), std::string::npos) << "the dump did not run to its end";
    kill(editor, SIGTERM);
    EXPECT_EQ(WaitForExit(editor), 0);
}

// ---------------------------------------------------------------- network lines

namespace {

// A TCP port on the loopback address that nobody listens at just now.
std::uint16_t FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    std::uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

bool Accepts(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// Debian's ser2net on 127.0.0.1, serving each line on a port of its own,
// raw or with RFC 2217; stopped and started again on the same ports.
class DeviceServer {
public:
    struct Line {
        fs::path device;
        bool rfc2217 = false;
        std::uint16_t port = 0;
    };
    DeviceServer(const ConfigFolder& config, std::vector<Line> lines)
        : file_(config.Path() / "ser2net.yaml"), lines_(std::move(lines))
    {
        std::ofstream yaml(file_);
        int n = 0;
        for (Line& line : lines_) {
            line.port = FreePort();
            yaml << "connection: &line" << n++ << "\n"
                 << "    accepter: " << (line.rfc2217 ? "telnet(rfc2217),tcp," : "tcp,") << "127.0.0.1," << line.port
                 << "\n"
                 << "    connector: serialdev," << line.device.string() << ",19200n81,local\n";
        }
    }
    ~DeviceServer() { Stop(); }
    DeviceServer(const DeviceServer&) = delete;
    DeviceServer& operator=(const DeviceServer&) = delete;

    // True once every port takes connections.
    bool Start()
    {
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            execlp("ser2net", "ser2net", "-n", "-u", "-c", file_.c_str(), "-P",
                   (file_.parent_path() / "ser2net.pid").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto until = Clock::now() + kDeadline;
        for (const Line& line : lines_) {
            while (!Accepts(line.port)) {
                if (Clock::now() > until || waitpid(pid_, nullptr, WNOHANG) == pid_)
                    return false;
                poll(nullptr, 0, 20);
            }
        }
        return true;
    }
    void Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    std::string Address(std::size_t i) const
    {
        const Line& line = lines_.at(i);
        return (line.rfc2217 ? "rfc2217://127.0.0.1:" : "socket://127.0.0.1:") + std::to_string(line.port);
    }

private:
    fs::path file_;
    std::vector<Line> lines_;
    pid_t pid_ = -1;
};

// What the scan of three loudspeakers leaves in the line's log: every probe,
// the last one found identifying itself, then its status polled.
std::vector<std::string> ScanOfThree()
{
    std::vector<std::string> expected;
    for (int id = 0; id < 16; ++id) {
        char probe[64];
        std::snprintf(probe, sizeof probe, "in  F0 31 %02X 7F 00 00 0E %02X F7", id, 0x40 ^ id);
        expected.emplace_back(probe);
        if (id == 2)
            expected.emplace_back("out F0 31 02 00 04 01 0F 04");
    }
    expected.emplace_back("in  F0 31 02 00 03 00 01 01 30 F7");
    expected.emplace_back("out F0 31 02 00 03 01 01 01");
    return expected;
}

class NetworkLine : public EditorProcess, public ::testing::WithParamInterface<bool> {};

} // namespace

TEST_P(NetworkLine, ScansEditsAndDumpsThroughSer2netAndComesBackAfterARestart)
{
    if (!HaveCommand("ser2net") || !HaveCommand("Xvfb") || !HaveCommand("xdotool"))
        GTEST_SKIP() << "needs ser2net, Xvfb and xdotool";
    const PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    // A dump of two chunks; every byte value from 0 to 255 is in it.
    std::vector<std::uint8_t> image;
    for (const auto& [tag, length] : {std::pair{"AFD ", 512}, std::pair{"AED ", 100}}) {
        image.insert(image.end(), tag, tag + 4);
        for (int i = 0; i < 4; ++i)
            image.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
        for (int i = 0; i < length; ++i)
            image.push_back(static_cast<std::uint8_t>(255 - i));
    }
    const fs::path file = config.Path() / "show.kmw";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    const fs::path received = config.Path() / "received";
    SimulatedLine sim(config, 3, {"--received", received.string()});
    ASSERT_TRUE(sim.WaitForLink());
    DeviceServer server(config, {{sim.Link(), GetParam()}});
    ASSERT_TRUE(server.Start()) << "ser2net did not start";
    config.WriteIni("[Ports]\nCOM1=" + server.Address(0) + "\n");
    const pid_t editor = StartEditorWith(config, {"--scan"}, display.Name(), config.Path());
    ASSERT_GT(editor, 0);
    ASSERT_TRUE(sim.WaitForLog(ScanOfThree())) << sim.Log().substr(0, 2000);

    // An edit: MUTE of row 2 on the status page, byte for byte.
    const auto click = [&](int x, int y) { return display.ClickInEditor(x, y); };
    ASSERT_TRUE(click(15 + 26 + 22, 50 + 145 + 20)) << "STATUS VIEW";
    ASSERT_TRUE(click(245 + 369 + 18, 50 + 82 + 60 + 10)) << "MUTE of row 2";
    EXPECT_TRUE(sim.WaitForLog({LogLine("in ", messages::MuteSet({2, 0}, true))})) << sim.Log().substr(0, 4000);

    // A dump from the File menu, as the pseudo-terminal test sends one.
    ASSERT_TRUE(display.SendDumpFromTheFileMenu(file));
    const std::string polled = "in  F0 31 02 00 03 00 01 01 30 F7";
    EXPECT_TRUE(sim.WaitForLog({"(chunk taken)", "(chunk taken)", "(dump ended)", polled}))
        << sim.Log().substr(0, 4000);
    std::ifstream in(received, std::ios::binary);
    const std::vector<std::uint8_t> got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(got, image);

    // The server goes away and comes back on the same port: the editor
    // finds it again by itself and polls without a new scan.
    server.Stop();
    poll(nullptr, 0, 1500);
    EXPECT_EQ(waitpid(editor, nullptr, WNOHANG), 0) << "the editor must survive the loss";
    const std::size_t before = sim.Log().size();
    ASSERT_TRUE(server.Start());
    const auto until = Clock::now() + kDeadline;
    bool back = false;
    while (!back && Clock::now() < until) {
        const std::string after = sim.Log().substr(before);
        back = after.find(polled) != std::string::npos &&
               after.find("out F0 31 02 00 03 01 01 01", after.find(polled)) != std::string::npos;
        poll(nullptr, 0, 50);
    }
    EXPECT_TRUE(back) << "status polling did not resume";
    // The members found are read back, each alone: no new scan probes the
    // IDs nobody answered to.
    EXPECT_EQ(sim.Log().substr(before).find("F0 31 03 7F 00 00 0E"), std::string::npos) << "no new scan";
    EXPECT_EQ(sim.Log().substr(before).find("F0 31 0F 7F 00 00 0E"), std::string::npos) << "no new scan";

    kill(editor, SIGTERM);
    EXPECT_EQ(WaitForExit(editor), 0);
}

INSTANTIATE_TEST_SUITE_P(RawAndRfc2217, NetworkLine, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "Rfc2217" : "RawTcp"; });

TEST_F(EditorProcess, TwoEditorsOnTwoNetworkLinesEachScanTheirOwn)
{
    if (!HaveCommand("ser2net"))
        GTEST_SKIP() << "needs ser2net";
    const ConfigFolder towerFolder;
    const ConfigFolder stageFolder;
    SimulatedLine tower(towerFolder, 3);
    SimulatedLine stage(stageFolder, 2);
    ASSERT_TRUE(tower.WaitForLink());
    ASSERT_TRUE(stage.WaitForLink());
    DeviceServer server(config, {{tower.Link(), true}, {stage.Link(), false}});
    ASSERT_TRUE(server.Start()) << "ser2net did not start";

    // One settings folder, so one copy would hand over to the other: the
    // line each is started for keeps them apart.
    const pid_t first = StartEditorWith(config, {"--port", server.Address(0), "--scan"});
    const pid_t second = StartEditorWith(config, {"--port", server.Address(1), "--scan"});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_TRUE(tower.WaitForLog(ScanOfThree())) << tower.Log().substr(0, 2000);
    // Two loudspeakers: the last one found, 1, is polled.
    EXPECT_TRUE(stage.WaitForLog({"in  F0 31 01 7F 00 00 0E 41 F7", "out F0 31 01 00 01 01 0F 04",
                                  "in  F0 31 0F 7F 00 00 0E 4F F7", "in  F0 31 01 00 03 00 01 01 33 F7"}))
        << stage.Log().substr(0, 2000);
    EXPECT_EQ(stage.Log().find("F0 31 02 00 04 01 0F"), std::string::npos) << "only its own loudspeakers";

    kill(first, SIGTERM);
    kill(second, SIGTERM);
    EXPECT_EQ(WaitForExit(first), 0);
    EXPECT_EQ(WaitForExit(second), 0);
    // Neither copy stored the line it was started for.
    EXPECT_EQ(config.ReadIni().find("127.0.0.1"), std::string::npos) << config.ReadIni();
}

namespace {

// The settings of loudspeaker `id` in the simulator's state, in the hex of
// its state file ("id 2 settings 00 06 ... info ...").
std::string StateSettings(const std::string& state, int id)
{
    const std::string key = "id " + std::to_string(id) + " settings";
    const std::size_t at = state.find(key);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + key.size();
    return state.substr(from, state.find(" info", from) - from);
}

std::string Hex(std::span<const std::uint8_t> bytes)
{
    std::string text;
    char hex[4];
    for (const std::uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, " %02X", b);
        text += hex;
    }
    return text;
}

} // namespace

TEST_F(EditorProcess, ALoudspeakerBackWithOtherSettingsIsReadBackAndEditsMadeMeanwhileReachIt)
{
    if (!HaveCommand("Xvfb") || !HaveCommand("xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    const PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    auto sim = std::make_unique<SimulatedLine>(config, 3);
    const pid_t editor = StartScanned(config, display, *sim, config.Path());
    ASSERT_GT(editor, 0);
    const std::string window = kEditorWindow;

    // The line goes away; meanwhile the current loudspeaker, 2, is edited
    // on its page: the compressor's ON and the level fader near its foot.
    sim.reset();
    ASSERT_TRUE(StatusLinesShown(display, "LINE LOST", "COM1")) << "the editor did not notice";
    for (const auto& point : {std::pair{245 + 576, 50 + 209}, std::pair{245 + 650, 50 + 500}})
        ASSERT_TRUE(display.Xdotool("mousemove --window " + window + " " + std::to_string(point.first) + " " +
                                    std::to_string(point.second) + " click 1"));
    // The loudspeakers come back as if power-cycled into presets of their own.
    sim = std::make_unique<SimulatedLine>(config, 3, std::vector<std::string>{"--levels", "40,41,42"});
    ASSERT_TRUE(sim->WaitForLink());
    // Each is asked again, and the edited one is given the editor's settings.
    EXPECT_TRUE(sim->WaitForLog({"in  F0 31 00 7F 00 00 0E", "in  F0 31 01 7F 00 00 0E", "in  F0 31 02 7F 00 00 0E",
                                 "in  F0 31 02 00 03 01 02 12"}))
        << sim->Log().substr(0, 3000);
    EXPECT_TRUE(sim->WaitForLog({"in  F0 31 02 00 03 00 01 01 30 F7"})) << "the polling goes on";
    const std::string state = sim->State();
    EXPECT_EQ(StateSettings(state, 0).substr(33 * 3, 3), " 28") << "its own level, not the editor's: " << state;
    EXPECT_NE(StateSettings(state, 2).substr(33 * 3, 3), " 2A") << "the editor's level, not its own: " << state;

    // What the editor now holds, saved, is what the loudspeakers hold.
    const fs::path project = config.Path() / "back.ksy";
    const auto waitForWindow = [&](const std::string& name) {
        return display.WaitForWindow(name, std::chrono::seconds(5));
    };
    ASSERT_TRUE(display.Xdotool("mousemove --window " + window + " 480 32 click 1"));
    ASSERT_TRUE(display.Xdotool("key --window " + window + " ctrl+s"));
    ASSERT_TRUE(waitForWindow("Save")) << "no save dialog";
    const std::string dialog = "search --onlyvisible --name Save ";
    ASSERT_TRUE(display.Xdotool(dialog + "windowfocus --sync"));
    // The dialog opened while the shortcut's keys were down; one the server
    // still counts as held would swallow the name's first 's'.
    ASSERT_TRUE(display.Xdotool("keyup ctrl+s"));
    ASSERT_TRUE(display.Xdotool("key ctrl+a type --delay 20 '" + project.filename().string() + "'"));
    for (int i = 0; i < 10 && display.Xdotool(dialog); ++i) {
        ::poll(nullptr, 0, 200);
        display.Xdotool("key Return");
    }
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!fs::exists(project) && Clock::now() < until)
        ::poll(nullptr, 0, 50);
    const ProjectContents saved = LoadProjectFile(project.string());
    ASSERT_EQ(saved.records.size(), 3U) << config.ReadFile("editor.err");
    const std::string now = sim->State();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(Hex(SettingsToPayload(saved.records[static_cast<std::size_t>(k)])), StateSettings(now, k)) << k;

    kill(editor, SIGTERM);
    EXPECT_EQ(WaitForExit(editor), 0);
}

TEST_F(EditorProcess, AProjectLoadedAndSentIsWhatTheLoudspeakersHold)
{
    if (!HaveCommand("Xvfb") || !HaveCommand("xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    const PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    std::vector<LoudspeakerSettings> records(3);
    for (std::size_t k = 0; k < records.size(); ++k) {
        records[k].level = static_cast<std::uint8_t>(30 + k);
        records[k].compThreshold = static_cast<std::uint8_t>(5 + k);
    }
    const fs::path project = config.Path() / "show.ksy";
    const std::vector<std::uint8_t> bytes = BuildProject(records);
    std::ofstream(project, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    SimulatedLine sim(config, 3);
    const pid_t editor = StartScanned(config, display, sim, config.Path());
    ASSERT_GT(editor, 0);
    const std::string before = sim.State();

    const std::string window = kEditorWindow;
    const auto waitForWindow = [&](const std::string& name) {
        return display.WaitForWindow(name, std::chrono::seconds(5));
    };
    const auto answer = [&](const std::string& caption, const std::string& key) {
        if (!waitForWindow(caption))
            return false;
        const std::string box = "search --onlyvisible --name '" + caption + "' ";
        display.Xdotool(box + "windowfocus --sync");
        for (int i = 0; i < 10 && display.Xdotool(box); ++i) {
            display.Xdotool("key " + key);
            ::poll(nullptr, 0, 200);
        }
        return !display.Xdotool(box);
    };
    // File > Open... is LOAD: not saving first, then the file.
    bool opened = false;
    for (int i = 0; i < 3 && !opened; ++i) {
        ASSERT_TRUE(display.Xdotool("mousemove --window " + window + " 20 8 click 1 sleep 0.5 key Down Return"));
        opened = waitForWindow("Loudspeakers System Editor") || (display.Xdotool("key Escape"), false);
    }
    ASSERT_TRUE(opened) << "no question before LOAD";
    ASSERT_TRUE(answer("Loudspeakers System Editor", "alt+n"));
    ASSERT_TRUE(waitForWindow("Open")) << "no file dialog";
    const std::string dialog = "search --onlyvisible --name Open ";
    ASSERT_TRUE(display.Xdotool(dialog + "windowfocus --sync"));
    ASSERT_TRUE(display.Xdotool("type --delay 20 '" + project.filename().string() + "'"));
    for (int i = 0; i < 10 && display.Xdotool(dialog); ++i) {
        ::poll(nullptr, 0, 200);
        display.Xdotool("key Return");
    }
    // LOAD sends nothing itself; the editor offers to send, and Yes does.
    ::poll(nullptr, 0, 500);
    EXPECT_EQ(sim.State(), before) << "LOAD alone sent the project";
    ASSERT_TRUE(waitForWindow("Send Project to Loudspeakers")) << config.ReadFile("editor.err");
    const auto until = Clock::now() + std::chrono::seconds(10);
    std::string state;
    const auto holdsProject = [&] {
        for (int k = 0; k < 3; ++k) {
            if (StateSettings(state, k) != Hex(SettingsToPayload(records[static_cast<std::size_t>(k)])))
                return false;
        }
        return true;
    };
    // (A Return meant for the file dialog may have answered the offer already.)
    const std::string box = "search --onlyvisible --name 'Send Project to Loudspeakers' ";
    while (Clock::now() < until && !(state = sim.State(), holdsProject())) {
        if (display.Xdotool(box))
            display.Xdotool(box + "windowfocus --sync key alt+y");
        ::poll(nullptr, 0, 200);
    }
    EXPECT_TRUE(holdsProject()) << state;
    // The result says who got what; OK closes it.
    EXPECT_TRUE(answer("Send Project to Loudspeakers", "Return"));

    kill(editor, SIGTERM);
    EXPECT_EQ(WaitForExit(editor), 0);
}

namespace {

// trx-ctl as a process beside the editor of `config`, its output read
// through a pipe; its pid, and the pipe's reading end in `out`.
pid_t StartCtl(const ConfigFolder& config, std::vector<std::string> args, int& out)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", config.Path().c_str(), 1);
        dup2(pipeFds[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDERR_FILENO);
        args.insert(args.begin(), TRX_CTL_PROGRAM);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(TRX_CTL_PROGRAM, argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    out = pipeFds[0];
    return pid;
}

// Reads `fd` until `done` says so, it ends or the deadline passes.
std::string ReadUntil(int fd, const std::function<bool(const std::string&)>& done)
{
    std::string text;
    const auto until = Clock::now() + kDeadline;
    while (!done(text) && Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, MillisecondsLeft(until)) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// A trx-ctl run to its end: its exit status and what it printed.
std::pair<std::optional<int>, std::string> RunCtl(const ConfigFolder& config, std::vector<std::string> args)
{
    int out = -1;
    const pid_t pid = StartCtl(config, std::move(args), out);
    if (pid <= 0)
        return {std::nullopt, {}};
    std::string text = ReadUntil(out, [](const std::string&) { return false; });
    close(out);
    return {WaitForExit(pid), text};
}

// A connection to the local socket at `path`; -1 when refused.
int ConnectTo(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

std::size_t Occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

} // namespace

TEST_F(EditorProcess, TrxCtlActsThroughTheRunningEditorOnScreenInItsUndoHistoryAndOnTheWire)
{
    if (!HaveCommand("Xvfb") || !HaveCommand("xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    const PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    // Two loudspeakers: the scan leaves ID 1, the last found, on the edit page.
    SimulatedLine sim(config, 2);
    ASSERT_TRUE(sim.WaitForLink());
    config.WriteIni("[Ports]\nCOM1=" + sim.Link().string() + "\n");
    const pid_t editor = StartEditor(config, "--scan", display.Name());
    ASSERT_GT(editor, 0);
    ASSERT_TRUE(sim.WaitForLog({LogLine("in ", messages::StatusRequest({1, 0}))})) << config.ReadFile("editor.err");
    const std::string before = sim.State();
    const std::string window = kEditorWindow;
    // Band 3's gain fader of the edit page, under the pointer: its status lines.
    const std::string fader = std::to_string(245 + 199) + " " + std::to_string(50 + 400);
    ASSERT_TRUE(display.Xdotool("mousemove --window " + window + " " + fader));
    ASSERT_TRUE(StatusLinesShown(display, "MASTER EQ3 Gain:", "0 dB"));

    const auto [setExit, setOut] = RunCtl(config, {"set", "1", "eq3.gain=+3"});
    EXPECT_EQ(setExit, 0);
    EXPECT_EQ(setOut, "ID 1 (Right): eq3.gain = +3 dB\n");
    const std::string raised = LogLine("in ", messages::SettingsValueSet({1, 0}, kParamBandGain + 8, 21));
    EXPECT_TRUE(sim.WaitForLog({raised}));
    EXPECT_NE(sim.State(), before);
    // The fader moved with the record: the status lines read it afresh.
    ASSERT_TRUE(display.Xdotool("mousemove --window " + window + " 480 32"));
    ASSERT_TRUE(display.Xdotool("mousemove --window " + window + " " + fader));
    EXPECT_TRUE(StatusLinesShown(display, "MASTER EQ3 Gain:", "3 dB"));

    // Answered from the editor's records: no scan of its own.
    const auto [getExit, getOut] = RunCtl(config, {"get", "1", "eq3.gain"});
    EXPECT_EQ(getExit, 0);
    EXPECT_EQ(getOut, "eq3.gain = +3 dB\n");
    EXPECT_EQ(Occurrences(sim.Log(), LogLine("in ", frames::BuildIdentifyProbe(15))), 1u) << "the editor's scan only";

    // The editor's traffic, its status polling of ID 1 among it.
    int out = -1;
    const pid_t monitor = StartCtl(config, {"--json", "monitor"}, out);
    ASSERT_GT(monitor, 0);
    const std::string frames = ReadUntil(out, [](const std::string& text) {
        return text.find("\"way\":\"received\"") != std::string::npos &&
               text.find("\"hex\":\"F0 31 01 00 03 00 01 01") != std::string::npos;
    });
    kill(monitor, SIGINT);
    EXPECT_EQ(WaitForExit(monitor), 0);
    close(out);
    EXPECT_NE(frames.find("\"way\":\"sent\",\"device\":1"), std::string::npos) << frames.substr(0, 600);
    EXPECT_NE(frames.find("\"way\":\"received\""), std::string::npos) << frames.substr(0, 600);

    // --direct is the port itself, which the editor holds.
    EXPECT_EQ(RunCtl(config, {"--direct", "get", "1"}).first, 2);

    // Ctrl+Z in the window takes the step back, on the wire too.
    ASSERT_TRUE(display.Xdotool("mousemove --window " + window + " 480 32 click 1"));
    ASSERT_TRUE(display.Xdotool("key --window " + window + " ctrl+z"));
    EXPECT_TRUE(sim.WaitForLog({raised, LogLine("in ", messages::SettingsValueSet({1, 0}, kParamBandGain + 8, 18))}));
    const auto until = Clock::now() + std::chrono::seconds(10);
    std::string after;
    while (Clock::now() < until && (after = sim.State()) != before)
        poll(nullptr, 0, 50);
    EXPECT_EQ(after, before);

    kill(editor, SIGTERM);
    EXPECT_EQ(WaitForExit(editor), 0);
    EXPECT_TRUE(std::none_of(
        fs::directory_iterator(config.Path()), fs::directory_iterator(),
        [](const fs::directory_entry& e) { return e.path().filename().string().rfind("trx-session-", 0) == 0; }))
        << "the session socket goes with the editor";
}

TEST_F(EditorProcess, TheSessionSocketRefusesAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    SimulatedLine sim(config, 1);
    ASSERT_TRUE(sim.WaitForLink());
    config.WriteIni("[Ports]\nCOM1=" + sim.Link().string() + "\n");
    const pid_t editor = StartEditor(config);
    ASSERT_GT(editor, 0);
    // The socket shows once the editor holds the line.
    fs::path socket;
    const auto until = Clock::now() + kDeadline;
    while (socket.empty() && Clock::now() < until) {
        for (const fs::directory_entry& e : fs::directory_iterator(config.Path())) {
            if (e.path().filename().string().rfind("trx-session-", 0) == 0)
                socket = e.path();
        }
        poll(nullptr, 0, 50);
    }
    ASSERT_FALSE(socket.empty()) << config.ReadFile("editor.err");
    EXPECT_EQ(fs::status(socket).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Folder and file opened up for the test, so that only the peer's user
    // ID stands between another user and the editor.
    fs::permissions(config.Path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    fs::permissions(socket, fs::perms::all);
    const pid_t client = fork();
    if (client == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        const int fd = ConnectTo(socket.string());
        if (fd < 0)
            _exit(11);
        // Hung up on without a greeting.
        pollfd p{fd, POLLIN, 0};
        char byte = 0;
        const bool refused = poll(&p, 1, 10000) == 1 && read(fd, &byte, 1) <= 0;
        _exit(refused ? 0 : 12);
    }
    EXPECT_EQ(WaitForExit(client), 0);
    // This user is greeted.
    const int fd = ConnectTo(socket.string());
    ASSERT_GE(fd, 0);
    pollfd p{fd, POLLIN, 0};
    char hello[32] = {};
    EXPECT_EQ(poll(&p, 1, MillisecondsLeft(Clock::now() + kDeadline)), 1);
    EXPECT_GT(read(fd, hello, sizeof hello - 1), 0);
    EXPECT_NE(std::string(hello).find("hello"), std::string::npos);
    close(fd);

    kill(editor, SIGTERM);
    EXPECT_EQ(WaitForExit(editor), 0);
}
