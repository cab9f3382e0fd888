#pragma once

#include <cstdint>

// Where a message on the line goes: byte 2 and byte 3 of a device message,
// a device ID (kAllDevices for every loudspeaker of the group) and a group
// (kAllDevices for any group).
struct DeviceAddress {
    std::uint8_t device = 0;
    std::uint8_t group = 0;
    friend bool operator==(const DeviceAddress&, const DeviceAddress&) = default;
};

inline constexpr std::uint8_t kAllDevices = 0x7F;
