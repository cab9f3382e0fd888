/*
 * Parses filter-list text into a FilterList, writes one back as text, and wraps both with file
 * access and messages. Read splits the text into lines, Tokens cuts a line into views, and a
 * Cursor walks them while ReadFilter fills one Filter. ReadFilter reports what it expected, an
 * empty string meaning success, and Read adds the line number; the first error ends the reading
 * without a list. Frequencies are checked last, once the sample rate is settled. The views point
 * into the caller's text, which must outlive the parse.
 */
#include "model/dsp/FilterList.h"

#include "model/dsp/TextFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace filterlist {
namespace {

// Leaves out '\r', which Trim takes off the line's end, so that files with CRLF endings read like
// those with LF.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

// Folds ASCII letters alone, so keywords match the same way whatever the locale, and bytes above
// 127 stay as they are.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Same(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && Same(s.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && (IsSpace(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> Tokens(std::string_view s)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsSpace(s[i]))
            ++i;
        const std::size_t start = i;
        while (i < s.size() && !IsSpace(s[i]))
            ++i;
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
    return out;
}

// A number with '.' or ',' as its decimal mark, and what follows it in the
// same token (a unit written without a space).
std::optional<double> Number(std::string_view token, std::string_view& rest)
{
    // The copy swaps one character for one, so an offset into it also holds in token. That is how
    // rest is found: "100,5Hz" parses as 100.5 and leaves "Hz".
    std::string text(token);
    std::replace(text.begin(), text.end(), ',', '.');
    const char* begin = text.data();
    if (!text.empty() && text.front() == '+')
        ++begin;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
    if (ec != std::errc() || end == begin || !std::isfinite(value))
        return std::nullopt;
    rest = token.substr(static_cast<std::size_t>(end - text.data()));
    return value;
}

// Peek and Take give an empty view past the end, so callers can compare keywords without testing
// Done first.
struct Cursor {
    std::vector<std::string_view> tokens;
    std::size_t at = 0;

    bool Done() const { return at >= tokens.size(); }
    std::string_view Peek() const { return Done() ? std::string_view() : tokens[at]; }
    std::string_view Take() { return Done() ? std::string_view() : tokens[at++]; }

    // A number and its unit, the unit either stuck to it or the next token;
    // an empty unit takes none.
    std::optional<double> Value(std::string_view unit)
    {
        std::string_view rest;
        const auto v = Number(Take(), rest);
        if (!v)
            return std::nullopt;
        if (unit.empty())
            return rest.empty() ? v : std::nullopt;
        if (Same(rest, unit))
            return v;
        if (!rest.empty())
            return std::nullopt;
        // The unit may be absent: "Fc 100 Gain -3" gives 100 and leaves Gain to be read as the
        // next key.
        if (Same(Peek(), unit))
            ++at;
        return v;
    }
};

std::string Quoted(std::string_view s)
{
    std::string out = "\"";
    out += s.substr(0, 40);
    out += '"';
    return out;
}

std::string Found(const Cursor& c)
{
    return c.Done() ? std::string(", found the end of the line") : ", found " + Quoted(c.Peek());
}

struct TypeName {
    std::string_view word;
    FilterType type;
};

constexpr std::array kTypeNames{
    TypeName{"PK", FilterType::kPeak},      TypeName{"PEQ", FilterType::kPeak},
    TypeName{"LS", FilterType::kLowShelf},  TypeName{"LSC", FilterType::kLowShelf},
    TypeName{"HS", FilterType::kHighShelf}, TypeName{"HSC", FilterType::kHighShelf},
    TypeName{"HP", FilterType::kHighPass},  TypeName{"HPQ", FilterType::kHighPass},
    TypeName{"LP", FilterType::kLowPass},   TypeName{"LPQ", FilterType::kLowPass},
    TypeName{"NO", FilterType::kNotch},     TypeName{"AP", FilterType::kAllPass},
    TypeName{"BP", FilterType::kBandPass},  TypeName{"None", FilterType::kNone},
};

// Covers the second-order shelves alone. NeedsGain names the first-order ones itself, as
// ReadFilter has already switched the type when it asks.
bool IsShelf(FilterType t)
{
    return t == FilterType::kLowShelf || t == FilterType::kHighShelf;
}

bool NeedsGain(FilterType t)
{
    return t == FilterType::kPeak || IsShelf(t) || t == FilterType::kLowShelf1 || t == FilterType::kHighShelf1;
}

// The "Filter 1:" head; what follows it, or nothing when the line is no filter.
std::optional<std::string_view> FilterBody(std::string_view line)
{
    // The number is optional, so "Filter: ON" passes too, while a note such as "Filter Settings"
    // stops at the S, finds no colon and is no filter.
    if (!StartsWith(line, "filter"))
        return std::nullopt;
    std::string_view s = line.substr(6);
    std::size_t i = 0;
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    if (i >= s.size() || s[i] != ':')
        return std::nullopt;
    return s.substr(i + 1);
}

// Expects a line that FilterBody has accepted, since it skips the six letters of "filter"
// unchecked. A head without digits gives 0.
int FilterNumber(std::string_view line)
{
    int n = 0;
    for (const char c : line.substr(6)) {
        if (c == ':')
            break;
        // The cap holds n at 1000000, so the next digit takes it to 10000009 at most and a long
        // run of digits cannot overflow the int.
        if (c >= '0' && c <= '9')
            n = std::min(n * 10 + (c - '0'), 1000000);
    }
    return n;
}

// One filter's words after the head; an empty text when they hold.
std::string ReadFilter(Cursor& c, Filter& f)
{
    const std::string_view state = c.Take();
    if (Same(state, "ON"))
        f.on = true;
    else if (Same(state, "OFF"))
        f.on = false;
    else
        return "ON or OFF after \"Filter:\"" +
               (state.empty() ? std::string(", found the end of the line") : ", found " + Quoted(state));

    const std::string_view word = c.Peek();
    const auto name =
        std::find_if(kTypeNames.begin(), kTypeNames.end(), [&](const TypeName& t) { return Same(t.word, word); });
    if (name == kTypeNames.end())
        return "a filter type (PK, LS, LSC, HS, HSC, HP, HPQ, LP, LPQ, NO, AP, BP or None)" + Found(c);
    c.Take();
    f.type = name->type;
    // An unused slot ends here, and words after None are not looked at.
    if (f.type == FilterType::kNone)
        return {};
    // The slope is one word directly after the type. Second order is the default, so "12dB" is
    // just consumed, while "6dB" changes the type. Left in place, either would be refused as an
    // unknown key by the loop below.
    if (IsShelf(f.type)) {
        if (Same(c.Peek(), "6dB")) {
            c.Take();
            f.type = f.type == FilterType::kLowShelf ? FilterType::kLowShelf1 : FilterType::kHighShelf1;
        } else if (Same(c.Peek(), "12dB")) {
            c.Take();
        }
    }

    // Keys may come in any order, and a repeated key overwrites the earlier value. The flags
    // record what was given, since a default such as 0 dB cannot be told from a written one.
    bool haveFc = false, haveGain = false, haveQ = false;
    while (!c.Done()) {
        const std::string_view key = c.Take();
        if (Same(key, "Fc")) {
            const auto v = c.Value("Hz");
            if (!v)
                return "a frequency in Hz after Fc";
            f.frequencyHz = *v;
            haveFc = true;
        } else if (Same(key, "Gain")) {
            const auto v = c.Value("dB");
            if (!v)
                return "a gain in dB after Gain";
            f.gainDb = *v;
            haveGain = true;
        } else if (Same(key, "Q")) {
            const auto v = c.Value("");
            if (!v || *v <= 0.0 || *v > 100.0)
                return "a Q above 0 and at most 100 after Q";
            f.q = *v;
            haveQ = true;
        } else if (Same(key, "BW")) {
            if (Same(c.Peek(), "Oct"))
                c.Take();
            const auto v = c.Value("");
            if (!v || *v <= 0.0 || *v > 10.0)
                return "a bandwidth in octaves above 0 and at most 10 after BW Oct";
            // Turns a bandwidth of N octaves into Q = sqrt(2^N) / (2^N - 1): one octave gives
            // 1.414, two give 0.667. BW and Q fill the same field, so the later one counts.
            const double p = std::pow(2.0, *v);
            f.q = std::sqrt(p) / (p - 1.0);
            haveQ = true;
        } else {
            return "Fc, Gain, Q or BW Oct, found " + Quoted(key);
        }
    }
    if (!haveFc)
        return "\"Fc <frequency> Hz\" in a " + std::string(TypeWord(f.type)) + " filter";
    if (NeedsGain(f.type) && !haveGain)
        return "\"Gain <gain> dB\" in a " + std::string(TypeWord(f.type)) + " filter";
    if (f.type == FilterType::kPeak && !haveQ)
        return "\"Q <value>\" in a PK filter";
    if (std::abs(f.gainDb) > 60.0)
        return "a gain between -60 and +60 dB";
    return {};
}

// to_chars ignores the locale, which keeps '.' as the decimal mark. A value under half the last
// digit becomes plain zero first: at one decimal, -0.04 is written as 0.0.
void Append(std::string& out, double v, int decimals)
{
    std::array<char, 64> buf{};
    if (std::abs(v) < 0.5 * std::pow(10.0, -decimals))
        v = 0.0; // no "-0.0"
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
    out.append(buf.data(), r.ptr);
}

} // namespace

// Gives words that ReadFilter reads back as the same type; the first-order shelves need two, such
// as "LS" and then "6dB".
std::string_view TypeWord(FilterType type)
{
    switch (type) {
    case FilterType::kNone:
        return "None";
    case FilterType::kPeak:
        return "PK";
    case FilterType::kLowShelf:
        return "LSC";
    case FilterType::kHighShelf:
        return "HSC";
    case FilterType::kLowShelf1:
        return "LS 6dB";
    case FilterType::kHighShelf1:
        return "HS 6dB";
    case FilterType::kHighPass:
        return "HPQ";
    case FilterType::kLowPass:
        return "LPQ";
    case FilterType::kNotch:
        return "NO";
    case FilterType::kAllPass:
        return "AP";
    case FilterType::kBandPass:
        return "BP";
    }
    return "None";
}

ReadResult Read(std::string_view text)
{
    // A UTF-8 byte order mark would otherwise stick to the first word, and a "Preamp" on the first
    // line would not be recognised.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    ReadResult result;
    if (!textfile::IsText(text)) {
        result.error = {0, "a text file, found binary data"};
        return result;
    }
    FilterList list;
    bool sawAny = false, sawContent = false;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '*' || line.front() == '#' || line.front() == ';')
            continue;
        sawContent = true;
        if (StartsWith(line, "preamp")) {
            Cursor c{Tokens(line.substr(6))};
            // The colon can stand alone, be stuck to the number or be missing: ": -3.5", ":-3.5"
            // and "-3.5" give the same gain.
            if (c.Peek() == ":")
                c.Take();
            else if (!c.Done() && c.tokens[0].front() == ':')
                c.tokens[0].remove_prefix(1);
            const auto v = c.Value("dB");
            if (!v || !c.Done() || std::abs(*v) > 60.0) {
                result.error = {lineNumber, "\"Preamp: <gain> dB\" with a gain between -60 and +60 dB"};
                return result;
            }
            list.preampDb = *v;
            sawAny = true;
            continue;
        }
        if (StartsWith(line, "sample rate") || StartsWith(line, "samplerate")) {
            const std::string_view rest = line.substr(StartsWith(line, "samplerate") ? 10 : 11);
            Cursor c{Tokens(rest)};
            if (c.Peek() == ":")
                c.Take();
            else if (!c.Done() && c.tokens[0].front() == ':')
                c.tokens[0].remove_prefix(1);
            const auto v = c.Value("Hz");
            if (!v || !c.Done() || *v < 8000.0 || *v > 384000.0) {
                result.error = {lineNumber, "\"Sample rate: <rate> Hz\" between 8000 and 384000 Hz"};
                return result;
            }
            list.sampleRateHz = *v;
            continue;
        }
        const auto body = FilterBody(line);
        if (!body)
            continue; // the software's own header and notes
        Cursor c{Tokens(*body)};
        Filter f;
        f.number = FilterNumber(line);
        f.line = lineNumber;
        const std::string expected = ReadFilter(c, f);
        if (!expected.empty()) {
            result.error = {lineNumber, expected};
            return result;
        }
        sawAny = true;
        // "Filter 2: ON None" counts as a filter line but is not stored, so a file of unused slots
        // gives a valid empty list.
        if (f.type != FilterType::kNone)
            list.filters.push_back(f);
    }
    // Blank lines and comments alone make a valid empty list. Any other text needs a preamp or
    // filter line; a sample rate by itself does not set sawAny and is refused.
    if (sawContent && !sawAny) {
        result.error = {1, "lines such as \"Filter 1: ON PK Fc 100 Hz Gain -3.0 dB Q 2.00\", found none"};
        return result;
    }
    // Waits for the last line because a sample rate may follow the filters. At the default 48000
    // Hz, 23999 Hz passes and 24000 Hz does not; filters that are off are checked too.
    for (const Filter& f : list.filters) {
        if (f.frequencyHz <= 0.0 || f.frequencyHz >= list.sampleRateHz / 2.0) {
            result.error = {f.line, "a frequency above 0 Hz and below half the sample rate"};
            return result;
        }
    }
    result.list = std::move(list);
    return result;
}

std::string Write(const FilterList& list)
{
    std::string out = "Preamp: ";
    Append(out, list.preampDb, 1);
    out += " dB\n";
    // The rate is left out when it is the default that Read starts from.
    if (list.sampleRateHz != 48000.0) {
        out += "Sample rate: ";
        Append(out, list.sampleRateHz, 0);
        out += " Hz\n";
    }
    int n = 0;
    for (const Filter& f : list.filters) {
        // Numbers run from 1 in list order and f.number is not used, so a list read with gaps
        // comes out renumbered.
        out += "Filter " + std::to_string(++n) + ": ";
        out += f.on ? "ON " : "OFF ";
        out += TypeWord(f.type);
        if (f.type == FilterType::kNone) {
            out += '\n';
            continue;
        }
        out += " Fc ";
        Append(out, f.frequencyHz, 2);
        out += " Hz";
        if (NeedsGain(f.type)) {
            out += " Gain ";
            Append(out, f.gainDb, 1);
            out += " dB";
        }
        if (f.type != FilterType::kLowShelf1 && f.type != FilterType::kHighShelf1) {
            out += " Q ";
            Append(out, f.q, 4);
        }
        out += '\n';
    }
    return out;
}

FileResult ReadFile(const std::string& path)
{
    FileResult result;
    const std::string name = "\"" + path + "\"";
    const textfile::Contents file = textfile::Read(path, kMaxFileBytes, "a filter list", "1 MiB");
    if (!file.text) {
        result.message = file.message;
        return result;
    }
    const std::string& text = *file.text;
    ReadResult r = Read(text);
    if (!r.list) {
        result.message = r.error.line > 0
                             ? name + ", line " + std::to_string(r.error.line) + ": expected " + r.error.expected + "."
                             : name + ": expected " + r.error.expected + ".";
        return result;
    }
    result.list = std::move(r.list);
    return result;
}

std::string WriteFile(const std::string& path, const FilterList& list)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // Stops a directory or device from being opened for writing. A path that does not exist yet
    // passes, and the stream creates it.
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return "\"" + path + "\" is no file that can be written.";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << Write(list);
    // Closing flushes what is still buffered, so a full disk shows in the stream state tested
    // next; a test before the close could miss it.
    out.close();
    if (!out)
        return "\"" + path + "\" could not be written.";
    return {};
}

} // namespace filterlist
