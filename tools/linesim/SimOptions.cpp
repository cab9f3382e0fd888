/*
 * Turns command-line arguments into a filled SimOptions and supplies the help text.
 * ParseSimOptions walks the arguments once, finds each option in a local table, and hands the
 * value to that entry's setter, which checks it and stores it through a reference to the caller's
 * struct. The setters share the small text helpers at the top, which report bad input by returning
 * false; the loop turns that into an error message naming the option. An option that is not given
 * leaves its field as the caller passed it, so defaults come from the struct's initializers.
 */
#include "tools/linesim/SimOptions.h"

#include <charconv>
#include <functional>
#include <sstream>

namespace {

// Accepts decimal text only if the whole of it is a number within low..high, both included. Leaves
// value untouched on failure, so a rejected argument does not disturb the default.
bool ParseInt(const std::string& text, int low, int high, int& value)
{
    int parsed = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, parsed);
    // from_chars stops at the first character it cannot use and still reports success, so at must
    // be compared with end: "12x" parses as 12 but leaves the x. Empty text, a leading space or
    // plus sign, and numbers too large for int fail as well.
    if (error != std::errc() || at != end || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// Cuts at commas and keeps empty parts between them, so "a,,b" gives three parts. Empty text gives
// no parts, and a comma at the very end adds none: "a,b," gives two.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, ','))
        parts.push_back(part);
    return parts;
}

// Reads a comma-separated list in which each part must pass ParseInt. An empty part such as the
// middle of "1,,2" fails the list, and so does empty text. On failure values may hold the parts
// read before the bad one.
bool ParseList(const std::string& text, int low, int high, std::vector<int>& values)
{
    // Clearing first makes a repeated option replace its earlier list instead of adding to it.
    values.clear();
    for (const std::string& part : Split(text)) {
        int value = 0;
        if (!ParseInt(part, low, high, value))
            return false;
        values.push_back(value);
    }
    return !values.empty();
}

// Allows up to 16 printable ASCII characters. An empty name passes, so a list like "A,,B" can
// leave the second name blank.
bool ValidName(const std::string& name)
{
    if (name.size() > 16)
        return false;
    for (const char c : name) {
        // Bytes above 0x7F are refused whether char is signed or not: as signed they are negative
        // and fall below 0x20, as unsigned they exceed 0x7E.
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

} // namespace

// A non-empty ids list wins over count and is returned in the order given, with duplicates kept.
std::vector<int> SimOptions::Ids() const
{
    if (!ids.empty())
        return ids;
    std::vector<int> all;
    for (int id = 0; id < count; ++id)
        all.push_back(id);
    return all;
}

// Stops at the first bad argument. Options before it have already been written by then, so after
// false the contents of options are a partial result.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error)
{
    using Setter = std::function<bool(const std::string&)>;
    struct Option {
        const char* name;
        Setter set;
    };
    // Scratch for setters that cannot parse straight into their field; the table's lambdas capture
    // it by reference, so it has to be declared before the table.
    std::vector<int> list;
    const Option table[] = {
        {"--count", [&](const std::string& v) { return ParseInt(v, 1, 16, options.count); }},
        {"--ids", [&](const std::string& v) { return ParseList(v, 0, 15, options.ids); }},
        {"--models", [&](const std::string& v) { return ParseList(v, 0, 7, options.models); }},
        {"--groups", [&](const std::string& v) { return ParseList(v, 0, 16, options.groups); }},
        {"--levels", [&](const std::string& v) { return ParseList(v, 0, 54, options.levels); }},
        {"--names",
         [&](const std::string& v) {
             options.names = Split(v);
             for (const std::string& name : options.names) {
                 if (!ValidName(name))
                     return false;
             }
             return !options.names.empty();
         }},
        {"--silent",
         [&](const std::string& v) {
             if (!ParseList(v, 0, 15, list))
                 return false;
             // Inserting into the set merges duplicates and adds to IDs from an earlier --silent,
             // unlike the list options, which start afresh.
             options.silent.insert(list.begin(), list.end());
             return true;
         }},
        {"--silent-pattern",
         [&](const std::string& v) {
             // SILENT:EVERY[:STEP], in milliseconds
             std::vector<int> values;
             std::string part;
             std::istringstream in(v);
             while (std::getline(in, part, ':')) {
                 int value = 0;
                 if (!ParseInt(part, 0, 3600000, value))
                     return false;
                 values.push_back(value);
             }
             // EVERY must be at least SILENT and SILENT above zero, so a pattern given here always
             // has a non-zero cycle; zero stays reserved for the case without a pattern.
             // "200:1000:50" stores 200, 1000 and 50, while "1000:200" is refused.
             if (values.size() < 2 || values.size() > 3 || values[0] <= 0 || values[1] < values[0])
                 return false;
             options.silentMs = values[0];
             options.silentEveryMs = values[1];
             options.silentStepMs = values.size() == 3 ? values[2] : 0;
             return true;
         }},
        {"--drop-replies", [&](const std::string& v) { return ParseInt(v, 0, 100, options.dropPercent); }},
        {"--corrupt-checksums", [&](const std::string& v) { return ParseInt(v, 0, 100, options.corruptPercent); }},
        {"--seed",
         [&](const std::string& v) {
             int seed = 0;
             if (!ParseInt(v, 0, 0x7FFFFFFF, seed))
                 return false;
             // The range check keeps the seed non-negative, so the cast to unsigned preserves its
             // value.
             options.seed = static_cast<std::uint32_t>(seed);
             return true;
         }},
        {"--loader", [&](const std::string& v) { return ParseInt(v, 0, 15, options.loader); }},
        {"--nak", [&](const std::string& v) { return ParseList(v, 1, 0x7FFFFFFF, options.naks); }},
        {"--cancel",
         [&](const std::string& v) {
             // CODE or CODE:PACKET
             const auto colon = v.find(':');
             // Without a colon, find returns npos and substr takes the whole text as the code.
             // "5:3" sets code 5 at packet 3; "5" sets the code and leaves cancelAt alone; "5:"
             // fails on the empty second half.
             if (!ParseInt(v.substr(0, colon), 0, 127, options.cancelCode))
                 return false;
             return colon == std::string::npos || ParseInt(v.substr(colon + 1), 1, 0x7FFFFFFF, options.cancelAt);
         }},
        {"--verify-fail", [&](const std::string& v) { return ParseInt(v, 1, 0x7FFFFFFF, options.verifyFailAt); }},
        {"--stop-answering",
         [&](const std::string& v) { return ParseInt(v, 0, 0x7FFFFFFF, options.stopAnsweringAfter); }},
        {"--received",
         [&](const std::string& v) {
             options.received = v;
             return !v.empty();
         }},
        {"--baud", [&](const std::string& v) { return ParseInt(v, 300, 4000000, options.baud); }},
        {"--link",
         [&](const std::string& v) {
             options.link = v;
             return !v.empty();
         }},
        {"--log",
         [&](const std::string& v) {
             options.log = v;
             return !v.empty();
         }},
        {"--state",
         [&](const std::string& v) {
             options.state = v;
             return !v.empty();
         }},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        // Help and version take no value and do not end the parsing, so a bad option later in the
        // line still makes the call fail.
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name == "--version") {
            options.version = true;
            continue;
        }
        std::string value;
        bool inline_value = false;
        // Splits at the first equals sign, so a value may contain more of them: "--link=/tmp/a=b"
        // gives the value "/tmp/a=b". The value must be copied out before name is shortened.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            inline_value = true;
        }
        const Option* option = nullptr;
        for (const Option& candidate : table) {
            if (name == candidate.name)
                option = &candidate;
        }
        if (option == nullptr) {
            error = "unknown option: " + args[i];
            return false;
        }
        // The flag, not an empty value, decides whether to read on: "--log=" passes an empty value
        // to its setter instead of swallowing the next argument.
        if (!inline_value) {
            if (i + 1 >= args.size()) {
                error = "missing value for " + name;
                return false;
            }
            // Advancing i here keeps the loop from treating the value as an option. The argument
            // is taken whatever it looks like, even when it begins with dashes.
            value = args[++i];
        }
        if (!option->set(value)) {
            error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    return true;
}

// The ranges and defaults in this text are written out by hand, so a change to a limit in the
// table or to an initializer in SimOptions has to be repeated here.
std::string SimUsage()
{
    return "Usage: trx-linesim [OPTION]...\n"
           "Simulates a line of loudspeakers on a pseudo-terminal and prints its path.\n"
           "\n"
           "  --count N               loudspeakers with IDs 0 .. N-1 (1..16, default 3)\n"
           "  --ids LIST              the IDs to simulate instead, e.g. 0,1,4\n"
           "  --models LIST           model codes 0..7, one per loudspeaker\n"
           "  --names LIST            names of up to 16 characters, one per loudspeaker\n"
           "  --groups LIST           groups 0..16, one per loudspeaker\n"
           "  --levels LIST           the level (0..54) each one starts with, as a stored\n"
           "                          preset would give it\n"
           "  --link PATH             place a symbolic link to the terminal at PATH\n"
           "  --baud N                read no faster than a line of N bit/s carries\n"
           "                          (10 bits a byte), as a real port would\n"
           "  --log FILE              log every frame in and out, in hex with a timestamp\n"
           "  --state FILE            on SIGUSR1 and at the end, write each loudspeaker's\n"
           "                          settings and information in hex\n"
           "  --drop-replies PERCENT  leave out that share of the replies\n"
           "  --corrupt-checksums PERCENT\n"
           "                          send that share of the replies with a wrong checksum\n"
           "  --silent LIST           IDs that take messages but never answer\n"
           "  --silent-pattern SILENT:EVERY[:STEP]\n"
           "                          while switched on by SIGUSR2 (and until the next),\n"
           "                          each loudspeaker is off the line, hearing and saying\n"
           "                          nothing, for SILENT ms of every EVERY ms, the k-th\n"
           "                          one's turn k * STEP ms into the cycle (default 0:\n"
           "                          all at once); without it SIGUSR2 takes them all\n"
           "                          off the line and back\n"
           "  --seed N                seed of the fault injection (default 1)\n"
           "\n"
           "Transfers (a dump is answered by the loudspeaker its attention names):\n"
           "  --loader ID             loudspeaker ID waits in its loader: it prompts with '<'\n"
           "                          every 500 ms and takes a firmware image in blocks\n"
           "  --nak LIST              answer these data packets or loader blocks with NAK,\n"
           "                          counted from 1 as they arrive, e.g. 2,5\n"
           "  --cancel CODE[:N]       cancel the dump at data packet N (default 1) with the\n"
           "                          error code CODE (1..5, 10..12, 15, 20, 21 or any other)\n"
           "  --verify-fail N         the loader fails to verify block N\n"
           "  --stop-answering N      give N transfer answers, then fall silent mid-transfer\n"
           "  --received FILE         write what a dump or the loader received to FILE: the\n"
           "                          chunks taken so far, or the blocks in address order\n"
           "  -h, --help              show this text\n"
           "      --version           show the version and leave\n"
           "\n"
           "Stops cleanly on SIGINT or SIGTERM.\n";
}
