// The real editor, clicked and dragged for minutes on a private display,
// against sixteen simulated loudspeakers that fall off the line (hearing and
// saying nothing) 5 s of every 20 s: at the end every loudspeaker holds what
// the editor saves.
#include "resources/SkinCatalogue.h"
#include "tests/e2e/EditorProcess.h"

#include <cstdlib>
#include <map>
#include <vector>

namespace {

constexpr int kLoudspeakers = 16;
// Where the pages and the system panel stand in the window: the block sits
// centred under the menu bar, about 50 pixels from the window's top.
constexpr int kSystemX = 15;
constexpr int kPageX = 245;
constexpr int kTop = 50;

int SoakSeconds()
{
    const char* set = std::getenv("TRX_SOAK_SECONDS");
    const int seconds = set != nullptr ? std::atoi(set) : 0;
    return seconds > 0 ? seconds : 180;
}

// The output of a shell command, its first line.
std::string FirstLineOf(const std::string& command)
{
    std::string line;
    if (FILE* out = popen(command.c_str(), "r")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, out) != nullptr)
            line = buffer;
        pclose(out);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// Status replies per device ID in the simulator's log after its last line
// holding `mark`.
// The IDs the simulator's log leaves off the line at its end.
std::vector<int> OffTheLine(const std::string& log)
{
    std::map<int, bool> off;
    std::size_t at = 0;
    while ((at = log.find("(id ", at)) != std::string::npos) {
        at += 4;
        const int id = std::atoi(log.c_str() + at);
        off[id] = log.compare(log.find(' ', at), 14, " off the line)") == 0;
    }
    std::vector<int> ids;
    for (const auto& [id, is] : off) {
        if (is)
            ids.push_back(id);
    }
    return ids;
}

std::map<int, int> StatusRepliesAfter(const std::string& log, const std::string& mark)
{
    std::map<int, int> replies;
    const std::size_t from = log.rfind(mark);
    if (from == std::string::npos)
        return replies;
    std::istringstream lines(log.substr(from));
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find("out F0 31 ");
        if (at == std::string::npos || line.find("not sent") != std::string::npos)
            continue;
        // "out F0 31 DD GG 03 01 01 01 ...": a status reply of DD.
        if (line.compare(at + 15, 12, " 03 01 01 01") != 0)
            continue;
        ++replies[std::stoi(line.substr(at + 10, 2), nullptr, 16)];
    }
    return replies;
}

class Soak {
public:
    Soak(const PrivateDisplay& display, std::string window, std::uint32_t seed)
        : display_(display), window_(std::move(window)), random_(seed)
    {
    }

    // One action of a user at work on the console.
    void Act()
    {
        const int pick = Uniform(0, 99);
        if (pick < 40)
            DragFader();
        else if (pick < 55)
            ClickKey();
        else if (pick < 65)
            Wheel();
        else if (pick < 80)
            SelectLoudspeaker();
        else if (pick < 88)
            ClickAt(kSystemX + skin::systempanel::kKeyColumnX[3] + 23, kTop + skin::systempanel::kPresetRowY + 9);
        else
            MuteOnTheStatusPage();
    }

    void ShowPage(int third)
    {
        ClickAt(kSystemX + skin::systempanel::kPageSelector.x + 22 + 44 * third,
                kTop + skin::systempanel::kPageSelector.y + 20);
    }

private:
    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::string At(int x, int y) const
    {
        return "mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y) + " ";
    }
    void ClickAt(int x, int y) { display_.Xdotool(At(x, y) + "click 1"); }

    // Rect of a fader on the edit page: a band's gain or the level.
    Rect Fader()
    {
        const int k = Uniform(0, skin::edit::kBands);
        return k == skin::edit::kBands ? skin::edit::kLevel : skin::edit::OfBand(skin::edit::kBandGain, k);
    }
    void DragFader()
    {
        const Rect r = Fader();
        const int x = kPageX + (r.left + r.right) / 2;
        std::string command = At(x, kTop + Uniform(r.top, r.bottom)) + "mousedown 1 ";
        for (int step = Uniform(1, 5); step > 0; --step)
            command += At(x, kTop + Uniform(r.top, r.bottom)) + "sleep 0.03 ";
        display_.Xdotool(command + "mouseup 1");
    }
    void Wheel()
    {
        const Rect r = Fader();
        display_.Xdotool(At(kPageX + (r.left + r.right) / 2, kTop + (r.top + r.bottom) / 2) + "click " +
                         (Uniform(0, 1) == 0 ? "4" : "5"));
    }
    // The compressor's ON or the loudness MODE. (No band's ON: with LINK a
    // band's gain reaches loudspeakers whose own band is off, which is
    // another matter than silence.)
    void ClickKey()
    {
        if (Uniform(0, 1) == 0)
            ClickAt(kPageX + 576, kTop + 209);
        else
            ClickAt(kPageX + 490, kTop + 432);
    }
    void SelectLoudspeaker()
    {
        const int i = Uniform(0, kLoudspeakers - 1);
        const skin::Picture& icon = skin::kIcon12Top;
        const int column = i % skin::systempanel::kIconColumns;
        const int row = i / skin::systempanel::kIconColumns;
        ClickAt(kSystemX + skin::systempanel::kIconGrid.x + column * icon.frameWidth + icon.frameWidth / 2,
                kTop + skin::systempanel::kIconGrid.y + row * icon.frameHeight + icon.frameHeight / 2);
    }
    void MuteOnTheStatusPage()
    {
        ShowPage(0);
        const int i = Uniform(0, kLoudspeakers - 1);
        ClickAt(kPageX + skin::devicelist::kFirstRow.x + skin::devicelist::kMute.x + 18,
                kTop + skin::devicelist::kFirstRow.y + skin::devicelist::kRowPitch * i + skin::devicelist::kMute.y +
                    10);
        ShowPage(1);
    }

    const PrivateDisplay& display_;
    std::string window_;
    std::mt19937 random_;
};

} // namespace

TEST(SilenceSoak, SixteenLoudspeakersSilentAQuarterOfTheTimeEndHoldingWhatTheEditorSaves)
{
    if (!HaveCommand("Xvfb") || !HaveCommand("xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    const ConfigFolder config;
    const PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    // Each one's 5 s come 1.25 s after the one before: four are away at any
    // time, and some come and go every second or so.
    SimulatedLine sim(config, kLoudspeakers, {"--silent-pattern", "5000:20000:1250"});
    ASSERT_TRUE(sim.WaitForLink());
    config.WriteIni("[Ports]\nCOM1=" + sim.Link().string() + "\n");
    const pid_t editor = StartEditor(config, "--scan", display.Name(), config.Path());
    ASSERT_GT(editor, 0);
    // The scan has ended once the last one found is polled.
    ASSERT_TRUE(sim.WaitForLog({LogLine("in ", messages::StatusRequest({15, 0}))}))
        << sim.Log().substr(0, 3000) << config.ReadFile("editor.err");
    const std::string window =
        FirstLineOf("DISPLAY=" + display.Name() + " xdotool search --sync --onlyvisible --name 'T:RX Editor'");
    ASSERT_FALSE(window.empty());

    const std::uint32_t seed = static_cast<std::uint32_t>(Clock::now().time_since_epoch().count());
    SCOPED_TRACE("seed " + std::to_string(seed));
    Soak soak(display, window, seed);
    sim.Signal(SIGUSR2);
    const std::string box = "search --onlyvisible --name 'Loudspeakers System Editor'";
    const auto end = Clock::now() + std::chrono::seconds(SoakSeconds());
    int actions = 0;
    while (Clock::now() < end) {
        soak.Act();
        ++actions;
        ::poll(nullptr, 0, 100);
        if (actions % 50 != 0)
            continue;
        int status = 0;
        ASSERT_EQ(waitpid(editor, &status, WNOHANG), 0)
            << "the editor ended: "
            << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                    : "exit " + std::to_string(WEXITSTATUS(status)))
            << " after " << actions << " actions\n"
            << config.ReadFile("editor.err");
        // Nothing is to be asked: the loudspeakers only change by the editor.
        if (display.Xdotool(box)) {
            ADD_FAILURE() << "the editor asked about loudspeakers that changed";
            display.Xdotool(box + " windowfocus --sync key alt+y");
        }
    }

    // A loudspeaker gone off the line just before the pattern ends would be
    // back before any poll could miss it, and a broadcast it missed then is
    // lost to every editor: the last actions' loudspeakers finish their turn
    // off the line first, so that the editor hears each one go.
    const std::string atEnd = sim.Log();
    const std::vector<int> off = OffTheLine(atEnd);
    const auto turns = Clock::now() + std::chrono::seconds(30);
    const auto allBack = [&] {
        const std::string after = sim.Log().substr(atEnd.size());
        for (const int id : off) {
            if (after.find("(id " + std::to_string(id) + " back on the line)") == std::string::npos)
                return false;
        }
        return true;
    };
    while (!allBack() && Clock::now() < turns)
        ::poll(nullptr, 0, 100);
    ASSERT_TRUE(allBack()) << "the pattern did not bring every loudspeaker back";

    // Everyone back for good; on the status page each is asked in turn, and
    // three answers of each after that leave time for whatever it is given.
    sim.Signal(SIGUSR2);
    soak.ShowPage(0);
    const auto until = Clock::now() + std::chrono::seconds(90);
    std::map<int, int> replies;
    const auto allAnswered = [&] {
        replies = StatusRepliesAfter(sim.Log(), "(silent pattern off)");
        for (int id = 0; id < kLoudspeakers; ++id) {
            if (replies[id] < 3)
                return false;
        }
        return true;
    };
    while (!allAnswered() && Clock::now() < until)
        ::poll(nullptr, 0, 250);
    if (!allAnswered()) {
        std::string counts;
        for (int id = 0; id < kLoudspeakers; ++id)
            counts += " " + std::to_string(replies[id]);
        const std::string log = sim.Log();
        FAIL() << "not every loudspeaker was polled again:" << counts << "\n"
               << log.substr(log.size() > 4000 ? log.size() - 4000 : 0) << config.ReadFile("editor.err");
    }
    EXPECT_FALSE(display.Xdotool(box)) << "a question stands";

    // SAVE (Ctrl+S) into a file of the configuration folder.
    const fs::path project = config.Path() / "soak.ksy";
    ASSERT_TRUE(display.Xdotool("mousemove --window " + window + " 480 32 click 1"));
    ASSERT_TRUE(display.Xdotool("key --window " + window + " ctrl+s"));
    ASSERT_TRUE(display.WaitForWindow("Save")) << "no save dialog";
    const std::string dialog = "search --onlyvisible --name Save ";
    ASSERT_TRUE(display.Xdotool(dialog + "windowfocus --sync"));
    ASSERT_TRUE(display.Xdotool("keyup ctrl+s"));
    ASSERT_TRUE(display.Xdotool("key ctrl+a type --delay 20 '" + project.filename().string() + "'"));
    EXPECT_TRUE(display.KeysUntilGone(dialog, "key Return")) << "the save dialog stayed";
    const auto saved = Clock::now() + kDeadline;
    while (!fs::exists(project) && Clock::now() < saved)
        ::poll(nullptr, 0, 50);
    const ProjectContents records = LoadProjectFile(project.string());
    ASSERT_EQ(records.records.size(), static_cast<std::size_t>(kLoudspeakers)) << config.ReadFile("editor.err");
    const std::string state = sim.State();
    int differing = 0;
    for (int k = 0; k < kLoudspeakers; ++k) {
        const std::string editors = Hex(SettingsToPayload(records.records[static_cast<std::size_t>(k)]));
        EXPECT_EQ(editors, StateSettings(state, k)) << "loudspeaker " << k;
        differing += editors == StateSettings(state, k) ? 0 : 1;
    }
    std::printf("%d actions in %d s; %d of %d loudspeakers differ\n", actions, SoakSeconds(), differing, kLoudspeakers);
    if (differing != 0) {
        // What went over the line stays for a person to read.
        const fs::path kept = fs::path(::testing::TempDir()) / ("trx-soak-line-" + std::to_string(getpid()) + ".log");
        std::error_code ignored;
        fs::copy_file(config.Path() / "line.log", kept, fs::copy_options::overwrite_existing, ignored);
        std::printf("the line's log: %s\n", kept.c_str());
    }

    kill(editor, SIGTERM);
    EXPECT_EQ(WaitForExit(editor), 0);
}
