#pragma once

#include "model/LoudspeakerInfo.h"
#include "model/LoudspeakerSettings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The 156-byte preset record: a loudspeaker's icon state followed by its
// data. Only model, settings, info (but its number), mode and status are
// taken back when a preset is imported; the rest is kept for the layout.
struct PresetRecord {
    static constexpr std::size_t kSize = 156;

    std::int32_t classId = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t layer = 0;
    std::int32_t held = 0;
    std::int32_t focused = 0;
    std::int32_t attached = 0;
    std::int32_t enabled = 0;
    std::uint32_t ownerRef = 0;
    std::uint32_t pictureRef = 0;
    float value = 0.0f;
    float minimum = 0.0f;
    float maximum = 2.0f;
    float step = 1.0f;
    std::int32_t id = 0;
    std::uint8_t model = 0;
    std::uint8_t undefined = 0;
    LoudspeakerSettings settings;
    LoudspeakerInfo info;
    std::int32_t mode = 0;
    std::array<std::uint8_t, 4> status{};
    std::uint32_t badgeRef = 0;
    std::int32_t shownMode = 0;

    static PresetRecord Read(std::span<const std::uint8_t, kSize> bytes);
    void Write(std::span<std::uint8_t, kSize> bytes) const;
    std::array<std::uint8_t, kSize> Bytes() const;

    friend bool operator==(const PresetRecord&, const PresetRecord&) = default;
};
static_assert(sizeof(PresetRecord) == PresetRecord::kSize);
