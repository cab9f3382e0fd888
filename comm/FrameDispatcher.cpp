#include "comm/FrameDispatcher.h"

#include "comm/Frames.h"
#include "comm/LineClient.h"

namespace {

// Header and trailer of a device message with an item byte, plus `data` bytes.
constexpr std::size_t WithData(std::size_t data)
{
    return frames::kDeviceOverhead + data;
}

bool NamesLoudspeaker(std::span<const std::uint8_t> frame)
{
    return frame[2] < CFrameDispatcher::kDevices;
}

constexpr std::uint8_t kHighestModel = 7;

} // namespace

const CFrameDispatcher::DeviceRoute CFrameDispatcher::kDeviceRoutes[] = {
    {frames::kPageSystem, 0x00, WithData(0), &CFrameDispatcher::OnAcknowledge},
    {frames::kPageDevice, 0x01, WithData(8), &CFrameDispatcher::OnStatus},
    {frames::kPageDevice, 0x12, WithData(26), &CFrameDispatcher::OnInfoBlock},
    {frames::kPageProcessing, 0x12, WithData(36), &CFrameDispatcher::OnSettingsBlock},
    // The identify reply needs no item, so a frame without one counts too.
    {frames::kPageIdentifyReply, -1, 9, &CFrameDispatcher::OnIdentify},
    {frames::kPageNotice, -1, 9, &CFrameDispatcher::OnNotice},
};

// Universal messages: F0 7E device sub-ID ...
const CFrameDispatcher::UniversalRoute CFrameDispatcher::kUniversalRoutes[] = {
    {0x06, 15, &CFrameDispatcher::OnIdentity},
    {0x7D, 6, &CFrameDispatcher::OnCancel},
    {0x7E, 5, &CFrameDispatcher::OnNak},
    {0x7F, 5, &CFrameDispatcher::OnAck},
};

void CFrameDispatcher::Dispatch(std::span<const std::uint8_t> frame)
{
    if (frame.size() < 3)
        return;
    if (frame[1] == frames::kManufacturer)
        DispatchDevice(frame);
    else if (frame[1] == frames::kUniversal)
        DispatchUniversal(frame);
}

void CFrameDispatcher::DispatchDevice(std::span<const std::uint8_t> frame)
{
    if (!frames::IsValidDeviceReply(frame))
        return;
    const std::uint8_t page = frame[6];
    // Position 7 is an item only when it is not the checksum.
    const int item = frame.size() >= frames::kDeviceOverhead ? frame[7] : -1;
    for (const DeviceRoute& route : kDeviceRoutes) {
        if (route.page != page || (route.item >= 0 && route.item != item))
            continue;
        if (frame.size() >= route.minLength)
            (this->*route.handler)(frame);
        return;
    }
}

void CFrameDispatcher::DispatchUniversal(std::span<const std::uint8_t> frame)
{
    if (frame.size() < 5)
        return;
    for (const UniversalRoute& route : kUniversalRoutes) {
        if (route.subId != frame[3])
            continue;
        if (frame.size() >= route.minLength)
            (this->*route.handler)(frame);
        return;
    }
}

void CFrameDispatcher::OnAcknowledge(std::span<const std::uint8_t> frame)
{
    partner_.store(frame[2]);
    handshake_.store(kAck);
}

void CFrameDispatcher::OnStatus(std::span<const std::uint8_t> frame)
{
    if (NamesLoudspeaker(frame))
        client_.OnStatusReply(frame[2], frame.subspan<frames::kDataPosition, 8>());
}

void CFrameDispatcher::OnInfoBlock(std::span<const std::uint8_t> frame)
{
    if (NamesLoudspeaker(frame))
        client_.OnInfoBlockReply(frame[2], frame.subspan<frames::kDataPosition, 26>());
}

void CFrameDispatcher::OnSettingsBlock(std::span<const std::uint8_t> frame)
{
    if (NamesLoudspeaker(frame))
        client_.OnSettingsBlockReply(frame[2], frame.subspan<frames::kDataPosition, 36>());
}

void CFrameDispatcher::OnIdentify(std::span<const std::uint8_t> frame)
{
    // A model code beyond the known ones would pick a picture that does not exist.
    if (NamesLoudspeaker(frame) && frame[4] <= kHighestModel)
        client_.OnIdentifyReply(frame[2], frame[4]);
}

void CFrameDispatcher::OnNotice(std::span<const std::uint8_t>)
{
}

void CFrameDispatcher::OnIdentity(std::span<const std::uint8_t> frame)
{
    if (frame[4] == 0x02 && NamesLoudspeaker(frame))
        client_.OnIdentityReply(frame[2], frame.subspan<10, 4>());
}

void CFrameDispatcher::OnCancel(std::span<const std::uint8_t> frame)
{
    cancelCode_.store(frame[4]);
    handshake_.store(kCancel);
}

void CFrameDispatcher::OnNak(std::span<const std::uint8_t>)
{
    handshake_.store(kNak);
}

void CFrameDispatcher::OnAck(std::span<const std::uint8_t>)
{
    handshake_.store(kAck);
}
