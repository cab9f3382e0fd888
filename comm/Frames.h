#pragma once

#include "comm/FrameLayout.h"

#include <cstdint>
#include <span>
#include <vector>

// Bytes of the line protocol: System Exclusive frames, the loudspeakers'
// own messages (manufacturer 0x31, XOR checksum) and the 7-bit packings.
namespace frames {

inline constexpr std::uint8_t kStart = 0xF0;
inline constexpr std::uint8_t kEnd = 0xF7;
inline constexpr std::uint8_t kManufacturer = 0x31;
inline constexpr std::uint8_t kUniversal = 0x7E;
inline constexpr std::uint8_t kAll = 0x7F;
inline constexpr std::uint8_t kProduct = 0x03;
inline constexpr std::uint8_t kData = 0x01;
inline constexpr std::uint8_t kRequest = 0x00;

// Pages of the device messages.
inline constexpr std::uint8_t kPageSystem = 0x00;
inline constexpr std::uint8_t kPageDevice = 0x01;
inline constexpr std::uint8_t kPageProcessing = 0x02;
inline constexpr std::uint8_t kPageIdentifyRequest = 0x0E;
inline constexpr std::uint8_t kPageIdentifyReply = 0x0F;
inline constexpr std::uint8_t kPageNotice = 0x7F;

// Items of the device messages: what a message of a page carries.
inline constexpr std::uint8_t kItemValue = 0x00;
inline constexpr std::uint8_t kItemStatus = 0x01;
inline constexpr std::uint8_t kItemFiltersClear = 0x02;
inline constexpr std::uint8_t kItemName = 0x03;
inline constexpr std::uint8_t kItemStore = 0x11;
inline constexpr std::uint8_t kItemBlock = 0x12;
inline constexpr std::uint8_t kItemOnline = 0x20;

// Information values the line's own messages name: positions in the
// information payload.
inline constexpr std::uint8_t kInfoGroup = 17;
inline constexpr std::uint8_t kInfoMuted = 18;
inline constexpr std::uint8_t kInfoHighPass = 20;
inline constexpr std::uint8_t kInfoLoudness = 21;
inline constexpr std::uint8_t kInfoFeedback = 22;
inline constexpr std::uint8_t kInfoPreset = 23;

// XOR of bytes 1 .. count-1: the leading 0xF0 is not covered.
std::uint8_t Checksum(const std::uint8_t* bytes, std::size_t count);
std::uint8_t Checksum(std::span<const std::uint8_t> bytes);

// F0, 31, the header bytes given (device, group, product, direction, page
// and, unless empty, item), the data, the checksum and F7.
std::vector<std::uint8_t> BuildDeviceFrame(std::span<const std::uint8_t> header, std::span<const std::uint8_t> data);

// Editor online (1) or offline (0), to every loudspeaker of every group.
std::vector<std::uint8_t> BuildEditorOnline(bool online);
// Asks loudspeaker `id` to identify itself; it has no item byte.
std::vector<std::uint8_t> BuildIdentifyProbe(std::uint8_t id);

// A device message that is well formed: its length allows a page, its
// checksum matches and it is not an echoed request.
bool IsValidDeviceReply(std::span<const std::uint8_t> frame);

// 16-bit value in three 7-bit groups, least significant first.
void Put16(std::uint16_t value, std::uint8_t* out);
std::uint16_t Get16(const std::uint8_t* in);
// 14-bit value in two 7-bit groups, most significant first.
void Put14(std::uint16_t value, std::uint8_t* out);
std::uint16_t Get14(const std::uint8_t* in);
// 28-bit length in four 7-bit groups, least significant first.
void Put28(std::uint32_t value, std::uint8_t* out);
std::uint32_t Get28(const std::uint8_t* in);
// A filter coefficient in 2.29 fixed point, its top 28 bits in four groups.
void PutCoefficient(float coefficient, std::uint8_t* out);

} // namespace frames
