/*
 * Holds one constant table that describes the adjustable values of a loudspeaker record, and the
 * lookups that read it. A row ties an id and a text name to the way the value is sent, its allowed
 * record range, the conversions between control and record value, and the functions that read and
 * write the field. Callers find a row by id, by name or by walking the whole table, then ask that
 * row for ranges, labels and the value to send. The table is constexpr, so references, pointers
 * and spans handed out stay valid for the whole run.
 */
#include "model/ParameterDescriptions.h"

#include "model/Parameters.h"
#include "model/Payloads.h"
#include "model/ValueTables.h"

#include <algorithm>
#include <array>

namespace {

using S = LoudspeakerSettings;
using D = LoudspeakerData;
constexpr int kBands = static_cast<int>(LoudspeakerSettings::kBands);

// For values whose control shows the record number unchanged. The settings go unused, but the
// parameter keeps the signature equal to that of the delay conversions, so a row can hold either
// kind.
int Same(int v, const S&)
{
    return v;
}

// The level fader stands at 54 - the attenuation index.
int LevelOfFader(int v, const S&)
{
    return LevelFromFader(v);
}

int FaderOfLevel(int level, const S&)
{
    return LevelFaderValue(level);
}

// The threshold fader shows 0 down to -12 dB; the record keeps it positive.
int ThresholdOfFader(int v, const S&)
{
    // A fader at -12 gives a record value of 12, which is why the threshold row's range is 0 to 12
    // although the fader runs below zero.
    return -v;
}

int FaderOfThreshold(int threshold, const S&)
{
    return CompThresholdControlValue(threshold);
}

// The result depends on the unit already in `s`, so a new unit must be in the record before a
// delay shown in it is converted. The table lists the unit ahead of the delay for a caller that
// works through it in order.
int DelayOfShown(int shown, const S& s)
{
    return DelayStoredFromShown(shown, s.delayUnit);
}

int ShownOfDelay(int delay, const S& s)
{
    // The cast keeps only the low 16 bits, so 65536 would turn into 0; the delay row's own range
    // ends at 65535.
    return DelayShownFromStored(static_cast<std::uint16_t>(delay), s.delayUnit);
}

// Band 1 may cut or shelve the lows, band 6 the highs; the four between
// are parametric only.
ValueRange BandTypes(int band, const D&)
{
    if (band == 0)
        return {kEqLowCut, kEqParametric};
    if (band == kBands - 1)
        return {kEqParametric, kEqHighCut};
    // With no particular band named, the answer is the widest range, covering what the first, last
    // and middle bands offer between them.
    if (band == kAnyBand)
        return {kEqLowCut, kEqHighCut};
    return {kEqParametric, kEqParametric};
}

// A low-pass crossover has no resonant and no "off" slope.
constexpr int kLowPassSlopes = 6;
constexpr int kHighPassSlopes = 8;

// The band plays no part here; the model decides. A low-pass model gets slopes 0 to 5, the others
// 0 to 7. The table row itself states 0 to 7, so only a check that goes through this function
// refuses 6 and 7 on a low-pass model.
ValueRange CrossoverSlopes(int, const D& d)
{
    return {0, (HasLowPassCrossover(d.model) ? kLowPassSlopes : kHighPassSlopes) - 1};
}

// Limits before narrowing: 300 is stored as 255 and -5 as 0, where a bare cast would wrap them to
// 44 and 251. The delay needs 16 bits, so its row has a writer of its own instead of using this
// one.
std::uint8_t Byte(int v)
{
    return static_cast<std::uint8_t>(std::clamp(v, 0, 0xFF));
}

// Expands to two table entries, the reader and then the writer of one byte field. `expr` may use
// `k` to pick a band; the void casts keep the compiler quiet for fields that don't. The writer
// limits only to 0 to 255, not to the row's range, so a caller must apply Clamp or Offers first.
#define TRX_FIELD(expr)                                                                                                \
    [](const D& d, std::size_t k) -> int {                                                                             \
        static_cast<void>(k);                                                                                          \
        return d.expr;                                                                                                 \
    },                                                                                                                 \
        [](D& d, std::size_t k, int v) {                                                                               \
            static_cast<void>(k);                                                                                      \
            d.expr = Byte(v);                                                                                          \
        }

// In the order the edit page takes a record.
constexpr ParameterDescription kDescriptions[] = {
    {ParameterId::CompOn, "comp.on", 1, Carrier::Settings, kParamCompOn, Sent::Value, 0, 1, -1, Same, Same,
     TRX_FIELD(settings.compOn), "MULTICOMP:", "Compressor", true},
    {ParameterId::CompThreshold, "comp.thresh", 1, Carrier::Settings, kParamCompThreshold, Sent::Value, 0, 12, 0,
     ThresholdOfFader, FaderOfThreshold, TRX_FIELD(settings.compThreshold), "MULTICOMP Thresh:", "Threshold", true},
    {ParameterId::CompMode, "comp.mode", 1, Carrier::Settings, kParamCompMode, Sent::Value, 1, 3, -1, Same, Same,
     TRX_FIELD(settings.compMode), "MULTICOMP Mode:", "Compressor Mode", true},
    {ParameterId::EqBypass, "eq.bypass", 1, Carrier::None, 0, Sent::Value, 0, 1, -1, Same, Same,
     TRX_FIELD(settings.eqBypass), "MASTER EQ:", "Edit", false},
    {ParameterId::BandOn, "eq%d.on", kBands, Carrier::Settings, kParamBandGain, Sent::GainHeard, 0, 1, -1, Same, Same,
     TRX_FIELD(settings.band[k].on), "MASTER EQ%d:", "Band %d On", true},
    {ParameterId::BandType, "eq%d.type", kBands, Carrier::Settings, kParamBandType, Sent::Value, kEqLowCut, kEqHighCut,
     -1, Same, Same, TRX_FIELD(settings.band[k].type), "MASTER EQ%d Type:", "Band %d Type", true, BandTypes},
    {ParameterId::BandGain, "eq%d.gain", kBands, Carrier::Settings, kParamBandGain, Sent::WhenHeard, kGainMin, kGainMax,
     kNeutralGain, Same, Same, TRX_FIELD(settings.band[k].gain), "MASTER EQ%d Gain:", "Band %d Gain", true},
    {ParameterId::BandFreq, "eq%d.freq", kBands, Carrier::Settings, kParamBandFreq, Sent::Value, 0, 127, -1, Same, Same,
     TRX_FIELD(settings.band[k].freq), "MASTER EQ%d Freq:", "Band %d Frequency", true},
    {ParameterId::BandQ, "eq%d.q", kBands, Carrier::Settings, kParamBandQ, Sent::Value, 0, 60, -1, Same, Same,
     TRX_FIELD(settings.band[k].q), "MASTER EQ%d Q:", "Band %d Q", true},
    {ParameterId::DelayUnit, "delay.unit", 1, Carrier::Settings, kParamDelayUnit, Sent::Value, 0, 2, -1, Same, Same,
     TRX_FIELD(settings.delayUnit), "DELAY Unit:", "Delay Unit", true},
    {ParameterId::Delay, "delay", 1, Carrier::Settings, kParamDelay, Sent::Value, 0, 65535, -1, DelayOfShown,
     ShownOfDelay, [](const D& d, std::size_t) -> int { return d.settings.delay; },
     [](D& d, std::size_t, int v) { d.settings.delay = static_cast<std::uint16_t>(std::clamp(v, 0, 65535)); },
     "DELAY:", "Delay", true},
    {ParameterId::XoverType, "xover.type", 1, Carrier::Crossover, kParamXoverType, Sent::Value, 0, kHighPassSlopes - 1,
     -1, Same, Same, TRX_FIELD(settings.xoverType), "", "Edit", true, CrossoverSlopes},
    {ParameterId::XoverFreq, "xover.freq", 1, Carrier::Crossover, kParamXoverFreq, Sent::Value, 0, 60, -1, Same, Same,
     TRX_FIELD(settings.xoverFreq), "HI PASS Freq:", "High Pass Frequency", true},
    {ParameterId::Level, "level", 1, Carrier::Settings, kParamLevel, Sent::Value, 0, kLevelMaxIndex, -1, LevelOfFader,
     FaderOfLevel, TRX_FIELD(settings.level), "MASTER LEVEL:", "Level", true},
    {ParameterId::LoudnessMode, "loudness.mode", 1, Carrier::Settings, kParamLoudnessMode, Sent::Value, 0, 2, -1, Same,
     Same, TRX_FIELD(settings.loudnessMode), "DYN LOUDNESS Mode:", "Loudness Mode", true},
    {ParameterId::ReleaseTime, "release", 1, Carrier::Settings, kParamReleaseTime, Sent::Value, 0, 60, -1, Same, Same,
     TRX_FIELD(settings.releaseTime), "", "Release Time", true},
    {ParameterId::HighPassOn, "xover.on", 1, Carrier::Info, kInfoHighPassOn, Sent::Value, 0, 1, -1, Same, Same,
     TRX_FIELD(info.highPassOn), "HI PASS:", "High Pass", true},
    {ParameterId::LoudnessOn, "loudness.on", 1, Carrier::Info, kInfoLoudnessOn, Sent::Value, 0, 1, -1, Same, Same,
     TRX_FIELD(info.loudnessOn), "DYN LOUDNESS:", "Loudness", true},
    {ParameterId::FeedbackOn, "feedback.on", 1, Carrier::Info, kInfoFeedbackOn, Sent::Value, 0, 1, -1, Same, Same,
     TRX_FIELD(info.feedbackOn), "ANTIFEEDBACK:", "Feedback Remover", true},
    {ParameterId::Preset, "preset", 1, Carrier::Info, kInfoPreset, Sent::Value, 0, 3, -1, Same, Same,
     TRX_FIELD(info.preset), "USER:", "Preset", true},
    {ParameterId::Group, "group", 1, Carrier::Group, kInfoGroup, Sent::Value, 0, 16, -1, Same, Same,
     TRX_FIELD(info.group), "", "Group", false},
};

#undef TRX_FIELD

// `text` with its "%d" standing for band 1 to 6.
std::string WithBand(const char* text, int band)
{
    std::string out = text;
    // Band numbers start at 0 in code and at 1 in text: "eq%d.gain" with band 2 becomes
    // "eq3.gain". Only the first "%d" is replaced, and a text without one comes back unchanged.
    if (const auto at = out.find("%d"); at != std::string::npos)
        out.replace(at, 2, std::to_string(band + 1));
    return out;
}

} // namespace

// Uses the row's fixed limits, which know neither band nor model. A clamped value can therefore
// still be refused by Offers, as slope 7 is on a low-pass model.
int ParameterDescription::Clamp(int record) const
{
    return std::clamp(record, minimum, maximum);
}

std::string ParameterDescription::Name(int band) const
{
    return bands > 1 ? WithBand(name, band) : name;
}

std::string ParameterDescription::StatusLabel(int band) const
{
    return bands > 1 ? WithBand(statusLabel, band) : statusLabel;
}

std::string ParameterDescription::StepName(int band) const
{
    return bands > 1 ? WithBand(stepName, band) : stepName;
}

ValueRange ParameterDescription::Range(int band, const LoudspeakerData& d) const
{
    // Rows without a range function have the same limits for every band and model.
    return range != nullptr ? range(band, d) : ValueRange{minimum, maximum};
}

// Both ends count as offered. `record` is the stored value, not the control's, so a threshold of
// -12 dB is asked about as 12.
bool ParameterDescription::Offers(int band, const LoudspeakerData& d, int record) const
{
    const ValueRange r = Range(band, d);
    return record >= r.minimum && record <= r.maximum;
}

int ParameterDescription::SentValue(const LoudspeakerData& d, int band) const
{
    // A band outside 0 to 5 is pulled to the nearest one, which keeps the array index valid. Rows
    // with a single value ignore `k`.
    const auto k = static_cast<std::size_t>(std::clamp(band, 0, kBands - 1));
    // A band's on switch shares the gain's parameter number, so what goes out for it is a gain
    // worked out from the band's settings rather than the 0 or 1 in the record.
    if (sent == Sent::GainHeard)
        return BandGainSent(d.settings, k);
    return read(d, k);
}

// Empty means there is nothing to send at present. That happens only for a band's gain while
// BandIsHeard says no, given the band's switch and the EQ bypass; the gain stays in the record
// meanwhile. Other rows always yield a value.
std::optional<int> ParameterDescription::SentNow(const LoudspeakerData& d, int band) const
{
    const auto k = static_cast<std::size_t>(std::clamp(band, 0, kBands - 1));
    if (sent == Sent::WhenHeard && !BandIsHeard(d.settings.band[k].on, d.settings.eqBypass))
        return std::nullopt;
    return SentValue(d, band);
}

std::span<const ParameterDescription> ParameterDescriptions()
{
    return kDescriptions;
}

const ParameterDescription& Describe(ParameterId id)
{
    for (const ParameterDescription& d : kDescriptions) {
        if (d.id == id)
            return d;
    }
    // An id without a row gets the first one, the compressor switch, so the returned reference is
    // always valid but doesn't show that the search failed.
    return kDescriptions[0];
}

// Compares the numbered names exactly, case included: "eq3.gain" gives the gain row with band 2,
// while "eq7.gain" and "eq%d.gain" find nothing. For a single-value row the band returned is 0.
std::optional<NamedParameter> FindParameter(std::string_view name)
{
    for (const ParameterDescription& d : kDescriptions) {
        for (int k = 0; k < d.bands; ++k) {
            if (d.Name(k) == name)
                return NamedParameter{&d, k};
        }
    }
    return std::nullopt;
}
