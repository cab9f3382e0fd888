#pragma once

// What the tests of the real editor share: a private configuration folder,
// the editor and the simulated line as processes, a private X display.

#include "comm/Frames.h"
#include "comm/Messages.h"
#include "model/Parameters.h"
#include "model/Payloads.h"
#include "model/ProjectFile.h"
#include "platform/posix/PseudoTerminal.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <random>
#include <signal.h>
#include <span>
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

inline constexpr auto kDeadline = std::chrono::seconds(30);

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
// folder and its user's documents folder, where its file dialogs start.
inline pid_t StartEditorWith(const ConfigFolder& config, std::vector<std::string> args, const std::string& display = {},
                             const fs::path& folder = {})
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (!folder.empty() && chdir(folder.c_str()) != 0)
        _exit(127);
    if (!folder.empty())
        std::ofstream(config.Path() / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << folder.string() << "\"\n";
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
inline pid_t StartEditor(const ConfigFolder& config, const char* option = nullptr, const std::string& display = {},
                         const fs::path& folder = {})
{
    std::vector<std::string> args;
    if (option != nullptr)
        args.emplace_back(option);
    return StartEditorWith(config, std::move(args), display, folder);
}

// A descriptor that becomes readable when the process ends.
inline int PidFd(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

inline int MillisecondsLeft(Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the process to end; its exit status, or nothing on time-out
// (the process is then killed).
inline std::optional<int> WaitForExit(pid_t pid)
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
    void Signal(int signal) const { kill(pid_, signal); }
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
inline const std::string kEditorWindow = "$(xdotool search --sync --onlyvisible --name 'T:RX Editor' | head -n 1)";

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
    bool WaitForWindow(const std::string& name, Clock::duration limit = kDeadline) const
    {
        const auto until = Clock::now() + limit;
        for (;;) {
            if (Xdotool("search --onlyvisible --name '" + name + "'"))
                return true;
            if (Clock::now() >= until)
                return false;
            ::poll(nullptr, 0, 50);
        }
    }

    // Runs `keys` (after `before`, when given) as long as a window found by
    // `search` shows, a little apart, until it is gone or the deadline
    // passes; true once it is gone. A dialog may take a key only once it has
    // the focus, or a completion list may take the first Return.
    bool KeysUntilGone(const std::string& search, const std::string& keys, const std::string& before = {}) const
    {
        const auto until = Clock::now() + kDeadline;
        while (Xdotool(search)) {
            if (Clock::now() >= until)
                return false;
            if (!before.empty())
                Xdotool(search + before);
            Xdotool(keys);
            ::poll(nullptr, 0, 200);
        }
        return true;
    }

    // File > Send Dump... in the editor's window, then `file` (in the
    // editor's documents folder) in its file dialog. File is the first entry
    // of the menu bar; in its menu the keys go New Project, Open..., Open
    // Recent, Save, Save As..., Export Report..., then Send Dump... The
    // dialog starts in the documents folder with its name field ready: a bare
    // name it is, since while a path is typed the dialog may pick a folder on
    // the way.
    ::testing::AssertionResult SendDumpFromTheFileMenu(const fs::path& file) const
    {
        const std::string window = kEditorWindow;
        // A menu that was slow to open missed its keys: Escape closes it,
        // and the command is chosen again.
        bool opened = false;
        for (const auto until = Clock::now() + kDeadline; !opened && Clock::now() < until;) {
            if (!Xdotool("mousemove --window " + window +
                         " 20 8 click 1 sleep 0.5 key Down Down Down Down Down Down Down Return"))
                return ::testing::AssertionFailure() << "no window to click";
            opened = WaitForWindow("Send Dump", std::chrono::seconds(5)) || (Xdotool("key Escape"), false);
        }
        if (!opened)
            return ::testing::AssertionFailure() << "no file dialog";
        // The dialog may show before it has the keyboard: it is given it first.
        const std::string dialog = "search --onlyvisible --name 'Send Dump' ";
        if (!Xdotool(dialog + "windowfocus --sync") || !Xdotool("type --delay 20 '" + file.filename().string() + "'"))
            return ::testing::AssertionFailure() << "the file dialog took no name";
        // The name's completion list may pop up and take the first Return.
        if (!KeysUntilGone(dialog, "key Return"))
            return ::testing::AssertionFailure() << "the file dialog stayed";
        return ::testing::AssertionSuccess();
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

inline bool HaveCommand(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string LogLine(const char* direction, const std::vector<std::uint8_t>& frame)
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
inline bool StatusLinesShown(const PrivateDisplay& display, const std::string& line1, const std::string& line2)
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
inline pid_t StartScanned(const ConfigFolder& config, const PrivateDisplay& display, const SimulatedLine& sim,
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

// The settings of loudspeaker `id` in the simulator's state, in the hex of
// its state file ("id 2 settings 00 06 ... info ...").
inline std::string StateSettings(const std::string& state, int id)
{
    const std::string key = "id " + std::to_string(id) + " settings";
    const std::size_t at = state.find(key);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + key.size();
    return state.substr(from, state.find(" info", from) - from);
}

inline std::string Hex(std::span<const std::uint8_t> bytes)
{
    std::string text;
    char hex[4];
    for (const std::uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, " %02X", b);
        text += hex;
    }
    return text;
}
