/*
 * Runs the line controller against a simulated line of loudspeakers in three settings: joined by
 * callbacks in memory, over a real pseudo-terminal within one process, and through a link served
 * by a separately started simulator program. The first two share one table of probes and expected
 * client calls. Timers are faked throughout, so arriving bytes become client calls when a test
 * advances the clock; on a real terminal the test first waits for the descriptor to be readable
 * and then advances.
 */
#include "comm/Frames.h"
#include "comm/LineController.h"
#include "platform/fake/FakeSerialPorts.h"
#include "platform/fake/FakeSettings.h"
#include "platform/fake/FakeTimers.h"
#include "platform/posix/PosixSerialDevice.h"
#include "platform/posix/PosixSerialPorts.h"
#include "platform/posix/PseudoTerminal.h"
#include "tests/comm/RecordingClient.h"
#include "tools/linesim/LineSimulator.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;

SimOptions ThreeLoudspeakers()
{
    SimOptions options;
    options.count = 3;
    // Models go by ID from 0, so ID 1 is model 5, which is the 05 in the identify call expected
    // below; ID 9 is beyond the three and stays silent.
    options.models = {2, 5, 1};
    return options;
}

Bytes BadProbe(std::uint8_t id)
{
    Bytes probe = frames::BuildIdentifyProbe(id);
    // The byte before the end byte is the checksum: for ID 1 it turns from 41 to 40 hex. The rest
    // of the frame stays whole, so silence can come from the checksum alone.
    probe[probe.size() - 2] ^= 0x01;
    return probe;
}

// One good probe draws three frames, and each becomes one client call in this order; the terminal
// test relies on that when it compares the frames sent with the number of calls.
const Calls kProbeOfOne = {"info 1 53 70", "settings 1 00 06", "identify 1 05"};

// The probe cases every line must pass.
struct ProbeCase {
    const char* what;
    Bytes probe;
    Calls calls;
};
// Copies kProbeOfOne while statics are initialised, so that constant has to be defined above this
// table in the same file.
const ProbeCase kProbeCases[] = {
    {"present ID", frames::BuildIdentifyProbe(1), kProbeOfOne},
    {"absent ID", frames::BuildIdentifyProbe(9), {}},
    {"bad checksum", BadProbe(1), {}},
};

TEST(LineEndToEnd, SimulatedLineInMemoryAnswersProbes)
{
    for (const ProbeCase& c : kProbeCases) {
        FakeTimerService timers;
        FakeSerialPorts ports;
        FakeSerialLine& serial = ports.Port(1);
        CLineSimulator sim(ThreeLoudspeakers());
        sim.SetOutput([&](std::span<const std::uint8_t> frame) { serial.Send(frame); });
        serial.SetResponder([&](std::span<const std::uint8_t> bytes) { sim.Feed(bytes); });
        RecordingClient client;
        CLineController line(timers, ports, client);
        ASSERT_TRUE(line.Connect(1));
        line.WriteDirect(c.probe);
        timers.Advance(50);
        EXPECT_EQ(client.calls, c.calls) << c.what;
    }
}

// Real ports whose last device stays visible, so a test can wait on it.
class WatchedPorts final : public ISerialPorts {
public:
    explicit WatchedPorts(const ISettingsStore& settings) : real_(settings) {}
    std::unique_ptr<ISerialDevice> CreateDevice() override
    {
        auto device = std::make_unique<PosixSerialDevice>();
        last = device.get();
        return device;
    }
    std::string DevicePath(int portNumber) const override { return real_.DevicePath(portNumber); }
    void SetPathForThisRun(int portNumber, const std::string& path) override
    {
        real_.SetPathForThisRun(portNumber, path);
    }

    // Not owned: it points at the device handed out last, is replaced by the next CreateDevice and
    // may be used only while that device lives.
    PosixSerialDevice* last = nullptr;

private:
    PosixSerialPorts real_;
};

// The link on a real pseudo-terminal, the fake clock driving its timers.
class PtyLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Ok());
        settings.SetString("Ports", "COM1", pty.Path());
        ASSERT_TRUE(line.Connect(1));
        ASSERT_NE(ports.last, nullptr);
    }

    // Lets the link take what has arrived until `count` calls came or
    // nothing more arrives before the deadline.
    void Receive(std::size_t count)
    {
        // A count of 0 returns at once without waiting, so silence is not proved here; a missing
        // call ends the loop at the deadline and fails the caller's comparison.
        while (client.calls.size() < count && CPseudoTerminal::WaitReadable(ports.last->Handle()))
            timers.Advance(5);
    }

    CPseudoTerminal pty;
    FakeSettingsStore settings;
    WatchedPorts ports{settings};
    FakeTimerService timers;
    RecordingClient client;
    CLineController line{timers, ports, client};
};

TEST_F(PtyLineTest, SimulatorAnswersProbesOverARealTerminal)
{
    CLineSimulator sim(ThreeLoudspeakers());
    std::size_t repliesSent = 0;
    sim.SetOutput([&](std::span<const std::uint8_t> frame) {
        ++repliesSent;
        pty.Write(Bytes(frame.begin(), frame.end()));
    });
    for (const ProbeCase& c : kProbeCases) {
        client.calls.clear();
        repliesSent = 0;
        ASSERT_EQ(line.WriteDirect(c.probe), static_cast<int>(c.probe.size()));
        sim.Feed(pty.Read(c.probe.size()));
        Receive(c.calls.size());
        EXPECT_EQ(repliesSent, c.calls.size()) << c.what;
        EXPECT_EQ(client.calls, c.calls) << c.what;
    }
    // Cases that expect silence did not wait, so a last look with no waiting time checks that
    // nothing is left unread.
    EXPECT_FALSE(CPseudoTerminal::WaitReadable(ports.last->Handle(), 0));
}

TEST_F(PtyLineTest, ClosedPeerIsALostLineThatComesBackOnTheNextTerminal)
{
    pty.CloseMaster();
    const Bytes probe = frames::BuildIdentifyProbe(1);
    EXPECT_EQ(line.WriteDirect(probe), -1);
    timers.Advance(5);
    EXPECT_EQ(client.calls, (std::vector<std::string>{"lost"}));
    EXPECT_EQ(line.Link().State(), LinkState::Closed);

    // The path now names another terminal, as a simulator started again at
    // the same link does.
    CPseudoTerminal fresh;
    ASSERT_TRUE(fresh.Ok());
    settings.SetString("Ports", "COM1", fresh.Path());
    // The retry looks the path up again, which is how port 1 reaches the new terminal without
    // another Connect.
    timers.Advance(CLineRecovery::kRetryMs);
    EXPECT_EQ(client.calls, (std::vector<std::string>{"lost", "back"}));
    EXPECT_EQ(line.WriteDirect(probe), static_cast<int>(probe.size()));
    EXPECT_EQ(fresh.Read(probe.size()), probe);
}

// Reads one line from `fd` before the deadline.
std::string ReadLine(int fd)
{
    std::string line;
    char c = 0;
    // One byte at a time, so nothing after the newline is consumed. A deadline, end of file or
    // error returns what was gathered, perhaps nothing.
    while (CPseudoTerminal::WaitReadable(fd) && ::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

TEST(LineSimProgram, ServesALinkedTerminalAndStopsCleanly)
{
    char dirTemplate[] = "/tmp/trx-linesim-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    const std::string linkPath = dir + "/line";
    const std::string logPath = dir + "/line.log";

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {
        TRX_LINESIM_PROGRAM, "--count", "2", "--models", "3,6", "--link", linkPath, "--log", logPath};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    // posix_spawn needs a null at the end, and the pointers lead into args, which must stay
    // unchanged until the call.
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, TRX_LINESIM_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    // The parent's write end is closed by now, so a program that dies before printing gives end of
    // file here.
    const std::string path = ReadLine(out[0]);
    ::close(out[0]);
    ASSERT_FALSE(path.empty());
    // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
    char target[256] = {};
    ASSERT_GT(::readlink(linkPath.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), path);

    {
        FakeSettingsStore settings;
        settings.SetString("Ports", "COM1", linkPath);
        WatchedPorts ports(settings);
        FakeTimerService timers;
        RecordingClient client;
        CLineController line(timers, ports, client);
        ASSERT_TRUE(line.Connect(1));
        line.WriteDirect(frames::BuildIdentifyProbe(1));
        while (client.calls.size() < 3 && CPseudoTerminal::WaitReadable(ports.last->Handle()))
            timers.Advance(5);
        EXPECT_EQ(client.calls, (Calls{"info 1 53 70", "settings 1 00 06", "identify 1 06"}));
        line.Shutdown();
    }

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat st {};
    // lstat looks at the link itself; stat would also fail on a link left behind whose terminal is
    // gone.
    EXPECT_NE(::lstat(linkPath.c_str(), &st), 0) << "link removed";

    std::ifstream logFile(logPath);
    std::stringstream log;
    log << logFile.rdbuf();
    EXPECT_NE(log.str().find(" in  F0 31 01 7F 00 00 0E 41 F7\n"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find(" out F0 31 01 00 06 01 0F 04"), std::string::npos) << log.str();
    std::remove(logPath.c_str());
    ::rmdir(dir.c_str());
}

} // namespace
