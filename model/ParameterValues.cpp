/*
 * Turns record values into readable text and typed text back into record values. Choices lists
 * what a parameter may take, each entry pairing a record value with a number or a word. ValueText
 * and ValueNumber look up the value a loudspeaker holds, and Parse searches the list for what was
 * typed. The delay differs: its text is computed from the stored value, and typed text may name
 * another unit than the record's. Nothing is kept between calls, so each result follows the record
 * passed in.
 */
#include "model/ParameterValues.h"

#include "model/Parameters.h"
#include "model/ValueTables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace paramvalues {

namespace {

using P = ParameterId;

// Indexed by the record value without a check, so the parameter's range must stay within 0 to 7
// and the order must match the record's numbering.
constexpr const char* kSlopeNames[] = {"first-order",       "butterworth-12",    "butterworth-18", "butterworth-24",
                                       "linkwitz-riley-12", "linkwitz-riley-24", "resonant-12",    "off"};
constexpr const char* kPresetNames[] = {"factory", "user", "monitor", "side"};
constexpr const char* kDelayUnits[] = {"ms", "m", "ft"};
// The record holds the minutes themselves, so these are the allowed record values and not indexes;
// 0 is worded "infinite".
constexpr int kReleaseTimes[] = {0, 1, 10, 30, 60};

// Strips spaces only, at both ends; text that is empty or all spaces gives an empty string.
std::string Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Lower case, with '-' and '_' as spaces and runs of spaces as one.
std::string Folded(std::string_view text)
{
    std::string out;
    for (const char c : Trimmed(text)) {
        // tolower is undefined for a negative char, hence the step through unsigned char.
        const char f = c == '-' || c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Folds "High--Cut" and "high cut" to the same text, so either spelling finds the word.
        if (f == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out += f;
    }
    return out;
}

// At most two decimals without trailing zeros: 3.50 gives "3.5". The format always writes a
// decimal point, so the stripping stops there and 110.00 gives "110", not "11".
std::string NumberText(double v, bool sign)
{
    char text[32];
    std::snprintf(text, sizeof text, sign && v > 0 ? "%+.2f" : "%.2f", v);
    std::string out = text;
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    return out;
}

Choice Number(int record, double number, bool sign = false)
{
    return {record, number, NumberText(number, sign)};
}

// The missing number is what marks a choice as a word: Parse compares its text, and ValueText adds
// no unit to it.
Choice Word(int record, std::string_view text)
{
    return {record, std::nullopt, Trimmed(text)};
}

std::vector<Choice> Switch()
{
    return {Word(0, "off"), Word(1, "on")};
}

// Clamped because the result indexes kDelayUnits, and a record may hold a unit outside the table.
int DelayUnitOf(const LoudspeakerData& d)
{
    return std::clamp(static_cast<int>(d.settings.delayUnit), 0, kDelayUnitCount - 1);
}

// One choice for each whole step shown in `unit`, from 0 up to that unit's maximum; the record
// value is the stored form of the step.
std::vector<Choice> DelayChoices(int unit)
{
    std::vector<Choice> out;
    for (int shown = 0; shown <= DelayMaxShown(unit); ++shown)
        out.push_back(Number(DelayStoredFromShown(shown, unit), shown));
    return out;
}

// The tolerance grows with the table's number `b` but never falls below 0.0001: at 2000 Hz a typed
// value may be 0.2 off.
bool Near(double a, double b)
{
    return std::fabs(a - b) <= 1e-4 * std::max(1.0, std::fabs(b));
}

std::string WithUnit(const std::string& text, const std::string& unit)
{
    return unit.empty() ? text : text + " " + unit;
}

} // namespace

std::string Unit(const ParameterDescription& p, const LoudspeakerData& d)
{
    switch (p.id) {
    case P::CompThreshold:
    case P::BandGain:
    case P::Level:
        return "dB";
    case P::BandFreq:
    case P::XoverFreq:
        return "Hz";
    case P::Delay:
        return kDelayUnits[DelayUnitOf(d)];
    case P::ReleaseTime:
        return "min";
    default:
        return {};
    }
}

std::vector<Choice> Choices(const ParameterDescription& p, int band, const LoudspeakerData& d)
{
    std::vector<Choice> out;
    const auto [minimum, maximum] = p.Range(band, d);
    switch (p.id) {
    case P::CompOn:
    case P::EqBypass:
    case P::BandOn:
    case P::HighPassOn:
    case P::LoudnessOn:
    case P::FeedbackOn:
        return Switch();
    case P::CompThreshold:
        // The record holds the threshold without its minus sign, 3 for -3 dB, so counting down
        // lists the numbers in ascending order.
        for (int r = maximum; r >= minimum; --r)
            out.push_back(Number(r, -r));
        return out;
    case P::CompMode:
        for (int r = minimum; r <= maximum; ++r)
            out.push_back(Word(r, CompModeText(r)));
        return out;
    case P::BandType:
        for (int r = minimum; r <= maximum; ++r)
            out.push_back(Word(r, EqTypeText(r)));
        return out;
    case P::BandGain:
        for (int r = minimum; r <= maximum; ++r)
            out.push_back(Number(r, GainDb(r), true));
        return out;
    case P::BandFreq:
        for (int r = minimum; r <= maximum; ++r)
            out.push_back(Number(r, FrequencyHz(r)));
        return out;
    case P::BandQ:
        for (int r = maximum; r >= minimum; --r)
            out.push_back(Number(r, QValue(r)));
        return out;
    case P::DelayUnit:
        for (int r = minimum; r <= maximum; ++r)
            out.push_back(Word(r, kDelayUnits[r]));
        return out;
    case P::Delay:
        // Bounded by what the unit can show, not by the range read above.
        return DelayChoices(DelayUnitOf(d));
    case P::XoverType:
        for (int r = minimum; r <= maximum; ++r)
            out.push_back(Word(r, kSlopeNames[r]));
        return out;
    case P::XoverFreq:
        for (int r = minimum; r <= maximum; ++r)
            out.push_back(Number(r, CrossoverFrequencyHz(r)));
        return out;
    case P::Level:
        for (int r = maximum; r >= minimum; --r)
            out.push_back(Number(r, LevelDb(r)));
        return out;
    case P::LoudnessMode:
        for (int r = minimum; r <= maximum; ++r)
            out.push_back(Word(r, LoudnessModeText(r)));
        return out;
    case P::ReleaseTime:
        for (const int minutes : kReleaseTimes)
            out.push_back(minutes == 0 ? Word(0, "infinite") : Number(minutes, minutes));
        return out;
    case P::Preset:
        for (int r = minimum; r <= maximum; ++r)
            out.push_back(Word(r, kPresetNames[r]));
        return out;
    case P::Group:
        for (int r = minimum; r <= maximum; ++r)
            out.push_back(Number(r, r));
        return out;
    }
    return out;
}

namespace {

// The choice a record value stands for; the nearest for one from a file
// that lies between them.
std::optional<Choice> ChoiceOf(const ParameterDescription& p, int band, const LoudspeakerData& d)
{
    // kAnyBand is -1 and would become a huge index in the cast, so it reads band 0.
    const int record = p.read(d, static_cast<std::size_t>(std::max(band, 0)));
    // Converted directly instead of looked up, so a stored delay that falls between the shown
    // steps still has a text.
    if (p.id == P::Delay) {
        const int unit = DelayUnitOf(d);
        return Number(record, DelayShownFromStored(static_cast<std::uint16_t>(record), unit));
    }
    const std::vector<Choice> choices = Choices(p, kAnyBand, d);
    for (const Choice& c : choices) {
        if (c.record == record)
            return c;
    }
    return std::nullopt;
}

} // namespace

std::string ValueText(const ParameterDescription& p, int band, const LoudspeakerData& d)
{
    const auto choice = ChoiceOf(p, band, d);
    // A record value outside the list is shown as its raw number, so the reader still sees what is
    // held.
    if (!choice)
        return std::to_string(p.read(d, static_cast<std::size_t>(std::max(band, 0)))) + " (not a known value)";
    return choice->number ? WithUnit(choice->text, Unit(p, d)) : choice->text;
}

std::optional<double> ValueNumber(const ParameterDescription& p, int band, const LoudspeakerData& d)
{
    const auto choice = ChoiceOf(p, band, d);
    // Empty both for a word and for a record value outside the list.
    return choice ? choice->number : std::nullopt;
}

// Tries the words, then a number with an optional unit, and else explains the refusal. For a band
// gain "+3dB" matches no word, reads as 3 with the suffix "db", and gives record 21, three steps
// above the neutral 18.
Parsed Parse(const ParameterDescription& p, int band, const LoudspeakerData& d, std::string_view typed)
{
    const std::string folded = Folded(typed);
    std::vector<Choice> choices = Choices(p, band, d);
    // Words come first because strtod would read the start of "infinite" as infinity.
    for (const Choice& c : choices) {
        if (!c.number && Folded(c.text) == folded)
            return {c.record, {}};
    }

    std::string unit = Unit(p, d);
    // Joins the texts of the words when `words` is true, of the numbers otherwise.
    auto list = [&choices, &unit](bool words) {
        std::string out;
        for (const Choice& c : choices) {
            if (words == c.number.has_value())
                continue;
            out += (out.empty() ? "" : ", ") + c.text;
        }
        return out;
    };
    const bool numeric =
        std::any_of(choices.begin(), choices.end(), [](const Choice& c) { return c.number.has_value(); });
    const std::string words = list(true);
    const std::string everything = words.empty() ? "" : "one of " + words;

    // Lowered but not folded: folding turns '-' into a space and would lose the sign of "-12".
    std::string lowered;
    for (const char c : Trimmed(typed))
        lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const char* begin = lowered.c_str();
    char* end = nullptr;
    double value = std::strtod(begin, &end);
    // `end` stays at `begin` when no number was read; "inf" and "nan" do parse, so they are
    // refused by the finite check.
    if (!numeric || end == begin || lowered.empty() || !std::isfinite(value)) {
        if (!numeric)
            return {std::nullopt, "\"" + Trimmed(typed) + "\" is not " + everything};
        std::string problem = "\"" + Trimmed(typed) + "\" is not a number";
        if (!words.empty())
            problem += " nor one of " + words;
        return {std::nullopt, problem};
    }
    // `end` points into `lowered`, which must stay unchanged until here.
    std::string suffix = Folded(end);
    if (!suffix.empty() && suffix != Folded(unit)) {
        bool taken = false;
        // "1.2k" becomes 1200 before it is compared with the table.
        if ((p.id == P::BandFreq || p.id == P::XoverFreq) && (suffix == "k" || suffix == "khz")) {
            value *= 1000.0;
            taken = true;
        } else if (p.id == P::Delay) {
            for (int u = 0; u < kDelayUnitCount; ++u) {
                if (suffix == kDelayUnits[u] || (u == 2 && suffix == "feet")) {
                    // The typed unit replaces the list, so "4 m" is matched among metre steps even
                    // when the record is in ms. This must happen before `numbers` takes pointers
                    // into `choices`.
                    choices = DelayChoices(u);
                    unit = kDelayUnits[u];
                    taken = true;
                }
            }
        }
        if (!taken)
            return {std::nullopt, "\"" + Trimmed(typed) + "\": the unit is " + (unit.empty() ? "none" : unit)};
    }

    std::vector<const Choice*> numbers;
    for (const Choice& c : choices) {
        if (c.number)
            numbers.push_back(&c);
    }
    // The range check and the search for neighbours below rely on ascending numbers.
    std::sort(numbers.begin(), numbers.end(), [](const Choice* a, const Choice* b) { return *a->number < *b->number; });
    for (const Choice* c : numbers) {
        if (Near(*c->number, value))
            return {c->record, {}};
    }
    // front and back below need at least one number.
    if (numbers.empty())
        return {std::nullopt, "\"" + Trimmed(typed) + "\" is not " + everything};
    const Choice& lowest = *numbers.front();
    const Choice& highest = *numbers.back();
    if (value < *lowest.number || value > *highest.number) {
        std::string problem = NumberText(value, false) + (unit.empty() ? "" : " " + unit) +
                              " is out of range: " + WithUnit(lowest.text + " to " + highest.text, unit);
        if (!words.empty())
            problem += ", or " + words;
        return {std::nullopt, problem};
    }
    // The value now lies strictly inside the range and equals no step, so `above` is found and has
    // a predecessor. A gain of 3.5 gives +3 dB and +4 dB.
    const auto above =
        std::find_if(numbers.begin(), numbers.end(), [value](const Choice* c) { return *c->number > value; });
    const Choice& next = **above;
    const Choice& before = **(above - 1);
    return {std::nullopt, NumberText(value, false) + (unit.empty() ? "" : " " + unit) +
                              " lies between steps: the nearest allowed values are " + WithUnit(before.text, unit) +
                              " and " + WithUnit(next.text, unit)};
}

} // namespace paramvalues
