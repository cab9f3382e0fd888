#pragma once

#include <string>
#include <vector>

// What trx-editor is asked to do on its command line:
//
//     trx-editor [--port DEVICE] [--scan] [--exit-on-first-frame] [--trace-start] [FILE.ksy]
//     trx-editor --help | --version
struct CommandLine {
    // A wrong command line exits 1, as trx-ctl's does (a window that cannot
    // be made exits 1 too; standard error tells which).
    static constexpr int kUsageExit = 1;

    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // A project to load at start.
    std::string projectFile;
    // The device to use for the configured port during this run only.
    std::string portDevice;
    // Scan the line as soon as the window is up.
    bool scan = false;
    // Say so and close as soon as the first frame is on the screen, to time
    // the start.
    bool exitOnFirstFrame = false;
    // Print when each step of the start is done, to find where its time goes.
    bool traceStart = false;
    // What was wrong, for Action::Error.
    std::string error;

    // `args` without the program name. Help and version win over anything
    // else, wherever they stand before "--".
    static CommandLine Parse(const std::vector<std::string>& args);
    // `args` without the options the window system takes for itself
    // (-platform NAME, -style=NAME, -reverse ...), so that the command line
    // can be checked before there is a display.
    static std::vector<std::string> WithoutHostOptions(const std::vector<std::string>& args);
    static std::string Usage();
    static std::string Version();
};
