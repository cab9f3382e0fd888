// trx-editor: the loudspeaker line editor.
#include "app/Console.h"
#include "platform/posix/PosixSerialPorts.h"
#include "platform/qt/QtPlatform.h"

#include <cstring>

int main(int argc, char** argv)
{
    QtPlatform platform(argc, argv);
    // A second copy raises the first one and leaves without a window.
    if (!platform.BecomeSingleInstance())
        return 0;

    Platform& services = platform.Services();
    PosixSerialPorts ports(*services.settings);
    services.serial = &ports;
    CConsole console(services);
    const Size screen = platform.ScreenSize();
    const int left = (screen.cx - CConsole::kOuterWidth) >> 1;
    const int top = (screen.cy - CConsole::kOuterHeight) >> 1;
    IWindowHost* host =
        platform.CreateMainWindow(console, CConsole::Title(), CConsole::kOuterWidth, CConsole::kOuterHeight, left, top);
    if (!host || console.Create(*host) != 0)
        return 1;
    // --scan: look for the loudspeakers as soon as the window is up.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scan") == 0)
            services.timers->PostToWindow([&console] { console.PressScan(); });
    }
    return platform.Run();
}
