#pragma once

#include "model/Parameters.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// One master equaliser band as stored in the settings record.
struct EqBand {
    std::uint8_t on = 1;
    std::uint8_t type = kEqParametric;
    std::uint8_t gain = kNeutralGain; // dB = gain - kNeutralGain
    std::uint8_t freq = 0;            // frequency table index
    std::uint8_t q = 25;              // Q table index

    friend bool operator==(const EqBand&, const EqBand&) = default;
};
static_assert(sizeof(EqBand) == 5);

// The processing settings of one loudspeaker. Its byte layout is the project
// file's record and part of the preset file, so it is read and written field
// by field. Member initialisers give the default record.
struct LoudspeakerSettings {
    static constexpr std::size_t kSize = 44;
    static constexpr std::size_t kBands = 6;

    std::uint16_t delay = 0;    // samples at 48 kHz
    std::uint8_t delayUnit = 1; // 0 ms, 1 metres, 2 feet
    std::uint8_t compOn = 0;
    std::uint8_t compThreshold = 6; // threshold is minus this many dB
    std::uint8_t compMode = 2;      // 1 soft, 2 normal, 3 hard
    std::uint8_t eqBypass = 0;
    std::array<EqBand, kBands> band{{{1, kEqLowShelve, kNeutralGain, 8, 25},
                                     {1, kEqParametric, kNeutralGain, 30, 25},
                                     {1, kEqParametric, kNeutralGain, 51, 25},
                                     {1, kEqParametric, kNeutralGain, 72, 25},
                                     {1, kEqParametric, kNeutralGain, 93, 25},
                                     {1, kEqHighShelve, kNeutralGain, 115, 25}}};
    std::uint8_t xoverType = 0;
    std::uint8_t xoverFreq = 0;    // index + 80 Hz
    std::uint8_t level = 0;        // attenuation index of the level table
    std::uint8_t loudnessMode = 1; // 0 soft, 1 normal, 2 hard
    std::uint8_t releaseTime = 10; // minutes, 0 = infinite
    std::array<std::uint8_t, 2> reserved{};

    static LoudspeakerSettings Default() { return {}; }

    static LoudspeakerSettings Read(std::span<const std::uint8_t, kSize> bytes);
    void Write(std::span<std::uint8_t, kSize> bytes) const;
    std::array<std::uint8_t, kSize> Bytes() const;

    friend bool operator==(const LoudspeakerSettings&, const LoudspeakerSettings&) = default;
};
static_assert(sizeof(LoudspeakerSettings) == LoudspeakerSettings::kSize);
