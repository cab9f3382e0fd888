/*
 * Turns a loudspeaker's record into report text, response curve points and control values, without
 * touching a control. SummaryRow and DescribeLoudspeaker read the same record and share the small
 * text helpers, so a setting reads alike in the table and in the detailed part. Described
 * parameters get their text from their descriptions, while flags, mode and preset are worded here.
 * ControlValueOfRecord goes the other way round the page: it computes from a record what a control
 * would show.
 */
#include "panels/SettingsReport.h"

#include "model/ParameterValues.h"
#include "model/ValueTables.h"
#include "model/dsp/EqModel.h"
#include "panels/EditPanel.h"
#include "panels/ParameterControls.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string_view>

namespace {

using E = CEditPanel;

constexpr std::uint8_t kPresetUser = 1;
constexpr std::uint8_t kPresetMonitor = 2;
constexpr std::uint8_t kPresetSide = 3;
constexpr double kSampleRate = 48000.0;

float Flag(bool on)
{
    return on ? 1.0f : 0.0f;
}

// Model codes below this have a high-pass crossover, the others a low-pass: 3 gives high-pass, 4
// low-pass.
constexpr std::uint8_t kHighPassModels = 4;

// Any code other than the three user presets, 0 included, reads as "factory".
std::string PresetText(std::uint8_t preset)
{
    switch (preset) {
    case kPresetUser:
        return "user";
    case kPresetMonitor:
        return "monitor";
    case kPresetSide:
        return "side";
    default:
        return "factory";
    }
}

std::string ModeText(std::int32_t mode)
{
    switch (mode) {
    case kModeMuted:
        return "muted";
    case kModeSoloed:
        return "solo";
    default:
        return "-";
    }
}

// The code is kept beside the name, and stands alone when the name is empty: an unnamed code 9
// gives "model 9".
std::string ModelText(std::uint8_t model)
{
    const std::string name = ModelName(model);
    const std::string code = "model " + std::to_string(model);
    return name.empty() ? code : std::string(name) + " (" + code + ")";
}

// The band matters for the equaliser's parameters; the others are asked for with band 0.
std::string Value(ParameterId id, const LoudspeakerData& data, int band = 0)
{
    return paramvalues::ValueText(Describe(id), band, data);
}

std::string OnOff(bool on)
{
    return on ? "on" : "off";
}

} // namespace

// Described parameters are looked up first, the rest by the switch below. An ID known to neither
// gives 0, which a caller can't tell from a control that is off.
float ControlValueOfRecord(const LoudspeakerData& data, int id)
{
    // A described parameter's control shows its record value converted; the
    // three preset keys are one parameter and each shows whether it is lit.
    if (const auto shown = ParameterOfControl(id); shown && shown->description->id != ParameterId::Preset) {
        const ParameterDescription& p = *shown->description;
        // The conversion gets the record's settings besides the raw value, so both must come from
        // the same record.
        return static_cast<float>(p.toControl(p.read(data, static_cast<std::size_t>(shown->band)), data.settings));
    }
    switch (id) {
    case E::kIdNumber:
        return data.info.number;
    case E::kIdGroup:
        return data.info.group;
    case E::kIdHighPassOn:
        return data.info.highPassOn;
    case E::kIdLoudnessOn:
        return data.info.loudnessOn;
    case E::kIdFeedbackOn:
        return data.info.feedbackOn;
    case E::kIdUser:
        // At most one of the three keys is lit, as they compare the same byte with different
        // codes. With a factory preset all three give 0.
        return Flag(data.info.preset == kPresetUser);
    case E::kIdMonitor:
        return Flag(data.info.preset == kPresetMonitor);
    case E::kIdSide:
        return Flag(data.info.preset == kPresetSide);
    case E::kIdSolo:
        return Flag(data.mode == kModeSoloed);
    case E::kIdMute:
        return Flag(data.mode == kModeMuted);
    default:
        return 0.0f;
    }
}

std::string DelayMsText(int samples)
{
    char text[32];
    // 48000 samples a second are 48 a millisecond, so 120 samples give 120 / 48 = "2.50 ms".
    std::snprintf(text, sizeof text, "%.2f ms", samples / (kSampleRate / 1000.0));
    return text;
}

std::string DelayText(int samples)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.2f ms (%.2f m)", samples / (kSampleRate / 1000.0),
                  samples * static_cast<double>(ShownUnitsPerSample(1)));
    return text;
}

std::vector<std::string> SummaryHeader()
{
    return {"Name", "ID", "Group", "Model", "Release", "Answering", "Level", "Delay", "Mute/Solo", "Heard"};
}

// The cells must stay in the order of SummaryHeader, ten in each, because nothing but the position
// ties a cell to its column. The member's data pointer is followed unchecked and must not be null.
std::vector<std::string> SummaryRow(const ReportMember& member)
{
    const LoudspeakerData& data = *member.data;
    const std::string name = data.info.Name();
    return {name.empty() ? std::string("(no name)") : name,
            std::to_string(member.deviceId),
            std::to_string(data.info.group),
            ModelText(data.model),
            member.release,
            member.answering ? "yes" : "no",
            Value(ParameterId::Level, data),
            DelayMsText(data.settings.delay),
            ModeText(data.mode),
            member.hearingB ? "B" : "A"};
}

// Builds the identity, band table, settings list and response in turn from one record. As in
// SummaryRow, the data pointer must not be null.
ReportLoudspeaker DescribeLoudspeaker(const ReportMember& member)
{
    const LoudspeakerData& data = *member.data;
    const LoudspeakerSettings& s = data.settings;
    ReportLoudspeaker out;
    const std::string name = data.info.Name();
    // Slots count from 0 but are shown from 1: slot 0 without a name is titled "1. (no name)".
    out.title = std::to_string(member.slot + 1) + ". " + (name.empty() ? std::string("(no name)") : name);
    out.identity = {
        {"Name", name.empty() ? std::string("(no name)") : name},
        {"Device ID", std::to_string(member.deviceId)},
        {"Group", std::to_string(data.info.group)},
        {"Model", ModelText(data.model)},
        {"Release", member.release},
        {"Answering", member.answering ? "yes" : "no"},
        {"Mute/Solo", ModeText(data.mode)},
        {"Preset", PresetText(data.info.preset)},
        {"Settings heard", member.hearingB ? "B" : "A"},
    };

    out.equaliser.header = {"Band", "Type", "Frequency", "Gain", "Q", "Band on"};
    // Bands are numbered from 1 in the text, while the record and Value take them from 0. A band
    // that is off still gets its row, with "off" in the last column.
    for (int k = 0; k < static_cast<int>(LoudspeakerSettings::kBands); ++k) {
        const EqBand& band = s.band[static_cast<std::size_t>(k)];
        out.equaliser.rows.push_back({std::to_string(k + 1), Value(ParameterId::BandType, data, k),
                                      Value(ParameterId::BandFreq, data, k), Value(ParameterId::BandGain, data, k),
                                      Value(ParameterId::BandQ, data, k), OnOff(band.on != 0)});
    }

    const bool highPass = data.model < kHighPassModels;
    out.settings = {
        {"Output level", Value(ParameterId::Level, data)},
        {"Equaliser", s.eqBypass != 0 ? "bypassed" : "in use"},
        {"Crossover", std::string(highPass ? "high-pass" : "low-pass") + ", " + OnOff(data.info.highPassOn != 0)},
        {"Crossover frequency", Value(ParameterId::XoverFreq, data)},
        {"Crossover slope", Value(ParameterId::XoverType, data)},
        {"Compressor", OnOff(s.compOn != 0)},
        {"Compressor threshold", Value(ParameterId::CompThreshold, data)},
        {"Compressor mode", Value(ParameterId::CompMode, data)},
        {"Dynamic loudness", OnOff(data.info.loudnessOn != 0) + ", " + Value(ParameterId::LoudnessMode, data)},
        {"Delay", DelayText(s.delay)},
        {"Feedback remover", OnOff(data.info.feedbackOn != 0)},
        {"Feedback release time", Value(ParameterId::ReleaseTime, data)},
    };

    // The curve the edit page draws: every band designed, the enabled ones
    // summed. The sum is twice the gain in dB.
    CEqModel model;
    // Each band gets its values before its response is computed, and all bands are done before the
    // sum is taken. A band that is off is computed too, but its enabled flag keeps it out of the
    // sum.
    for (int k = 0; k < CEqModel::kBands; ++k) {
        const EqBand& band = s.band[static_cast<std::size_t>(k)];
        const auto b = static_cast<std::uint8_t>(k);
        model.SetBand(b, band.type, band.gain, band.freq, band.q);
        model.ComputeBandResponse(b);
        model.SetBandEnabled(b, band.on);
    }
    std::array<double, CEqModel::kGridPoints> sums{};
    model.SummedResponses(sums);
    out.responseDb.reserve(sums.size());
    out.responseHz.reserve(sums.size());
    for (int i = 0; i < CEqModel::kGridPoints; ++i) {
        // Halving gives decibels: a sum of 12 becomes 6 dB. Both lists grow together, so equal
        // indexes belong to one point of the curve.
        out.responseDb.push_back(sums[static_cast<std::size_t>(i)] / 2.0);
        // The grid is in radians per sample: omega = pi gives pi * 48000 / (2 * pi) = 24000 Hz,
        // half the sample rate.
        out.responseHz.push_back(static_cast<double>(model.GridOmega(i)) * kSampleRate / (2.0 * std::numbers::pi));
    }
    return out;
}
