/*
 * Sorts a complete frame by its second byte and passes on what it means. An acknowledge or
 * handshake lands in atomics that another thread can poll; a reply that DecodeReply recognises
 * goes to the client method for its type, on the calling thread. The handshake holds just the
 * latest value, so whoever waits on it must set it back to kWaiting before sending.
 */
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
    // The ten-byte minimum makes sure byte 7 is an item: in a nine-byte message it is the
    // checksum.
    if (frame[1] == frames::kManufacturer) {
        // A loudspeaker's acknowledge names the partner of a dump.
        if (frames::IsValidDeviceReply(frame) && frame.size() >= frames::kDeviceOverhead &&
            frame[6] == frames::kPageSystem && frame[7] == kItemAcknowledge) {
            // Partner first: a thread that sees kAck must find the new partner.
            partner_.store(frame[2]);
            handshake_.store(kAck);
            return;
        }
    } else if (frame[1] == frames::kUniversal) {
        // There is no return after this, so universal frames are offered to DecodeReply as well.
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
    switch (frame[3]) {
    case kSubCancel:
        if (frame.size() >= kCancelLength) {
            // Code before state, so that a thread that sees kCancel finds the code that came with
            // it.
            cancelCode_.store(frame[4]);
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
