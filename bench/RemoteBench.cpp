// trx-remote-bench: the remote's costs on loopback. The editor's session
// (real timers, the real serial port on a pseudo-terminal whose master end a
// thread reads, three simulated loudspeakers answering there) serves the
// remote; a WebSocket page in this process plays the browser. Measured:
//   - a page's set of band 3's gain → the frame at the line's far end,
//   - an edit at the session (as the window makes it) → the page's notice,
//     both with the status polling running, as in the editor,
//   - the window thread's wake-ups while idle with no page and with one page
//     connected, with the status polling off and on.
// Prints p50, p99 and the largest of each latency, and the wake-ups a second.
#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeSettings.h"
#include "platform/posix/PosixSerialPorts.h"
#include "platform/posix/PseudoTerminal.h"
#include "platform/qt/QtTimerService.h"
#include "server/RemoteServer.h"
#include "session/SystemSession.h"
#include "tools/linesim/LineSimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSamples = 300;
// Below the remote's sustained rate, so no sample is refused as a flood.
constexpr int kGapMs = 50;
constexpr int kIdleMs = 5000;

std::int64_t SteadyNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// The far end: the loudspeakers answer, and the arrival of each frame that
// is not a status request is noted.
class FarEnd {
public:
    FarEnd() : pty_({.nonBlocking = true, .holdOtherEnd = B19200}), sim_(Options())
    {
        sim_.SetOutput([this](std::span<const std::uint8_t> frame) { pty_.Write(frame); });
        thread_ = std::thread([this] { Run(); });
    }
    ~FarEnd()
    {
        stop_ = true;
        thread_.join();
    }
    const std::string& Path() const { return pty_.Path(); }
    std::int64_t FirstAfter(std::int64_t from)
    {
        const std::lock_guard lock(mutex_);
        const auto it = std::lower_bound(arrivals_.begin(), arrivals_.end(), from);
        return it == arrivals_.end() ? -1 : *it;
    }

private:
    static SimOptions Options()
    {
        SimOptions o;
        o.count = 3;
        return o;
    }
    void Run()
    {
        std::uint8_t buffer[512];
        std::vector<std::uint8_t> frame;
        while (!stop_) {
            pollfd p{pty_.Master(), POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const std::int64_t at = SteadyNs();
            const ssize_t n = ::read(pty_.Master(), buffer, sizeof buffer);
            if (n <= 0)
                continue;
            for (ssize_t i = 0; i < n; ++i) {
                frame.push_back(buffer[i]);
                if (buffer[i] != 0xF7)
                    continue;
                const bool status = frame.size() == 10 && frame[5] == 0x00 && frame[6] == 0x01 && frame[7] == 0x01;
                if (!status) {
                    const std::lock_guard lock(mutex_);
                    arrivals_.push_back(at);
                }
                frame.clear();
            }
            sim_.Feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
        }
    }
    CPseudoTerminal pty_;
    CLineSimulator sim_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::int64_t> arrivals_;
    std::thread thread_;
};

// Set-up only: waits in the event loop until `done`.
bool RunUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The event loop as the editor runs it, sleeping until something is due.
void Idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window thread's voluntary context switches: each is a sleep it woke from.
long Wakeups()
{
    std::ifstream status("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(24));
    }
    return -1;
}

double WakeupsPerSecond()
{
    const long before = Wakeups();
    Idle(kIdleMs);
    return static_cast<double>(Wakeups() - before) * 1000.0 / kIdleMs;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(index, v.size() - 1)];
}

void Report(const char* what, const std::vector<double>& ms, double goal)
{
    std::printf("%-44s n=%3zu  p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms  (goal p99 <= %.0f ms)\n", what, ms.size(),
                Percentile(ms, 0.5), Percentile(ms, 0.99), ms.empty() ? -1.0 : *std::max_element(ms.begin(), ms.end()),
                goal);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    FarEnd far;
    FakeSettingsStore settings;
    QtTimerService timers;
    PosixSerialPorts ports(settings);
    ports.SetPathForThisRun(1, far.Path());
    FakeDialogs dialogs;
    CSystemSession session(timers, ports, dialogs);
    if (!session.Connect(1) || session.StartScan() != CSystemSession::ScanStart::Started) {
        std::fprintf(stderr, "trx-remote-bench: the line did not open\n");
        return 1;
    }
    RunUntil([&] { return !session.IsScanning(); }, 20000);
    if (session.System().GetCount() < 2) {
        std::fprintf(stderr, "trx-remote-bench: the scan found %d loudspeakers\n", session.System().GetCount());
        return 1;
    }
    CRemoteServer server(session, timers, settings);
    RemoteOptions options;
    options.port = 0;
    if (!server.Start(options)) {
        std::fprintf(stderr, "trx-remote-bench: %s\n", server.Problem().c_str());
        return 1;
    }
    std::printf("line %s, %d loudspeakers, remote on 127.0.0.1:%d\n", far.Path().c_str(), session.System().GetCount(),
                server.Port());

    // The window's polling is off at first: the page's own cost shows alone.
    session.Polling().Stop();
    Idle(1000);
    const double idleNone = WakeupsPerSecond();

    const std::string token = server.Devices().Add("bench");
    QWebSocket page(QStringLiteral("http://127.0.0.1:%1").arg(server.Port()));
    std::string last;
    std::int64_t lastAt = 0;
    // The first parameter notice after an edit.
    std::int64_t noticeAt = 0;
    QObject::connect(&page, &QWebSocket::textMessageReceived, [&](const QString& text) {
        last = text.toStdString();
        lastAt = SteadyNs();
        if (last.find("\"notice\":\"parameter\"") != std::string::npos && noticeAt == 0)
            noticeAt = lastAt;
    });
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server.Port())));
    request.setRawHeader("Cookie", QByteArray("trx_token=") + QByteArray::fromStdString(token));
    page.open(request);
    if (!RunUntil([&] { return page.state() == QAbstractSocket::ConnectedState; }, 5000)) {
        std::fprintf(stderr, "trx-remote-bench: the page did not connect\n");
        return 1;
    }
    page.sendTextMessage(QStringLiteral("{\"request\":\"monitor\"}"));
    RunUntil([&] { return last.find("\"reply\":\"monitor\"") != std::string::npos; }, 5000);
    const double idleOne = WakeupsPerSecond();
    // From here on the polling runs, as in the editor once it scanned.
    session.Polling().Start();
    Idle(1000);
    const double pollingOne = WakeupsPerSecond();

    // A page's set → the frame at the far end.
    std::vector<double> setMs;
    int setMissed = 0;
    for (int i = 0; i < kSamples; ++i) {
        const std::string value = i % 2 == 0 ? "+2" : "+1";
        const QString set = QString::fromStdString(
            R"({"request":"set","target":"1","values":[{"parameter":"eq3.gain","value":")" + value + "\"}]}");
        const std::int64_t sent = SteadyNs();
        page.sendTextMessage(set);
        // The far end notes the arrival on its own thread.
        Idle(kGapMs);
        const std::int64_t arrived = far.FirstAfter(sent);
        if (arrived < 0)
            ++setMissed;
        else
            setMs.push_back(static_cast<double>(arrived - sent) / 1e6);
    }

    // An edit at the session → the page's notice.
    std::vector<double> noticeMs;
    int noticeMissed = 0;
    session.Select(session.System().SlotOfDevice(2));
    for (int i = 0; i < kSamples; ++i) {
        noticeAt = 0;
        const std::int64_t edited = SteadyNs();
        session.BeginGesture("Level");
        session.Edit(ParameterId::Level, 0, i % 2 == 0 ? 6 : 3);
        session.EndGesture();
        Idle(kGapMs);
        if (noticeAt > edited)
            noticeMs.push_back(static_cast<double>(noticeAt - edited) / 1e6);
        else
            ++noticeMissed;
    }

    page.close();
    RunUntil([&] { return server.ConnectedCount() == 0; }, 5000);
    const double pollingNone = WakeupsPerSecond();
    session.Polling().Stop();

    Report("page set -> frame at the line's far end", setMs, 10);
    Report("session edit -> the page's notice", noticeMs, 50);
    if (setMissed + noticeMissed > 0)
        std::printf("missed: %d frames, %d notices\n", setMissed, noticeMissed);
    std::printf("window thread wake-ups a second, idle:  no page %.1f, one page %.1f\n", idleNone, idleOne);
    std::printf("                     with the polling on:  no page %.1f, one page %.1f\n", pollingNone, pollingOne);
    server.Stop();
    session.Line().Link().Close();
    return 0;
}
