#include "panels/SettingsReport.h"

#include "model/ValueTables.h"
#include "model/dsp/EqModel.h"
#include "panels/EditPanel.h"
#include "panels/ParameterControls.h"
#include "panels/StatusText.h"

#include <cmath>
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

// The status lines are right-aligned on the display; the report aligns them
// itself.
std::string Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    std::string out(text.substr(first, last - first + 1));
    // "250   mt": one space between a number and its unit.
    std::string collapsed;
    for (char c : out) {
        if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ')
            continue;
        collapsed.push_back(c);
    }
    return collapsed;
}

std::string Label(std::string_view line1)
{
    std::string label = Trimmed(line1);
    if (!label.empty() && label.back() == ':')
        label.pop_back();
    return label;
}

std::string PresetText(std::uint8_t preset)
{
    switch (preset) {
    case kPresetUser:
        return "USER";
    case kPresetMonitor:
        return "MONITOR";
    case kPresetSide:
        return "SIDE";
    default:
        return "FACTORY";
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
        return "playing";
    }
}

std::string ModelText(std::uint8_t model)
{
    return std::to_string(model) + (model < 4 ? " (high-pass crossover)" : " (low-pass crossover)");
}

// The settings in the order of the edit page: level, EQ, crossover,
// compressor, loudness, delay, feedback remover.
std::vector<int> SettingIds()
{
    std::vector<int> ids{E::kIdLevel, E::kIdEqBypass};
    for (int k = 0; k < E::kBands; ++k) {
        ids.push_back(E::kIdFirstBandOn + k);
        ids.push_back(E::kIdFirstBandType + k);
        ids.push_back(E::kIdFirstBandGain + k);
        ids.push_back(E::kIdFirstBandFreq + k);
        ids.push_back(E::kIdFirstBandQ + k);
    }
    ids.insert(ids.end(), {E::kIdHighPassOn, E::kIdXoverFreq, E::kIdCompOn, E::kIdThreshold, E::kIdCompMode,
                           E::kIdLoudnessOn, E::kIdLoudnessMode, E::kIdDelay, E::kIdFeedbackOn});
    return ids;
}

} // namespace

float ControlValueOfRecord(const LoudspeakerData& data, int id)
{
    // A described parameter's control shows its record value converted; the
    // three preset keys are one parameter and each shows whether it is lit.
    if (const auto shown = ParameterOfControl(id); shown && shown->description->id != ParameterId::Preset) {
        const ParameterDescription& p = *shown->description;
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

ReportLoudspeaker DescribeLoudspeaker(const ReportMember& member)
{
    const LoudspeakerData& data = *member.data;
    ReportLoudspeaker out;
    const std::string name = data.info.Name();
    out.title = std::to_string(member.slot + 1) + ". " + (name.empty() ? std::string("(no name)") : name);
    out.identity = {
        {"Name", name},
        {"ID", std::to_string(member.deviceId)},
        {"Group", std::to_string(data.info.group)},
        {"Model", ModelText(data.model)},
        {"Release", member.release},
        {"State", member.online},
        {"Mute/Solo", ModeText(data.mode)},
        {"Preset", PresetText(data.info.preset)},
    };

    const auto value = [&data](int id) { return ControlValueOfRecord(data, id); };
    const auto noName = [](int) { return std::string(); };
    for (int id : SettingIds()) {
        const auto lines = StatusText(id, value, noName);
        if (lines)
            out.settings.emplace_back(Label(lines->line1), Trimmed(lines->line2));
    }
    out.settings.emplace_back("RELEASE TIME", data.settings.releaseTime == 0
                                                  ? std::string("INF.")
                                                  : std::to_string(data.settings.releaseTime) + " min");

    // The curve the edit page draws: every band designed, the enabled ones
    // summed. The sum is twice the gain in dB.
    CEqModel model;
    for (int k = 0; k < CEqModel::kBands; ++k) {
        const EqBand& band = data.settings.band[static_cast<std::size_t>(k)];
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
        out.responseDb.push_back(sums[static_cast<std::size_t>(i)] / 2.0);
        out.responseHz.push_back(static_cast<double>(model.GridOmega(i)) * kSampleRate / (2.0 * std::numbers::pi));
    }
    return out;
}
