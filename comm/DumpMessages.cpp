/*
 * Builds the byte frames that carry a file dump to a loudspeaker and turns its cancel codes into
 * text. The code keeps no state between calls, so numbering the packets, splitting the file and
 * sending the frames in order are up to the caller. A data packet is the one frame with packed
 * content: its count, its body and its checksum all depend on the 8-to-7 encoding.
 */
#include "comm/DumpMessages.h"

#include "comm/Frames.h"

#include <algorithm>

namespace dump {

namespace {

std::vector<std::uint8_t> Handshake(std::uint8_t partner, std::uint8_t subId)
{
    return {frames::kStart, frames::kUniversal, partner, subId, 0x00, frames::kEnd};
}

struct ErrorRow {
    std::uint8_t code;
    std::string_view text;
};

// The codes have gaps (5 to 10, 12 to 15), so rows are searched by code, not indexed.
constexpr ErrorRow kErrors[] = {
    {1, "The number of the packet is not correct"},
    {2, "The packet has an error for 3 times"},
    {3, "The handshake message is out of time"},
    {4, "The id of the transmitter is not correct"},
    {5, "The id of the receiver is not correct"},
    {10, "The type of dump is not valid"},
    {11, "The size of dump is not valid"},
    {12, "The data of dump is corrupted"},
    {15, "The crypted file is not valid"},
    {20, "The flash verify failed"},
    {21, "The eeprom verify failed"},
};

} // namespace

std::vector<std::uint8_t> Attention(std::uint8_t device, std::uint8_t group)
{
    const std::uint8_t header[] = {device, group, frames::kProduct, frames::kRequest, frames::kPageSystem, 0x00};
    return frames::BuildDeviceFrame(header, {});
}

std::vector<std::uint8_t> Header(std::uint8_t partner, const Tag& tag, std::uint32_t length)
{
    std::uint8_t packed[4];
    frames::Put28(length, packed);
    return {
        frames::kStart, frames::kUniversal, partner,   kSubFileDump, kDumpHeader, 0x00,        tag[0], tag[1], tag[2],
        tag[3],         packed[0],          packed[1], packed[2],    packed[3],   frames::kEnd};
}

std::vector<std::uint8_t> DataPacket(std::uint8_t partner, std::uint8_t number, std::span<const std::uint8_t> data)
{
    // Bytes past 112 are not sent and nothing reports it. A full packet is 16 groups of seven,
    // encoded to 128 bytes; the count byte holds one less, 127, the most seven bits can carry. The
    // packet number wraps likewise: 128 goes out as 0.
    const std::span<const std::uint8_t> sent = data.first(std::min(data.size(), kPacketData));
    std::vector<std::uint8_t> frame = {frames::kStart,
                                       frames::kUniversal,
                                       partner,
                                       kSubFileDump,
                                       kDataPacket,
                                       static_cast<std::uint8_t>(number & 0x7F),
                                       static_cast<std::uint8_t>((EncodedSize(sent.size()) - 1) & 0x7F)};
    frame.reserve(kPacketHeader + EncodedSize(sent.size()) + 2);
    Encode(sent, frame);
    // Computed before the end byte is added, so that byte is not part of the sum.
    frame.push_back(frames::Checksum(frame));
    frame.push_back(frames::kEnd);
    return frame;
}

std::vector<std::uint8_t> EndOfFile(std::uint8_t partner)
{
    return Handshake(partner, kEof);
}

std::vector<std::uint8_t> Cancel(std::uint8_t partner)
{
    return Handshake(partner, kCancel);
}

void Encode(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out)
{
    for (std::size_t at = 0; at < data.size(); at += 7) {
        const std::span<const std::uint8_t> group = data.subspan(at, std::min<std::size_t>(7, data.size() - at));
        std::uint8_t tops = 0;
        // For 81 02 FF the top bits give 40 + 10, so the output is 50 01 02 7F. A short last group
        // keeps the same bit positions.
        for (std::size_t i = 0; i < group.size(); ++i)
            tops |= static_cast<std::uint8_t>((group[i] >> 7) << (6 - i));
        out.push_back(tops);
        for (const std::uint8_t b : group)
            out.push_back(static_cast<std::uint8_t>(b & 0x7F));
    }
}

std::string_view ErrorText(std::uint8_t code)
{
    for (const ErrorRow& row : kErrors) {
        if (row.code == code)
            return row.text;
    }
    return "Unknown";
}

} // namespace dump
