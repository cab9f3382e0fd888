// trx-netline-bench: what a network line adds to an edit. The real editor
// (its main window, timers and ports, offscreen) clicks COMP ON every 25 ms
// and the time from the click to the first byte at the far end of the line
// is taken, on three lines in turn, each a pseudo-terminal whose master end
// this program reads: the terminal itself as the editor's port, the same
// through ser2net over RFC 2217 on 127.0.0.1, and through ser2net over raw
// TCP. The lines take turns in rounds, so that the machine's load falls on
// all of them alike; every sample counts. Prints p50 and p99 of each side by
// side, and what the network adds to them.
#include "app/Console.h"
#include "platform/posix/PosixSerialPorts.h"
#include "platform/posix/PseudoTerminal.h"
#include "platform/qt/QtPlatform.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kGapMs = 25;
// Pause after connecting, so that opening a line is over before its first click is timed.
constexpr int kSettleMs = 1000;

// Clicks and arrivals are stamped from this one monotonic clock, so times taken on different
// threads can be subtracted.
std::int64_t SteadyNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// Binding to port 0 lets the kernel choose, and getsockname tells which port it was. The socket is
// closed again so that ser2net can bind the port itself. Returns 0 if either call fails.
std::uint16_t FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Makes a real connection and drops it at once; on loopback a port without a listener refuses
// straight away, so this can be polled.
bool Accepts(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// The far end of one line: when each read of its master found bytes.
class FarEnd {
public:
    FarEnd() : pty_({.nonBlocking = true, .holdOtherEnd = B19200}), thread_([this] { Run(); }) {}
    ~FarEnd()
    {
        // Run sees the flag within about 50 ms, its poll timeout. The join must come before the
        // members are destroyed, since the thread uses them.
        stop_ = true;
        thread_.join();
    }
    const CPseudoTerminal& Pty() const { return pty_; }
    // The first arrival in [from, until), or -1.
    std::int64_t FirstBetween(std::int64_t from, std::int64_t until)
    {
        const std::lock_guard lock(mutex_);
        // The binary search needs ascending times, which holds because a single thread appends
        // them. With arrivals 10 and 40, a search from 20 until 35 lands on 40 and gives -1.
        const auto it = std::lower_bound(arrivals_.begin(), arrivals_.end(), from);
        return it != arrivals_.end() && *it < until ? *it : -1;
    }

private:
    void Run()
    {
        std::uint8_t buffer[512];
        while (!stop_) {
            pollfd p{pty_.Master(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            // Taken before the read and before the lock, so that neither is counted as latency.
            const std::int64_t at = SteadyNs();
            if (::read(pty_.Master(), buffer, sizeof buffer) <= 0)
                continue;
            const std::lock_guard lock(mutex_);
            arrivals_.push_back(at);
        }
    }
    CPseudoTerminal pty_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::int64_t> arrivals_;
    // Declared last because members are constructed in this order: Run starts at once and needs
    // the terminal, the flag, the mutex and the list ready.
    std::thread thread_;
};

// The far end is borrowed and must outlive the line. Missed clicks are only counted and leave no
// entry in latencyMs, so they do not shift the percentiles.
struct Line {
    const char* name;
    std::string port;
    FarEnd* end;
    std::vector<double> latencyMs;
    int missed = 0;
};

// Nearest-rank percentile on a sorted copy, so the caller's samples keep their order. With 600
// samples p50 is index 300 and p99 is index 593. No samples give -1.
double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(index, v.size() - 1)];
}

// Runs queued steps one after another from the Qt event loop. A step returns the milliseconds to
// wait before the next, and the editor's own timers and ports are served meanwhile. After the last
// step's wait the application quits, which ends platform.Run.
class Script {
public:
    using Step = std::function<int()>;
    void Add(Step step) { steps_.push_back(std::move(step)); }
    void Run()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (index_ >= steps_.size()) {
                QCoreApplication::quit();
                return;
            }
            // The step runs before the timer is started again, so its own duration comes on top of
            // the wait it returns.
            timer_.start(steps_[index_++]());
        });
        timer_.start(0);
    }

private:
    std::vector<Step> steps_;
    std::size_t index_ = 0;
    QTimer timer_;
};

} // namespace

int main(int argc, char** argv)
{
    int clicks = 200;
    int rounds = 3;
    // An option given last without a value is ignored; atoi turns text that is no number into 0,
    // which the check below rejects.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--clicks")
            clicks = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--rounds")
            rounds = std::atoi(argv[i + 1]);
    }
    if (clicks <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: trx-netline-bench [--clicks N] [--rounds N]\n");
        return 2;
    }
    // Settings of its own, never the user's.
    char folder[] = "/tmp/trx-netline-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return 1;
    // mkdtemp has put the real name into folder. The environment must be set before QtPlatform is
    // built; the first variable replaces the user's value, while the second yields to one already
    // set.
    const fs::path sandbox = folder;
    ::setenv("XDG_CONFIG_HOME", folder, 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    FarEnd local;
    FarEnd telnet;
    FarEnd raw;
    const std::uint16_t telnetPort = FreePort();
    const std::uint16_t rawPort = FreePort();
    {
        // The block closes the file, so its text is written out before ser2net is started to read
        // it.
        std::ofstream yaml(sandbox / "ser2net.yaml");
        yaml << "connection: &telnet\n    accepter: telnet(rfc2217),tcp,127.0.0.1," << telnetPort
             << "\n    connector: serialdev," << telnet.Pty().Path() << ",19200n81,local\n"
             << "connection: &raw\n    accepter: tcp,127.0.0.1," << rawPort << "\n    connector: serialdev,"
             << raw.Pty().Path() << ",19200n81,local\n";
    }
    const pid_t server = ::fork();
    if (server == 0) {
        const std::string config = (sandbox / "ser2net.yaml").string();
        const std::string pid = (sandbox / "ser2net.pid").string();
        ::execlp("ser2net", "ser2net", "-n", "-u", "-c", config.c_str(), "-P", pid.c_str(), nullptr);
        // Reached only if execlp fails. _exit leaves the child without running the parent's exit
        // handlers or flushing its copied output buffers.
        _exit(127);
    }
    // Every return after the fork has to call this first, or the server and the folder stay
    // behind.
    const auto stopServer = [&] {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
        std::error_code ignored;
        fs::remove_all(sandbox, ignored);
    };
    // Waits about five seconds at most for both ports, in steps of 20 ms, and gives up early if
    // the child has already ended.
    for (int waited = 0; !(Accepts(telnetPort) && Accepts(rawPort)); waited += 20) {
        if (waited > 5000 || ::waitpid(server, nullptr, WNOHANG) == server) {
            std::fprintf(stderr, "trx-netline-bench: ser2net did not start (is it installed?)\n");
            stopServer();
            return 1;
        }
        ::poll(nullptr, 0, 20);
    }

    int status = 1;
    {
        // In a block of its own, so that after a full run the console, then the ports, then the
        // platform are destroyed before the server is stopped.
        QtPlatform platform(argc, argv);
        platform.BecomeSingleInstance({}, folder);
        Platform& services = platform.Services();
        PosixSerialPorts ports(*services.settings);
        services.serial = &ports;
        CConsole console(services);
        IWindowHost* host =
            platform.CreateMainWindow(console, CConsole::Title(), CConsole::kOuterWidth, CConsole::kOuterHeight, 0, 0);
        // Must not grow or move after this: the queued steps and their timers hold references to
        // its elements. The local terminal comes first because the editor starts on it and the
        // others are compared with it.
        std::vector<Line> lines = {
            {"local pty", local.Pty().Path(), &local, {}, 0},
            {"RFC 2217", "rfc2217://127.0.0.1:" + std::to_string(telnetPort), &telnet, {}, 0},
            {"raw TCP", "socket://127.0.0.1:" + std::to_string(rawPort), &raw, {}, 0},
        };
        if (host == nullptr || console.Create(*host, StartOptions{"", lines[0].port}) != 0) {
            stopServer();
            return 1;
        }
        platform.ShowMainWindow();
        CEditPanel& edit = console.EditPanel();
        const auto click = [&] {
            // The control's rectangle is relative to the panel, so the panel's position is added
            // to reach the button's centre in the window.
            const Rect r = edit.Control(CEditPanel::kIdCompOn)->GetRect();
            const int x = edit.GetLeft() + (r.left + r.right) / 2;
            const int y = edit.GetTop() + (r.top + r.bottom) / 2;
            console.OnLButtonDown(kMouseLeft, x, y);
            console.OnLButtonUp(0, x, y);
        };

        Script script;
        script.Add([] { return CConsole::kLogoMs + 300; });
        // Only queues the steps; nothing is clicked until platform.Run. With the defaults a line
        // gets 3 times 200 clicks, so at most 600 samples.
        for (int round = 0; round < rounds; ++round) {
            for (Line& line : lines) {
                script.Add([&] {
                    ports.SetPathForThisRun(console.SerialPort(), line.port);
                    console.Connect();
                    return kSettleMs;
                });
                for (int i = 0; i < clicks; ++i) {
                    script.Add([&] {
                        // Stamped before the click, so the editor's own handling of it is part of
                        // the latency.
                        const std::int64_t at = SteadyNs();
                        click();
                        // Looks back 23 ms after the click, 2 ms before the next is due, so the
                        // next click's bytes cannot be taken for this one's. Bytes not yet there
                        // count as missed. The time is captured by value because the step has
                        // returned by then.
                        QTimer::singleShot(kGapMs - 2, [&line, at] {
                            const std::int64_t first = line.end->FirstBetween(at, SteadyNs());
                            if (first < 0)
                                ++line.missed;
                            else
                                line.latencyMs.push_back(static_cast<double>(first - at) / 1e6);
                        });
                        return kGapMs;
                    });
                }
            }
        }
        script.Run();
        platform.Run();

        std::printf("edit to first byte at the far end of the line, %d clicks on each line in %d rounds\n", clicks,
                    rounds);
        std::printf("%-10s %9s %9s %8s\n", "line", "p50 ms", "p99 ms", "missed");
        const double localP50 = Percentile(lines[0].latencyMs, 0.50);
        const double localP99 = Percentile(lines[0].latencyMs, 0.99);
        for (const Line& line : lines) {
            std::printf("%-10s %9.3f %9.3f %8d\n", line.name, Percentile(line.latencyMs, 0.50),
                        Percentile(line.latencyMs, 0.99), line.missed);
        }
        // Differences between percentiles, not percentiles of differences: samples of two lines
        // are not paired. A p50 of 1.5 ms against a local 1.2 ms prints as +0.300.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            std::printf("%s adds  p50 %+.3f ms   p99 %+.3f ms\n", lines[i].name,
                        Percentile(lines[i].latencyMs, 0.50) - localP50,
                        Percentile(lines[i].latencyMs, 0.99) - localP99);
        }
        status = 0;
    }
    stopServer();
    return status;
}
