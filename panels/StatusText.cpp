#include "panels/StatusText.h"

#include "model/SystemPanel.h"
#include "model/ValueTables.h"
#include "panels/EditPanel.h"

#include <cstdarg>
#include <cstdio>

namespace {

using E = CEditPanel;

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...)
{
    char text[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

bool InRun(int id, int first)
{
    return id >= first && id < first + E::kBands;
}

std::string Text(std::string_view view)
{
    return std::string(view);
}

std::optional<StatusLines> BandText(int id, int v)
{
    if (InRun(id, E::kIdFirstBandOn))
        return StatusLines{Format("MASTER EQ%d:", id - E::kIdFirstBandOn + 1), Text(BandOnText(v))};
    if (InRun(id, E::kIdFirstBandType))
        return StatusLines{Format("MASTER EQ%d Type:", id - E::kIdFirstBandType + 1), Text(EqTypeText(v))};
    if (InRun(id, E::kIdFirstBandGain))
        return StatusLines{Format("MASTER EQ%d Gain:", id - E::kIdFirstBandGain + 1), Format("%d %s", GainDb(v), "dB")};
    if (InRun(id, E::kIdFirstBandFreq))
        return StatusLines{Format("MASTER EQ%d Freq:", id - E::kIdFirstBandFreq + 1),
                           Format("%d %s", FrequencyHz(v), "Hz")};
    if (InRun(id, E::kIdFirstBandQ))
        return StatusLines{Format("MASTER EQ%d Q:", id - E::kIdFirstBandQ + 1),
                           Format("%2.1f", static_cast<double>(QValue(v)))};
    return std::nullopt;
}

} // namespace

std::optional<StatusLines> StatusText(int id, const ControlValueOf& value, const LoudspeakerNameOf& name)
{
    if (id >= kIdFirstLoudspeaker && id <= kIdLastLoudspeaker)
        return StatusLines{"LOUDSPEAKER", name(id - kIdFirstLoudspeaker)};
    const bool editId = id >= 0 && id < E::kIdCount;
    const int v = editId ? static_cast<int>(value(id)) : 0;
    if (const auto band = BandText(id, v))
        return band;
    switch (id) {
    // The mode the keys show: the one the loudspeaker has now.
    case E::kIdMute:
    case E::kIdSolo:
        return StatusLines{"DEVICE Mode:", value(E::kIdSolo) != 0.0f   ? "solo"
                                           : value(E::kIdMute) != 0.0f ? "mute"
                                                                       : "play"};
    case E::kIdUser:
        return StatusLines{"USER:", Text(SwitchText(v))};
    case E::kIdLevel:
        return StatusLines{"MASTER LEVEL:", LevelText(LevelFromFader(v)) + " dB"};
    case E::kIdEqBypass:
        return StatusLines{"MASTER EQ:", Text(MasterEqText(v))};
    case E::kIdXoverFreq:
        return StatusLines{"HI PASS Freq:", Format("%d %s", CrossoverFrequencyHz(v), "Hz")};
    case E::kIdHighPassOn:
        return StatusLines{"HI PASS:", Text(SwitchText(v))};
    case E::kIdCompOn:
        return StatusLines{"MULTICOMP:", Text(SwitchText(v))};
    case E::kIdThreshold:
        return StatusLines{"MULTICOMP Thresh:", Format("%d %s", v, "dB")};
    case E::kIdCompMode:
        return StatusLines{"MULTICOMP Mode:", Text(CompModeText(v))};
    case E::kIdLoudnessOn:
        return StatusLines{"DYN LOUDNESS:", Text(SwitchText(v))};
    case E::kIdLoudnessMode:
        return StatusLines{"DYN LOUDNESS Mode:", Text(LoudnessModeText(v))};
    case E::kIdDelay:
        return StatusLines{"DELAY:",
                           Format("%d", v) + " " + Text(DelayUnitText(static_cast<int>(value(E::kIdDelayUnit))))};
    case E::kIdDelayUnit:
        return StatusLines{"DELAY Unit:", Text(DelayUnitText(v))};
    case E::kIdFeedbackOn:
        return StatusLines{"ANTIFEEDBACK:", Text(SwitchText(v))};
    case kIdLoad:
        return StatusLines{"LOAD", ""};
    case kIdSave:
        return StatusLines{"SAVE", ""};
    case kIdScan:
        return StatusLines{"SCAN", ""};
    default:
        return std::nullopt;
    }
}
