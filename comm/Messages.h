#pragma once

#include "base/DeviceAddress.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The loudspeakers' setting messages, built whole: header, data, checksum.
// Every byte between the start and the end is kept to 7 bits, so no value
// can break a frame.
namespace messages {

// Byte 2 and byte 3 of a message: a device ID (0x7F for every loudspeaker
// of the group) and a group.
using Address = DeviceAddress;

inline constexpr std::size_t kNameLength = 16;
inline constexpr std::size_t kCrossoverCoefficients = 10;
inline constexpr std::size_t kSettingsPayloadLength = 36;
inline constexpr std::size_t kInfoPayloadLength = 26;

// Asks one loudspeaker for its status; it is the one message that awaits a reply.
std::vector<std::uint8_t> StatusRequest(Address to);

// One settings parameter, its value in three 7-bit groups.
std::vector<std::uint8_t> SettingsValueSet(Address to, std::uint8_t parameter, std::uint16_t value);
// One information byte.
std::vector<std::uint8_t> InfoValueSet(Address to, std::uint8_t number, std::uint8_t value);
// Tells the loudspeaker its new group.
std::vector<std::uint8_t> GroupSet(Address to, std::uint8_t group);
// Mutes (true) or unmutes a loudspeaker; 0x7F 0x7F reaches every one.
std::vector<std::uint8_t> MuteSet(Address to, bool muted);
// Stores the working settings (page 0x02) or information (page 0x01) into
// memory location `location`.
std::vector<std::uint8_t> StoreCommand(Address to, std::uint8_t page, std::uint8_t location);
// Clears the feedback remover's filters.
std::vector<std::uint8_t> FiltersClear(Address to);
// A crossover parameter (type or frequency) with the coefficients of both
// sections, b2, b1, b0, a2, a1 each.
std::vector<std::uint8_t> CrossoverFilterSet(Address to, std::uint8_t parameter, std::uint8_t value,
                                             std::span<const float, kCrossoverCoefficients> coefficients);
// The name in 16 bytes, zero-filled; characters outside 0x20..0x7E go out as '?'.
std::vector<std::uint8_t> NameSet(Address to, std::string_view name);
// The whole settings payload, then two zero bytes.
std::vector<std::uint8_t> SettingsBlockSet(Address to, std::span<const std::uint8_t, kSettingsPayloadLength> payload);
// The whole information payload.
std::vector<std::uint8_t> InfoBlockSet(Address to, std::span<const std::uint8_t, kInfoPayloadLength> payload);

} // namespace messages
