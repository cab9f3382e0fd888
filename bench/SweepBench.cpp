// trx-sweep-bench: the real editor (its main window, timers and serial port,
// on the offscreen platform) driven by a quick hand against a simulated
// line, for the process figures. Two phases, reported as one line of JSON:
//
//   latency  single clicks on COMP ON, 25 ms apart: from the click to the
//            first byte of its frame on the port, and the wall-clock time of
//            each click, for the simulator's log;
//   sweep    band 2's gain fader dragged one pixel every 5 ms (200 edits a
//            second), every 20th step a click on COMP ON instead: the frames
//            written, what the queue dropped, and the wall-clock time of the
//            last edit that changed the value with the frame that carries
//            it, which the simulator's log shows arriving.
//
// With --fast-sweep SECONDS it runs one phase instead:
//
//   fast     band 2's gain fader dragged to a new value about every 5 ms
//            (200 distinct values a second) for SECONDS, then MUTE clicked:
//            the wall-clock time of the last edit with the frame that
//            carries it, and of the MUTE click, for the simulator's log.
//            With --seed N the drag starts at a random phase against the
//            pacer, its steps are 1 to 9 ms apart and MUTE follows the last
//            edit after 0 to 15 ms, all drawn from N; without it the steps
//            are exactly 5 ms and MUTE comes 5 ms after the last edit.
//
// With --window-edits it only shows the window and prints, once the logo is
// gone, where COMP ON lies on the screen ("click X Y"), so that a script can
// click it with X test events and time each frame at the line's far end; it
// runs until it is told to end.
//
// It builds against earlier states of the program too, to measure them the
// same way: what a state lacks is reported as -1.
#include "app/Console.h"
#include "comm/Messages.h"
#include "model/Parameters.h"
#include "platform/posix/PosixSerialDevice.h"
#include "platform/posix/PosixSerialPorts.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/ScreenWidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

using E = CEditPanel;
using Bytes = std::vector<std::uint8_t>;

constexpr int kStepMs = 5;
constexpr int kLatencyEdits = 200;
constexpr int kLatencyGapMs = 25;
constexpr int kSweepSteps = 200;
constexpr int kClickEvery = 20;
// Band 2's gain fader, parameter 8.
constexpr int kFader = E::kIdFirstBandGain + 1;
constexpr std::uint8_t kFaderParameter = 8;

std::int64_t SteadyNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t WallUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// The readiness of a device and the queue's drop count, where the program
// built against has them.
template <typename D> int WaitHandleOf(const D& d)
{
    if constexpr (requires { d.WaitHandle(); })
        return d.WaitHandle();
    else
        return -1;
}
template <typename D> bool InputWaitingOf(D& d)
{
    if constexpr (requires { d.InputWaiting(); })
        return d.InputWaiting();
    else
        return false;
}
template <typename D> bool CheckGoneOf(D& d)
{
    if constexpr (requires { d.CheckGone(); })
        return d.CheckGone();
    else
        return d.Vanished();
}
template <typename P> void ShowWindowOf(P& platform)
{
    // Earlier states showed it as they made it.
    if constexpr (requires { platform.ShowMainWindow(); })
        platform.ShowMainWindow();
}
template <typename Q> long DroppedOf(const Q& q)
{
    if constexpr (requires { q.Dropped(); })
        return static_cast<long>(q.Dropped());
    else
        return -1;
}

// Every write to the port, timed.
class WriteLog {
public:
    struct Write {
        std::int64_t ns;
        Bytes bytes;
    };
    void Add(const std::uint8_t* bytes, int count)
    {
        const std::lock_guard lock(mutex_);
        writes_.push_back({SteadyNs(), Bytes(bytes, bytes + count)});
    }
    std::vector<Write> Take()
    {
        const std::lock_guard lock(mutex_);
        return std::exchange(writes_, {});
    }

private:
    std::mutex mutex_;
    std::vector<Write> writes_;
};

// The real termios device, noting what is written.
class TimedDevice final : public ISerialDevice {
public:
    explicit TimedDevice(WriteLog& log) : log_(log) {}
    bool Open(const std::string& path) override { return real_.Open(path); }
    SerialOpenError OpenError() const override { return real_.OpenError(); }
    bool IsOpen() const override { return real_.IsOpen(); }
    bool Vanished() const override { return real_.Vanished(); }
    bool Close() override { return real_.Close(); }
    bool Configure(const LineSettings& settings) override { return real_.Configure(settings); }
    bool SetQueueSizes(std::uint32_t input, std::uint32_t output) override
    {
        return real_.SetQueueSizes(input, output);
    }
    int Read(std::uint8_t* buffer, int count) override { return real_.Read(buffer, count); }
    int Write(const std::uint8_t* buffer, int count) override
    {
        log_.Add(buffer, count);
        return real_.Write(buffer, count);
    }
    bool Purge() override { return real_.Purge(); }
    bool Drain() override { return real_.Drain(); }
    bool QueryStatus(std::uint32_t& errors, std::uint32_t& pending) override
    {
        return real_.QueryStatus(errors, pending);
    }
    // Overrides where the interface has them.
    int WaitHandle() const { return WaitHandleOf(real_); }
    bool InputWaiting() { return InputWaitingOf(real_); }
    bool CheckGone() { return CheckGoneOf(real_); }

private:
    PosixSerialDevice real_;
    WriteLog& log_;
};

class TimedPorts final : public ISerialPorts {
public:
    TimedPorts(const ISettingsStore& settings, WriteLog& log) : real_(settings), log_(log) {}
    std::unique_ptr<ISerialDevice> CreateDevice() override { return std::make_unique<TimedDevice>(log_); }
    std::string DevicePath(int portNumber) const override { return real_.DevicePath(portNumber); }
    void SetPathForThisRun(int portNumber, const std::string& path) override
    {
        real_.SetPathForThisRun(portNumber, path);
    }

private:
    PosixSerialPorts real_;
    WriteLog& log_;
};

bool Contains(const Bytes& haystack, const Bytes& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

std::string Hex(const Bytes& bytes)
{
    std::string text;
    char hex[4];
    for (const std::uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, text.empty() ? "%02X" : " %02X", b);
        text += hex;
    }
    return text;
}

// Runs a list of steps on the window thread, each the delay it names after
// the one before was due: a step's own work does not slow the schedule, so
// 5 ms steps are 200 a second as long as the window thread keeps up.
class Script {
public:
    using Step = std::function<int()>; // returns the milliseconds until the next step
    // `done` runs after the last step. The host's Close, not a bare quit:
    // Qt offers a quit to every window first, and the editor's window would
    // ask about the changed project and stay.
    explicit Script(std::function<void()> done) : done_(std::move(done)) {}
    void Add(Step step) { steps_.push_back(std::move(step)); }
    void Run()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Next(); });
        due_ = std::chrono::steady_clock::now();
        timer_.start(0);
    }

private:
    void Next()
    {
        if (index_ >= steps_.size()) {
            done_();
            return;
        }
        due_ += std::chrono::milliseconds(steps_[index_++]());
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(due_ - std::chrono::steady_clock::now());
        timer_.start(static_cast<int>(std::max<std::int64_t>(0, left.count())));
    }
    std::function<void()> done_;
    std::chrono::steady_clock::time_point due_;
    std::vector<Step> steps_;
    std::size_t index_ = 0;
    QTimer timer_;
};

struct Results {
    std::vector<std::int64_t> latencyUs;
    // Edits whose frame never reached the port while the phase ran.
    int latencyMissing = 0;
    std::vector<std::int64_t> clickWallUs;
    std::vector<std::pair<std::int64_t, Bytes>> clicks;
    int sweepEdits = 0;
    int sweepClicks = 0;
    std::vector<int> sweepValues;
    std::size_t framesWritten = 0;
    std::size_t gainFrames = 0;
    std::size_t clickFrames = 0;
    long dropped = -1;
    std::int64_t lastEditWallUs = 0;
    // The last edit that gave the fader a value to send it had not had.
    std::int64_t lastChangeWallUs = 0;
    Bytes finalFrame;
    Bytes lastClickFrame;
};

// Frames found in a run of writes (each pacer write is one frame or more).
std::size_t CountFrames(const std::vector<WriteLog::Write>& writes)
{
    std::size_t n = 0;
    for (const auto& w : writes)
        n += static_cast<std::size_t>(std::count(w.bytes.begin(), w.bytes.end(), 0xF7));
    return n;
}

std::size_t CountOf(const std::vector<WriteLog::Write>& writes, std::uint8_t page, std::uint8_t number)
{
    std::size_t n = 0;
    for (const auto& w : writes) {
        for (std::size_t i = 0; i + 9 < w.bytes.size(); ++i) {
            if (w.bytes[i] == 0xF0 && w.bytes[i + 6] == page && w.bytes[i + 7] == 0x00 && w.bytes[i + 8] == number)
                ++n;
        }
    }
    return n;
}

// Shows the window for clicks from outside: prints COMP ON's place on the
// screen once the logo is gone, then runs until terminated.
int WindowEdits(QtPlatform& platform, CConsole& console)
{
    CEditPanel& edit = console.EditPanel();
    QTimer::singleShot(CConsole::kLogoMs + 500, [&edit] {
        const Rect r = edit.Control(E::kIdCompOn)->GetRect();
        const QPoint inClient(edit.GetLeft() + (r.left + r.right) / 2, edit.GetTop() + (r.top + r.bottom) / 2);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            for (QWidget* child : top->findChildren<QWidget*>()) {
                if (dynamic_cast<ScreenWidget*>(child) != nullptr) {
                    const QPoint at = child->mapToGlobal(inClient);
                    std::printf("click %d %d\n", at.x(), at.y());
                    std::fflush(stdout);
                    return;
                }
            }
        }
        std::printf("no window\n");
        std::fflush(stdout);
    });
    return platform.Run();
}

// The fast sweep: a new fader value every step, then MUTE.
int FastSweep(QtPlatform& platform, CConsole& console, IWindowHost& host, int seconds, int seed)
{
    std::mt19937 random(static_cast<std::uint32_t>(seed));
    // A step's gap, the drag's start and MUTE's delay: exact without a seed.
    const auto draw = [&random, seed](int from, int to, int exact) {
        return seed < 0 ? exact : std::uniform_int_distribution<int>(from, to)(random);
    };
    CEditPanel& edit = console.EditPanel();
    const Rect r = edit.Control(kFader)->GetRect();
    const int x = edit.GetLeft() + (r.left + r.right) / 2;
    const int top = edit.GetTop() + r.top + 12;
    const int bottom = edit.GetTop() + r.bottom - 12;
    struct State {
        int y = 0;
        int direction = 1;
        int edits = 0;
        int distinct = 0;
        int found = 0;
        std::int64_t firstEditWallUs = 0;
        std::int64_t lastEditWallUs = 0;
        std::int64_t muteWallUs = 0;
        int muteDelayMs = 0;
        Bytes finalFrame;
        Bytes muteFrame;
    } state;
    state.y = top;
    Script script([&host] { host.Close(); });
    script.Add([] { return CConsole::kLogoMs + 300; });
    // MUTE needs loudspeakers found by a scan; the polling it starts runs
    // through the sweep, as in real use.
    script.Add([&] {
        console.PressScan();
        return 200;
    });
    script.Add([&] { return console.IsScanning() ? 6000 : 0; });
    script.Add([&] { return console.IsScanning() ? 2000 : 500; });
    script.Add([&] {
        state.found = console.FoundCount();
        console.OnLButtonDown(kMouseLeft, x, state.y);
        return kStepMs + draw(0, kStepMs - 1, 0);
    });
    // A sweep of 0 s is one edit: the reference the sweeps are held to.
    const int steps = std::max(1, seconds * 1000 / kStepMs);
    for (int step = 0; step < steps; ++step) {
        script.Add([&] {
            const int before = static_cast<int>(edit.Control(kFader)->GetValue());
            // Pixel by pixel until the value changes: every step is an edit
            // with a value of its own.
            for (int tries = 0; tries < 64; ++tries) {
                if (state.y >= bottom)
                    state.direction = -1;
                else if (state.y <= top)
                    state.direction = 1;
                state.y += state.direction;
                console.OnMouseMove(kMouseLeft, x, state.y);
                if (static_cast<int>(edit.Control(kFader)->GetValue()) != before)
                    break;
            }
            const int value = static_cast<int>(edit.Control(kFader)->GetValue());
            state.distinct += value != before ? 1 : 0;
            ++state.edits;
            state.lastEditWallUs = WallUs();
            if (state.firstEditWallUs == 0)
                state.firstEditWallUs = state.lastEditWallUs;
            state.finalFrame = messages::SettingsValueSet({0, 0}, kFaderParameter, static_cast<std::uint16_t>(value));
            const bool last = state.edits == steps;
            state.muteDelayMs = last ? draw(0, 15, kStepMs) : 0;
            return last ? state.muteDelayMs : draw(1, 2 * kStepMs - 1, kStepMs);
        });
    }
    script.Add([&] {
        console.OnLButtonUp(0, x, state.y);
        state.muteWallUs = WallUs();
        const Rect m = edit.Control(E::kIdMute)->GetRect();
        const int mx = edit.GetLeft() + (m.left + m.right) / 2;
        const int my = edit.GetTop() + (m.top + m.bottom) / 2;
        console.OnLButtonDown(kMouseLeft, mx, my);
        console.OnLButtonUp(0, mx, my);
        state.muteFrame = messages::MuteSet({0, 0}, true);
        // Long enough for what an unpaced queue leaves in the driver.
        return 3000 + 500 * seconds;
    });
    script.Run();
    const int code = platform.Run();
    std::printf("{\"seconds\": %d, \"found\": %d, \"edits\": %d, \"distinctValues\": %d, \"firstEditWallUs\": %lld, "
                "\"lastEditWallUs\": %lld, "
                "\"muteWallUs\": %lld, \"muteDelayMs\": %d, \"finalFrame\": \"%s\", \"muteFrame\": \"%s\"}\n",
                seconds, state.found, state.edits, state.distinct, static_cast<long long>(state.firstEditWallUs),
                static_cast<long long>(state.lastEditWallUs), static_cast<long long>(state.muteWallUs),
                state.muteDelayMs, Hex(state.finalFrame).c_str(), Hex(state.muteFrame).c_str());
    std::fflush(stdout);
    host.Close();
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    std::string port;
    int fastSeconds = -1;
    int seed = -1;
    bool windowEdits = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--window-edits")
            windowEdits = true;
    }
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--port")
            port = argv[i + 1];
        if (std::string(argv[i]) == "--fast-sweep")
            fastSeconds = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--seed")
            seed = std::atoi(argv[i + 1]);
    }
    if (port.empty()) {
        std::fprintf(stderr, "usage: trx-sweep-bench --port DEVICE\n");
        return 2;
    }
    QtPlatform platform(argc, argv);
    if (!platform.BecomeSingleInstance())
        return 1;
    Platform& services = platform.Services();
    WriteLog writes;
    TimedPorts ports(*services.settings, writes);
    services.serial = &ports;
    CConsole console(services);
    IWindowHost* host =
        platform.CreateMainWindow(console, CConsole::Title(), CConsole::kOuterWidth, CConsole::kOuterHeight, 0, 0);
    if (host == nullptr || console.Create(*host, StartOptions{"", port}) != 0)
        return 1;
    ShowWindowOf(platform);

    CEditPanel& edit = console.EditPanel();
    const auto centre = [&edit](int id) {
        const Rect r = edit.Control(id)->GetRect();
        return Point{edit.GetLeft() + (r.left + r.right) / 2, edit.GetTop() + (r.top + r.bottom) / 2};
    };
    const auto click = [&](int id) {
        const Point p = centre(id);
        console.OnLButtonDown(kMouseLeft, p.x, p.y);
        console.OnLButtonUp(0, p.x, p.y);
    };
    const auto compFrame = [&] {
        return messages::SettingsValueSet({0, 0}, static_cast<std::uint8_t>(kParamCompOn),
                                          static_cast<std::uint16_t>(edit.Control(E::kIdCompOn)->GetValue()));
    };

    if (fastSeconds >= 0)
        return FastSweep(platform, console, *host, fastSeconds, seed);
    if (windowEdits)
        return WindowEdits(platform, console);

    Results results;
    Script script([&host] { host->Close(); });
    // Past the start-up logo, which lies first under the pointer.
    script.Add([] { return CConsole::kLogoMs + 300; });
    script.Add([&] {
        writes.Take();
        return 0;
    });
    for (int i = 0; i < kLatencyEdits; ++i) {
        script.Add([&] {
            const std::int64_t at = SteadyNs();
            results.clickWallUs.push_back(WallUs());
            click(E::kIdCompOn);
            results.clicks.emplace_back(at, compFrame());
            return kLatencyGapMs;
        });
    }
    script.Add([&] {
        // Every click against the first write after it that carries its
        // frame, however late: none is left out.
        const std::vector<WriteLog::Write> all = writes.Take();
        std::size_t from = 0;
        for (const auto& [at, frame] : results.clicks) {
            while (from < all.size() && all[from].ns < at)
                ++from;
            std::size_t w = from;
            while (w < all.size() && !Contains(all[w].bytes, frame))
                ++w;
            if (w == all.size()) {
                ++results.latencyMissing;
                continue;
            }
            results.latencyUs.push_back((all[w].ns - at) / 1000);
            from = w + 1;
        }
        return 300;
    });

    // The sweep: runs of fader moves, each ended by a click elsewhere.
    struct Drag {
        bool held = false;
        int direction = 1;
        int y = 0;
    };
    auto drag = std::make_shared<Drag>();
    const long droppedBefore = DroppedOf(console.Line().Queue());
    for (int step = 0; step < kSweepSteps; ++step) {
        script.Add([&, drag, step] {
            const Rect r = edit.Control(kFader)->GetRect();
            const int x = edit.GetLeft() + (r.left + r.right) / 2;
            const int top = edit.GetTop() + r.top + 12;
            const int bottom = edit.GetTop() + r.bottom - 12;
            // The clicks fall between runs of moves; the last edit is a move.
            if (step % kClickEvery == kClickEvery / 2) {
                if (drag->held)
                    console.OnLButtonUp(0, x, drag->y);
                drag->held = false;
                click(E::kIdCompOn);
                results.lastClickFrame = compFrame();
                ++results.sweepClicks;
            } else {
                if (!drag->held) {
                    // Pressed where the thumb is: the drag starts without a jump.
                    drag->y = drag->y == 0 ? top : drag->y;
                    console.OnLButtonDown(kMouseLeft, x, drag->y);
                    drag->held = true;
                }
                if (drag->y >= bottom)
                    drag->direction = -1;
                else if (drag->y <= top)
                    drag->direction = 1;
                drag->y += drag->direction;
                console.OnMouseMove(kMouseLeft, x, drag->y);
                const int value = static_cast<int>(edit.Control(kFader)->GetValue());
                if (results.sweepValues.empty() || results.sweepValues.back() != value) {
                    results.sweepValues.push_back(value);
                    results.lastChangeWallUs = WallUs();
                }
                results.finalFrame =
                    messages::SettingsValueSet({0, 0}, kFaderParameter, static_cast<std::uint16_t>(value));
            }
            ++results.sweepEdits;
            results.lastEditWallUs = WallUs();
            return kStepMs;
        });
    }
    script.Add([&, drag] {
        if (drag->held) {
            const Rect r = edit.Control(kFader)->GetRect();
            console.OnLButtonUp(0, edit.GetLeft() + (r.left + r.right) / 2, drag->y);
        }
        // Long enough for whatever was queued, at 19200 bit/s.
        return 3000;
    });
    script.Add([&] {
        const std::vector<WriteLog::Write> sweep = writes.Take();
        results.framesWritten = CountFrames(sweep);
        results.gainFrames = CountOf(sweep, 0x02, kFaderParameter);
        results.clickFrames = CountOf(sweep, 0x02, static_cast<std::uint8_t>(kParamCompOn));
        const long droppedAfter = DroppedOf(console.Line().Queue());
        results.dropped = droppedBefore < 0 ? -1 : droppedAfter - droppedBefore;
        return 0;
    });
    script.Run();
    const int code = platform.Run();

    std::string clicks;
    for (const std::int64_t us : results.clickWallUs)
        clicks += (clicks.empty() ? "" : ", ") + std::to_string(us);
    std::vector<std::int64_t> sorted = results.latencyUs;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&sorted](double q) {
        return sorted.empty() ? -1
                              : sorted[std::min(sorted.size() - 1,
                                                static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
    };
    std::printf("{\"latencyMissing\": %d, \"latencyCount\": %zu, \"latencyP50Us\": %lld, \"latencyP99Us\": %lld, "
                "\"latencyMaxUs\": %lld, "
                "\"sweepEdits\": %d, \"sweepClicks\": %d, \"sweepDistinctValues\": %zu, \"framesWritten\": %zu, "
                "\"gainFrames\": %zu, \"clickFrames\": %zu, \"dropped\": %ld, \"lastEditWallUs\": %lld, "
                "\"lastChangeWallUs\": %lld, "
                "\"finalFrame\": \"%s\", \"lastClickFrame\": \"%s\", \"clickWallUs\": [%s]}\n",
                results.latencyMissing, sorted.size(), static_cast<long long>(at(0.5)),
                static_cast<long long>(at(0.99)), static_cast<long long>(sorted.empty() ? -1 : sorted.back()),
                results.sweepEdits, results.sweepClicks, results.sweepValues.size(), results.framesWritten,
                results.gainFrames, results.clickFrames, results.dropped,
                static_cast<long long>(results.lastEditWallUs), static_cast<long long>(results.lastChangeWallUs),
                Hex(results.finalFrame).c_str(), Hex(results.lastClickFrame).c_str(), clicks.c_str());
    std::fflush(stdout);
    host->Close();
    return code;
}
