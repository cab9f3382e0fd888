// Runs trx-editor as a process, with its own configuration folder and COM1
// pointed at a pseudo-terminal this test holds, and watches what the editor
// does to the line and to its settings.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kDeadline = std::chrono::seconds(30);

// A pseudo-terminal whose far end the editor opens as its serial port.
class PseudoTerminal {
public:
    PseudoTerminal()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        const char* name = ptsname(master_);
        if (name)
            slavePath_ = name;
    }
    ~PseudoTerminal()
    {
        if (master_ >= 0)
            close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Ok() const { return master_ >= 0 && !slavePath_.empty(); }
    const std::string& SlavePath() const { return slavePath_; }

    // Waits up to `ms` for bytes and appends what is there.
    void ReadSome(std::vector<std::uint8_t>& out, int ms) const
    {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN))
            return;
        std::uint8_t buffer[256];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0)
            out.insert(out.end(), buffer, buffer + n);
    }

private:
    int master_ = -1;
    std::string slavePath_;
};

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

pid_t StartEditor(const ConfigFolder& config)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", config.Path().c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    execl(TRX_EDITOR_PROGRAM, TRX_EDITOR_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
}

// True once process `pid` holds `device` open.
bool HoldsOpen(pid_t pid, const std::string& device)
{
    std::error_code error;
    const fs::path fds = fs::path("/proc") / std::to_string(pid) / "fd";
    for (const auto& entry : fs::directory_iterator(fds, error)) {
        std::error_code linkError;
        if (fs::read_symlink(entry.path(), linkError) == device)
            return true;
    }
    return false;
}

// Waits for the process to end; its exit status, or nothing on time-out
// (the process is then killed).
std::optional<int> WaitForExit(pid_t pid)
{
    const auto until = Clock::now() + kDeadline;
    while (Clock::now() < until) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // A child's end raises no event we can poll on here; look again soon.
        poll(nullptr, 0, 10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
}

// Waits until the editor has opened the port behind COM1.
bool WaitUntilConnected(pid_t pid, const PseudoTerminal& pty)
{
    const auto until = Clock::now() + kDeadline;
    std::vector<std::uint8_t> ignored;
    while (Clock::now() < until) {
        if (HoldsOpen(pid, pty.SlavePath()))
            return true;
        pty.ReadSome(ignored, 10);
    }
    return false;
}

std::string ComIni(const PseudoTerminal& pty)
{
    return "[Ports]\nCOM1=" + pty.SlavePath() + "\n";
}

} // namespace

TEST(EditorProcess, ClosingSaysOfflineOnTheLineAndStoresThePort)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    ConfigFolder config;
    config.WriteIni(ComIni(pty));

    const pid_t editor = StartEditor(config);
    ASSERT_GT(editor, 0);
    ASSERT_TRUE(WaitUntilConnected(editor, pty)) << "the editor never opened COM1";

    ASSERT_EQ(kill(editor, SIGTERM), 0);
    std::vector<std::uint8_t> written;
    const auto until = Clock::now() + kDeadline;
    while (Clock::now() < until && (written.empty() || written.back() != 0xF7))
        pty.ReadSome(written, 50);

    EXPECT_EQ(WaitForExit(editor), 0);
    EXPECT_EQ(written, (std::vector<std::uint8_t>{0xF0, 0x31, 0x7F, 0x7F, 0x03, 0x01, 0x00, 0x20, 0x00, 0x13, 0xF7}));
    EXPECT_NE(config.ReadIni().find("SerialPort=1"), std::string::npos) << config.ReadIni();
}

TEST(EditorProcess, SecondCopyLeavesAtOnceAndACrashedCopyBlocksNothing)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    ConfigFolder config;
    config.WriteIni(ComIni(pty));

    const pid_t first = StartEditor(config);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitUntilConnected(first, pty));

    const pid_t second = StartEditor(config);
    EXPECT_EQ(WaitForExit(second), 0);
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first copy must go on running";

    // A copy that dies without cleaning up leaves its socket behind.
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    const pid_t third = StartEditor(config);
    ASSERT_GT(third, 0);
    EXPECT_TRUE(WaitUntilConnected(third, pty)) << "a stale instance must not keep the next copy out";
    kill(third, SIGTERM);
    EXPECT_EQ(WaitForExit(third), 0);
}
