#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Identity and switches of one loudspeaker. The byte layout is the device's
// information payload and part of the preset file.
struct LoudspeakerInfo {
    static constexpr std::size_t kSize = 26;
    static constexpr std::size_t kNameSize = 16;

    std::array<char, kNameSize> name{}; // NUL-terminated when shorter than 16
    std::uint8_t number = 0;            // slot index on the line, 0..15
    std::uint8_t group = 0;             // 0..16
    std::uint8_t muted = 0;
    std::uint8_t deviceByte19 = 0; // the device's own; sent back unchanged
    std::uint8_t highPassOn = 0;
    std::uint8_t loudnessOn = 0;
    std::uint8_t feedbackOn = 0;
    std::uint8_t preset = 0; // 0 FACTORY, 1 USER, 2 MONITOR, 3 SIDE
    std::uint8_t deviceByte24 = 0;
    std::uint8_t deviceByte25 = 0;

    // The name up to its first NUL (at most 16 characters).
    std::string Name() const;
    // Takes the first 16 characters and fills the rest with NUL.
    void SetName(std::string_view text);

    // What a loudspeaker's name can hold: at most 16 characters, each from
    // space to '~' (the line carries 7-bit characters, and the loudspeaker's
    // display shows no others).
    static bool NameHolds(unsigned char c) { return c >= 0x20 && c <= 0x7E; }
    // Why `text` cannot be a name, saying what a name can hold; empty when it can.
    static std::string NameProblem(std::string_view text);

    static LoudspeakerInfo Read(std::span<const std::uint8_t, kSize> bytes);
    void Write(std::span<std::uint8_t, kSize> bytes) const;
    std::array<std::uint8_t, kSize> Bytes() const;

    friend bool operator==(const LoudspeakerInfo&, const LoudspeakerInfo&) = default;
};
static_assert(sizeof(LoudspeakerInfo) == LoudspeakerInfo::kSize);
