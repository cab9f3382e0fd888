#pragma once

#include "model/LoudspeakerData.h"
#include "model/ParameterDescriptions.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A parameter's record values in the units people read them in: "+3 dB",
// "110 Hz", "4 m", "normal". Every value a record may hold has one text,
// and a text typed in finds its record value or the nearest allowed ones.
// The conversions are the value tables'; only the wording is here.
namespace paramvalues {

// One allowed value: the record's, the number it stands for (none for a
// word such as "parametric") and its text without the unit.
struct Choice {
    int record = 0;
    std::optional<double> number;
    std::string text;
};

// The unit a parameter's numbers are in ("dB", "Hz", "m" ...), empty for
// words and plain numbers; the delay's follows the record's delay unit.
std::string Unit(const ParameterDescription& p, const LoudspeakerData& d);

// Every value band `band` of loudspeaker `d` may take, in ascending order;
// with kAnyBand every value one of its bands may take.
std::vector<Choice> Choices(const ParameterDescription& p, int band, const LoudspeakerData& d);

// The value band `band` of `d` holds, as "text unit" ("+3 dB"); a value
// another band may take has its text too ("high cut" in band 1).
std::string ValueText(const ParameterDescription& p, int band, const LoudspeakerData& d);
// The same as a number where it is one, for machine-readable output.
std::optional<double> ValueNumber(const ParameterDescription& p, int band, const LoudspeakerData& d);

// What a typed value for band `band` of `d` comes to: the record value, or
// why not, naming the nearest allowed values or the words the band takes.
struct Parsed {
    std::optional<int> record;
    std::string problem;
};
Parsed Parse(const ParameterDescription& p, int band, const LoudspeakerData& d, std::string_view text);

} // namespace paramvalues
