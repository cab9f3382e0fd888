/*
 * Turns the program's arguments into a CommandLine record and supplies the texts for help and
 * version. WithoutHostOptions drops the arguments that Qt takes for itself, so that Parse, run on
 * what is left, does not reject them as unknown. Parse reports trouble through the action and
 * error fields of its result, and prints nothing itself. The functions share no state and work
 * only on their arguments.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <iterator>

#ifndef TRX_VERSION
// Used only when the build defines no TRX_VERSION of its own; a definition from there must be a
// string too, since Version() appends it to one.
#define TRX_VERSION "1.0"
#endif

namespace {

// A fresh record, so options read before the mistake are not carried along with the error.
CommandLine Failure(const std::string& error)
{
    CommandLine line;
    line.action = CommandLine::Action::Error;
    line.error = error;
    return line;
}

} // namespace

CommandLine CommandLine::Parse(const std::vector<std::string>& args)
{
    // Help and version get a pass of their own, because the main loop returns at the first
    // mistake: "--bogus --help" still gives help. Of the two, the one standing first wins.
    const auto end = std::find(args.begin(), args.end(), "--");
    for (auto it = args.begin(); it != end; ++it) {
        if (*it == "--help" || *it == "-h") {
            CommandLine line;
            line.action = Action::Help;
            return line;
        }
        if (*it == "--version") {
            CommandLine line;
            line.action = Action::Version;
            return line;
        }
    }
    CommandLine line;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The first "--" is swallowed; after it even "--scan" is a file name, and so is a second
        // "--".
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if (options && arg == "--scan") {
            line.scan = true;
            continue;
        }
        if (options && arg == "--exit-on-first-frame") {
            line.exitOnFirstFrame = true;
            continue;
        }
        if (options && arg == "--trace-start") {
            line.traceStart = true;
            continue;
        }
        // The prefix test includes the '=', so "--portable" falls through to the unknown options.
        if (options && (arg == "--port" || arg.rfind("--port=", 0) == 0)) {
            std::string device;
            if (arg == "--port") {
                if (i + 1 >= args.size())
                    return Failure("--port needs a device");
                // The next argument is taken whatever it looks like: "--port --scan" names a
                // device "--scan". A repeated --port replaces the earlier device.
                device = args[++i];
            } else {
                // "--port=" is 7 characters long, so "--port=/dev/ttyUSB0" leaves "/dev/ttyUSB0".
                device = arg.substr(7);
            }
            if (device.empty())
                return Failure("--port needs a device");
            line.portDevice = device;
            continue;
        }
        // A lone "-" is no option and passes on as the project file.
        if (options && arg.size() > 1 && arg[0] == '-')
            return Failure("unknown option '" + arg + "'");
        if (!line.projectFile.empty())
            return Failure("one project file at most");
        line.projectFile = arg;
    }
    return line;
}

std::vector<std::string> CommandLine::WithoutHostOptions(const std::vector<std::string>& args)
{
    // Qt's own options, with one or two dashes; those of the first list take
    // a value, as the next argument or after '='.
    static const char* const withValue[] = {
        "platform",     "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
        "qwindowicon",  "qwindowtitle",       "session",       "display", "geometry",
        "style",        "stylesheet",         "name",          "title",   "visual",
        "qmljsdebugger"};
    static const char* const flags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    std::vector<std::string> kept;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!options || arg == "--" || arg.size() < 2 || arg[0] != '-') {
            // Turns false at "--" and stays so; the "--" itself is kept, as Parse needs it too.
            options = options && arg != "--";
            kept.push_back(arg);
            continue;
        }
        // "-style=fusion" becomes "style=fusion", then is cut at the '=' to "style".
        std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
        const auto eq = name.find('=');
        const bool inlineValue = eq != std::string::npos;
        if (inlineValue)
            name.resize(eq);
        // Compares the whole name, so a longer word that merely begins like a Qt option is kept.
        const auto is = [&name](const char* option) { return name == option; };
        if (std::any_of(std::begin(withValue), std::end(withValue), is)) {
            if (!inlineValue)
                ++i; // its value; a missing one is Qt's to report
            continue;
        }
        // A flag takes no value: "-sync" is dropped, while "-sync=1" is kept and Parse then calls
        // it unknown.
        if (!inlineValue && std::any_of(std::begin(flags), std::end(flags), is))
            continue;
        kept.push_back(arg);
    }
    return kept;
}

std::string CommandLine::Usage()
{
    // Written by hand, apart from Parse: an option added there has to be added here as well, and
    // the exit status 1 has to match kUsageExit.
    return "Usage: trx-editor [OPTION]... [FILE.ksy]\n"
           "Edit a line of DSP loudspeakers on a serial port; FILE.ksy is a project to load at start.\n"
           "\n"
           "  --port DEVICE  use DEVICE (for example /dev/ttyUSB0, socket://HOST:PORT or\n"
           "                 rfc2217://HOST:PORT) for the configured port, for this run\n"
           "                 only: nothing is stored; a copy for another line opens a\n"
           "                 window of its own\n"
           "  --scan         scan the line as soon as the window is up\n"
           "  --exit-on-first-frame\n"
           "                 print \"first frame\" and close once the window shows its first\n"
           "                 frame, to time the start\n"
           "  --trace-start  print to standard error, in ms since the process started,\n"
           "                 when each step of the start is done\n"
           "  --help         show this help and leave\n"
           "  --version      show the version and leave\n"
           "\n"
           "The port is chosen in Settings > Configuration...; each COMn names a device in\n"
           "the section [Ports] of ~/.config/Ostra Audio/T-RX Editor.ini.\n"
           "\n"
           "Exit status: 0 done; 1 a wrong command line (as for trx-ctl) or no window.\n";
}

std::string CommandLine::Version()
{
    return std::string("trx-editor ") + TRX_VERSION + "\n";
}
