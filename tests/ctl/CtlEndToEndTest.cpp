// Runs trx-ctl as a process against trx-linesim on a pseudo-terminal, each
// with a private configuration folder, and checks what reaches the line,
// what the simulated loudspeakers hold afterwards, the output and the exit
// codes.
#include "LineSimProcess.h"
#include "SettingsFileCases.h"
#include "comm/LineMessages.h"
#include "comm/Messages.h"
#include "model/LoudspeakerSystem.h"
#include "model/dsp/EqFit.h"
#include "model/dsp/FilterList.h"
#include "session/EditMessages.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

// Long enough for a loaded machine; waits end as soon as what they wait for holds.
constexpr auto kDeadline = std::chrono::seconds(30);

// Set in main before the tests run, and removed there after the last one. The fixture makes one
// folder per test below it.
fs::path g_folder;

// A file that does not exist reads as an empty string, which State() relies on while it waits for
// one to appear.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const Bytes& bytes)
{
    // The temporary stream is closed at the end of the statement, so a program started next finds
    // the whole file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A frame as the simulator's log writes it: "F0 31 01 ...".
std::string Hex(const Bytes& frame)
{
    std::string out;
    // Two digits and the terminating zero need three; n bytes come out as 3n - 1 characters, since
    // the first has no space before it.
    char byte[4];
    for (const std::uint8_t b : frame) {
        std::snprintf(byte, sizeof byte, "%02X", b);
        out += (out.empty() ? "" : " ") + std::string(byte);
    }
    return out;
}

// The frames the program wrote, in order, from the simulator's log.
std::vector<std::string> FramesIn(const fs::path& log)
{
    // Reads the log anew at every call. It covers everything since the simulator began, over
    // several runs of trx-ctl, so tests that run it twice compare counts from before and after.
    std::vector<std::string> frames;
    std::istringstream lines(ReadText(log));
    for (std::string line; std::getline(lines, line);) {
        // The match is five characters before the frame: " in  " is skipped and the text from "F0"
        // on is kept. Lines for frames the simulator sent do not match.
        const auto at = line.find(" in  F0");
        if (at != std::string::npos)
            frames.push_back(line.substr(at + 5));
    }
    return frames;
}

// The frames the scan and the end of a run write, which send nothing to a loudspeaker.
bool IsScanFrame(const std::string& frame)
{
    // Greeting, goodbye and probes are compared as whole frames. The status request is known by
    // its form: two digits and a space per byte put page and item at characters 18 to 22, and its
    // 10 bytes make 29 characters.
    if (frame == Hex(line::Encode(line::EditorOnline{true})) || frame == Hex(line::Encode(line::EditorOnline{false})))
        return true;
    // IDs run from 0 to 15, sixteen at most on a line.
    for (std::uint8_t id = 0; id < 16; ++id) {
        if (frame == Hex(line::Encode(line::IdentifyProbe{id})))
            return true;
    }
    // A status request: page 0x01, item 0x01 and no data.
    return frame.size() > 24 && frame.substr(18, 5) == "01 01" && frame.size() <= 32;
}

// One loudspeaker's state as the simulator writes it: settings and information in hex.
struct SimState {
    // Indexed by parameter number: settings[33] is the level, info[18] the mute.
    Bytes settings;
    Bytes info;
};

// trx-linesim, logging the line and writing its loudspeakers' state on
// request in `dir`.
class SimProcess : public LineSimProcess {
public:
    // The base is constructed before dir_, so the arguments are put together by a static function
    // that gets the folder as a parameter instead of reading the member.
    SimProcess(const fs::path& dir, std::vector<std::string> args)
        : LineSimProcess(WithLogAndState(dir, std::move(args))), dir_(dir)
    {
    }

    fs::path Log() const { return dir_ / "line.log"; }

    // Every loudspeaker's state by ID, written on request.
    std::map<int, SimState> State()
    {
        // Asks by signal and waits for the answer in the file. Each call gives the state at that
        // moment; a map returned earlier does not follow later changes.
        const fs::path file = dir_ / "state";
        std::error_code ignored;
        // An old file would end in a newline as well and be taken for the new answer.
        fs::remove(file, ignored);
        ::kill(Pid(), SIGUSR1);
        const auto until = Clock::now() + kDeadline;
        std::string text;
        // The simulator writes the file whole; it is read once it ends in a newline.
        while (Clock::now() < until) {
            text = ReadText(file);
            if (!text.empty() && text.back() == '\n')
                break;
            ::poll(nullptr, 0, 10);
        }
        // A line reads "id N settings hh hh ... info hh hh ...". The words "settings" and "info"
        // choose where the bytes that follow go, and "id" must come before both because it picks
        // the entry.
        std::map<int, SimState> state;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string word;
            int id = -1;
            Bytes* into = nullptr;
            while (words >> word) {
                if (word == "id") {
                    words >> id;
                } else if (word == "settings") {
                    into = &state[id].settings;
                } else if (word == "info") {
                    into = &state[id].info;
                } else if (into != nullptr) {
                    // Bytes are written in hex, while the ID above is read as a decimal number.
                    into->push_back(static_cast<std::uint8_t>(std::stoi(word, nullptr, 16)));
                }
            }
        }
        return state;
    }

private:
    static std::vector<std::string> WithLogAndState(const fs::path& dir, std::vector<std::string> args)
    {
        args.insert(args.end(), {"--log", (dir / "line.log").string(), "--state", (dir / "state").string()});
        return args;
    }

    fs::path dir_;
};

// An exit of -1 means that the program was never started, because no pipe or terminal could be
// opened.
struct CtlRun {
    int exit = -1;
    std::string out;
    std::string err;
};

// Reads both pipes to their end.
void Drain(int outFd, int errFd, CtlRun& run)
{
    // Both are watched together: read one after the other, a program that fills the second pipe
    // would block while the first is still awaited.
    pollfd p[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (open > 0 && Clock::now() < until) {
        if (::poll(p, 2, 1000) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // poll skips negative descriptors, so a closed pipe needs no other mark. POLLHUP is
            // taken too, because a pipe closed without any more data may report nothing else.
            if (p[i].fd < 0 || (p[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
            // Zero is the end of a pipe. A pseudo-terminal whose other side was closed gives an
            // error on Linux instead, and both end the reading here.
            if (n <= 0) {
                ::close(p[i].fd);
                p[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
        }
    }
}

class CtlEndToEnd : public ::testing::Test {
protected:
    // The folder is named after the test, so tests do not see one another's files.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = g_folder / info->name();
        fs::create_directories(dir / "config");
    }
    void TearDown() override
    {
        // With an error code remove_all does not throw; a leftover folder is no reason to fail the
        // test.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // trx-ctl with `args`, stdin empty, its settings folder private; with
    // `onTerminal` its standard error is a terminal, as at a shell.
    CtlRun Ctl(std::vector<std::string> args, bool onTerminal = false)
    {
        // Starts the program, collects its output and returns when it has ended. Whoever passes
        // relative file names may count on them being looked up in `dir`, where the child changes
        // to first.
        CtlRun run;
        int out[2];
        int err[2];
        if (::pipe(out) != 0)
            return run;
        // The two calls report success differently: OpenTerminal with true, pipe with 0.
        if (onTerminal ? !OpenTerminal(err) : ::pipe(err) != 0)
            return run;
        args.insert(args.begin(), TRX_CTL_PROGRAM);
        // These pointers lead into `args`, which must not change any more from here on; execv also
        // needs the null at the end.
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Dropped from the bounding set, the two rights are not regained at exec, so file
            // permissions apply even when the tests run as root.
            if (asTheUser) {
                ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
                ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
            }
            ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
            // 126 here and 127 below follow the shell's custom for a program that could not be
            // run, and differ from the exits 0 to 4 that the tests expect of trx-ctl.
            if (::chdir(dir.c_str()) != 0)
                ::_exit(126);
            // Last chance to change the child's surroundings. It runs after the folder change and
            // before the output is redirected, and affects no other process.
            if (inChild && !inChild())
                ::_exit(kCannotPrepare);
            // Reading a question's answer from here gives the end of input at once, so a command
            // that asks cannot hang the test.
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            ::close(out[0]);
            ::close(err[0]);
            ::execv(TRX_CTL_PROGRAM, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        // The parent has closed its copies of the writing ends just before; otherwise the end
        // would never be seen. Reading comes before waitpid because a program blocked on a full
        // pipe does not exit.
        Drain(out[0], err[0], run);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // As a shell reports it: a program ended by SIGKILL (9) gives 137.
        run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return run;
    }
    // The same on `sim`'s line. What trx-ctl wrote last may reach the
    // simulator after trx-ctl has gone (the terminal hands it over later on
    // a busy machine): the run returns once the simulator has logged as many
    // goodbyes as greetings, each run that opened the line having written
    // both.
    CtlRun Ctl(const SimProcess& sim, std::vector<std::string> args, bool onTerminal = false)
    {
        // The port goes before the command, so the tests' own arguments, options and "--"
        // included, stay as they were written.
        args.insert(args.begin(), {"--port", sim.Path()});
        CtlRun run = Ctl(std::move(args), onTerminal);
        const std::string hello = Hex(line::Encode(line::EditorOnline{true}));
        const std::string goodbye = Hex(line::Encode(line::EditorOnline{false}));
        // A run that never opened the line wrote neither frame, so the counts are equal and the
        // loop ends at the first look. After the deadline the run is returned all the same, and
        // the test's own checks decide.
        for (const auto until = Clock::now() + kDeadline; Clock::now() < until; ::poll(nullptr, 0, 10)) {
            const auto frames = FramesIn(sim.Log());
            if (std::count(frames.begin(), frames.end(), hello) <= std::count(frames.begin(), frames.end(), goodbye))
                break;
        }
        return run;
    }

    // A pseudo-terminal as a pipe would be: [0] the end read here, [1] the
    // program's. Reading ends once the program has closed its end.
    static bool OpenTerminal(int ends[2])
    {
        // O_NOCTTY keeps the new terminal from becoming the controlling one of the tests. The
        // other end can be opened only after grantpt and unlockpt.
        ends[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (ends[0] < 0 || ::grantpt(ends[0]) != 0 || ::unlockpt(ends[0]) != 0)
            return false;
        ends[1] = ::open(::ptsname(ends[0]), O_RDWR | O_NOCTTY);
        return ends[1] >= 0;
    }

    // The frames after the scan's: what a command sent to the loudspeakers.
    static std::vector<std::string> Sent(const SimProcess& sim)
    {
        // Cumulative like FramesIn, and in the order the simulator received them.
        std::vector<std::string> sent;
        for (const std::string& frame : FramesIn(sim.Log())) {
            if (!IsScanFrame(frame))
                sent.push_back(frame);
        }
        return sent;
    }

    // Run in the child before trx-ctl starts; false exits it with kCannotPrepare.
    std::function<bool()> inChild;
    // Different from trx-ctl's own exits, so a test can skip itself when the system does not allow
    // the preparation.
    static constexpr int kCannotPrepare = 77;

    // Working folder of the child and home of the simulator's log and state, removed after the
    // test.
    fs::path dir;
    // Without root's right to read any file, as the user runs it.
    bool asTheUser = false;
};

// A port of 127.0.0.1 that nobody listens on (free when asked).
int FreePort()
{
    // Port 0 in the bind lets the system choose, and getsockname tells what it chose. The socket
    // is closed again without listening, so a connection there is refused. The result is 0 if the
    // bind fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// A device server that accepts and closes at once, as ser2net does when it
// cannot open its serial port: the line is never reached.
class ClosingServer {
public:
    // When listening fails, the constructor returns with port 0 and no thread; the test checks the
    // port before it uses the server.
    ClosingServer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // accept returns an error once the destructor has shut the socket down, which is the
        // thread's only way out.
        thread_ = std::thread([this] {
            for (;;) {
                const int peer = ::accept(fd_, nullptr, nullptr);
                if (peer < 0)
                    return;
                ::close(peer);
            }
        });
    }
    ~ClosingServer()
    {
        ::shutdown(fd_, SHUT_RDWR);
        // The order matters: shutdown wakes the thread, join waits for it, and only then is the
        // descriptor closed, so the thread cannot be left using a number that was given to another
        // file. The thread was not started if listening failed.
        if (thread_.joinable())
            thread_.join();
        ::close(fd_);
    }
    // The thread uses this very object through `this`, and a copy would close the same descriptor
    // twice.
    ClosingServer(const ClosingServer&) = delete;
    ClosingServer& operator=(const ClosingServer&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Makes `folder` a file system of its own, full, in a mount namespace of
// this process alone (a user namespace makes that possible without root);
// `file` is made in it first. False where the system allows no namespace.
bool MountFullFileSystem(const fs::path& folder, const fs::path& file)
{
    // Read before unshare: in a new user namespace without a mapping, getuid no longer gives the
    // real number.
    const std::string uid = std::to_string(::getuid());
    const std::string gid = std::to_string(::getgid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    // Without privileges the kernel accepts a gid_map only after setgroups has been denied. The
    // maps then give the process its own user and group back inside the namespace.
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << uid << " " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << gid << " " << gid << " 1";
    // Hides what was in `folder` for this process and the program it becomes; other processes go
    // on seeing the original, and the mount ends with the namespace.
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
        return false;
    // Made while there is still room, so that the command under test finds a file to replace.
    std::ofstream(file) << "the old project";
    const int fill = ::open((folder / "fill").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::vector<char> block(4096, 'x');
    // Writes until the file system takes nothing more. A partial write counts as progress and is
    // followed by another.
    while (fill >= 0 && ::write(fill, block.data(), block.size()) > 0) {
    }
    // Taken at once, because close may change errno. Any reason other than a full file system
    // makes the preparation fail.
    const bool full = errno == ENOSPC;
    ::close(fill);
    return full;
}

TEST_F(CtlEndToEnd, ScanListsTheSimulatedLoudspeakersWithTheirNames)
{
    // IDs with gaps, so that the ID column cannot be mistaken for a row number.
    SimProcess sim(
        dir, {"--ids", "0,2,5", "--names", "Stage left,Centre,Delay tower", "--groups", "0,1,1", "--models", "0,1,4"});
    ASSERT_TRUE(sim.Ready());
    const CtlRun run = Ctl(sim, {"scan"});
    ASSERT_EQ(run.exit, 0) << run.err;
    std::istringstream lines(run.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    // The heading and one row per loudspeaker.
    ASSERT_EQ(rows.size(), 4u) << run.out;
    EXPECT_EQ(rows[0].substr(0, 13), "ID  GROUP NAM");
    // The columns are 4, 6 and 17 characters wide, 27 in all; 17 leaves a space after the longest
    // name of 16.
    EXPECT_EQ(rows[1].substr(0, 27), "0   0     Stage left       ");
    EXPECT_EQ(rows[2].substr(0, 27), "2   1     Centre           ");
    EXPECT_EQ(rows[3].substr(0, 27), "5   1     Delay tower      ");
    EXPECT_NE(rows[3].find(" ok"), std::string::npos) << "the status was asked for";
    EXPECT_TRUE(Sent(sim).empty()) << "a scan changes nothing";
}

// Follows one value the whole way: the text printed, the frame on the line, the byte in the
// loudspeaker and the value read back by a second run.
TEST_F(CtlEndToEnd, SetWritesTheFrameTheEditorWritesAndTheLoudspeakerTakesIt)
{
    SimProcess sim(dir, {"--count", "3"});
    ASSERT_TRUE(sim.Ready());
    const CtlRun run = Ctl(sim, {"set", "1", "eq3.gain=+3"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out, "ID 1 (Speaker 2): eq3.gain = +3 dB\n");
    // What the editor's handler test expects of the same fader edit
    // (parameter 12, gain index 21 for +3 dB) to loudspeaker 1 in group 0.
    EXPECT_EQ(Sent(sim), (std::vector<std::string>{Hex(messages::SettingsValueSet({1, 0}, 12, 21))}));
    // Each band has four settings and the gain of band 1 is number 4, so that of band 3 is 4 + 2 *
    // 4 = 12. 0 dB is 18, one step per dB here, and +3 dB is 21.
    auto state = sim.State();
    ASSERT_EQ(state[1].settings.size(), 36u);
    EXPECT_EQ(state[1].settings[12], 21);
    EXPECT_EQ(state[0].settings[12], 18) << "another loudspeaker keeps its value";

    // The second run knows nothing of the first; what it prints was read from the loudspeaker, in
    // the order asked for.
    const CtlRun get = Ctl(sim, {"get", "1", "eq3.gain", "eq2.gain"});
    ASSERT_EQ(get.exit, 0) << get.err;
    EXPECT_EQ(get.out, "eq3.gain = +3 dB\neq2.gain = 0 dB\n");
}

// Compares the complete traffic and not only Sent(), which would hide probes to other IDs.
TEST_F(CtlEndToEnd, ACommandForOneLoudspeakerProbesThatOneAlone)
{
    SimProcess sim(dir, {"--count", "3"});
    ASSERT_TRUE(sim.Ready());
    const CtlRun run = Ctl(sim, {"set", "1", "level=-6"});
    ASSERT_EQ(run.exit, 0) << run.err;
    // Greeting, one probe, the value, goodbye. A level of -6 dB goes out as 6, without its sign.
    EXPECT_EQ(FramesIn(sim.Log()), (std::vector<std::string>{Hex(line::Encode(line::EditorOnline{true})),
                                                             Hex(line::Encode(line::IdentifyProbe{1})),
                                                             Hex(messages::SettingsValueSet({1, 0}, 33, 6)),
                                                             Hex(line::Encode(line::EditorOnline{false}))}));
    EXPECT_EQ(sim.State()[1].settings[33], 6);

    // The option after the command and its arguments, as getopt_long takes it.
    const CtlRun get = Ctl(sim, {"get", "1", "level", "--json"});
    ASSERT_EQ(get.exit, 0) << get.err;
    EXPECT_EQ(get.out, "{\"loudspeakers\":[{\"id\":1,\"group\":0,\"name\":\"Speaker 2\",\"settings\":{\"level\":"
                       "{\"value\":-6,\"unit\":\"dB\",\"text\":\"-6 dB\"}}}]}\n");

    // An ID that does not answer is said so after its one probe.
    const std::size_t before = FramesIn(sim.Log()).size();
    const CtlRun absent = Ctl(sim, {"mute", "9", "on"});
    // The same exit as for a line where nobody answers.
    EXPECT_EQ(absent.exit, 3);
    EXPECT_EQ(absent.err, "trx-ctl: no loudspeaker with ID 9 answered\n");
    const auto frames = FramesIn(sim.Log());
    // Greeting, probe and goodbye are the three frames; the probe is the middle one.
    ASSERT_EQ(frames.size(), before + 3);
    EXPECT_EQ(frames[before + 1], Hex(line::Encode(line::IdentifyProbe{9})));
}

TEST_F(CtlEndToEnd, SetOnAGroupAddressesTheGroupAsLinkDoes)
{
    // IDs 0 and 2 share group 0 with ID 1, of group 1, between them, so a range of IDs could not
    // pass for the group.
    SimProcess sim(dir, {"--count", "3", "--groups", "0,1,0"});
    ASSERT_TRUE(sim.Ready());
    const CtlRun run = Ctl(sim, {"set", "group:0", "level=-3", "delay=5m"});
    ASSERT_EQ(run.exit, 0) << run.err;
    // 5 * 138.33 = 691.65, rounded to 692.
    const std::uint16_t samples = 692; // 5 m at 138.33 samples a metre
    // One frame per value for the whole group, to device 0x7F, in the order of the arguments.
    EXPECT_EQ(Sent(sim), (std::vector<std::string>{Hex(messages::SettingsValueSet({0x7F, 0}, 33, 3)),
                                                   Hex(messages::SettingsValueSet({0x7F, 0}, 28, samples))}));
    auto state = sim.State();
    EXPECT_EQ(state[0].settings[33], 3);
    EXPECT_EQ(state[1].settings[33], 0) << "another group keeps its value";
    EXPECT_EQ(state[2].settings[33], 3);

    // All: each group in turn, as LINK reaches it.
    const CtlRun all = Ctl(sim, {"set", "all", "comp.on=on"});
    ASSERT_EQ(all.exit, 0) << all.err;
    const auto sent = Sent(sim);
    // Two frames from the run before and two new ones, one for each group in use rather than one
    // per loudspeaker.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2], Hex(messages::SettingsValueSet({0x7F, 0}, 0, 1)));
    EXPECT_EQ(sent[3], Hex(messages::SettingsValueSet({0x7F, 1}, 0, 1)));
    state = sim.State();
    for (const int id : {0, 1, 2})
        EXPECT_EQ(state[id].settings[0], 1) << id;
}

// send compares the file with what the loudspeakers hold and transmits only differences, so
// sending back what was just saved must put nothing on the line.
TEST_F(CtlEndToEnd, SaveThenSendOfTheSameFileLeavesTheSettingsAsTheyWere)
{
    SimProcess sim(dir, {"--count", "3"});
    ASSERT_TRUE(sim.Ready());
    // Moves the values away from the defaults; otherwise a file full of defaults would pass for a
    // correct one.
    ASSERT_EQ(Ctl(sim, {"set", "all", "level=-6", "comp.on=on", "xover.freq=100"}).exit, 0);
    const auto before = sim.State();

    const CtlRun save = Ctl(sim, {"save", "rig"});
    ASSERT_EQ(save.exit, 0) << save.err;
    // "rig" has become rig.ksy, with one record of 44 bytes per loudspeaker.
    EXPECT_EQ(fs::file_size(dir / "rig.ksy"), 3u * 44u);
    const std::size_t sentBefore = Sent(sim).size();

    const CtlRun send = Ctl(sim, {"send", "rig.ksy"});
    ASSERT_EQ(send.exit, 0) << send.err;
    // The simulator reads and logs what trx-ctl wrote after trx-ctl is gone.
    // Ctl() has waited for trx-ctl's goodbye, the last thing it wrote.
    EXPECT_EQ(Sent(sim).size(), sentBefore) << "the loudspeakers hold the project already: nothing to send";
    const auto after = sim.State();
    for (const int id : {0, 1, 2}) {
        // at() fails on an ID missing from the state, where [] would add an empty entry and
        // compare two empty ones as equal.
        EXPECT_EQ(after.at(id).settings, before.at(id).settings) << id;
        EXPECT_EQ(after.at(id).info, before.at(id).info) << id;
    }
}

TEST_F(CtlEndToEnd, SendSaysWhatWasLeftOver)
{
    SimProcess sim(dir, {"--count", "2"});
    ASSERT_TRUE(sim.Ready());
    // Three records for two loudspeakers. The file was written without a companion, so nothing but
    // their order assigns the records.
    Bytes project;
    for (int k = 0; k < 3; ++k) {
        const auto record = LoudspeakerSettings::Default().Bytes();
        project.insert(project.end(), record.begin(), record.end());
    }
    WriteFile(dir / "three.ksy", project);
    const CtlRun send = Ctl(sim, {"--json", "send", "three.ksy"});
    ASSERT_EQ(send.exit, 0) << send.err;
    // JSON counts records from 0: the third is 2.
    EXPECT_NE(send.out.find("\"recordsLeftOver\":[2]"), std::string::npos) << send.out;
}

// A project saved from IDs 0..3 (ID 3 a model of the low-pass kind), each
// loudspeaker at its own level, then sent to lines that have changed.
struct KnownLoudspeakersEndToEnd : CtlEndToEnd {
    // What the four loudspeakers held when the project was saved, by the IDs they had then.
    std::map<int, SimState> saved;

    // The simulator lives only inside this function. It has ended before a test starts its own in
    // the same folder.
    void SaveFromFour()
    {
        // Four different levels tell the records apart; the simulators the tests start mostly
        // leave the levels at their default, so each record brings one change.
        SimProcess sim(
            dir, {"--ids", "0,1,2,3", "--models", "1,1,1,4", "--names", "LEFT,RIGHT,SUB,FILL", "--levels", "3,6,9,12"});
        ASSERT_TRUE(sim.Ready());
        const CtlRun save = Ctl(sim, {"save", "show"});
        ASSERT_EQ(save.exit, 0) << save.err;
        // The companion beside the project holds what the later matching by ID and name needs.
        ASSERT_TRUE(fs::exists(dir / "show.ksy.json"));
        saved = sim.State();
    }
    // Waits until the simulator has logged `count` frames after the scan's.
    static std::size_t WaitSent(const SimProcess& sim, std::size_t count)
    {
        // Gives up after 10 seconds and returns the number found. It may be larger than asked for,
        // so comparing it with == also catches frames too many.
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (Sent(sim).size() < count && Clock::now() < until)
            ::poll(nullptr, 0, 20);
        return Sent(sim).size();
    }
};

TEST_F(KnownLoudspeakersEndToEnd, ALoudspeakerTakenOffLeavesItsRecordUnsentAndEveryOtherGetsItsOwn)
{
    SaveFromFour();
    // ID 2 is gone. Matched by row, record 3 would now go to ID 3; matched by ID, it must stay
    // unsent.
    SimProcess sim(dir, {"--ids", "0,1,3", "--models", "1,1,4", "--names", "LEFT,RIGHT,FILL"});
    ASSERT_TRUE(sim.Ready());
    const auto before = sim.State();

    const CtlRun dry = Ctl(sim, {"send", "--dry-run", "show.ksy"});
    ASSERT_EQ(dry.exit, 0) << dry.err;
    // Text counts records from 1 while the JSON below counts from 0, so "record 3" and the 2 in
    // recordsLeftOver are the same one.
    EXPECT_EQ(dry.out, "record 1 (ID 0, LEFT, model 1) -> ID 0 (LEFT) model 1, by ID: 1 setting changes (level)\n"
                       "record 2 (ID 1, RIGHT, model 1) -> ID 1 (RIGHT) model 1, by ID: 1 setting changes (level)\n"
                       "record 3 (ID 2, SUB, model 1): no loudspeaker, not sent\n"
                       "record 4 (ID 3, FILL, model 4) -> ID 3 (FILL) model 4, by ID: 1 setting changes (level)\n");
    EXPECT_TRUE(Sent(sim).empty()) << "a dry run sends nothing";

    const CtlRun send = Ctl(sim, {"--json", "send", "show.ksy"});
    ASSERT_EQ(send.exit, 0) << send.err;
    EXPECT_NE(send.out.find("\"sent\":[{\"id\":0,\"record\":0},{\"id\":1,\"record\":1},{\"id\":3,\"record\":3}],"
                            "\"recordsLeftOver\":[2]"),
              std::string::npos)
        << send.out;
    EXPECT_EQ(WaitSent(sim, 3), 3u) << "one block to each loudspeaker that has its record";
    const auto after = sim.State();
    for (const int id : {0, 1, 3}) {
        EXPECT_EQ(after.at(id).settings, saved.at(id).settings) << id;
        // Shows that the send changed something: with equal settings beforehand, the check above
        // would hold without it.
        EXPECT_NE(after.at(id).settings, before.at(id).settings) << id;
        // A project carries settings only into the loudspeakers here; names, groups and mutes
        // stay.
        EXPECT_EQ(after.at(id).info, before.at(id).info) << id;
    }
}

// SUB has moved from ID 2 to 9. No loudspeaker has the record's ID any more, so the name decides.
TEST_F(KnownLoudspeakersEndToEnd, ARenumberedLoudspeakerIsMatchedByItsName)
{
    SaveFromFour();
    SimProcess sim(dir, {"--ids", "0,1,9,3", "--models", "1,1,1,4", "--names", "LEFT,RIGHT,SUB,FILL"});
    ASSERT_TRUE(sim.Ready());
    const CtlRun dry = Ctl(sim, {"send", "--dry-run", "show.ksy"});
    ASSERT_EQ(dry.exit, 0) << dry.err;
    EXPECT_NE(dry.out.find("record 3 (ID 2, SUB, model 1) -> ID 9 (SUB) model 1, by name: 1 setting changes (level)\n"),
              std::string::npos)
        << dry.out;
    ASSERT_EQ(Ctl(sim, {"send", "show.ksy"}).exit, 0);
    EXPECT_EQ(WaitSent(sim, 4), 4u);
    // The state is looked up under the new ID and the saved one under the old.
    EXPECT_EQ(sim.State().at(9).settings, saved.at(2).settings);
}

TEST_F(KnownLoudspeakersEndToEnd, ARecordForTheOtherCrossoverKindIsRefusedUnlessOverridden)
{
    SaveFromFour();
    // ID and name of record 4 still match, but ID 3 is now model 1 where the record was saved from
    // model 4, the low-pass kind.
    SimProcess sim(dir, {"--ids", "0,1,2,3", "--models", "1,1,1,1", "--names", "LEFT,RIGHT,SUB,FILL"});
    ASSERT_TRUE(sim.Ready());
    const auto before = sim.State();
    const CtlRun dry = Ctl(sim, {"send", "--dry-run", "show.ksy"});
    EXPECT_NE(dry.out.find("record 4 (ID 3, FILL, model 4) -> ID 3 (FILL) model 1, by ID: 1 setting changes "
                           "(level)\nERROR: the other crossover kind, not sent\n"),
              std::string::npos)
        << dry.out;
    // diff must reach the same verdict as the dry run, here in its JSON form.
    const CtlRun json = Ctl(sim, {"--json", "diff", "show.ksy"});
    ASSERT_EQ(json.exit, 0) << json.err;
    EXPECT_NE(json.out.find("\"otherCrossoverKind\":true,\"sent\":false"), std::string::npos) << json.out;

    const CtlRun send = Ctl(sim, {"send", "show.ksy"});
    // A record held back does not make the run fail; the output names it and the other three are
    // sent.
    ASSERT_EQ(send.exit, 0) << send.err;
    EXPECT_NE(send.out.find("Not sent, the other crossover kind: record 4."), std::string::npos) << send.out;
    EXPECT_EQ(WaitSent(sim, 3), 3u);
    EXPECT_EQ(sim.State().at(3).settings, before.at(3).settings);

    // The override counts from 1, as the message above did.
    ASSERT_EQ(Ctl(sim, {"send", "--override", "4", "show.ksy"}).exit, 0);
    // Three frames from the first send and one from this.
    EXPECT_EQ(WaitSent(sim, 4), 4u) << "the others hold their records already";
    EXPECT_EQ(sim.State().at(3).settings, saved.at(3).settings);
}

TEST_F(KnownLoudspeakersEndToEnd, OneBandThatDiffersIsTheOneValueOnTheWire)
{
    SaveFromFour();
    // Same levels as in the saved rig, so before the edit below the project and the line agree
    // completely.
    SimProcess sim(
        dir, {"--ids", "0,1,2,3", "--models", "1,1,1,4", "--names", "LEFT,RIGHT,SUB,FILL", "--levels", "3,6,9,12"});
    ASSERT_TRUE(sim.Ready());
    ASSERT_EQ(Ctl(sim, {"set", "1", "eq3.gain=+3"}).exit, 0);
    ASSERT_EQ(WaitSent(sim, 1), 1u);
    // Kept as the pattern of a single-value frame, with which the frame from send is compared.
    const std::string set = Sent(sim)[0];

    const CtlRun dry = Ctl(sim, {"send", "--dry-run", "show.ksy"});
    EXPECT_NE(dry.out.find("record 2 (ID 1, RIGHT, model 1) -> ID 1 (RIGHT) model 1, by ID: 1 setting changes (EQ "
                           "band 3)\n"),
              std::string::npos)
        << dry.out;
    ASSERT_EQ(Ctl(sim, {"send", "show.ksy"}).exit, 0);
    EXPECT_EQ(WaitSent(sim, 2), 2u);
    // Ctl() has waited for trx-ctl's goodbye: nothing it wrote is still on its way.
    const std::vector<std::string> sent = Sent(sim);
    ASSERT_EQ(sent.size(), 2u) << "one value, nothing else";
    // Equal length rules out a whole settings block, and different text rules out the edit being
    // sent again: band 3 goes from 21 back to 18.
    EXPECT_EQ(sent[1].size(), set.size()) << "a single value, as the edit was: " << sent[1];
    EXPECT_NE(sent[1], set) << "the band's own value back";
    EXPECT_EQ(sim.State().at(1).settings, saved.at(1).settings);
}

TEST_F(KnownLoudspeakersEndToEnd, ADamagedCompanionIsNamedAndTheRecordsGoByRow)
{
    SaveFromFour();
    // Not valid JSON, so IDs and names are unavailable. The project file itself is unharmed and
    // still usable.
    WriteFile(dir / "show.ksy.json", Bytes{'{', 'x'});
    SimProcess sim(dir, {"--ids", "0,1,3", "--names", "LEFT,RIGHT,FILL"});
    ASSERT_TRUE(sim.Ready());
    const CtlRun send = Ctl(sim, {"send", "show.ksy"});
    // A damaged companion is a warning: the run goes on and succeeds.
    ASSERT_EQ(send.exit, 0) << send.err;
    EXPECT_NE(send.err.find("trx-ctl: The loudspeaker file show.ksy.json is damaged (not a JSON object)"),
              std::string::npos)
        << send.err;
    EXPECT_EQ(WaitSent(sim, 3), 3u);
    // By row, the third record, saved from ID 2, goes to the third loudspeaker found, which is ID
    // 3. With the companion intact it would have been left over.
    EXPECT_EQ(sim.State().at(3).settings, saved.at(2).settings) << "record 3 to the third found";
}

// The expected frames are not written out but asked of the class that holds the editor's rule, so
// the command and the editor cannot drift apart unnoticed.
TEST_F(CtlEndToEnd, MuteAndSoloFollowTheEditorsRules)
{
    SimProcess sim(dir, {"--count", "3"});
    ASSERT_TRUE(sim.Ready());
    const CtlRun solo = Ctl(sim, {"solo", "1", "on"});
    ASSERT_EQ(solo.exit, 0) << solo.err;
    // The rule as the editor's system panel applies it to the three found.
    CLoudspeakerSystem system;
    for (int i = 0; i < 3; ++i)
        system.Add();
    // Three loudspeakers are added and counted as found, as the scan on this line reports them,
    // before the key for loudspeaker 1 is pressed.
    system.SetFound(3);
    std::vector<std::string> expected;
    for (const auto& m : system.PressModeKey(CLoudspeakerSystem::ModeKey::Solo, 1))
        expected.push_back(Hex(line::Encode(line::MuteSet{m.to, m.muted})));
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Sent(sim), expected);
    EXPECT_EQ(solo.out, "ID 0 (Speaker 1): muted\nID 1 (Speaker 2): soloed\nID 2 (Speaker 3): muted\n");
    auto state = sim.State();
    // Information byte 18 is the mute, number 0x12 on the line. Solo reaches the loudspeakers as
    // mutes of the others.
    EXPECT_EQ(state[0].info[18], 1);
    EXPECT_EQ(state[1].info[18], 0);
    EXPECT_EQ(state[2].info[18], 1);

    // The muted ones come back muted from their scan; mute all off lets them play.
    const CtlRun mute = Ctl(sim, {"mute", "all", "off"});
    ASSERT_EQ(mute.exit, 0) << mute.err;
    // The solo of the first run is not remembered: a new run knows the mutes from the scan and
    // nothing more.
    EXPECT_EQ(mute.out, "ID 0 (Speaker 1): playing\nID 1 (Speaker 2): playing\nID 2 (Speaker 3): playing\n");
    state = sim.State();
    for (const int id : {0, 1, 2})
        EXPECT_EQ(state[id].info[18], 0) << id;
}

TEST_F(CtlEndToEnd, NameAndGroupReachTheOneLoudspeaker)
{
    SimProcess sim(dir, {"--count", "2"});
    ASSERT_TRUE(sim.Ready());
    ASSERT_EQ(Ctl(sim, {"name", "1", "Balcony"}).exit, 0);
    ASSERT_EQ(Ctl(sim, {"group", "1", "4"}).exit, 0);
    // Read back by a separate run, so the row shows what the loudspeaker took and not what the
    // command believed it had sent.
    const CtlRun scan = Ctl(sim, {"scan"});
    EXPECT_NE(scan.out.find("1   4     Balcony"), std::string::npos) << scan.out;
}

TEST_F(CtlEndToEnd, StoreAsksFirstAndStoresWithYes)
{
    SimProcess sim(dir, {"--count", "1"});
    ASSERT_TRUE(sim.Ready());
    // Standard input is empty, so nobody can confirm. The command must refuse, name --yes and send
    // nothing.
    const CtlRun asked = Ctl(sim, {"store", "0"});
    EXPECT_EQ(asked.exit, 4);
    EXPECT_NE(asked.err.find("--yes"), std::string::npos);
    EXPECT_TRUE(Sent(sim).empty());
    const CtlRun stored = Ctl(sim, {"--yes", "store", "0"});
    ASSERT_EQ(stored.exit, 0) << stored.err;
    // Settings and information are stored by separate commands, settings first, to the same
    // location.
    const std::vector<std::string> expected{
        Hex(line::Encode(
            line::StoreCommand{{0, 0}, line::StoreCommand::kSettingsPage, editmessages::kUserPresetLocation})),
        Hex(line::Encode(
            line::StoreCommand{{0, 0}, line::StoreCommand::kInfoPage, editmessages::kUserPresetLocation}))};
    EXPECT_EQ(Sent(sim), expected);
}

TEST_F(CtlEndToEnd, DumpAndFirmwareArriveByteForByte)
{
    // The header's last four bytes are a length, low byte first: 0x0BB8 = 3000, the number of
    // bytes added below.
    Bytes dump = {'A', 'F', 'D', ' ', 0xB8, 0x0B, 0, 0};
    for (int i = 0; i < 3000; ++i)
        dump.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    WriteFile(dir / "show.kmw", dump);
    // A pattern that fills the range of byte values, so a byte lost, doubled or cut to seven bits
    // would show in the comparison.
    Bytes code(5000);
    for (std::size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<std::uint8_t>(i * 131 + 17);
    WriteFile(dir / "code.bin", code);

    {
        // In a block of its own, so that this simulator has ended before the next one starts in
        // the same folder.
        SimProcess sim(dir, {"--count", "2", "--received", (dir / "dumped").string()});
        ASSERT_TRUE(sim.Ready());
        const CtlRun run = Ctl(sim, {"dump", "1", "show.kmw"});
        ASSERT_EQ(run.exit, 0) << run.err;
        const std::string got = ReadText(dir / "dumped");
        EXPECT_EQ(Bytes(got.begin(), got.end()), dump);
        // Standard error is a pipe here, not a terminal, and still gets progress, as lines.
        EXPECT_NE(run.err.find("Sending dump to loudspeaker 1: 50%"), std::string::npos) << "plain progress lines";
    }
    {
        // ID 0 is in its loader, and --nak 3 makes the transfer meet a refusal. The file received
        // must nevertheless match, with nothing missing and nothing twice.
        SimProcess sim(dir, {"--ids", "0,1", "--loader", "0", "--nak", "3", "--received", (dir / "loaded").string()});
        ASSERT_TRUE(sim.Ready());
        const CtlRun run = Ctl(sim, {"firmware", "0", "code.bin"});
        ASSERT_EQ(run.exit, 0) << run.err;
        Bytes expected = code;
        // The loader takes blocks of 128 bytes: 5000 bytes need 40, which is 5120, and the last
        // 120 are filled with FF.
        expected.resize(40 * 128, 0xFF);
        const std::string got = ReadText(dir / "loaded");
        EXPECT_EQ(Bytes(got.begin(), got.end()), expected);
    }
}

TEST_F(CtlEndToEnd, FirmwareWaitsForTheLoaderAsLongAsAskedThenExitsThree)
{
    WriteFile(dir / "code.bin", Bytes(300, 0x5A));
    // Loudspeakers that answer frames, none of them in its loader.
    SimProcess sim(dir, {"--count", "2"});
    ASSERT_TRUE(sim.Ready());
    // The unit is in the singular for 1.
    const std::string said = "The loader of loudspeaker 1 did not prompt within 1 second!";

    const CtlRun piped = Ctl(sim, {"firmware", "--wait", "1", "1", "code.bin"});
    EXPECT_EQ(piped.exit, 3);
    // Compared whole, so a waiting text in a log or script would fail the test.
    EXPECT_EQ(piped.err, "trx-ctl: " + said + "\n") << "no waiting text without a terminal";
    EXPECT_TRUE(piped.out.empty()) << piped.out;

    const CtlRun shown = Ctl(sim, {"--wait=1", "firmware", "1", "code.bin"}, true);
    EXPECT_EQ(shown.exit, 3);
    const auto waiting = shown.err.find("Waiting for the loudspeaker's loader...");
    EXPECT_NE(waiting, std::string::npos) << shown.err;
    // The search starts at the waiting text, which makes the order part of the check.
    EXPECT_NE(shown.err.find("trx-ctl: " + said, waiting), std::string::npos) << shown.err;

    const CtlRun json = Ctl(sim, {"--json", "--wait", "1", "firmware", "1", "code.bin"});
    EXPECT_EQ(json.exit, 3);
    // With --json the failure is an answer on standard output, and the exit stays 3.
    EXPECT_EQ(json.out, "{\"id\":1,\"done\":false,\"message\":\"" + said + "\"}\n");
    // The text after << is evaluated only on failure, when there is a first frame to show.
    EXPECT_TRUE(Sent(sim).empty()) << Sent(sim).front();
}

TEST_F(CtlEndToEnd, FileErrorsSayTheSystemsReason)
{
    SimProcess sim(dir, {"--count", "2"});
    ASSERT_TRUE(sim.Ready());
    fs::create_directories(dir / "full");
    // Set as a hook so that the mount happens in the child alone. The tests and the simulator keep
    // seeing the ordinary folder, and nothing has to be unmounted.
    inChild = [this] { return MountFullFileSystem(dir / "full", dir / "full" / "old.ksy"); };
    const CtlRun full = Ctl(sim, {"save", "full/old.ksy"});
    // Cleared before the other runs below, which need the ordinary folder.
    inChild = nullptr;
    // Some systems allow no user namespaces. Skipping ends the test here, the cases below
    // included.
    if (full.exit == kCannotPrepare)
        GTEST_SKIP() << "no mount namespace for a full file system here";
    EXPECT_EQ(full.exit, 4);
    EXPECT_EQ(full.err, "trx-ctl: cannot write full/old.ksy: No space left on device\n");

    // A plain file used as a folder name further down, which makes the system answer "Not a
    // directory".
    WriteFile(dir / "plain", {1});
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"send", "missing.ksy"}, "trx-ctl: cannot read missing.ksy: No such file or directory\n"},
        {{"firmware", "1", "plain/code.bin"},
         "trx-ctl: The file \"code.bin\" could not be opened! plain/code.bin: Not a directory\n"},
        {{"dump", "1", "missing.kmw"},
         "trx-ctl: The file \"missing.kmw\" could not be opened! missing.kmw: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const CtlRun run = Ctl(sim, c.args);
        EXPECT_EQ(run.exit, 4) << c.args[1];
        EXPECT_EQ(run.err, c.message);
    }
}

TEST_F(CtlEndToEnd, SilentLineGivesExitThree)
{
    // Both loudspeakers exist but keep quiet, so the port opens and the scan comes back empty:
    // exit 3, and not the 2 of a port that cannot be opened.
    SimProcess sim(dir, {"--ids", "0,1", "--silent", "0,1"});
    ASSERT_TRUE(sim.Ready());
    const CtlRun run = Ctl(sim, {"scan"});
    EXPECT_EQ(run.exit, 3);
    EXPECT_EQ(run.err, "trx-ctl: no loudspeaker answered on " + sim.Path() + "\n");
}

TEST_F(CtlEndToEnd, MissingPortGivesExitTwoWithTheEditorsReason)
{
    // The port named as it was written, the remedy in the command line's words.
    const CtlRun run = Ctl({"--port", (dir / "no-such-tty").string(), "scan"});
    // 2 means that the line could not be reached at all; compare 3 for a line on which nobody
    // answers.
    EXPECT_EQ(run.exit, 2);
    EXPECT_EQ(run.err, "trx-ctl: The port " + (dir / "no-such-tty").string() +
                           " was not found.\nCheck that the adapter is plugged in, or name another port with --port "
                           "(COMn, a device, socket://HOST:PORT or rfc2217://HOST:PORT).\n");

    // COMn goes through the editor's settings, as the editor resolves it.
    fs::create_directories(dir / "config" / "Ostra Audio");
    std::ofstream(dir / "config" / "Ostra Audio" / "T-RX Editor.ini")
        << "[Ports]\nCOM3=" << (dir / "gone").string() << "\n";
    const CtlRun com = Ctl({"--port", "COM3", "scan"});
    EXPECT_EQ(com.exit, 2);
    // Both names appear: the one typed and the device the settings translate it to.
    EXPECT_NE(com.err.find("The port COM3 (" + (dir / "gone").string() + ") was not found."), std::string::npos)
        << com.err;
}

// The editor's settings are only read: a file trx-ctl cannot use is named on
// one line and left exactly as it is, a link's target too, and the command
// goes on with the default settings.
TEST_F(CtlEndToEnd, AnUnusableSettingsFileIsNamedAndLeftAsItIs)
{
    SimProcess sim(dir, {"--count", "1"});
    ASSERT_TRUE(sim.Ready());
    // Some cases rest on file permissions, which root would otherwise read past.
    asTheUser = true;
    const fs::path folder = dir / "config" / "Ostra Audio";
    const fs::path file = folder / "T-RX Editor.ini";
    const fs::path elsewhere = dir / "elsewhere";
    for (const settingsfiles::Case& c : settingsfiles::kCases) {
        // Each case starts with two empty folders; `elsewhere` takes the target when the settings
        // file is a link.
        fs::remove_all(folder);
        fs::remove_all(elsewhere);
        fs::create_directories(folder);
        fs::create_directories(elsewhere);
        ASSERT_TRUE(c.make(file, elsewhere)) << c.what;
        // Taken after the case is made and before the run, so any difference afterwards comes from
        // trx-ctl.
        const settingsfiles::Snapshot before = settingsfiles::SnapshotOf(folder);
        const settingsfiles::Snapshot elsewhereBefore = settingsfiles::SnapshotOf(elsewhere);
        const CtlRun run = Ctl(sim, {"scan"});
        EXPECT_EQ(run.exit, 0) << c.what << ": " << run.err;
        EXPECT_NE(run.out.find("ID  GROUP"), std::string::npos) << c.what << ": " << run.out;
        // The whole of standard error, so a second warning or a repeated one would be noticed.
        EXPECT_EQ(run.err, "trx-ctl: the editor's settings file " + file.string() + " " + c.ctlSays +
                               "; using the default settings\n")
            << c.what;
        EXPECT_EQ(settingsfiles::SnapshotOf(folder), before) << c.what << ": nothing written, renamed or removed";
        EXPECT_EQ(settingsfiles::SnapshotOf(elsewhere), elsewhereBefore) << c.what;
    }
}

TEST_F(CtlEndToEnd, RefusedInputSaysWhyAndSendsNothing)
{
    // Projects that fail by size alone: 50 bytes are one record and 6 bytes over, 17 * 44 = 748
    // bytes are one record more than a line has loudspeakers, and an empty file has none.
    Bytes record(44, 0);
    WriteFile(dir / "short.ksy", Bytes(50, 0));
    Bytes seventeen;
    for (int k = 0; k < 17; ++k)
        seventeen.insert(seventeen.end(), record.begin(), record.end());
    WriteFile(dir / "long.ksy", seventeen);
    WriteFile(dir / "empty.ksy", {});

    ClosingServer closing;
    // 0 would mean that the server is not listening, and its row would then test something else.
    ASSERT_NE(closing.Port(), 0);
    // Nobody listens on the first address and the second hangs up at once: two failures that need
    // different messages.
    const std::string nobody = "127.0.0.1:" + std::to_string(FreePort());
    const std::string closes = "127.0.0.1:" + std::to_string(closing.Port());
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string message;
        // The line, when not the simulator's ("-" for none at all).
        std::string port = {};
    };
    // Exit 1 is for a line that is written wrongly, 2 for a port that fails, 3 for nobody
    // answering and 4 for input that is refused. Each row checks that the message contains the
    // text given, so a fragment is enough.
    const Case cases[] = {
        {{"bogus"}, 1, "trx-ctl: unknown command bogus\n"},
        {{"set", "1"}, 1, "too few arguments"},
        {{"set", "1", "eq3.gain"}, 1, "\"eq3.gain\" is not PARAM=VALUE"},
        {{"set", "1", "eq7.gain=0"}, 4, "unknown parameter eq7.gain"},
        {{"get", "1", "volume"}, 4, "unknown parameter volume"},
        {{"set", "1", "eq3.gain=+13"}, 4, "eq3.gain: 13 dB is out of range: -12 to +12 dB"},
        {{"set", "1", "eq3.freq=1001"}, 4, "eq3.freq: 1001 Hz lies between steps: the nearest allowed values are"},
        {{"set", "1", "level=-3", "delay=4.5m"}, 4, "delay: 4.5 m lies between steps"},
        {{"set", "1", "comp.mode=loud"}, 4, "comp.mode: \"loud\" is not one of soft, normal, hard"},
        {{"set", "1", "eq1.type=high cut"}, 4, "eq1.type: \"high cut\" is not one of low cut, low shelve, parametric"},
        {{"set", "1", "eq6.type=low-cut"}, 4, "eq6.type: \"low-cut\" is not one of parametric, high shelve, high cut"},
        {{"set", "group:0", "eq1.type=low cut", "eq4.type=high shelve"},
         4,
         "eq4.type: \"high shelve\" is not one of parametric"},
        {{"set", "7", "level=-3"}, 3, "trx-ctl: no loudspeaker with ID 7 answered\n"},
        {{"set", "group:9", "level=-3"}, 3, "trx-ctl: no loudspeaker of group 9 answered\n"},
        {{"name", "1", "A name far too long"}, 4, "a name has 16 characters at most"},
        {{"group", "1", "17"}, 4, "the group is a number from 0 to 16"},
        {{"send", "short.ksy"}, 4, "short.ksy is not a project: 50 bytes are not a whole number of 44-byte records"},
        {{"send", "empty.ksy"}, 4, "empty.ksy is not a project"},
        {{"send", "long.ksy"}, 4, "long.ksy holds 17 records; a line has 16 loudspeakers at most"},
        {{"dump", "1", "missing.kmw"}, 4, "missing.kmw"},
        {{"firmware", "--wait", "0", "1", "code.bin"}, 1, "--wait needs a number of seconds from 1 to 3600"},
        {{"--wait", "5", "scan"}, 1, "--wait is for firmware only"},
        // A slip gets the word meant.
        {{"sett", "1", "level=-3"}, 1, "trx-ctl: unknown command sett; did you mean set?\n"},
        {{"get", "1", "eq3.gian"}, 4, "trx-ctl: unknown parameter eq3.gian; did you mean eq3.gain?\n"},
        {{"set", "1", "eq3.gian=+3"}, 4, "did you mean eq3.gain?"},
        {{"get", "1", "volume"}, 4, "unknown parameter volume (trx-ctl get --help lists them)"},
        // Options after the command are options.
        {{"set", "1", "level=-3", "--jsno"}, 1, "trx-ctl: unknown option --jsno; did you mean --json?\n"},
        {{"name", "1", "-Left-"}, 1, "unknown option -L (an argument that begins with - goes after --)"},
        {{"set", "1", "level=-3", "--port"}, 1, "--port needs a port"},
        // What a loudspeaker's name cannot hold is never sent.
        {{"name", "1", "Tour \u00c9st"}, 4, "a name holds only the characters from space to ~"},
        {{"name", "1", "Tour \u00c9st"}, 4, "not \"\u00c9\""},
        {{"name", "1", "Seventeen letters"}, 4, "a name has 16 characters at most; \"Seventeen letters\" has 17"},
        // A value no loudspeaker takes is refused before the port is opened.
        {{"set", "1", "eq3.gain=+13"}, 4, "out of range", "/nonexistent/tty"},
        // The line itself.
        {{"scan"}, 2, "trx-ctl: could not connect to " + nobody + ": the connection was refused", "socket://" + nobody},
        {{"set", "1", "level=-3"},
         2,
         "trx-ctl: could not connect to " + closes + ": the device server closed the connection",
         "socket://" + closes},
        {{"get", "1"}, 2, "trx-ctl: no port is configured: name one with --port", "-"},
    };
    SimProcess sim(dir, {"--count", "2"});
    ASSERT_TRUE(sim.Ready());
    // The rows share one simulator, so the check after the loop covers them together.
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // "-" leaves out --port altogether, which is how the missing configuration is reached.
        if (c.port.empty())
            args.insert(args.begin(), {"--port", sim.Path()});
        else if (c.port != "-")
            args.insert(args.begin(), {"--port", c.port});
        const CtlRun run = Ctl(args);
        EXPECT_EQ(run.exit, c.exit) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Messages belong on standard error; a script that reads the output must get nothing from
        // a refused command.
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    EXPECT_TRUE(Sent(sim).empty()) << Sent(sim).front();
}

// Run without a port or a simulator, so help that tried to open the line first would fail.
TEST_F(CtlEndToEnd, HelpAndVersionNeedNoLine)
{
    const CtlRun help = Ctl({"--help"});
    EXPECT_EQ(help.exit, 0);
    EXPECT_NE(help.out.find("Usage: trx-ctl"), std::string::npos);
    const CtlRun set = Ctl({"set", "--help"});
    EXPECT_EQ(set.exit, 0);
    EXPECT_NE(set.out.find("set TARGET PARAM=VALUE"), std::string::npos);
    EXPECT_NE(set.out.find("eq3.gain=+3"), std::string::npos);
    const CtlRun version = Ctl({"--version"});
    EXPECT_EQ(version.exit, 0);
    // rfind with position 0 tests whether the text begins with the words.
    EXPECT_EQ(version.out.rfind("trx-ctl ", 0), 0u);
}

// Import fits a list of filters to the loudspeaker's bands and export reads the bands back into a
// list, so the way there and back should keep the curve.
TEST_F(CtlEndToEnd, EqImportSendsTheFittedBandsAndExportWritesThemBack)
{
    SimProcess sim(dir, {"--count", "3"});
    ASSERT_TRUE(sim.Ready());
    const std::string list = (dir / "room.txt").string();
    // Two peaks and a high pass; the latter has to become the low cut that eq1.type reports below.
    std::ofstream(list)
        << "Preamp: -3 dB\nFilter 1: ON PK Fc 63 Hz Gain -9 dB Q 5\nFilter 2: ON PK Fc 2500 Hz Gain -6 dB "
           "Q 2\nFilter 3: ON HP Fc 35 Hz\n";
    const CtlRun run = Ctl(sim, {"eq", "import", "1", list});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("ID 1 (Speaker 2): eq1.type = low cut\n"), std::string::npos) << run.out;
    EXPECT_FALSE(Sent(sim).empty());

    const std::string out = (dir / "exported.txt").string();
    const CtlRun exported = Ctl(sim, {"eq", "export", "1", out});
    ASSERT_EQ(exported.exit, 0) << exported.err;
    // Exported text is judged by the program's own reader, not by its wording.
    const auto back = filterlist::ReadFile(out);
    ASSERT_TRUE(back.list) << back.message;
    const auto original = filterlist::ReadFile(list);
    // The same curve: a band switched off reaches the loudspeaker as 0 dB.
    EXPECT_LT(eqfit::RmsDifference(eqfit::Fit(*back.list).fitted, eqfit::Fit(*original.list).fitted), 0.01);
    const std::size_t sentBefore = Sent(sim).size();

    // A peak filter without its gain. The error names the line, and nothing may be sent for a list
    // that is only partly readable.
    std::ofstream(dir / "bad.txt") << "Filter 1: ON PK Fc 63 Hz Q 5\n";
    const CtlRun bad = Ctl(sim, {"eq", "import", "1", (dir / "bad.txt").string()});
    EXPECT_EQ(bad.exit, 4);
    EXPECT_NE(bad.err.find("line 1: expected \"Gain <gain> dB\" in a PK filter"), std::string::npos) << bad.err;
    EXPECT_EQ(Sent(sim).size(), sentBefore);
}

// One HTTP request to 127.0.0.1:`port`; the whole answer, or empty.
std::string HttpExchange(int port, const std::string& request)
{
    // The connection may stay open after an answer, so the end is found from Content-Length
    // instead of by waiting for the server to close.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        // Up to the head's end and the body its length names.
        for (const auto until = Clock::now() + kDeadline; Clock::now() < until;) {
            // Short waits, so the loop looks at its deadline ten times a second.
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<std::size_t>(n));
            const auto end = answer.find("\r\n\r\n");
            const auto length = answer.find("Content-Length: ");
            // "Content-Length: " has 16 characters, and it must stand before the blank line so
            // that text in the body is not taken for it. With the head ending at 100 and a length
            // of 20, the answer is complete at 100 + 4 + 20 = 124 bytes.
            if (end != std::string::npos && length != std::string::npos && length < end &&
                answer.size() >= end + 4 + std::stoul(answer.substr(length + 16)))
                break;
        }
    }
    ::close(fd);
    return answer;
}

TEST_F(CtlEndToEnd, ServePrintsThePairingAddressServesItAndEndsCleanlyOnSigterm)
{
    SimProcess sim(dir, {"--count", "3"});
    ASSERT_TRUE(sim.Ready());
    // Forked here and not through Ctl, which returns only after the program has ended; serve runs
    // until it gets a signal, and the test needs to talk to it in between.
    int out[2];
    int err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(err[0]);
        ::execl(TRX_CTL_PROGRAM, TRX_CTL_PROGRAM, "--port", sim.Path().c_str(), "serve", "--listen", "127.0.0.1:0",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The one line, once the scan has ended.
    std::string printed;
    // Reads until the first newline. Port 0 was given as the address to listen on, so the port
    // actually used is known only from this line.
    for (const auto until = Clock::now() + kDeadline;
         Clock::now() < until && printed.find('\n') == std::string::npos;) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        printed.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string prefix = "http://127.0.0.1:";
    ASSERT_EQ(printed.rfind(prefix, 0), 0u) << printed;
    const auto path = printed.find("/pair?code=");
    ASSERT_NE(path, std::string::npos) << printed;
    const int port = std::stoi(printed.substr(prefix.size(), path - prefix.size()));
    // "/pair?code=" has 11 characters; the code runs from behind it to the end of the line.
    const std::string code = printed.substr(path + 11, printed.find('\n') - path - 11);
    EXPECT_EQ(code.size(), 8u);

    const std::string form = HttpExchange(port, "GET /pair?code=" + code + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(form.rfind("HTTP/1.1 200", 0), 0u) << form.substr(0, 80);
    // Without the cookie that pairing hands out, the start page is refused.
    EXPECT_EQ(HttpExchange(port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n").rfind("HTTP/1.1 401", 0), 0u);
    const std::string body = "code=" + code + "&device=Rack";
    const std::string paired =
        HttpExchange(port, "POST /pair HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                           "Content-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body);
    // The form's answer is a redirect, and the cookie set with it identifies the device from then
    // on.
    EXPECT_EQ(paired.rfind("HTTP/1.1 303", 0), 0u) << paired.substr(0, 80);
    EXPECT_NE(paired.find("Set-Cookie: trx_token="), std::string::npos);

    ::kill(pid, SIGTERM);
    CtlRun run;
    // Keeps what was read already; Drain appends the rest and closes both pipes.
    run.out = printed;
    Drain(out[0], err[0], run);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program without a handler would be ended by SIGTERM itself, and the goodbye to the
    // loudspeakers would be missing.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by its signal rather than by itself";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << run.err;
    // It said goodbye to the loudspeakers as every run does.
    const auto frames = FramesIn(sim.Log());
    // The last frame may reach the log after the process has gone, and Ctl's wait for it does not
    // apply here.
    for (const auto until = Clock::now() + kDeadline; Clock::now() < until; ::poll(nullptr, 0, 10)) {
        const auto now = FramesIn(sim.Log());
        if (!now.empty() && now.back() == Hex(line::Encode(line::EditorOnline{false})))
            break;
    }
    const auto last = FramesIn(sim.Log());
    ASSERT_FALSE(last.empty());
    // Checked as the last frame, not just as present: nothing may follow the goodbye.
    EXPECT_EQ(last.back(), Hex(line::Encode(line::EditorOnline{false})));
    // The device it paired is kept for the editor and the next serve.
    EXPECT_NE(ReadText(dir / "config" / "Ostra Audio" / "T-RX Editor.ini").find("Name1=Rack"), std::string::npos);
}

} // namespace

// Own main instead of the library's, so that one private folder can be made before the tests and
// removed after them.
int main(int argc, char** argv)
{
    // mkdtemp replaces the six X in place, so this has to be an array that can be written to.
    char pattern[] = "/tmp/trx-ctl-e2e-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    g_folder = pattern;
    testing::InitGoogleTest(&argc, argv);
    // Kept, so that the folder is removed before the result is returned, whether the tests passed
    // or failed.
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    fs::remove_all(g_folder, ignored);
    return result;
}
