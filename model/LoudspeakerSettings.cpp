/*
 * Converts the 44-byte settings record to and from its struct. The record is a 7-byte head, six
 * equaliser bands of 5 bytes and a 7-byte tail, and Read and Write walk it with the same offsets,
 * so a change to one must be made in the other. Values pass through unchecked.
 */
#include "model/LoudspeakerSettings.h"

#include "model/ByteOrder.h"

namespace {

constexpr std::size_t kBandsAt = 7;
constexpr std::size_t kBandSize = 5;
// 7 + 6 * 5 = 37, so the tail fills bytes 37 to 43 and ends the record exactly.
constexpr std::size_t kTailAt = kBandsAt + LoudspeakerSettings::kBands * kBandSize;

} // namespace

LoudspeakerSettings LoudspeakerSettings::Read(std::span<const std::uint8_t, kSize> b)
{
    LoudspeakerSettings s;
    // The delay is the one two-byte field, at offsets 0 and 1; the byte order helpers keep its
    // layout the same both ways.
    s.delay = ReadU16(b, 0);
    s.delayUnit = b[2];
    s.compOn = b[3];
    s.compThreshold = b[4];
    s.compMode = b[5];
    s.eqBypass = b[6];
    for (std::size_t k = 0; k < kBands; ++k) {
        // Band 2, for example, starts at 7 + 2 * 5 = 17, which puts its gain at byte 19.
        const std::size_t at = kBandsAt + k * kBandSize;
        s.band[k] = {b[at], b[at + 1], b[at + 2], b[at + 3], b[at + 4]};
    }
    s.xoverType = b[kTailAt];
    s.xoverFreq = b[kTailAt + 1];
    s.level = b[kTailAt + 2];
    s.loudnessMode = b[kTailAt + 3];
    s.releaseTime = b[kTailAt + 4];
    s.reserved = {b[kTailAt + 5], b[kTailAt + 6]};
    return s;
}

void LoudspeakerSettings::Write(std::span<std::uint8_t, kSize> b) const
{
    WriteU16(b, 0, delay);
    b[2] = delayUnit;
    b[3] = compOn;
    b[4] = compThreshold;
    b[5] = compMode;
    b[6] = eqBypass;
    for (std::size_t k = 0; k < kBands; ++k) {
        const std::size_t at = kBandsAt + k * kBandSize;
        b[at] = band[k].on;
        b[at + 1] = band[k].type;
        b[at + 2] = band[k].gain;
        b[at + 3] = band[k].freq;
        b[at + 4] = band[k].q;
    }
    b[kTailAt] = xoverType;
    b[kTailAt + 1] = xoverFreq;
    b[kTailAt + 2] = level;
    b[kTailAt + 3] = loudnessMode;
    b[kTailAt + 4] = releaseTime;
    // The reserved bytes are carried along so that a record read and written again is unchanged.
    b[kTailAt + 5] = reserved[0];
    b[kTailAt + 6] = reserved[1];
}

std::array<std::uint8_t, LoudspeakerSettings::kSize> LoudspeakerSettings::Bytes() const
{
    std::array<std::uint8_t, kSize> bytes{};
    Write(bytes);
    return bytes;
}
