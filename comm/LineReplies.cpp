/*
 * Turns one complete frame into a typed reply, or into nothing. DecodeReply checks the length and
 * the start and end bytes, then goes by the second byte to DecodeDevice or DecodeUniversal, which
 * check the device number and the length their layout needs before they copy data out. Nothing is
 * kept between calls, and a reply holds its own copy of the bytes, so it may outlive the frame.
 */
#include "comm/LineReplies.h"

#include "comm/Frames.h"

#include <algorithm>

namespace line {

namespace {

// Header and trailer of a device message with an item byte, plus `data` bytes.
constexpr std::size_t WithData(std::size_t data)
{
    return frames::kDeviceOverhead + data;
}

constexpr std::uint8_t kIdentity = 0x06;
constexpr std::uint8_t kIdentityReply = 0x02;
// F0 7E id 06 02, manufacturer, family (2), member (2), version (4), F7.
constexpr std::size_t kIdentityLength = 15;
// Counted from 0: five leading bytes, one of manufacturer, two of family and two of member put the
// version at 10 to 13 and F7 at 14.
constexpr std::size_t kVersionPosition = 10;
constexpr std::size_t kStatusData = 8;

// Makes no range check: the caller must know that the frame holds `at` + N bytes.
template <std::size_t N> std::array<std::uint8_t, N> Take(std::span<const std::uint8_t> frame, std::size_t at)
{
    std::array<std::uint8_t, N> bytes{};
    std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(at), N, bytes.begin());
    return bytes;
}

std::optional<Reply> DecodeDevice(std::span<const std::uint8_t> frame)
{
    if (!frames::IsValidDeviceReply(frame) || frame[2] >= kDevices)
        return std::nullopt;
    const int device = frame[2];
    const std::uint8_t page = frame[6];
    // The identify reply needs no item, so a frame without one counts too.
    if (page == frames::kPageIdentifyReply) {
        if (frame[4] > kHighestModel)
            return std::nullopt; // it would pick a picture that does not exist
        return IdentifyReply{device, frame[4]};
    }
    // Has to precede the read of frame[7], since an identify reply may be shorter.
    if (frame.size() < frames::kDeviceOverhead)
        return std::nullopt;
    const std::uint8_t item = frame[7];
    constexpr std::size_t d = frames::kDataPosition;
    if (page == frames::kPageDevice && item == frames::kItemStatus) {
        if (frame.size() < WithData(kStatusData))
            return std::nullopt;
        // The filter count comes as two 7-bit groups, high one first: 1 and 5 give 1 * 128 + 5 =
        // 133.
        return StatusReply{
            device,       frame[d],     frame[d + 1], frame[d + 2],
            frame[d + 3], frame[d + 4], frame[d + 5], static_cast<std::uint16_t>(frame[d + 6] * 128 + frame[d + 7])};
    }
    if (page == frames::kPageDevice && item == frames::kItemBlock) {
        if (frame.size() < WithData(26))
            return std::nullopt;
        return InfoBlockReply{device, Take<26>(frame, d)};
    }
    if (page == frames::kPageProcessing && item == frames::kItemBlock) {
        // A minimum, not an exact length: data after the first 36 bytes is ignored.
        if (frame.size() < WithData(36))
            return std::nullopt;
        return SettingsBlockReply{device, Take<36>(frame, d)};
    }
    return std::nullopt;
}

std::optional<Reply> DecodeUniversal(std::span<const std::uint8_t> frame)
{
    // The length test stands first because DecodeReply vouches for just 5 bytes.
    if (frame.size() < kIdentityLength || frame[3] != kIdentity || frame[4] != kIdentityReply || frame[2] >= kDevices)
        return std::nullopt;
    return IdentityReply{frame[2], Take<4>(frame, kVersionPosition)};
}

} // namespace

std::optional<Reply> DecodeReply(std::span<const std::uint8_t> frame)
{
    if (frame.size() < 5 || frame.size() > kMaxFrameLength || frame[0] != frames::kStart ||
        frame.back() != frames::kEnd)
        return std::nullopt;
    if (frame[1] == frames::kManufacturer)
        return DecodeDevice(frame);
    if (frame[1] == frames::kUniversal)
        return DecodeUniversal(frame);
    return std::nullopt;
}

} // namespace line
