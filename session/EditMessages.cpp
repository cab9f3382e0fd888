/*
 * Turns the difference between two records of one loudspeaker into the line messages that carry it
 * from the first to the second. The functions keep no state and send nothing: they return a list
 * in sending order, and the caller puts it on the line. Both comparisons share one helper for the
 * information bytes, while the settings go through the payload conversion when a whole block is
 * needed.
 */
#include "session/EditMessages.h"

#include "model/Parameters.h"
#include "model/Payloads.h"

#include <algorithm>

namespace editmessages {

namespace {

struct Switch {
    int number;
    std::uint8_t from, to;
};

// Pairs with equal bytes add nothing, so a caller can list every switch it cares about and get
// messages only for those that differ, in the order listed.
void AddSwitches(std::vector<line::Message>& out, DeviceAddress alone, std::initializer_list<Switch> switches)
{
    for (const Switch& s : switches) {
        if (s.from != s.to)
            out.push_back(line::InfoValueSet{alone, static_cast<std::uint8_t>(s.number), s.to});
    }
}

} // namespace

std::vector<line::Message> Difference(DeviceAddress alone, const LoudspeakerData& from, const LoudspeakerData& to)
{
    std::vector<line::Message> out;
    const std::vector<int> changed = ChangedParameters(from.settings, to.settings);
    const bool crossover = std::any_of(changed.begin(), changed.end(), [](int parameter) {
        return parameter == kParamXoverType || parameter == kParamXoverFreq;
    });
    // Four changed gains would go out as four single values and a fifth makes it one block, but a
    // changed crossover frequency alone already forces the block.
    if (crossover || static_cast<int>(changed.size()) > kMostSingleValues) {
        // The loudspeaker designs its crossover from a whole block.
        out.push_back(line::SettingsBlockSet{alone, SettingsToPayload(to.settings)});
    } else {
        for (const int parameter : changed)
            out.push_back(line::SettingsValueSet{alone, static_cast<std::uint8_t>(parameter),
                                                 ParameterValue(to.settings, parameter)});
    }
    if (from.info.name != to.info.name)
        out.push_back(line::NameSet{alone, to.info.Name()});
    AddSwitches(out, alone,
                {{kInfoHighPassOn, from.info.highPassOn, to.info.highPassOn},
                 {kInfoLoudnessOn, from.info.loudnessOn, to.info.loudnessOn},
                 {kInfoFeedbackOn, from.info.feedbackOn, to.info.feedbackOn},
                 {kInfoPreset, from.info.preset, to.info.preset}});
    if (from.info.group != to.info.group)
        out.push_back(line::GroupSet{alone, to.info.group});
    return out;
}

std::vector<line::Message> CompareSet(DeviceAddress alone, const LoudspeakerData& before, const LoudspeakerData& now)
{
    // The block goes out even when the settings are equal; `before` serves only to pick the
    // switches that differ.
    std::vector<line::Message> out{line::SettingsBlockSet{alone, SettingsToPayload(now.settings)}};
    AddSwitches(out, alone,
                {{kInfoHighPassOn, before.info.highPassOn, now.info.highPassOn},
                 {kInfoLoudnessOn, before.info.loudnessOn, now.info.loudnessOn},
                 {kInfoFeedbackOn, before.info.feedbackOn, now.info.feedbackOn}});
    return out;
}

std::vector<line::StoreCommand> StorePreset(DeviceAddress to)
{
    return {line::StoreCommand{to, line::StoreCommand::kSettingsPage, kUserPresetLocation},
            line::StoreCommand{to, line::StoreCommand::kInfoPage, kUserPresetLocation}};
}

} // namespace editmessages
