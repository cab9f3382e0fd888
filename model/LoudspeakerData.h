#pragma once

#include "model/LoudspeakerInfo.h"
#include "model/LoudspeakerSettings.h"

#include <array>
#include <cstdint>

// Mode of a loudspeaker on the line.
enum LoudspeakerMode : std::int32_t { kModePlaying = 0, kModeMuted = 1, kModeSoloed = 2 };

// Everything the editor knows about one loudspeaker, apart from its icon.
struct LoudspeakerData {
    std::uint8_t model = 0; // 0..3 high-pass crossover, 4..7 low-pass
    LoudspeakerSettings settings;
    LoudspeakerInfo info;
    std::int32_t mode = kModePlaying;
    std::array<std::uint8_t, 4> status{}; // from the identity reply, passed on unread

    friend bool operator==(const LoudspeakerData&, const LoudspeakerData&) = default;
};
