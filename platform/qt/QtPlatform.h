#pragma once

#include "platform/Platform.h"

#include <functional>
#include <future>
#include <memory>
#include <string>

class QApplication;
class LineMonitorOnDemand;
class QtDialogs;
class QtReportWriter;
class QtMainWindow;
class QtSerialDeviceList;
class QtSettingsStore;
class QtTimerService;
class SignalCloser;
class SingleInstance;
class WindowSlot;

// Everything app/main.cpp needs from Qt, in the order it needs it:
//
//     QtPlatform qt(argc, argv);
//     if (!qt.BecomeSingleInstance())
//         return 0;                          // the running copy was raised
//     Platform& services = qt.Services();    // set services.serial yourself
//     CConsole console(services);
//     IWindowHost* host = qt.CreateMainWindow(console, title, 960, 700, left, top);
//     console.Create(*host);                 // composes the first frame
//     qt.ShowMainWindow();
//     return qt.Run();
//
// The window is made hidden, at the client size it will have when shown, so
// the client composes and Presents its first frame before the window shows:
// it appears with that frame, not black, and is not composed again on show.
// SIGTERM and SIGINT close the window as its close box does.
class QtPlatform {
public:
    QtPlatform(int& argc, char** argv);
    ~QtPlatform();
    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

    // False: another copy runs for this user and was asked to raise itself,
    // and to open `projectFile` when one is given.
    // `line`: the line this copy was started for (--port), which makes the
    // hand-over one per line; empty for the configured port.
    bool BecomeSingleInstance(const std::string& projectFile = {}, const std::string& line = {});
    // What this copy does when a later one is started with a project.
    void SetOpenRequest(std::function<void(const std::string&)> onOpen);

    // Timers, dialogs, settings and the list of serial devices; host once the
    // window exists; serial is the caller's. The settings file is opened on
    // the first call: a copy that hands over never touches it.
    Platform& Services();

    // Creates the main window, not yet shown, with the outer size (frame
    // included) at the given top-left, moved a step down and right for each
    // editor window of this user open already (within the screen); the
    // host stays owned by QtPlatform.
    // Returns nullptr when a main window exists already.
    IWindowHost* CreateMainWindow(IWindowClient& client, const std::string& title, int outerWidth, int outerHeight,
                                  int left, int top);
    // Shows the window made by CreateMainWindow.
    void ShowMainWindow();
    // Runs `done` once, when the first frame the window paints has reached
    // the screen (for timing the start).
    void AfterFirstFrame(std::function<void()> done);

    // The primary screen's size in pixels.
    Size ScreenSize() const;

    // Runs the event loop until the window is closed; the exit code.
    int Run();

private:
    std::unique_ptr<QApplication> app_;
    // The font database read on a thread of its own from the start.
    std::future<void> fontDatabase_;
    std::unique_ptr<QtTimerService> timers_;
    std::unique_ptr<QtDialogs> dialogs_;
    std::unique_ptr<QtSettingsStore> settings_;
    std::unique_ptr<QtSerialDeviceList> serialDevices_;
    std::unique_ptr<QtReportWriter> reports_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<SignalCloser> signals_;
    std::unique_ptr<WindowSlot> slot_;
    std::unique_ptr<QtMainWindow> window_;
    std::unique_ptr<LineMonitorOnDemand> lineMonitor_;
    Platform services_;
};
