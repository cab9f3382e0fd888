#pragma once

#include <string>
#include <vector>

// What trx-ctl is asked to do:
//
//     trx-ctl [--port PORT] [--json] [--yes] [--direct] [--wait SECONDS] COMMAND [ARGUMENT ...]
//     trx-ctl [COMMAND] --help | --version
namespace ctl {

// The program's exit codes.
enum Exit : int {
    kDone = 0,
    kUsage = 1,
    kPortError = 2,
    kNoAnswer = 3, // no loudspeaker answered, or a time-out
    kRefused = 4,  // a bad file, a value out of range ...
};

// How long firmware waits for the loader's first prompt unless --wait says:
// time enough to power a loudspeaker up into its loader.
inline constexpr int kLoaderWaitSeconds = 60;
inline constexpr int kLoaderWaitMaxSeconds = 3600;

struct Request {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::string port; // empty: the editor's configured port
    bool json = false;
    bool yes = false;
    // The port itself, even while the editor holds it.
    bool direct = false;
    // For firmware: how long the loader's first prompt is awaited.
    int loaderWaitSeconds = kLoaderWaitSeconds;
    bool waitGiven = false;
    std::string command; // for Help: the command asked about, or empty
    std::vector<std::string> arguments;
    std::string error;
};

// `args` without the program name.
Request Parse(const std::vector<std::string>& args);
// The program's usage, or one command's ("" for the program's).
std::string Usage(const std::string& command);
std::string Version();
// Whether `command` is one trx-ctl knows.
bool IsCommand(const std::string& command);

} // namespace ctl
