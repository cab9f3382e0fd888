// trx-editor: the loudspeaker line editor.
#include "app/CommandLine.h"
#include "app/Console.h"
#include "app/HandOverQueue.h"
#include "base/StartTrace.h"
#include "platform/posix/PosixLocalSockets.h"
#include "platform/posix/PosixSerialPorts.h"
#include "platform/qt/QtPlatform.h"
#include "server/RemoteAccess.h"
#include "session/SessionService.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

// When the kernel started this process, on the steady clock: its start time
// is kept in clock ticks since boot (10 ms steps), and the steady clock does
// not count time suspended, so both are taken against the boot clock now.
// `fallback` when /proc does not tell.
starttrace::Clock::time_point ProcessStart(starttrace::Clock::time_point fallback)
{
    char buffer[1024];
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd >= 0 ? ::read(fd, buffer, sizeof buffer - 1) : -1;
    if (fd >= 0)
        ::close(fd);
    const std::string text(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::size_t afterName = text.rfind(')');
    timespec boot{};
    if (afterName == std::string::npos || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
        return fallback;
    const auto steadyNow = starttrace::Clock::now();
    // Field 22 of the line; the name in brackets is field 2, the state field 3.
    std::istringstream fields(text.substr(afterName + 2));
    std::string field;
    for (int i = 3; i < 22 && fields >> field;)
        ++i;
    unsigned long long ticks = 0;
    if (!(fields >> ticks))
        return fallback;
    const double startS = static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    const double ago = static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) / 1e9 - startS;
    return steadyNow - std::chrono::duration_cast<starttrace::Clock::duration>(std::chrono::duration<double>(ago));
}

} // namespace

int main(int argc, char** argv)
{
    const auto entered = starttrace::Clock::now();
    // Help, version and a wrong command line need no display, so they come
    // before Qt; Qt's own options are left for it.
    const CommandLine asked = CommandLine::Parse(CommandLine::WithoutHostOptions(Arguments(argc, argv)));
    if (asked.action == CommandLine::Action::Run && asked.traceStart) {
        starttrace::Enable(ProcessStart(entered));
        starttrace::Mark("main entered", entered);
    }
    if (asked.action == CommandLine::Action::Error) {
        std::fprintf(stderr, "trx-editor: %s\nTry 'trx-editor --help'.\n", asked.error.c_str());
        return CommandLine::kUsageExit;
    }
    if (asked.action == CommandLine::Action::Help) {
        std::fputs(CommandLine::Usage().c_str(), stdout);
        return 0;
    }
    if (asked.action == CommandLine::Action::Version) {
        std::fputs(CommandLine::Version().c_str(), stdout);
        return 0;
    }

    // Qt takes its own options (-platform, -style ...) out of argv.
    QtPlatform platform(argc, argv);
    const CommandLine line = CommandLine::Parse(Arguments(argc, argv));
    if (line.action == CommandLine::Action::Error) {
        std::fprintf(stderr, "trx-editor: %s\nTry 'trx-editor --help'.\n", line.error.c_str());
        return CommandLine::kUsageExit;
    }
    // A second copy raises the first one, hands it the project and leaves
    // without a window; a copy started for another line (--port) runs a
    // window of its own.
    if (!platform.BecomeSingleInstance(line.projectFile, line.portDevice))
        return 0;
    starttrace::Mark("single instance taken");

    Platform& services = platform.Services();
    starttrace::Mark("settings read");
    PosixSerialPorts ports(*services.settings);
    services.serial = &ports;
    // Projects handed over by later copies wait for every dialog to close.
    CHandOverQueue handOvers(*services.dialogs, *services.timers);
    services.dialogs = &handOvers.Dialogs();
    CConsole console(services);
    starttrace::Mark("console built");
    // Other programs of this user reach the line through the window's session.
    PosixLocalSockets sockets(*services.timers);
    CSessionService service(console.Session(), *services.timers, sockets);
    service.SetBusy([&handOvers] { return handOvers.Busy(); });
    service.SetTransfers(&console);
    // The remote for a browser, off until the user turns it on.
    CRemoteAccess remote(console.Session(), *services.timers, *services.settings);
    remote.SetBusy([&handOvers] { return handOvers.Busy(); });
    console.SetRemoteAccess(&remote);
    const Size screen = platform.ScreenSize();
    const int left = (screen.cx - CConsole::kOuterWidth) >> 1;
    const int top = (screen.cy - CConsole::kOuterHeight) >> 1;
    // With several lines, each window says which one it edits.
    std::string title = CConsole::Title();
    if (!line.portDevice.empty())
        title += " \u2014 " + line.portDevice;
    IWindowHost* host =
        platform.CreateMainWindow(console, title, CConsole::kOuterWidth, CConsole::kOuterHeight, left, top);
    starttrace::Mark("window made");
    if (!host || console.Create(*host, StartOptions{line.projectFile, line.portDevice}) != 0)
        return 1;
    starttrace::Mark("first frame composed");
    if (line.exitOnFirstFrame || line.traceStart) {
        platform.AfterFirstFrame([host, exit = line.exitOnFirstFrame] {
            starttrace::Mark("first frame painted");
            if (!exit)
                return;
            std::puts("first frame");
            std::fflush(stdout);
            host->Close();
        });
    }
    platform.ShowMainWindow();
    starttrace::Mark("window shown");
    handOvers.SetHandler([&console](const std::string& path) { console.OpenProject(path); });
    platform.SetOpenRequest([&handOvers](const std::string& path) { handOvers.Offer(path); });
    if (line.scan)
        services.timers->PostToWindow([&console] { console.PressScan(); });
    return platform.Run();
}
