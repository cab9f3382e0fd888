/*
 * Builds and splits 16- and 32-bit values with shifts, so the host's own byte order plays no part;
 * signed and float fields pass their bit pattern unchanged through the unsigned 32-bit pair.
 * Bounds are not checked: the caller makes sure that `at` plus the field's size stays within the
 * span.
 */
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

// Little-endian field access for the records we store and send. Records are
// never dumped from memory, so their layout does not depend on the compiler.

inline std::uint16_t ReadU16(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint32_t ReadU32(std::span<const std::uint8_t> b, std::size_t at)
{
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would run
    // into the sign bit.
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline std::int32_t ReadI32(std::span<const std::uint8_t> b, std::size_t at)
{
    return std::bit_cast<std::int32_t>(ReadU32(b, at));
}

inline float ReadF32(std::span<const std::uint8_t> b, std::size_t at)
{
    return std::bit_cast<float>(ReadU32(b, at));
}

inline void WriteU16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void WriteU32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

inline void WriteI32(std::span<std::uint8_t> b, std::size_t at, std::int32_t v)
{
    WriteU32(b, at, std::bit_cast<std::uint32_t>(v));
}

inline void WriteF32(std::span<std::uint8_t> b, std::size_t at, float v)
{
    WriteU32(b, at, std::bit_cast<std::uint32_t>(v));
}
