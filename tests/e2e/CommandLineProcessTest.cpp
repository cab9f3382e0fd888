// The programs' command lines, run as a user would run them with no display
// at all: what needs no window must not need one, and a wrong line must be
// told before anything tries to reach a display.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1; // -1: killed by a signal (Qt's abort without a display)
    std::string out;
    std::string err;
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program with only PATH and HOME set: no DISPLAY, no
// WAYLAND_DISPLAY, no QT_QPA_PLATFORM, so Qt would find no display.
Outcome RunWithoutDisplay(const std::string& program, const std::vector<std::string>& args)
{
    const fs::path dir = fs::temp_directory_path() / ("trx-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path out = dir / "out";
    const fs::path err = dir / "err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const std::string home = "HOME=" + dir.string();
        char path[] = "PATH=/usr/bin:/bin";
        std::vector<char*> env{path, const_cast<char*>(home.c_str()), nullptr};
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
            ::_exit(127);
        ::execve(program.c_str(), argv.data(), env.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = ReadAll(out);
    outcome.err = ReadAll(err);
    fs::remove_all(dir);
    return outcome;
}

TEST(CommandLineWithoutDisplay, WrongLinesAreToldOnStandardErrorWithTrxCtlsUsageExit)
{
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"--bogus"}, "trx-editor: unknown option '--bogus'\n"},
        {{"--port"}, "trx-editor: --port needs a device\n"},
        {{"a.ksy", "b.ksy"}, "trx-editor: one project file at most\n"},
        // Qt's own options are no error; the wrong one after them is.
        {{"-platform", "xcb", "-x"}, "trx-editor: unknown option '-x'\n"},
    };
    for (const Case& c : cases) {
        const Outcome run = RunWithoutDisplay(TRX_EDITOR_PROGRAM, c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args.front() << ": " << run.err;
        EXPECT_EQ(run.err, c.says + "Try 'trx-editor --help'.\n") << c.args.front();
        EXPECT_EQ(run.out, "") << c.args.front();
    }
}

TEST(CommandLineWithoutDisplay, HelpAndVersionNeedNoDisplay)
{
    const Outcome help = RunWithoutDisplay(TRX_EDITOR_PROGRAM, {"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: trx-editor", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    const Outcome version = RunWithoutDisplay(TRX_EDITOR_PROGRAM, {"--bogus", "--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "trx-editor 1.0\n");

    const Outcome sim = RunWithoutDisplay(TRX_LINESIM_PROGRAM, {"--version"});
    EXPECT_EQ(sim.exitCode, 0) << sim.err;
    EXPECT_EQ(sim.out, "trx-linesim 1.0\n");
    const Outcome simWrong = RunWithoutDisplay(TRX_LINESIM_PROGRAM, {"--bogus"});
    EXPECT_EQ(simWrong.exitCode, 2);
    EXPECT_NE(simWrong.err.find("Try 'trx-linesim --help'."), std::string::npos) << simWrong.err;
}

} // namespace
