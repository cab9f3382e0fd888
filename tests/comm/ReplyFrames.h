#pragma once

// Frames as a loudspeaker sends them, for tests of what the editor hears.
#include "comm/Frames.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_frames {

using Bytes = std::vector<std::uint8_t>;

// A device reply from `device` with page, item and data, checksum included.
inline Bytes Reply(std::uint8_t device, std::uint8_t page, std::uint8_t item, const Bytes& data,
                   std::uint8_t product = 0x03)
{
    return frames::BuildDeviceFrame(Bytes{device, 0x00, product, 0x01, page, item}, data);
}

// 1, 2, ... n.
inline Bytes Counting(std::size_t n)
{
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<std::uint8_t>(i + 1);
    return data;
}

} // namespace test_frames
