#include "tools/ctl/CtlCommandLine.h"

#include "model/ParameterDescriptions.h"
#include "model/ParameterValues.h"

#include <algorithm>
#include <array>

namespace ctl {

namespace {

struct CommandHelp {
    const char* name;
    const char* synopsis;
    const char* text;
    int minArgs;
    int maxArgs; // -1: any number
};

constexpr CommandHelp kCommands[] = {
    {"scan", "scan",
     "Scans the line as the editor does and lists each loudspeaker found: ID, group, name,\n"
     "model, release, temperature and protection.\n",
     0, 0},
    {"get", "get TARGET [PARAM ...]",
     "Prints the settings of the loudspeakers TARGET names, as PARAM = VALUE UNIT lines,\n"
     "or only the parameters named.\n",
     1, -1},
    {"set", "set TARGET PARAM=VALUE ...",
     "Sends each value as the editor sends the same edit, in the units 'get' prints\n"
     "(eq3.gain=+3, xover.freq=110, delay=4m). A value out of range or between steps is\n"
     "refused with the nearest allowed values, and nothing is sent.\n",
     2, -1},
    {"name", "name ID TEXT", "Names the loudspeaker ID (16 characters at most).\n", 2, 2},
    {"group", "group ID N", "Puts the loudspeaker ID into group N (0 to 16).\n", 2, 2},
    {"mute", "mute TARGET on|off", "Mutes the loudspeakers TARGET names, or lets them play, by the editor's rules.\n",
     2, 2},
    {"solo", "solo ID on|off",
     "Solos the loudspeaker ID (every other one found is muted), or ends its solo, by the\n"
     "editor's rules.\n",
     2, 2},
    {"store", "store TARGET",
     "Stores the working settings into the user preset of the loudspeakers TARGET names;\n"
     "asks first unless --yes is given.\n",
     1, 1},
    {"save", "save FILE.ksy", "Scans and writes a project of what the loudspeakers report, as the editor saves it.\n",
     1, 1},
    {"send", "send FILE.ksy",
     "Sends a project's records to the loudspeakers found: record k to the k-th found,\n"
     "and says which records and loudspeakers were left over.\n",
     1, 1},
    {"dump", "dump ID FILE.kmw", "Sends a dump image to the loudspeaker ID.\n", 2, 2},
    {"firmware", "firmware [--wait SECONDS] ID FILE.bin",
     "Loads a firmware image into the loudspeaker ID, which waits in its loader. The\n"
     "loader's first prompt is awaited SECONDS (1 to 3600, by default 60); without it\n"
     "the command ends with exit status 3.\n",
     2, 2},
    {"monitor", "monitor",
     "Scans, then asks the loudspeakers for their status as the editor does, and prints\n"
     "every frame on the line, both directions, decoded, until interrupted (Ctrl+C);\n"
     "with --json one object a line.\n",
     0, 0},
};

const CommandHelp* Find(const std::string& name)
{
    for (const CommandHelp& c : kCommands) {
        if (name == c.name)
            return &c;
    }
    return nullptr;
}

constexpr const char* kTargets = "TARGET is a loudspeaker's ID (0 to 15), group:N for every loudspeaker of group N,\n"
                                 "or all.\n";

// The parameters by their descriptions, each with the values it takes.
std::string ParameterList()
{
    std::string text = "Parameters (N is a band, 1 to 6), with the values they take:\n";
    const LoudspeakerData defaults;
    for (const ParameterDescription& p : ParameterDescriptions()) {
        std::string name = p.name;
        if (const auto at = name.find("%d"); at != std::string::npos)
            name.replace(at, 2, "N");
        std::string words;
        const paramvalues::Choice* first = nullptr;
        const paramvalues::Choice* last = nullptr;
        const auto choices = paramvalues::Choices(p, kAnyBand, defaults);
        for (const paramvalues::Choice& c : choices) {
            if (!c.number) {
                // Typed with '-' for a space.
                std::string word = c.text;
                std::replace(word.begin(), word.end(), ' ', '-');
                words += (words.empty() ? "" : "|") + word;
                continue;
            }
            if (first == nullptr || *c.number < *first->number)
                first = &c;
            if (last == nullptr || *c.number > *last->number)
                last = &c;
        }
        std::string unit = paramvalues::Unit(p, defaults);
        if (p.id == ParameterId::Delay)
            unit += " (or ms, ft)";
        std::string values = words;
        if (first != nullptr) {
            values = first->text + " to " + last->text + (unit.empty() ? "" : " " + unit);
            if (!words.empty())
                values += ", or " + words;
        }
        name.resize(std::max<std::size_t>(name.size() + 1, 15), ' ');
        text += "  " + name + values + "\n";
    }
    return text;
}

constexpr const char* kWaitUsage = "--wait needs a number of seconds from 1 to 3600";

// "--wait N" or "--wait=N" at args[i]; false when args[i] is another word.
bool TakeWait(const std::vector<std::string>& args, std::size_t& i, Request& r)
{
    const std::string& a = args[i];
    std::string value;
    if (a.rfind("--wait=", 0) == 0)
        value = a.substr(7);
    else if (a == "--wait" && i + 1 < args.size())
        value = args[++i];
    else if (a != "--wait")
        return false;
    int seconds = 0;
    const bool digits = !value.empty() && value.size() <= 4 &&
                        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
        seconds = std::stoi(value);
    if (seconds < 1 || seconds > kLoaderWaitMaxSeconds) {
        if (r.action != Request::Action::Error) {
            r.action = Request::Action::Error;
            r.error = kWaitUsage;
        }
        return true;
    }
    r.loaderWaitSeconds = seconds;
    r.waitGiven = true;
    return true;
}

} // namespace

bool IsCommand(const std::string& command)
{
    return Find(command) != nullptr;
}

Request Parse(const std::vector<std::string>& args)
{
    Request r;
    bool help = false;
    bool version = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (r.command.empty() && a == "--") {
            continue;
        }
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--version") {
            version = true;
        } else if (r.command.empty() && (a == "--json" || a == "-j")) {
            r.json = true;
        } else if (r.command.empty() && (a == "--yes" || a == "-y")) {
            r.yes = true;
        } else if (r.command.empty() && a == "--direct") {
            r.direct = true;
        } else if ((r.command.empty() || r.command == "firmware") && TakeWait(args, i, r)) {
            continue;
        } else if (r.command.empty() && (a == "--port" || a == "-p" || a.rfind("--port=", 0) == 0)) {
            if (a.rfind("--port=", 0) == 0) {
                r.port = a.substr(7);
            } else if (i + 1 < args.size()) {
                r.port = args[++i];
            } else {
                r.action = Request::Action::Error;
                r.error = "--port needs a port (COMn, a device or socket://HOST:PORT)";
            }
            if (r.action != Request::Action::Error && r.port.empty()) {
                r.action = Request::Action::Error;
                r.error = "--port needs a port (COMn, a device or socket://HOST:PORT)";
            }
        } else if (r.command.empty() && a.size() > 1 && a[0] == '-') {
            if (r.action != Request::Action::Error) {
                r.action = Request::Action::Error;
                r.error = "unknown option " + a;
            }
        } else if (r.command.empty()) {
            r.command = a;
        } else if (r.command == "store" && (a == "--yes" || a == "-y")) {
            r.yes = true;
        } else {
            r.arguments.push_back(a);
        }
    }
    if (help || version) {
        r.action = help ? Request::Action::Help : Request::Action::Version;
        if (help && !r.command.empty() && !IsCommand(r.command)) {
            r.action = Request::Action::Error;
            r.error = "unknown command " + r.command;
        }
        return r;
    }
    if (r.action == Request::Action::Error)
        return r;
    if (r.command.empty()) {
        r.action = Request::Action::Error;
        r.error = "no command given";
        return r;
    }
    const CommandHelp* c = Find(r.command);
    if (c == nullptr) {
        r.action = Request::Action::Error;
        r.error = "unknown command " + r.command;
        return r;
    }
    if (r.waitGiven && r.command != "firmware") {
        r.action = Request::Action::Error;
        r.error = "--wait is for firmware only: the other commands time out on their own";
        return r;
    }
    const int n = static_cast<int>(r.arguments.size());
    if (n < c->minArgs || (c->maxArgs >= 0 && n > c->maxArgs)) {
        r.action = Request::Action::Error;
        r.error = std::string(n < c->minArgs ? "too few" : "too many") + " arguments; usage: trx-ctl " + c->synopsis;
    }
    return r;
}

std::string Usage(const std::string& command)
{
    if (const CommandHelp* c = Find(command)) {
        std::string text = std::string("Usage: trx-ctl [--port PORT] [--json] ") + c->synopsis + "\n\n" + c->text;
        const std::string synopsis = c->synopsis;
        if (synopsis.find("TARGET") != std::string::npos)
            text += std::string("\n") + kTargets;
        if (synopsis.find("PARAM") != std::string::npos)
            text += "\n" + ParameterList();
        return text;
    }
    std::string text =
        "Usage: trx-ctl [--port PORT] [--json] [--yes] [--direct] [--wait SECONDS] COMMAND [ARGUMENT ...]\n"
        "Drives the loudspeakers on the line from the command line, as the editor does;\n"
        "through the editor itself while it holds the line.\n\n"
        "Commands:\n";
    for (const CommandHelp& c : kCommands)
        text += std::string("  ") + c.synopsis + "\n";
    text += "\nOptions:\n"
            "  --port PORT  COMn (its device from the editor's settings), a device path, or\n"
            "               socket://HOST:PORT / rfc2217://HOST:PORT; by default the editor's port\n"
            "  --json       print one JSON document instead of text\n"
            "  --yes        store without asking\n"
            "  --direct     use the port itself even when the editor holds it (which then fails)\n"
            "  --wait SECONDS\n"
            "               for firmware: how long the loader's first prompt is awaited\n"
            "               (1 to 3600 seconds, by default 60), then exit status 3\n"
            "  --help       this text; COMMAND --help for one command\n"
            "  --version    the program's version\n\n" +
            std::string(kTargets) +
            "\nExit status: 0 done, 1 usage, 2 the port cannot be used, 3 no loudspeaker answered\n"
            "or a time-out, 4 refused input (a bad file, a value out of range).\n";
    return text;
}

std::string Version()
{
#ifdef TRX_VERSION
    return std::string("trx-ctl ") + TRX_VERSION + "\n";
#else
    return "trx-ctl\n";
#endif
}

} // namespace ctl
