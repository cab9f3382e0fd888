#pragma once

#include "base/DeviceAddress.h"
#include "comm/LineMessages.h"
#include "model/LoudspeakerData.h"

#include <cstdint>
#include <vector>

// What the main window tells one loudspeaker, addressed to it alone, when
// its record changes as a whole (undo, redo, A/B) or its preset is stored.
namespace editmessages {

// Beyond this many changed settings parameters a whole block is shorter and surer.
inline constexpr int kMostSingleValues = 4;

// From record `from` to record `to`: the settings (single values, or the
// whole block when the crossover or many values changed), the name, the
// switches and the preset, and last the group, so that everything before
// still reaches the loudspeaker in its old group.
std::vector<line::Message> Difference(DeviceAddress alone, const LoudspeakerData& from, const LoudspeakerData& to);

// Another set heard instead (A/B): the whole settings block and the
// switches of the set that travel as information bytes.
std::vector<line::Message> CompareSet(DeviceAddress alone, const LoudspeakerData& before, const LoudspeakerData& now);

// STORE: the working settings, then the information, into the user preset.
inline constexpr std::uint8_t kUserPresetLocation = 1;
std::vector<line::StoreCommand> StorePreset(DeviceAddress to);

} // namespace editmessages
