/*
 * Turns the arguments of trx-ctl into a Request and composes its help, version and error texts.
 * One table of commands serves the lookup, the argument counts, the usage texts and the
 * suggestions for misspelt words. Parse first lets getopt_long read the options, keeping the first
 * mistake, then settles help and version, and after that checks the command, the options tied to
 * one command and the number of arguments. What the arguments themselves say, such as a target or
 * a file name, is passed on unchecked. Parse works on getopt's global variables, so two calls must
 * not overlap.
 */
#include "tools/ctl/CtlCommandLine.h"

#include "model/ParameterDescriptions.h"
#include "model/ParameterValues.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <getopt.h>

namespace ctl {

namespace {

// One row of the command table. The limits count the words after the command, without options:
// 'set' needs two, a target and at least one assignment. The synopsis is more than text to print,
// as Usage searches it for TARGET and PARAM to decide which explanations to append.
struct CommandHelp {
    const char* name;
    const char* synopsis;
    const char* text;
    int minArgs;
    int maxArgs; // -1: any number
};

// The order here is the order of the general help. A new row is enough for a command to be
// recognised, suggested and explained, but Parse compares the names firmware, send and serve
// literally when it checks their options, so renaming one of these means changing it there too.
// Limits quoted in the texts, such as 3600 seconds, are written by hand and must follow the code.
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
    {"name", "name ID TEXT",
     "Names the loudspeaker ID: 16 characters at most, each from space to ~ (no accented\n"
     "letters); any other name is refused.\n",
     2, 2},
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
    {"send", "send [--dry-run] [--override RECORD] FILE.ksy",
     "Sends a project's records to the loudspeakers found: each to the loudspeaker it was\n"
     "saved from (by ID, then by name), or record k to the k-th found for a project\n"
     "without its FILE.ksy.json, and says which records and loudspeakers were left over.\n"
     "A record for a model of the other crossover kind is not sent unless --override\n"
     "names it (from 1, again for each). --dry-run prints the table and sends nothing.\n",
     1, 1},
    {"diff", "diff FILE.ksy",
     "Scans and prints, per loudspeaker, what differs between the project and what the\n"
     "loudspeaker holds.\n",
     1, 1},
    {"dump", "dump ID FILE.kmw", "Sends a dump image to the loudspeaker ID.\n", 2, 2},
    {"firmware", "firmware [--wait SECONDS] ID FILE.bin",
     "Loads a firmware image into the loudspeaker ID, which waits in its loader. The\n"
     "loader's first prompt is awaited SECONDS (1 to 3600, by default 60); without it\n"
     "the command ends with exit status 3.\n",
     2, 2},
    {"eq", "eq import|export ID FILE",
     "import: reads a filter list of room-measurement software (lines such as\n"
     "\"Filter 1: ON PK Fc 100 Hz Gain -3.0 dB Q 2.00\"), fits it to the six bands of the\n"
     "loudspeaker ID, prints the bands, the difference and what was left out, and sends\n"
     "them as 'set' does. export: writes the loudspeaker's bands as such a list.\n",
     3, 3},
    {"monitor", "monitor",
     "Scans, then asks the loudspeakers for their status as the editor does, and prints\n"
     "every frame on the line, both directions, decoded, until interrupted (Ctrl+C);\n"
     "with --json one object a line.\n",
     0, 0},
    {"serve", "serve [--listen ADDR:PORT] [--certificate FILE --key FILE]",
     "Scans, then serves the remote for a browser on ADDR:PORT (by default 127.0.0.1:8370,\n"
     "this machine only) until interrupted (Ctrl+C), and prints its pairing address on\n"
     "one line: open it on the tablet or phone once to pair it. --certificate and --key\n"
     "name PEM files for HTTPS.\n",
     0, 0},
};

// The match is exact and minds upper and lower case: "SCAN" is not found here, though Closest will
// suggest "scan" for it. The pointer leads into the constant table and stays valid; an unknown or
// empty name gives nullptr.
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
    // Choices and units are asked for against default settings, since the help is composed without
    // any loudspeaker's data.
    const LoudspeakerData defaults;
    for (const ParameterDescription& p : ParameterDescriptions()) {
        std::string name = p.name;
        if (const auto at = name.find("%d"); at != std::string::npos)
            name.replace(at, 2, "N");
        std::string words;
        const paramvalues::Choice* first = nullptr;
        const paramvalues::Choice* last = nullptr;
        // The first and last pointers lead into this list, so it has to stay alive and unchanged
        // until their texts have been used below.
        const auto choices = paramvalues::Choices(p, kAnyBand, defaults);
        for (const paramvalues::Choice& c : choices) {
            if (!c.number) {
                // Typed with '-' for a space.
                std::string word = c.text;
                std::replace(word.begin(), word.end(), ' ', '-');
                words += (words.empty() ? "" : "|") + word;
                continue;
            }
            // The ends of the range are found by value, not by position, so the list need not be
            // sorted.
            if (first == nullptr || *c.number < *first->number)
                first = &c;
            if (last == nullptr || *c.number > *last->number)
                last = &c;
        }
        std::string unit = paramvalues::Unit(p, defaults);
        if (p.id == ParameterId::Delay)
            unit += " (or ms, ft)";
        // Three shapes come out of this: words alone, a range alone, or both. Numbers from 1 to 5
        // in m together with the word "off" would read "1 to 5 m, or off".
        std::string values = words;
        if (first != nullptr) {
            values = first->text + " to " + last->text + (unit.empty() ? "" : " " + unit);
            if (!words.empty())
                values += ", or " + words;
        }
        // Pads the name to 15 columns so that the values line up. A name of 15 characters or more
        // still gets one space after it.
        name.resize(std::max<std::size_t>(name.size() + 1, 15), ' ');
        text += "  " + name + values + "\n";
    }
    return text;
}

constexpr const char* kWaitUsage = "--wait needs a number of seconds from 1 to 3600";
constexpr const char* kPortUsage = "--port needs a port (COMn, a device or socket://HOST:PORT)";

// Records a mistake without stopping the parse, so that a --help further along can still win:
// "--wait 0 --help" prints the help.
void SetError(Request& r, const std::string& error)
{
    // The first mistake is the one told.
    if (r.action == Request::Action::Error)
        return;
    r.action = Request::Action::Error;
    r.error = error;
}

void TakeWait(const std::string& value, Request& r)
{
    // Both conditions protect std::stoi below, which throws on text without a number and on
    // numbers too large for an int. Signs and spaces are refused as well. "0060" passes as 60,
    // while 3601 passes here and fails the range check.
    const bool digits = !value.empty() && value.size() <= 4 &&
                        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int seconds = digits ? std::stoi(value) : 0;
    if (seconds < 1 || seconds > kLoaderWaitMaxSeconds) {
        SetError(r, kWaitUsage);
        return;
    }
    r.loaderWaitSeconds = seconds;
    // Kept apart from the seconds so that Parse can refuse --wait for another command whatever
    // value was given.
    r.waitGiven = true;
}

// Codes for options without a short letter. They start above the range of a single character, so
// they cannot collide with a letter, or with the ':' and '?' that getopt_long returns.
enum LongOnly : int {
    kOptionWait = 256,
    kOptionVersion,
    kOptionDirect,
    kOptionDryRun,
    kOptionOverride,
    kOptionListen,
    kOptionCertificate,
    kOptionKey
};

// An entry whose last field is a letter shares its case in Parse with the short option, so those
// letters must agree with the short option string there. The null flag pointers make getopt_long
// return the code itself. It reads up to the entry of zeros, which must stay last.
constexpr option kOptions[] = {
    {"port", required_argument, nullptr, 'p'},
    {"json", no_argument, nullptr, 'j'},
    {"yes", no_argument, nullptr, 'y'},
    {"direct", no_argument, nullptr, kOptionDirect},
    {"dry-run", no_argument, nullptr, kOptionDryRun},
    {"override", required_argument, nullptr, kOptionOverride},
    {"wait", required_argument, nullptr, kOptionWait},
    {"listen", required_argument, nullptr, kOptionListen},
    {"certificate", required_argument, nullptr, kOptionCertificate},
    {"key", required_argument, nullptr, kOptionKey},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kOptionVersion},
    {nullptr, 0, nullptr, 0},
};

// The dashes are included because the names are compared with the word as it was typed. The
// closing entry of the table has no name and is passed over.
std::vector<std::string> OptionNames()
{
    std::vector<std::string> names;
    for (const option& o : kOptions) {
        if (o.name != nullptr)
            names.push_back(std::string("--") + o.name);
    }
    return names;
}

std::vector<std::string> CommandNames()
{
    std::vector<std::string> names;
    for (const CommandHelp& c : kCommands)
        names.emplace_back(c.name);
    return names;
}

std::string Lower(std::string s)
{
    // The parameter is unsigned because std::tolower is undefined for negative values, which a
    // plain char can hold for bytes outside ASCII.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Letters changed, added, removed or two neighbours swapped.
std::size_t Distance(const std::string& a, const std::string& b)
{
    // d[i][j] is the number of slips between the first i letters of a and the first j letters of
    // b. Row and column 0 stand for an empty word, reached by removing or adding each letter.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Counts two swapped neighbours as one slip instead of two: for "sacn" and "scan",
            // d[3][3] becomes d[1][1] + 1 = 1. The tests for i and j above 1 must come first,
            // since the indices are unsigned and would wrap below zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

} // namespace

bool IsCommand(const std::string& command)
{
    return Find(command) != nullptr;
}

// Gives the single nearest candidate in its own spelling, or an empty string when none is near
// enough or two are equally near. "sen" is one slip from both "set" and "send", so nothing is
// suggested.
std::string Closest(const std::string& word, const std::vector<std::string>& candidates)
{
    const std::string typed = Lower(word);
    // Short words are easily near anything: one slip for them, two beyond.
    const std::size_t allowed = typed.size() < 5 ? 1 : 2;
    std::string best;
    // Starting one above the allowed distance means that a candidate too far away cannot become
    // the best.
    std::size_t bestDistance = allowed + 1;
    bool tie = false;
    for (const std::string& candidate : candidates) {
        const std::size_t d = Distance(typed, Lower(candidate));
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
            // A strictly nearer candidate settles a tie between worse ones.
            tie = false;
        } else if (d == bestDistance && candidate != best) {
            // The same name listed twice is no tie, hence the comparison with the best so far.
            tie = true;
        }
    }
    return tie || bestDistance > allowed ? std::string() : best;
}

// The result is meant to be appended to an error message, which is why it opens with a semicolon.
// It is empty when there is nothing to suggest, so it can be added without a test.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates)
{
    const std::string closest = Closest(word, candidates);
    return closest.empty() ? std::string() : "; did you mean " + closest + "?";
}

std::vector<std::string> ParameterNames()
{
    std::vector<std::string> names;
    for (const ParameterDescription& p : ParameterDescriptions()) {
        // Gives one name for each band, counted from 0: a description with six bands yields six
        // names, and one with a band count of 0 would yield none.
        for (int band = 0; band < p.bands; ++band)
            names.push_back(p.Name(band));
    }
    return names;
}

// Takes the arguments without the program's name. Options may stand before or after the command. A
// failure is reported through the action Error and a message in the request, whose other fields
// may by then be partly filled.
Request Parse(const std::vector<std::string>& args)
{
    Request r;
    bool help = false;
    bool version = false;
    // getopt_long takes the first entry for the program's name and skips it; without this word the
    // first real argument would be lost.
    std::vector<std::string> words{"trx-ctl"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings in words, and so does optarg later. The vector must
    // therefore not grow or be changed from here until parsing is done.
    for (std::string& word : words)
        argv.push_back(word.data());
    // Closes the array as main's argv is closed. It is not counted in argc.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    // GNU getopt_long, started afresh (optind 0), quiet: the messages are ours.
    optind = 0;
    opterr = 0;
    for (;;) {
        // The leading colon makes a missing value come back as ':' instead of '?', which lets the
        // switch tell it from an unknown option. The colon after p says that it takes a value.
        const int c = getopt_long(argc, argv.data(), ":p:jyh", kOptions, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case 'p':
            // "--port=" counts as a value for getopt_long, but an empty one, so it gets the same
            // message as a missing value.
            r.port = optarg;
            if (r.port.empty())
                SetError(r, kPortUsage);
            break;
        case 'j':
            r.json = true;
            break;
        case 'y':
            r.yes = true;
            break;
        case kOptionDirect:
            r.direct = true;
            break;
        case kOptionDryRun:
            r.dryRun = true;
            break;
        case kOptionOverride: {
            const std::string value = optarg;
            // Two digits at most keep the conversion from overflowing; 17 to 99 then fail the
            // range check below.
            const bool digits = !value.empty() && value.size() <= 2 &&
                                std::all_of(value.begin(), value.end(), [](char d) { return d >= '0' && d <= '9'; });
            const int record = digits ? std::stoi(value) : 0;
            // Records are typed from 1 but kept from 0: "--override 3 --override 5" leaves 2 and 4
            // in the list.
            if (record < 1 || record > 16)
                SetError(r, "--override takes a record number from 1 to 16");
            else
                r.overridden.push_back(record - 1);
            break;
        }
        case kOptionWait:
            TakeWait(optarg, r);
            break;
        case kOptionListen:
            r.listen = optarg;
            break;
        case kOptionCertificate:
            r.certificate = optarg;
            break;
        case kOptionKey:
            r.key = optarg;
            break;
        case 'h':
            help = true;
            break;
        case kOptionVersion:
            version = true;
            break;
        case ':':
            // For a missing value, optopt holds the option's code. The last branch covers --wait,
            // the one option with a value not named above it, so a new option that takes a value
            // needs a branch of its own or it will get the message for --wait.
            SetError(r, optopt == 'p'                  ? kPortUsage
                        : optopt == kOptionOverride    ? "--override takes a record number from 1 to 16"
                        : optopt == kOptionListen      ? "--listen needs ADDR:PORT"
                        : optopt == kOptionCertificate ? "--certificate needs a PEM file"
                        : optopt == kOptionKey         ? "--key needs a PEM file"
                                                       : kWaitUsage);
            break;
        default: {
            // The word as written: a long option whole, a short one by its letter.
            const std::string current = argv[static_cast<std::size_t>(optind - 1)];
            std::string word =
                current.rfind("--", 0) == 0 || optopt == 0 ? current : std::string("-") + static_cast<char>(optopt);
            // getopt_long also rejects a value given to an option that takes none. "--json=1" is
            // cut to "--json", found among the known names and reported as such instead of as
            // unknown.
            const auto eq = word.find('=');
            if (eq != std::string::npos) {
                word.resize(eq);
                const std::vector<std::string> known = OptionNames();
                if (std::find(known.begin(), known.end(), word) != known.end()) {
                    SetError(r, word + " takes no value");
                    // Leaves the switch, not the loop, so the options after it are still read.
                    break;
                }
            }
            // "--prot" is one swap from "--port" and gets that suggestion. A word near no option,
            // such as an argument like "-12", gets the advice about -- instead.
            std::string hint = DidYouMean(word, OptionNames());
            if (hint.empty())
                hint = " (an argument that begins with - goes after --)";
            SetError(r, "unknown option " + word + hint);
            break;
        }
        }
    }
    // getopt_long has moved the words that are no options to the end, in order.
    for (int i = optind; i < argc; ++i) {
        const std::string word = argv[static_cast<std::size_t>(i)];
        if (r.command.empty())
            r.command = word;
        else
            r.arguments.push_back(word);
    }
    // No getopt state outlives the call.
    optind = 0;

    // Help and version win over a mistake recorded earlier, whose message is cleared; with both
    // given, help wins. Help for an unknown command is still an error, whereas version does not
    // look at the command.
    if (help || version) {
        r.action = help ? Request::Action::Help : Request::Action::Version;
        r.error.clear();
        if (help && !r.command.empty() && !IsCommand(r.command)) {
            r.action = Request::Action::Error;
            r.error = "unknown command " + r.command + DidYouMean(r.command, CommandNames());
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
    // The command is looked up before the checks on options tied to one command. "frimware --wait
    // 90" is thus told of the misspelling, not that --wait belongs elsewhere.
    const CommandHelp* c = Find(r.command);
    if (c == nullptr) {
        r.action = Request::Action::Error;
        r.error = "unknown command " + r.command + DidYouMean(r.command, CommandNames());
        return r;
    }
    if (r.waitGiven && r.command != "firmware") {
        r.action = Request::Action::Error;
        r.error = "--wait is for firmware only: the other commands time out on their own";
        return r;
    }
    if ((r.dryRun || !r.overridden.empty()) && r.command != "send") {
        r.action = Request::Action::Error;
        r.error = "--dry-run and --override are for send only";
        return r;
    }
    if ((!r.listen.empty() || !r.certificate.empty() || !r.key.empty()) && r.command != "serve") {
        r.action = Request::Action::Error;
        r.error = "--listen, --certificate and --key are for serve only";
        return r;
    }
    // True when exactly one of the two was given. Both together or neither is accepted.
    if (r.certificate.empty() != r.key.empty()) {
        r.action = Request::Action::Error;
        r.error = "HTTPS needs both --certificate and --key";
        return r;
    }
    const int n = static_cast<int>(r.arguments.size());
    // A negative maximum switches off the upper limit. "set 3" has one argument where two are
    // needed, so it is answered with "too few" and the usage line.
    if (n < c->minArgs || (c->maxArgs >= 0 && n > c->maxArgs)) {
        r.action = Request::Action::Error;
        r.error = std::string(n < c->minArgs ? "too few" : "too many") + " arguments; usage: trx-ctl " + c->synopsis;
    }
    return r;
}

// Gives the text for one command, or the general help when the name is empty or not in the table.
std::string Usage(const std::string& command)
{
    if (const CommandHelp* c = Find(command)) {
        std::string text = std::string("Usage: trx-ctl [--port PORT] [--json] ") + c->synopsis + "\n\n" + c->text;
        // The wording of the synopsis decides what follows: 'get' and 'set' mention both words and
        // receive the targets and the parameter list, 'mute' receives the targets alone, and
        // 'name' neither.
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
        "through the editor itself while it holds the line.\n"
        "Options may also follow the command; an argument that begins with - goes after --.\n\n"
        "Commands:\n";
    for (const CommandHelp& c : kCommands)
        text += std::string("  ") + c.synopsis + "\n";
    // The defaults and limits in this text are written out by hand, so a change to them in the
    // code has to be repeated here and in the command table.
    text += "\nOptions:\n"
            "  --port PORT  COMn (its device from the [Ports] section of the editor's settings),\n"
            "               a device path, or socket://HOST:PORT / rfc2217://HOST:PORT;\n"
            "               by default the port configured in the editor\n"
            "  --json       print one JSON document instead of text\n"
            "  --yes        store without asking\n"
            "  --direct     use the port itself even when the editor holds it (which then fails)\n"
            "  --wait SECONDS\n"
            "               for firmware: how long the loader's first prompt is awaited\n"
            "               (1 to 3600 seconds, by default 60), then exit status 3\n"
            "  --listen ADDR:PORT\n"
            "               for serve: where the remote listens (by default 127.0.0.1:8370)\n"
            "  --certificate FILE, --key FILE\n"
            "               for serve: PEM files for HTTPS\n"
            "  --help       this text; COMMAND --help for one command\n"
            "  --version    the program's version\n\n" +
            std::string(kTargets) +
            "\nExit status: 0 done, 1 a wrong command line (as for trx-editor), 2 the port cannot\n"
            "be used (none configured, or a network address not reached), 3 no loudspeaker\n"
            "answered or a time-out, 4 refused input (a bad file, a value out of range, a name\n"
            "the loudspeaker cannot hold).\n";
    return text;
}

std::string Version()
{
#ifdef TRX_VERSION
    // TRX_VERSION is a macro set outside this code and must expand to something that can be joined
    // to a string, such as a quoted literal. Without it the program's name is printed alone.
    return std::string("trx-ctl ") + TRX_VERSION + "\n";
#else
    return "trx-ctl\n";
#endif
}

} // namespace ctl
