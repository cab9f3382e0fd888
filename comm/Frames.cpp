#include "comm/Frames.h"

#include <cmath>

namespace frames {

std::uint8_t Checksum(const std::uint8_t* bytes, std::size_t count)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 1; i < count; ++i)
        sum ^= bytes[i];
    return sum;
}

std::uint8_t Checksum(std::span<const std::uint8_t> bytes)
{
    return Checksum(bytes.data(), bytes.size());
}

std::vector<std::uint8_t> BuildDeviceFrame(std::span<const std::uint8_t> header, std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> frame;
    frame.reserve(header.size() + data.size() + 4);
    frame.push_back(kStart);
    frame.push_back(kManufacturer);
    frame.insert(frame.end(), header.begin(), header.end());
    frame.insert(frame.end(), data.begin(), data.end());
    // Taken before the checksum itself is appended, so it covers everything from the manufacturer
    // byte to the last data byte.
    frame.push_back(Checksum(frame.data(), frame.size()));
    frame.push_back(kEnd);
    return frame;
}

std::vector<std::uint8_t> BuildEditorOnline(bool online)
{
    const std::uint8_t header[] = {kAll, kAll, kProduct, kData, kPageSystem, kItemOnline};
    const std::uint8_t data[] = {online ? std::uint8_t{1} : std::uint8_t{0}};
    return BuildDeviceFrame(header, data);
}

std::vector<std::uint8_t> BuildIdentifyProbe(std::uint8_t id)
{
    const std::uint8_t header[] = {static_cast<std::uint8_t>(id & 0x7F), kAll, 0x00, kRequest, kPageIdentifyRequest};
    return BuildDeviceFrame(header, {});
}

bool IsValidDeviceReply(std::span<const std::uint8_t> frame)
{
    if (frame.size() < kNoItemLength || frame[0] != kStart || frame[kFamilyPosition] != kManufacturer ||
        frame.back() != kEnd)
        return false;
    const std::size_t sumAt = frame.size() - kChecksumFromEnd;
    return frame[sumAt] == Checksum(frame.data(), sumAt) && frame[kDirectionPosition] == kData;
}

void Put16(std::uint16_t value, std::uint8_t* out)
{
    // 40000 becomes 64, 56, 2: 2 * 16384 + 56 * 128 + 64.
    out[0] = static_cast<std::uint8_t>(value & 0x7F);
    out[1] = static_cast<std::uint8_t>((value >> 7) & 0x7F);
    out[2] = static_cast<std::uint8_t>(value >> 14);
}

std::uint16_t Get16(const std::uint8_t* in)
{
    return static_cast<std::uint16_t>((in[1] & 0x7F) << 7 | (in[0] & 0x7F) | (in[2] & 0x03) << 14);
}

void Put14(std::uint16_t value, std::uint8_t* out)
{
    // 1000 becomes 7, 104; bits above the fourteenth are lost.
    out[0] = static_cast<std::uint8_t>((value >> 7) & 0x7F);
    out[1] = static_cast<std::uint8_t>(value & 0x7F);
}

std::uint16_t Get14(const std::uint8_t* in)
{
    return static_cast<std::uint16_t>((in[0] & 0x7F) << 7 | (in[1] & 0x7F));
}

void Put28(std::uint32_t value, std::uint8_t* out)
{
    // 300 becomes 44, 2, 0, 0; the top four bits of the value are dropped.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>((value >> (7 * i)) & 0x7F);
}

std::uint32_t Get28(const std::uint8_t* in)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(in[i] & 0x7F) << (7 * i);
    return value;
}

void PutCoefficient(float coefficient, std::uint8_t* out)
{
    // std::round takes halves away from zero; the range is clamped so a wild
    // coefficient cannot overflow the conversion.
    const double scaled = std::round(static_cast<double>(coefficient) * 536870912.0);
    // The limits stand for -4 and just under 4. fmin passes over a NaN, which therefore ends up as
    // the upper limit.
    const double limited = std::fmax(-2147483648.0, std::fmin(2147483647.0, scaled));
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(limited));
    // The lowest four bits are dropped: 0.5 scales to 268435456 and goes out as 0, 0, 0, 8.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>((bits >> (4 + 7 * i)) & 0x7F);
}

} // namespace frames
