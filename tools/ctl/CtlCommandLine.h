#pragma once

#include <string>
#include <vector>

// What trx-ctl is asked to do:
//
//     trx-ctl [--port PORT] [--json] [--yes] [--direct] [--wait SECONDS] COMMAND [ARGUMENT ...]
//     trx-ctl [COMMAND] --help | --version
//
// Options may stand anywhere, before or after the command and its
// arguments, as getopt_long takes them; "--" ends them.
namespace ctl {

// The program's exit codes. A wrong command line exits 1, as trx-editor's does.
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
    // Use the port itself even when the editor holds it.
    bool direct = false;
    // send: print what would be sent, send nothing.
    bool dryRun = false;
    // send: records (from 0) sent even to a model of the other crossover kind.
    std::vector<int> overridden;
    // For firmware: how long the loader's first prompt is awaited.
    int loaderWaitSeconds = kLoaderWaitSeconds;
    bool waitGiven = false;
    // serve: ADDR:PORT to listen on, and the TLS certificate and key.
    std::string listen;
    std::string certificate;
    std::string key;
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

// The one of `candidates` that `word` most likely meant (a letter wrong,
// missing, extra or two swapped, one more for a longer word; case aside),
// or empty when none is that close or two are equally close.
std::string Closest(const std::string& word, const std::vector<std::string>& candidates);
// "; did you mean X?" for Closest, or nothing.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);
// Every parameter name, each band's spelled out (eq1.gain ... eq6.gain).
std::vector<std::string> ParameterNames();

} // namespace ctl
