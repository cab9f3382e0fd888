#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The frames of a dump: the attention that asks a loudspeaker to take one,
// and the file-dump messages of the universal family (header, data packets
// with the 8-to-7 packing, EOF, CANCEL) addressed to the partner.
namespace dump {

inline constexpr std::size_t kPacketData = 112;
// Start, 7E, partner, 07, 02, packet number, count.
inline constexpr std::size_t kPacketHeader = 7;
inline constexpr std::uint8_t kSubFileDump = 0x07;
inline constexpr std::uint8_t kDumpHeader = 0x01;
inline constexpr std::uint8_t kDataPacket = 0x02;
inline constexpr std::uint8_t kEof = 0x7B;
inline constexpr std::uint8_t kCancel = 0x7D;
inline constexpr std::uint8_t kNak = 0x7E;
inline constexpr std::uint8_t kAck = 0x7F;

using Tag = std::array<std::uint8_t, 4>;

// A device message to `device` of `group`: page 0, item 0, a request.
std::vector<std::uint8_t> Attention(std::uint8_t device, std::uint8_t group);
// F0 7E partner 07 01 00 tag L0..L3 F7: sender 0, the length in 28 bits.
std::vector<std::uint8_t> Header(std::uint8_t partner, const Tag& tag, std::uint32_t length);
// F0 7E partner 07 02 number count encoded-data checksum F7, for at most
// 112 data bytes.
std::vector<std::uint8_t> DataPacket(std::uint8_t partner, std::uint8_t number, std::span<const std::uint8_t> data);
std::vector<std::uint8_t> EndOfFile(std::uint8_t partner);
std::vector<std::uint8_t> Cancel(std::uint8_t partner);

// Groups of up to seven bytes, each led by a byte of their top bits (bit 6
// for the first byte of the group) and followed by the bytes' low seven bits.
void Encode(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);
// Encoded bytes for `size` data bytes.
constexpr std::size_t EncodedSize(std::size_t size)
{
    return (size + 6) / 7 + size;
}

// The text for a loudspeaker's CANCEL error code, "Unknown" for others.
std::string_view ErrorText(std::uint8_t code);

} // namespace dump
