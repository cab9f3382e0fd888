// trx-editor: the loudspeaker line editor.
#include "app/CommandLine.h"
#include "app/Console.h"
#include "app/HandOverQueue.h"
#include "platform/posix/PosixLocalSockets.h"
#include "platform/posix/PosixSerialPorts.h"
#include "platform/qt/QtPlatform.h"
#include "server/RemoteAccess.h"
#include "session/SessionService.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

} // namespace

int main(int argc, char** argv)
{
    // Help, version and a wrong command line need no display, so they come
    // before Qt; Qt's own options are left for it.
    const CommandLine asked = CommandLine::Parse(CommandLine::WithoutHostOptions(Arguments(argc, argv)));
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

    Platform& services = platform.Services();
    PosixSerialPorts ports(*services.settings);
    services.serial = &ports;
    // Projects handed over by later copies wait for every dialog to close.
    CHandOverQueue handOvers(*services.dialogs, *services.timers);
    services.dialogs = &handOvers.Dialogs();
    CConsole console(services);
    // Other programs of this user reach the line through the window's session.
    PosixLocalSockets sockets(*services.timers);
    CSessionService service(console.Session(), *services.timers, sockets);
    service.SetBusy([&handOvers] { return handOvers.Busy(); });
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
    if (!host || console.Create(*host, StartOptions{line.projectFile, line.portDevice}) != 0)
        return 1;
    if (line.exitOnFirstFrame) {
        platform.AfterFirstFrame([host] {
            std::puts("first frame");
            std::fflush(stdout);
            host->Close();
        });
    }
    platform.ShowMainWindow();
    handOvers.SetHandler([&console](const std::string& path) { console.OpenProject(path); });
    platform.SetOpenRequest([&handOvers](const std::string& path) { handOvers.Offer(path); });
    if (line.scan)
        services.timers->PostToWindow([&console] { console.PressScan(); });
    return platform.Run();
}
