#pragma once

#include <array>
#include <cstdint>
#include <map>

// What one simulated loudspeaker holds, in the byte forms it exchanges.
struct SimLoudspeaker {
    static constexpr std::size_t kInfoSize = 26;
    static constexpr std::size_t kSettingsSize = 36;
    static constexpr std::size_t kGroup = 17;
    static constexpr std::size_t kMuted = 18;
    static constexpr std::size_t kFeedbackOn = 22;
    static constexpr std::size_t kDelay = 28;

    std::uint8_t id = 0;
    std::uint8_t model = 0;
    // Name, number, group, muted, switches and preset.
    std::array<std::uint8_t, kInfoSize> info{};
    // One byte per parameter; the delay fills three.
    std::array<std::uint8_t, kSettingsSize> settings{};
    // The crossover sections last sent, as their 4-byte groups.
    std::array<std::uint8_t, 40> crossover{};
    // Stored presets by memory location.
    std::map<std::uint8_t, std::array<std::uint8_t, kSettingsSize>> storedSettings;
    std::map<std::uint8_t, std::array<std::uint8_t, kInfoSize>> storedInfo;
    // Feedback remover filters in use (12 bits) and when the last one caught.
    std::uint16_t feedbackMask = 0;
    std::int64_t lastFeedbackMs = 0;
    bool silent = false;
    // Off the line (its power or cable gone): takes nothing and answers
    // nothing, and keeps what it holds for when it is back.
    bool offLine = false;

    std::uint8_t Group() const { return info[kGroup]; }
    bool Muted() const { return info[kMuted] != 0; }
};

static_assert(sizeof(SimLoudspeaker::info) == 26);
static_assert(sizeof(SimLoudspeaker::settings) == 36);
