#pragma once

#include "comm/FrameLayout.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

// The loudspeakers' replies, decoded. A reply becomes one of these only when
// it is well formed (a device message with its checksum right and not an
// echoed request, or a universal identity reply), no longer than a frame
// may be, long enough for its layout and from one of the sixteen
// loudspeakers; anything else decodes to nothing.
namespace line {

inline constexpr int kDevices = 16;
// The longest frame the line carries; the assembler drops longer ones.
inline constexpr std::size_t kMaxFrameLength = 220;
inline constexpr std::uint8_t kHighestModel = 7;

// Identify reply: the loudspeaker's model code (0 to 7).
struct IdentifyReply {
    int device = 0;
    std::uint8_t model = 0;
    friend bool operator==(const IdentifyReply&, const IdentifyReply&) = default;
};

// Status reply: the eight data bytes of the frame.
struct StatusReply {
    int device = 0;
    std::uint8_t reserved = 0;    // position 8, unused
    std::uint8_t temperature = 0; // the TEMP lamp's reading
    std::uint8_t protection = 0;  // 0: the PROT lamp is green
    std::uint8_t meterLevel = 0;
    std::uint8_t compLow = 0;
    std::uint8_t compHigh = 0;
    std::uint16_t feedbackFilters = 0; // feedback remover filters in use, 14 bits
    friend bool operator==(const StatusReply&, const StatusReply&) = default;
};

// The 26-byte information payload of a loudspeaker.
struct InfoBlockReply {
    int device = 0;
    std::array<std::uint8_t, frames::kInfoBlockData> payload{};
    friend bool operator==(const InfoBlockReply&, const InfoBlockReply&) = default;
};

// The 36-byte settings payload of a loudspeaker.
struct SettingsBlockReply {
    int device = 0;
    std::array<std::uint8_t, frames::kSettingsBlockData> payload{};
    friend bool operator==(const SettingsBlockReply&, const SettingsBlockReply&) = default;
};

// The four version bytes of a universal identity reply.
struct IdentityReply {
    int device = 0;
    std::array<std::uint8_t, 4> status{};
    friend bool operator==(const IdentityReply&, const IdentityReply&) = default;
};

using Reply = std::variant<IdentifyReply, StatusReply, InfoBlockReply, SettingsBlockReply, IdentityReply>;

// The reply a frame (0xF0 to 0xF7) carries, or none.
std::optional<Reply> DecodeReply(std::span<const std::uint8_t> frame);

} // namespace line
