// trx-monitor-bench: what the line monitor costs an edit. The real editor
// (main window, timers, serial port, the monitor's window, on the offscreen
// platform) on a pseudo-terminal whose far end answers 200 frames a second
// (status replies from loudspeaker 0), while COMP ON is clicked every 20 ms.
// For each click: from the click to the first byte of its frame at the far
// end. Blocks of clicks with the monitor closed and open alternate, so both
// see the same machine; the figures come side by side, in microseconds. A
// third condition opens the monitor without its window, to tell what the
// window's drawing costs from what hearing the line costs.
#include "app/Console.h"
#include "comm/Frames.h"
#include "comm/Messages.h"
#include "model/Parameters.h"
#include "platform/posix/PosixSerialPorts.h"
#include "platform/posix/PseudoTerminal.h"
#include "platform/qt/QtPlatform.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using E = CEditPanel;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Closed, open in its window, and open without a window (the monitor's
// model drained as the window would, nothing drawn), in turn.
constexpr int kConditions = 3;
constexpr int kBlocks = 7 * kConditions;
constexpr int kClicksPerBlock = 60;
constexpr int kGapMs = 20;
constexpr int kAnswerPeriodUs = 5000;
// A frame later than this is counted as missing.
constexpr std::int64_t kGiveUpNs = 1'000'000'000;

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The far end of the line: answers 200 frames a second and watches what the
// editor writes for the one frame it waits for.
class FarEnd {
public:
    explicit FarEnd(CPseudoTerminal& pty) : pty_(pty) {}
    ~FarEnd() { Stop(); }

    void Start()
    {
        answering_ = std::thread([this] { Answer(); });
        reading_ = std::thread([this] { Read(); });
    }
    void Stop()
    {
        running_ = false;
        if (answering_.joinable())
            answering_.join();
        if (reading_.joinable())
            reading_.join();
    }
    // The frame the next click sends, and when the click was.
    void Expect(Bytes frame, std::int64_t clickNs)
    {
        const std::lock_guard lock(mutex_);
        expected_ = std::move(frame);
        clickNs_ = clickNs;
        latencyNs_.reset();
    }
    std::optional<std::int64_t> Latency()
    {
        const std::lock_guard lock(mutex_);
        return latencyNs_;
    }
    long Answered() const { return answered_.load(); }

private:
    void Answer()
    {
        const Bytes reply =
            frames::BuildDeviceFrame(Bytes{0, 0, 0x03, 0x01, 0x01, 0x01}, Bytes{0, 40, 0, 30, 100, 100, 0, 0});
        auto next = Clock::now();
        while (running_) {
            next += std::chrono::microseconds(kAnswerPeriodUs);
            std::this_thread::sleep_until(next);
            if (pty_.Write(reply))
                ++answered_;
        }
    }
    void Read()
    {
        Bytes recent;
        while (running_) {
            if (!CPseudoTerminal::WaitReadable(pty_.Master(), 50))
                continue;
            const Bytes chunk = pty_.ReadAvailable();
            const std::int64_t at = NowNs();
            recent.insert(recent.end(), chunk.begin(), chunk.end());
            const std::lock_guard lock(mutex_);
            if (!expected_.empty() && !latencyNs_ &&
                std::search(recent.begin(), recent.end(), expected_.begin(), expected_.end()) != recent.end()) {
                latencyNs_ = at - clickNs_;
                recent.clear();
            }
            if (recent.size() > 256)
                recent.erase(recent.begin(), recent.end() - 64);
        }
    }

    CPseudoTerminal& pty_;
    std::atomic<bool> running_{true};
    std::atomic<long> answered_{0};
    std::thread answering_;
    std::thread reading_;
    std::mutex mutex_;
    Bytes expected_;
    std::int64_t clickNs_ = 0;
    std::optional<std::int64_t> latencyNs_;
};

struct Figures {
    std::vector<std::int64_t> us;
    int missed = 0;
};

std::int64_t At(const std::vector<std::int64_t>& sorted, double q)
{
    if (sorted.empty())
        return -1;
    const auto i = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

} // namespace

int main(int argc, char** argv)
{
    CPseudoTerminal::Options options;
    options.nonBlocking = true;
    options.holdOtherEnd = B19200;
    CPseudoTerminal pty(options);
    if (!pty.Ok()) {
        std::fprintf(stderr, "trx-monitor-bench: %s\n", pty.Error().c_str());
        return 1;
    }
    QtPlatform platform(argc, argv);
    Platform& services = platform.Services();
    PosixSerialPorts ports(*services.settings);
    services.serial = &ports;
    CConsole console(services);
    IWindowHost* host =
        platform.CreateMainWindow(console, CConsole::Title(), CConsole::kOuterWidth, CConsole::kOuterHeight, 0, 0);
    if (host == nullptr || console.Create(*host, StartOptions{"", pty.Path()}) != 0)
        return 1;
    platform.ShowMainWindow();

    CEditPanel& edit = console.EditPanel();
    const auto click = [&] {
        const Rect r = edit.Control(E::kIdCompOn)->GetRect();
        const int x = edit.GetLeft() + (r.left + r.right) / 2;
        const int y = edit.GetTop() + (r.top + r.bottom) / 2;
        console.OnLButtonDown(kMouseLeft, x, y);
        console.OnLButtonUp(0, x, y);
    };

    FarEnd far(pty);
    far.Start();
    Figures figures[kConditions];
    QTimer drain;
    drain.setInterval(50);
    QObject::connect(&drain, &QTimer::timeout, [&] { console.LineMonitor().Update(); });
    int block = 0;
    int inBlock = 0;
    bool waiting = false;
    std::int64_t clickNs = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(kGapMs);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const int condition = block % kConditions;
        if (waiting) {
            // A late frame counts with its whole delay; the next click waits.
            const auto ns = far.Latency();
            if (!ns && NowNs() - clickNs < kGiveUpNs)
                return;
            if (ns)
                figures[condition].us.push_back(*ns / 1000);
            else
                ++figures[condition].missed;
            waiting = false;
            if (++inBlock == kClicksPerBlock) {
                inBlock = 0;
                ++block;
                if (block == kBlocks) {
                    QCoreApplication::quit();
                    return;
                }
                // Open and close as the user does, from the menu and the
                // window's close.
                switch (block % kConditions) {
                case 1:
                    console.OnCommand(kCmdLineMonitor);
                    break;
                case 2:
                    services.lineMonitor->Hide();
                    console.LineMonitor().Open();
                    drain.start();
                    break;
                default:
                    drain.stop();
                    console.LineMonitor().Close();
                    break;
                }
                return;
            }
        }
        // Told before the click: the pacer may write the frame at once.
        const std::uint16_t value = edit.Control(E::kIdCompOn)->GetValue() != 0.0f ? 0 : 1;
        clickNs = NowNs();
        far.Expect(messages::SettingsValueSet({0, 0}, static_cast<std::uint8_t>(kParamCompOn), value), clickNs);
        click();
        waiting = true;
    });
    // Past the start-up logo, which lies first under the pointer.
    QTimer::singleShot(CConsole::kLogoMs + 500, [&] { timer.start(); });
    platform.Run();
    far.Stop();
    const std::size_t rows = console.LineMonitor().KeptRows();
    host->Close();

    std::printf("edit -> first byte on the wire, %d clicks each, line answering %ld frames in all (200/s)\n",
                kBlocks / kConditions * kClicksPerBlock, far.Answered());
    std::printf("%-16s %8s %8s %8s %8s %8s %7s\n", "monitor", "p50 us", "p90 us", "p99 us", "max us", "mean us",
                "missed");
    const char* names[kConditions] = {"closed", "open", "open, no window"};
    for (int i = 0; i < kConditions; ++i) {
        std::vector<std::int64_t> sorted = figures[i].us;
        std::sort(sorted.begin(), sorted.end());
        std::int64_t sum = 0;
        for (const std::int64_t us : sorted)
            sum += us;
        const std::int64_t mean = sorted.empty() ? -1 : sum / static_cast<std::int64_t>(sorted.size());
        std::printf("%-16s %8lld %8lld %8lld %8lld %8lld %7d\n", names[i], static_cast<long long>(At(sorted, 0.5)),
                    static_cast<long long>(At(sorted, 0.9)), static_cast<long long>(At(sorted, 0.99)),
                    static_cast<long long>(sorted.empty() ? -1 : sorted.back()), static_cast<long long>(mean),
                    figures[i].missed);
    }
    std::printf("rows the monitor kept: %zu\n", rows);
    return 0;
}
