// Runs trx-editor as a process, with its own configuration folder and COM1
// pointed at a pseudo-terminal this test holds, and watches what the editor
// does to the line and to its settings.
#include "tests/e2e/EditorProcess.h"

#include <algorithm>
#include <array>
#include <functional>
#include <grp.h>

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
    // A project that only the scan filled holds nothing to lose: no
    // question, the window goes.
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
        const auto until = Clock::now() + kDeadline;
        std::string state;
        while (Clock::now() < until && (state = sim.State()) == before)
            poll(nullptr, 0, 50);
        return state;
    };
    EXPECT_NE(changed(), before) << "the edits reached the loudspeaker";

    for (std::size_t i = 0; i < std::size(edits); ++i)
        ASSERT_TRUE(display.Xdotool("key --window " + window + " ctrl+z"));
    const auto until = Clock::now() + kDeadline;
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
    ASSERT_TRUE(display.WaitForWindow("Sending dump to loudspeaker 2"));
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
    EXPECT_TRUE(StatusLinesShown(display, "LINE LOST", "COM1")) << "the editor did not notice";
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
    const auto waitForWindow = [&](const std::string& name) { return display.WaitForWindow(name); };
    ASSERT_TRUE(display.Xdotool("mousemove --window " + window + " 480 32 click 1"));
    ASSERT_TRUE(display.Xdotool("key --window " + window + " ctrl+s"));
    ASSERT_TRUE(waitForWindow("Save")) << "no save dialog";
    const std::string dialog = "search --onlyvisible --name Save ";
    ASSERT_TRUE(display.Xdotool(dialog + "windowfocus --sync"));
    // The dialog opened while the shortcut's keys were down; one the server
    // still counts as held would swallow the name's first 's'.
    ASSERT_TRUE(display.Xdotool("keyup ctrl+s"));
    ASSERT_TRUE(display.Xdotool("key ctrl+a type --delay 20 '" + project.filename().string() + "'"));
    EXPECT_TRUE(display.KeysUntilGone(dialog, "key Return")) << "the save dialog stayed";
    const auto until = Clock::now() + kDeadline;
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
    const auto waitForWindow = [&](const std::string& name) { return display.WaitForWindow(name); };
    const auto answer = [&](const std::string& caption, const std::string& key) {
        if (!waitForWindow(caption))
            return false;
        const std::string box = "search --onlyvisible --name '" + caption + "' ";
        display.Xdotool(box + "windowfocus --sync");
        return display.KeysUntilGone(box, "key " + key);
    };
    // File > Open...: a project that only the scan filled has nothing to
    // save, so the file dialog comes at once.
    bool opened = false;
    for (const auto until = Clock::now() + kDeadline; !opened && Clock::now() < until;) {
        ASSERT_TRUE(display.Xdotool("mousemove --window " + window + " 20 8 click 1 sleep 0.5 key Down Down Return"));
        opened =
            display.WaitForWindow("Open Project", std::chrono::seconds(5)) || (display.Xdotool("key Escape"), false);
    }
    ASSERT_TRUE(opened) << "no file dialog";
    EXPECT_FALSE(display.Xdotool("search --onlyvisible --name 'Loudspeakers System Editor'")) << "a question first";
    const std::string dialog = "search --onlyvisible --name 'Open Project' ";
    ASSERT_TRUE(display.Xdotool(dialog + "windowfocus --sync"));
    ASSERT_TRUE(display.Xdotool("type --delay 20 '" + project.filename().string() + "'"));
    EXPECT_TRUE(display.KeysUntilGone(dialog, "key Return")) << "the file dialog stayed";
    // LOAD sends nothing itself; the editor offers to send, and Yes does.
    ASSERT_TRUE(waitForWindow("Send Project to Loudspeakers")) << config.ReadFile("editor.err");
    EXPECT_EQ(sim.State(), before) << "LOAD alone sent the project";
    const auto until = Clock::now() + kDeadline;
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

// What a shell command prints; empty when it failed.
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            text += buffer;
        if (pclose(pipe) != 0)
            text.clear();
    }
    return text;
}

// A window manager on `display` for as long as it lives: maximising needs one.
class WindowManager {
public:
    explicit WindowManager(const std::string& display)
    {
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            setenv("DISPLAY", display.c_str(), 1);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        // A window mapped while the manager still starts may never be
        // managed (nor shown): wait until it has taken the screen, which it
        // says by naming itself on the root window.
        for (const auto until = Clock::now() + kDeadline; Clock::now() < until; ::poll(nullptr, 0, 50)) {
            if (Output("DISPLAY=" + display + " wmctrl -m 2>/dev/null").find("Openbox") != std::string::npos)
                break;
        }
    }
    ~WindowManager()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

private:
    pid_t pid_ = -1;
};

struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // The frame the window manager draws: left, right, top, bottom.
    std::array<int, 4> frame{};
};

// Where the window `id` stands on `display`, its client area and frame.
std::optional<WindowPlace> PlaceOf(const std::string& display, const std::string& id)
{
    const std::string env = "DISPLAY=" + display + " ";
    const std::string geometry = Output(env + "xdotool getwindowgeometry " + id);
    WindowPlace place;
    if (std::sscanf(geometry.c_str(), "Window %*s Position: %d,%d (screen: %*d) Geometry: %dx%d", &place.x, &place.y,
                    &place.width, &place.height) != 4)
        return std::nullopt;
    const std::string extents = Output(env + "xprop -id " + id + " _NET_FRAME_EXTENTS");
    const std::size_t at = extents.find('=');
    if (at != std::string::npos)
        std::sscanf(extents.c_str() + at + 1, " %d, %d, %d, %d", &place.frame[0], &place.frame[1], &place.frame[2],
                    &place.frame[3]);
    return place;
}

} // namespace

TEST_F(EditorProcess, TwoEditorsOnTwoLinesNameTheirLinesStandApartAndMaximiseAndRestore)
{
    for (const char* command : {"Xvfb", "xdotool", "openbox", "wmctrl", "xprop"}) {
        if (!HaveCommand(command))
            GTEST_SKIP() << "needs " << command;
    }
    const PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    const WindowManager manager(display.Name());
    const ConfigFolder towerFolder;
    const ConfigFolder stageFolder;
    SimulatedLine tower(towerFolder, 3);
    SimulatedLine stage(stageFolder, 2);
    ASSERT_TRUE(tower.WaitForLink());
    ASSERT_TRUE(stage.WaitForLink());

    // One settings folder: the line each is started for keeps them apart.
    const pid_t first = StartEditorWith(config, {"--port", tower.Link().string(), "--scan"}, display.Name());
    ASSERT_GT(first, 0);
    const std::string firstName = "COM1 (" + tower.Link().string() + ")";
    // (xdotool takes a name as a pattern: the path alone finds the window.)
    ASSERT_TRUE(display.WaitForWindow(tower.Link().string(), kDeadline)) << config.ReadFile("editor.err");
    const pid_t second = StartEditorWith(config, {"--port", stage.Link().string(), "--scan"}, display.Name());
    ASSERT_GT(second, 0);
    const std::string secondName = "COM1 (" + stage.Link().string() + ")";
    ASSERT_TRUE(display.WaitForWindow(stage.Link().string(), kDeadline)) << config.ReadFile("editor.err");

    const auto idOf = [&](const std::string& name) {
        std::string id = Output("DISPLAY=" + display.Name() + " xdotool search --onlyvisible --name '" + name + "'");
        return id.substr(0, id.find('\n'));
    };
    const std::string firstId = idOf(tower.Link().string());
    const std::string secondId = idOf(stage.Link().string());
    ASSERT_FALSE(firstId.empty());
    ASSERT_FALSE(secondId.empty());
    // The titles name the lines, and keep them once the scans have ended.
    EXPECT_TRUE(tower.WaitForLog(ScanOfThree())) << tower.Log().substr(0, 2000);
    const auto titleOf = [&](const std::string& id) {
        return Output("DISPLAY=" + display.Name() + " xdotool getwindowname " + id);
    };
    EXPECT_EQ(titleOf(firstId), "Untitled - " + firstName + " - T:RX Editor Demo v1.0\n");
    EXPECT_EQ(titleOf(secondId), "Untitled - " + secondName + " - T:RX Editor Demo v1.0\n");

    // The second stands a step down and right of the first; both have the
    // 960 x 700 outer size.
    const auto a = PlaceOf(display.Name(), firstId);
    auto b = PlaceOf(display.Name(), secondId);
    ASSERT_TRUE(a && b);
    EXPECT_GT(b->x, a->x);
    EXPECT_GT(b->y, a->y);
    for (const WindowPlace& place : {*a, *b}) {
        EXPECT_EQ(place.width + place.frame[0] + place.frame[1], 960);
        EXPECT_EQ(place.height + place.frame[2] + place.frame[3], 700);
    }

    // Maximised, the second fills the screen with the pages centred and the
    // information page whole; the screenshot is left in the build folder.
    const std::string env = "DISPLAY=" + display.Name() + " ";
    ASSERT_EQ(std::system((env + "wmctrl -i -r " + secondId + " -b add,maximized_vert,maximized_horz").c_str()), 0);
    const auto until = Clock::now() + kDeadline;
    while ((b = PlaceOf(display.Name(), secondId)) && b->width < 1200 && Clock::now() < until)
        ::poll(nullptr, 0, 50);
    ASSERT_TRUE(b);
    EXPECT_GE(b->width, 1200) << "not maximised";
    EXPECT_GE(b->height, 700);
    // INFO VIEW of the page selector, in the centred block.
    const int x0 = (b->width - 930) / 2;
    const int y0 = (b->height - 26 - 620) / 2 + 26;
    ASSERT_TRUE(display.Xdotool("mousemove --window " + secondId + " " + std::to_string(x0 + 15 + 112) + " " +
                                std::to_string(y0 + 145 + 20) + " click 1"));
    // The picture is for a person to look at, where ImageMagick is at hand;
    // the page is given a moment to be drawn first.
    if (HaveCommand("import")) {
        ::poll(nullptr, 0, 500);
        EXPECT_EQ(std::system((env + "import -window root maximised-information-page.png >/dev/null 2>&1").c_str()), 0);
    }

    // Restored, it has its own size again.
    ASSERT_EQ(std::system((env + "wmctrl -i -r " + secondId + " -b remove,maximized_vert,maximized_horz").c_str()), 0);
    // Until the window manager has put the frame back around the restored size.
    const auto back = Clock::now() + kDeadline;
    const auto restored = [](const auto& place) {
        return place->width + place->frame[0] + place->frame[1] == 960 &&
               place->height + place->frame[2] + place->frame[3] == 700;
    };
    while ((b = PlaceOf(display.Name(), secondId)) && !restored(b) && Clock::now() < back)
        ::poll(nullptr, 0, 50);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width + b->frame[0] + b->frame[1], 960);
    EXPECT_EQ(b->height + b->frame[2] + b->frame[3], 700);

    kill(first, SIGTERM);
    kill(second, SIGTERM);
    EXPECT_EQ(WaitForExit(first), 0);
    EXPECT_EQ(WaitForExit(second), 0);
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

TEST_F(EditorProcess, TrxCtlSavesAndSendsAProjectThroughTheRunningEditor)
{
    SimulatedLine sim(config, 3);
    ASSERT_TRUE(sim.WaitForLink());
    config.WriteIni("[Ports]\nCOM1=" + sim.Link().string() + "\n");
    const pid_t editor = StartEditor(config, "--scan");
    ASSERT_GT(editor, 0);
    // The scan has ended once the last one found is polled.
    ASSERT_TRUE(sim.WaitForLog({LogLine("in ", messages::StatusRequest({2, 0}))})) << config.ReadFile("editor.err");

    // Saved from the editor's records: what the loudspeakers hold.
    const fs::path saved = config.Path() / "rig.ksy";
    const auto [saveExit, saveOut] = RunCtl(config, {"save", (config.Path() / "rig").string()});
    EXPECT_EQ(saveExit, 0);
    EXPECT_EQ(saveOut, "Saved 3 loudspeakers to " + saved.string() + "\n");
    const ProjectContents rig = LoadProjectFile(saved.string());
    ASSERT_EQ(rig.records.size(), 3u);
    const std::string state = sim.State();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(Hex(SettingsToPayload(rig.records[static_cast<std::size_t>(k)])), StateSettings(state, k)) << k;

    // Sent through the editor's project send: no question in the window,
    // the loudspeakers hold the file, and so do the editor's records.
    std::vector<LoudspeakerSettings> records(3);
    for (std::size_t k = 0; k < records.size(); ++k) {
        records[k].level = static_cast<std::uint8_t>(30 + k);
        records[k].compThreshold = static_cast<std::uint8_t>(5 + k);
    }
    const fs::path show = config.Path() / "show.ksy";
    ASSERT_EQ(SaveProjectFile(show.string(), records), FileResult::Ok);
    const auto [sendExit, sendOut] = RunCtl(config, {"send", show.string()});
    EXPECT_EQ(sendExit, 0);
    EXPECT_NE(sendOut.find("ID 2"), std::string::npos) << sendOut;
    const auto holdsProject = [&records](const std::string& now) {
        for (int k = 0; k < 3; ++k) {
            if (StateSettings(now, k) != Hex(SettingsToPayload(records[static_cast<std::size_t>(k)])))
                return false;
        }
        return true;
    };
    const auto until = Clock::now() + kDeadline;
    std::string now;
    while (Clock::now() < until && !holdsProject(now = sim.State()))
        poll(nullptr, 0, 50);
    EXPECT_TRUE(holdsProject(now)) << now;
    const fs::path again = config.Path() / "again.ksy";
    ASSERT_EQ(RunCtl(config, {"save", again.string()}).first, 0);
    const ProjectContents back = LoadProjectFile(again.string());
    ASSERT_EQ(back.records.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(SettingsToPayload(back.records[k]), SettingsToPayload(records[k])) << k;

    kill(editor, SIGTERM);
    EXPECT_EQ(WaitForExit(editor), 0);
}

namespace {

// The frames the line took for each dump, from its attention to its end,
// without the log's times.
std::vector<std::vector<std::string>> DumpFrames(const std::string& log)
{
    std::vector<std::vector<std::string>> dumps;
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i + 1].find("= Dump attention") == std::string::npos)
            continue;
        std::vector<std::string> frames;
        for (std::size_t k = i; k < lines.size() && lines[k].find("(dump ended)") == std::string::npos; ++k) {
            const auto at = lines[k].find(" in  F0");
            if (at != std::string::npos)
                frames.push_back(lines[k].substr(at));
        }
        dumps.push_back(frames);
    }
    return dumps;
}

std::vector<std::uint8_t> DumpImage(int length)
{
    std::vector<std::uint8_t> image{'A', 'F', 'D', ' '};
    for (int i = 0; i < 4; ++i)
        image.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    for (int i = 0; i < length; ++i)
        image.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    return image;
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// trx-ctl run to its end with its standard error kept too.
struct CtlResult {
    std::optional<int> exit;
    std::string out;
    std::string err;
};

CtlResult RunCtlWithErrors(const ConfigFolder& config, std::vector<std::string> args)
{
    const fs::path errFile = config.Path() / "ctl.err";
    int out = -1;
    const pid_t pid = [&] {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return pid_t{-1};
        const pid_t child = fork();
        if (child == 0) {
            setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
            setenv("XDG_RUNTIME_DIR", config.Path().c_str(), 1);
            dup2(pipeFds[1], STDOUT_FILENO);
            const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0)
                dup2(err, STDERR_FILENO);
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
        return child;
    }();
    if (pid <= 0)
        return {};
    CtlResult result;
    result.out = ReadUntil(out, [](const std::string&) { return false; });
    close(out);
    result.exit = WaitForExit(pid);
    result.err = config.ReadFile("ctl.err");
    return result;
}

} // namespace

TEST_F(EditorProcess, TrxCtlSendsADumpAndFirmwareThroughTheRunningEditorWithItsProgressOnScreen)
{
    if (!HaveCommand("Xvfb") || !HaveCommand("xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    const PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    // Slow enough at 19200 bit/s for the progress window to be seen.
    const std::vector<std::uint8_t> image = DumpImage(6000);
    const fs::path file = config.Path() / "show.kmw";
    WriteBytes(file, image);
    const fs::path received = config.Path() / "received";
    SimulatedLine sim(config, 2, {"--baud", "19200", "--received", received.string()});
    ASSERT_TRUE(sim.WaitForLink());
    config.WriteIni("[Ports]\nCOM1=" + sim.Link().string() + "\n");
    const std::string said = "The dump \"show.kmw\" was sent to loudspeaker 1.\n";

    // Alone first: the measure for the frames.
    const CtlResult alone = RunCtlWithErrors(config, {"dump", "1", file.string()});
    ASSERT_EQ(alone.exit, 0) << alone.err;
    EXPECT_EQ(alone.out, said);
    ASSERT_EQ(ReadBytes(received), image);
    fs::remove(received);

    const pid_t editor = StartEditor(config, "--scan", display.Name());
    ASSERT_GT(editor, 0);
    ASSERT_TRUE(sim.WaitForLog({LogLine("in ", messages::StatusRequest({1, 0}))})) << config.ReadFile("editor.err");

    int out = -1;
    const pid_t ctl = StartCtl(config, {"dump", "1", file.string()}, out);
    ASSERT_GT(ctl, 0);
    // The person at the screen sees it go.
    EXPECT_TRUE(display.WaitForWindow("Sending dump to loudspeaker 1"));
    const std::string printed = ReadUntil(out, [](const std::string&) { return false; });
    close(out);
    EXPECT_EQ(WaitForExit(ctl), 0);
    EXPECT_EQ(printed, said);
    EXPECT_EQ(ReadBytes(received), image);
    // The line reads at its own pace: the dump's last frame may still be on its way.
    for (const auto until = Clock::now() + kDeadline;
         Occurrences(sim.Log(), "(dump ended)") < 2 && Clock::now() < until;)
        poll(nullptr, 0, 50);
    const auto dumps = DumpFrames(sim.Log());
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_FALSE(dumps[0].empty());
    // The same frames through the editor as alone; the first that differs.
    EXPECT_EQ(dumps[1].size(), dumps[0].size());
    const auto [via, own] = std::mismatch(dumps[1].begin(), dumps[1].end(), dumps[0].begin(), dumps[0].end());
    EXPECT_TRUE(via == dumps[1].end() && own == dumps[0].end())
        << (via == dumps[1].end() ? "(none)" : *via) << " for " << (own == dumps[0].end() ? "(none)" : *own);
    // And nothing is left open on the screen: no progress, no message box.
    const auto closed = [&display] {
        return !display.Xdotool("search --onlyvisible --name 'Sending dump to loudspeaker'") &&
               !display.Xdotool("search --onlyvisible --name 'Send Dump'");
    };
    for (const auto until = Clock::now() + std::chrono::seconds(10); !closed() && Clock::now() < until;)
        poll(nullptr, 0, 100);
    EXPECT_TRUE(closed());
    // The polling goes on after it.
    const std::size_t end = sim.Log().rfind("(dump ended)");
    const std::string polled = LogLine("in ", messages::StatusRequest({1, 0}));
    for (const auto until = Clock::now() + kDeadline;
         sim.Log().find(polled, end) == std::string::npos && Clock::now() < until;)
        poll(nullptr, 0, 50);
    EXPECT_NE(sim.Log().find(polled, end), std::string::npos);

    // A firmware image for a loader that never prompts: --wait holds, the
    // editor's words come back, nothing is left on the screen.
    const fs::path code = config.Path() / "code.bin";
    WriteBytes(code, std::vector<std::uint8_t>(300, 0x5A));
    const CtlResult firmware = RunCtlWithErrors(config, {"--wait", "1", "firmware", "1", code.string()});
    EXPECT_EQ(firmware.exit, 3);
    EXPECT_EQ(firmware.err, "trx-ctl: The loader of loudspeaker 1 did not prompt within 1 second!\n");
    EXPECT_TRUE(firmware.out.empty()) << firmware.out;
    EXPECT_FALSE(display.Xdotool("search --onlyvisible --name 'Update Firmware'"));

    kill(editor, SIGTERM);
    EXPECT_EQ(WaitForExit(editor), 0);
}

TEST_F(EditorProcess, TrxCtlTransfersThroughTheEditorAreRefusedWhileItScansAndEndWhenTheLineIsLost)
{
    const std::vector<std::uint8_t> image = DumpImage(20000);
    const fs::path file = config.Path() / "long.kmw";
    WriteBytes(file, image);
    // ID 2 waits in its loader.
    const fs::path received = config.Path() / "received";
    SimulatedLine sim(config, 2,
                      {"--ids", "0,1,2", "--loader", "2", "--baud", "19200", "--received", received.string()});
    ASSERT_TRUE(sim.WaitForLink());
    config.WriteIni("[Ports]\nCOM1=" + sim.Link().string() + "\n");
    const pid_t editor = StartEditor(config, "--scan");
    ASSERT_GT(editor, 0);

    // The scan's first probe is out; fifteen more follow.
    ASSERT_TRUE(sim.WaitForLog({LogLine("in ", frames::BuildIdentifyProbe(0))})) << config.ReadFile("editor.err");
    const CtlResult scanning = RunCtlWithErrors(config, {"dump", "1", file.string()});
    EXPECT_EQ(scanning.exit, 3);
    EXPECT_EQ(scanning.err, "trx-ctl: the editor is scanning the line; ask again when the scan has ended\n");
    // A damaged image is refused before the line is asked anything.
    std::vector<std::uint8_t> damaged = DumpImage(400);
    damaged.resize(damaged.size() - 10);
    const fs::path cut = config.Path() / "cut.kmw";
    WriteBytes(cut, damaged);
    const CtlResult refused = RunCtlWithErrors(config, {"dump", "1", cut.string()});
    EXPECT_EQ(refused.exit, 4);
    EXPECT_EQ(refused.err, "trx-ctl: The file \"cut.kmw\" is not a valid dump image!\n");

    ASSERT_TRUE(sim.WaitForLog({LogLine("in ", messages::StatusRequest({1, 0}))}));
    EXPECT_TRUE(DumpFrames(sim.Log()).empty()) << "nothing of a dump went out";

    // A firmware image to the loader, which answers no scan.
    std::vector<std::uint8_t> code(300);
    for (std::size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<std::uint8_t>(i * 131 + 17);
    WriteBytes(config.Path() / "code.bin", code);
    const CtlResult firmware = RunCtlWithErrors(config, {"firmware", "2", (config.Path() / "code.bin").string()});
    EXPECT_EQ(firmware.exit, 0) << firmware.err;
    EXPECT_EQ(firmware.out, "The firmware \"code.bin\" was written to loudspeaker 2.\n");
    code.resize(3 * 128, 0xFF);
    EXPECT_EQ(ReadBytes(received), code);

    // Lost mid-way: the line's far end goes away.
    int out = -1;
    const pid_t ctl = StartCtl(config, {"--json", "dump", "1", file.string()}, out);
    ASSERT_GT(ctl, 0);
    ASSERT_TRUE(sim.WaitForLog({"= Dump attention", "(packet taken)"})) << sim.Log().substr(0, 2000);
    sim.Signal(SIGKILL);
    const std::string told = ReadUntil(out, [](const std::string&) { return false; });
    close(out);
    EXPECT_EQ(WaitForExit(ctl), 3);
    EXPECT_EQ(told,
              "{\"id\":1,\"done\":false,\"message\":\"The line was lost during the transfer to loudspeaker 1!\"}\n");

    kill(editor, SIGTERM);
    EXPECT_EQ(WaitForExit(editor), 0);
}
