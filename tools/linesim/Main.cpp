// trx-linesim: a simulated line of loudspeakers on a pseudo-terminal.

#include "comm/LineDecoder.h"
#include "model/SettingTexts.h"
#include "platform/posix/PseudoTerminal.h"
#include "tools/linesim/LinePace.h"
#include "tools/linesim/LineSimulator.h"
#include "tools/linesim/SimOptions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Output that the editor does not take within this time is dropped, so a
// stalled reader cannot keep the simulator from stopping.
constexpr int kWriteStallMs = 500;

class CFrameLog {
public:
    ~CFrameLog()
    {
        if (file_ != nullptr)
            std::fclose(file_);
    }

    bool Open(const std::string& path)
    {
        file_ = std::fopen(path.c_str(), "w");
        return file_ != nullptr;
    }

    void Write(const std::string& line)
    {
        if (file_ == nullptr)
            return;
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        tm local{};
        ::localtime_r(&now.tv_sec, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        std::fprintf(file_, "%s.%03ld %s\n", stamp, now.tv_nsec / 1000000, line.c_str());
        std::fflush(file_);
    }
    // A line without a time stamp, under the one before it: what reads
    // the log by its stamped lines passes it by.
    void WriteBelow(const std::string& line)
    {
        if (file_ == nullptr)
            return;
        std::fprintf(file_, "%28s%s\n", "", line.c_str());
        std::fflush(file_);
    }

private:
    std::FILE* file_ = nullptr;
};

// Removes the symbolic link on exit, if it still points at our terminal.
class CLinkPlacement {
public:
    ~CLinkPlacement()
    {
        if (path_.empty())
            return;
        char target[256] = {};
        const ssize_t n = ::readlink(path_.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == target_)
            ::unlink(path_.c_str());
    }

    bool Place(const std::string& path, const std::string& target, std::string& error)
    {
        struct stat st {};
        // A link left behind by an earlier run is replaced; anything else is not ours.
        if (::lstat(path.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode) || ::unlink(path.c_str()) != 0) {
                error = path + " exists and is not a symbolic link";
                return false;
            }
        }
        if (::symlink(target.c_str(), path.c_str()) != 0) {
            error = "cannot create the link " + path;
            return false;
        }
        path_ = path;
        target_ = target;
        return true;
    }

private:
    std::string path_;
    std::string target_;
};

std::int64_t MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t MonotonicNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

std::size_t BytesWaiting(int fd)
{
    int waiting = 0;
    return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0 ? static_cast<std::size_t>(waiting) : 0;
}

// Written beside and renamed, so that a reader never sees half of it.
void WriteState(const std::string& path, const std::string& state)
{
    if (path.empty())
        return;
    const std::string temporary = path + ".new";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr)
        return;
    const bool written = std::fputs(state.c_str(), file) >= 0;
    if (std::fclose(file) == 0 && written)
        std::rename(temporary.c_str(), path.c_str());
}

int StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0)
        return -1;
    std::signal(SIGPIPE, SIG_IGN);
    return ::signalfd(-1, &set, SFD_CLOEXEC);
}

int Run(const SimOptions& options)
{
    const int signals = StopSignals();
    if (signals < 0) {
        std::fprintf(stderr, "trx-linesim: cannot watch for signals\n");
        return 1;
    }
    // Holding the other end open keeps the master from seeing a hang-up
    // whenever the editor closes the port.
    const CPseudoTerminal terminal({.nonBlocking = true, .holdOtherEnd = B19200, .writeStallMs = kWriteStallMs});
    if (!terminal.Ok()) {
        std::fprintf(stderr, "trx-linesim: %s\n", terminal.Error().c_str());
        return 1;
    }
    CFrameLog log;
    if (!options.log.empty() && !log.Open(options.log)) {
        std::fprintf(stderr, "trx-linesim: cannot write the log %s\n", options.log.c_str());
        return 1;
    }
    std::string error;
    CLinkPlacement link;
    if (!options.link.empty() && !link.Place(options.link, terminal.Path(), error)) {
        std::fprintf(stderr, "trx-linesim: %s\n", error.c_str());
        return 1;
    }

    CLineSimulator simulator(options);
    simulator.SetLogger([&log](CLineSimulator::Direction direction, std::span<const std::uint8_t> frame,
                               std::string_view note) {
        // The frame in words on the line below its bytes, as the
        // editor's line monitor reads it: in is what the editor sent.
        const linedecode::Decoded decoded = linedecode::DecodeFrame(
            frame,
            direction == CLineSimulator::Direction::In ? linedecode::Direction::Sent : linedecode::Direction::Received,
            linedecode::ValueTexts{SettingValueText});
        log.Write(CLineSimulator::FormatFrame(direction, frame, note));
        log.WriteBelow("= " + linedecode::Text(decoded));
    });
    simulator.SetOutput([&](std::span<const std::uint8_t> frame) {
        if (!terminal.Write(frame))
            log.Write("out: the editor does not read, frame lost");
    });

    std::printf("%s\n", terminal.Path().c_str());
    std::fflush(stdout);

    const std::int64_t start = MonotonicMs();
    std::uint8_t buffer[256];
    const auto feed = [&](std::size_t most) {
        const ssize_t n = ::read(terminal.Master(), buffer, std::min(most, sizeof buffer));
        if (n <= 0)
            return false;
        simulator.SetTime(MonotonicMs() - start);
        simulator.Feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
        return static_cast<std::size_t>(n) == sizeof buffer;
    };
    // With --baud the bytes are left in the terminal until the line would
    // have carried them, so the editor meets a line of that speed.
    CLinePace pace(options.baud);
    const bool paced = options.baud > 0;
    for (;;) {
        pollfd watched[] = {{terminal.Master(), POLLIN, 0}, {signals, POLLIN, 0}};
        // Wakes often enough for the loader's prompt, and with --baud for
        // each byte the line carries.
        timespec wait{0, 100000000};
        if (paced && pace.Busy()) {
            // The bytes are there already; what is awaited is the line.
            watched[0].events = 0;
            const std::int64_t ns = std::clamp<std::int64_t>(pace.NextDue() - MonotonicNs(), 0, wait.tv_nsec);
            wait = timespec{0, static_cast<long>(ns)};
        }
        const int ready = ::ppoll(watched, 2, &wait, nullptr);
        if (ready < 0 && errno != EINTR)
            break;
        bool stop = false;
        bool report = false;
        if ((watched[1].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            const bool read = ::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info);
            if (read && info.ssi_signo == SIGUSR1) {
                report = true;
            } else if (read && info.ssi_signo == SIGUSR2) {
                simulator.SetTime(MonotonicMs() - start);
                simulator.SwitchSilentPattern();
            } else {
                stop = true;
            }
        }
        if (paced && !stop) {
            if ((watched[0].revents & POLLIN) != 0)
                pace.Arrived(MonotonicNs());
            std::size_t due = pace.Take(MonotonicNs(), BytesWaiting(terminal.Master()));
            while (due > 0 && feed(due))
                due = due > sizeof buffer ? due - sizeof buffer : 0;
        } else {
            // What has already arrived is still taken in before stopping, so
            // an editor's last words make it into the log, paced or not.
            const bool readable = (watched[0].revents & POLLIN) != 0 || stop;
            while (readable && feed(sizeof buffer)) {
            }
        }
        if (report)
            WriteState(options.state, simulator.FormatState());
        if (stop)
            break;
        simulator.SetTime(MonotonicMs() - start);
        simulator.Tick();
    }
    WriteState(options.state, simulator.FormatState());
    ::close(signals);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    SimOptions options;
    std::string error;
    if (!ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "trx-linesim: %s\nTry 'trx-linesim --help'.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(SimUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs("trx-linesim " TRX_VERSION "\n", stdout);
        return 0;
    }
    return Run(options);
}
