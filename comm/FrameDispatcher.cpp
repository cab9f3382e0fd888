#include "comm/FrameDispatcher.h"

#include "comm/Frames.h"
#include "comm/LineClient.h"
#include "comm/LineReplies.h"

#include <variant>

namespace {

// Universal handshakes: F0 7E device sub-ID ..., a CANCEL with its code.
constexpr std::uint8_t kSubCancel = 0x7D;
constexpr std::uint8_t kSubNak = 0x7E;
constexpr std::uint8_t kSubAck = 0x7F;
constexpr std::size_t kHandshakeLength = 5;
constexpr std::size_t kCancelLength = 6;
constexpr std::uint8_t kItemAcknowledge = 0x00;

} // namespace

void CFrameDispatcher::Dispatch(std::span<const std::uint8_t> frame)
{
    if (frame.size() < 3)
        return;
    const std::uint8_t family = frame[frames::kFamilyPosition];
    if (family == frames::kManufacturer) {
        // A loudspeaker's acknowledge names the partner of a dump.
        if (frames::IsValidDeviceReply(frame) && frame.size() >= frames::kDeviceOverhead &&
            frame[frames::kPagePosition] == frames::kPageSystem && frame[frames::kItemPosition] == kItemAcknowledge) {
            partner_.store(frame[frames::kDevicePosition]);
            handshake_.store(kAck);
            return;
        }
    } else if (family == frames::kUniversal) {
        DispatchHandshake(frame);
    }
    const std::optional<line::Reply> reply = line::DecodeReply(frame);
    if (!reply)
        return;
    std::visit(
        [this](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, line::StatusReply>)
                client_.OnStatusReply(r);
            else if constexpr (std::is_same_v<R, line::InfoBlockReply>)
                client_.OnInfoBlockReply(r);
            else if constexpr (std::is_same_v<R, line::SettingsBlockReply>)
                client_.OnSettingsBlockReply(r);
            else if constexpr (std::is_same_v<R, line::IdentifyReply>)
                client_.OnIdentifyReply(r);
            else
                client_.OnIdentityReply(r);
        },
        *reply);
}

void CFrameDispatcher::DispatchHandshake(std::span<const std::uint8_t> frame)
{
    if (frame.size() < kHandshakeLength)
        return;
    switch (frame[frames::kSubIdPosition]) {
    case kSubCancel:
        if (frame.size() >= kCancelLength) {
            cancelCode_.store(frame[frames::kSubId2Position]);
            handshake_.store(kCancel);
        }
        break;
    case kSubNak:
        handshake_.store(kNak);
        break;
    case kSubAck:
        handshake_.store(kAck);
        break;
    default:
        break;
    }
}
