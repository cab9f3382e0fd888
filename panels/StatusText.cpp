/*
 * Turns a control ID into the two texts of the status display, without drawing or storing
 * anything. StatusText tries its routes in order: a loudspeaker icon gives its name, a parameter
 * with several bands goes through BandValueText, and what is left goes through the switch on the
 * ID. Values arrive through the caller's function as control values, and the value tables turn
 * most of them into words or units.
 */
#include "panels/StatusText.h"

#include "base/FormatText.h"
#include "model/ValueTables.h"
#include "panels/EditPanel.h"
#include "panels/ParameterControls.h"
#include "panels/SystemPanel.h"

namespace {

using E = CEditPanel;

std::string Text(std::string_view view)
{
    return std::string(view);
}

// Line 1 for a control that shows a described parameter: its label.
std::string Label(int id)
{
    // The band found with the parameter goes into the label, so one description serves several
    // bands. Without a parameter the label is empty.
    const auto shown = ParameterOfControl(id);
    return shown ? shown->description->StatusLabel(shown->band) : std::string();
}

// Line 2 for the band controls, by the parameter they show.
std::optional<std::string> BandValueText(ParameterId parameter, int v)
{
    // A parameter without a case here gives nothing, and StatusText then goes on to its switch.
    switch (parameter) {
    case ParameterId::BandOn:
        return Text(BandOnText(v));
    case ParameterId::BandType:
        return Text(EqTypeText(v));
    case ParameterId::BandGain:
        return FormatText("%d %s", GainDb(v), "dB");
    case ParameterId::BandFreq:
        return FormatText("%d %s", FrequencyHz(v), "Hz");
    case ParameterId::BandQ:
        return FormatText("%2.1f", static_cast<double>(QValue(v)));
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<StatusLines> StatusText(int id, const ControlValueOf& value, const LoudspeakerNameOf& name)
{
    if (id >= kIdFirstLoudspeaker && id <= kIdLastLoudspeaker)
        return StatusLines{"LOUDSPEAKER", name(id - kIdFirstLoudspeaker)};
    // The value function is asked only for edit page IDs; for the others v stays 0. The cast drops
    // any fraction, so 2.9 counts as 2.
    const bool editId = id >= 0 && id < E::kIdCount;
    const int v = editId ? static_cast<int>(value(id)) : 0;
    if (const auto shown = ParameterOfControl(id); shown && shown->description->bands > 1) {
        if (const auto text = BandValueText(shown->description->id, v))
            return StatusLines{Label(id), *text};
    }
    switch (id) {
    // The mode the keys show: the one the loudspeaker has now.
    case E::kIdMute:
    // Both keys give the same line, and solo is tested first: with solo and mute both on it reads
    // "solo".
    case E::kIdSolo:
        return StatusLines{"DEVICE Mode:", value(E::kIdSolo) != 0.0f   ? "solo"
                                           : value(E::kIdMute) != 0.0f ? "mute"
                                                                       : "play"};
    case E::kIdUser:
        return StatusLines{Label(E::kIdUser), Text(SwitchText(v))};
    case E::kIdLevel:
        return StatusLines{Label(E::kIdLevel), LevelText(LevelFromFader(v)) + " dB"};
    case E::kIdEqBypass:
        return StatusLines{Label(E::kIdEqBypass), Text(MasterEqText(v))};
    case E::kIdXoverFreq:
        return StatusLines{Label(E::kIdXoverFreq), FormatText("%d %s", CrossoverFrequencyHz(v), "Hz")};
    case E::kIdHighPassOn:
        return StatusLines{Label(E::kIdHighPassOn), Text(SwitchText(v))};
    case E::kIdCompOn:
        return StatusLines{Label(E::kIdCompOn), Text(SwitchText(v))};
    case E::kIdThreshold:
        // The control's value is itself the dB figure, so no table is needed.
        return StatusLines{Label(E::kIdThreshold), FormatText("%d %s", v, "dB")};
    case E::kIdCompMode:
        return StatusLines{Label(E::kIdCompMode), Text(CompModeText(v))};
    case E::kIdLoudnessOn:
        return StatusLines{Label(E::kIdLoudnessOn), Text(SwitchText(v))};
    case E::kIdLoudnessMode:
        return StatusLines{Label(E::kIdLoudnessMode), Text(LoudnessModeText(v))};
    // Number and unit sit in two controls, so the unit is read with a second call to value.
    case E::kIdDelay:
        return StatusLines{Label(E::kIdDelay),
                           FormatText("%d", v) + " " + Text(DelayUnitText(static_cast<int>(value(E::kIdDelayUnit))))};
    case E::kIdDelayUnit:
        return StatusLines{Label(E::kIdDelayUnit), Text(DelayUnitText(v))};
    case E::kIdFeedbackOn:
        return StatusLines{Label(E::kIdFeedbackOn), Text(SwitchText(v))};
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
