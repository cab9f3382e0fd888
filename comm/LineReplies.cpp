/*
 * Turns one complete frame into a typed reply, or into nothing when a check fails. DecodeReply
 * tests the length and the two end bytes, then the family byte picks the decoder, which checks the
 * device and the length its layout needs before copying data out. No state is kept between frames.
 */
#include "comm/LineReplies.h"

#include "comm/Frames.h"

#include <algorithm>

namespace line {

namespace {

constexpr std::uint8_t kIdentity = 0x06;
constexpr std::uint8_t kIdentityReply = 0x02;

// Copies without a bounds check: the caller must have made sure that `at` + N bytes are there.
template <std::size_t N> std::array<std::uint8_t, N> Take(std::span<const std::uint8_t> frame, std::size_t at)
{
    std::array<std::uint8_t, N> bytes{};
    std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(at), N, bytes.begin());
    return bytes;
}

std::optional<Reply> DecodeDevice(std::span<const std::uint8_t> frame)
{
    using namespace frames;
    if (!IsValidDeviceReply(frame) || frame[kDevicePosition] >= kDevices)
        return std::nullopt;
    const int device = frame[kDevicePosition];
    const std::uint8_t page = frame[kPagePosition];
    // The identify reply needs no item, so a frame without one counts too.
    if (page == kPageIdentifyReply) {
        if (frame[kModelPosition] > kHighestModel)
            return std::nullopt; // it would pick a picture that does not exist
        return IdentifyReply{device, frame[kModelPosition]};
    }
    // Must come before the subtraction below, which is unsigned and would wrap to a huge length
    // for a shorter frame.
    if (frame.size() < kDeviceOverhead)
        return std::nullopt;
    const std::uint8_t item = frame[kItemPosition];
    const std::span<const std::uint8_t> data = frame.subspan(kDataPosition, frame.size() - kDeviceOverhead);
    if (page == kPageDevice && item == kItemStatus) {
        // Only a minimum: data beyond the layout is accepted and ignored, here and in the two
        // block replies.
        if (data.size() < kStatusData)
            return std::nullopt;
        // The filter bits come as two 7-bit groups, high group first: bytes 1 and 5 give 1 * 128 +
        // 5 = 133.
        return StatusReply{device,
                           data[0],
                           data[kStatusTemperature],
                           data[kStatusProtection],
                           data[kStatusMeter],
                           data[kStatusCompLow],
                           data[kStatusCompHigh],
                           static_cast<std::uint16_t>(data[kStatusFilters] * 128 + data[kStatusFilters + 1])};
    }
    if (page == kPageDevice && item == kItemBlock) {
        if (data.size() < kInfoBlockData)
            return std::nullopt;
        return InfoBlockReply{device, Take<kInfoBlockData>(data, 0)};
    }
    if (page == kPageProcessing && item == kItemBlock) {
        if (data.size() < kSettingsBlockData)
            return std::nullopt;
        return SettingsBlockReply{device, Take<kSettingsBlockData>(data, 0)};
    }
    return std::nullopt;
}

std::optional<Reply> DecodeUniversal(std::span<const std::uint8_t> frame)
{
    using namespace frames;
    // The length test stands first so that the indexing after it, and the Take below, stay inside
    // the frame.
    if (frame.size() < kIdentityLength || frame[kSubIdPosition] != kIdentity ||
        frame[kSubId2Position] != kIdentityReply || frame[kDevicePosition] >= kDevices)
        return std::nullopt;
    return IdentityReply{frame[kDevicePosition], Take<4>(frame, kIdentityVersion)};
}

} // namespace

std::optional<Reply> DecodeReply(std::span<const std::uint8_t> frame)
{
    // The size is tested first because an empty span has neither a first nor a last byte to look
    // at.
    if (frame.size() < 5 || frame.size() > kMaxFrameLength || frame[0] != frames::kStart ||
        frame.back() != frames::kEnd)
        return std::nullopt;
    if (frame[frames::kFamilyPosition] == frames::kManufacturer)
        return DecodeDevice(frame);
    if (frame[frames::kFamilyPosition] == frames::kUniversal)
        return DecodeUniversal(frame);
    return std::nullopt;
}

} // namespace line
