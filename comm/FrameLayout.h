#pragma once

#include <cstddef>

// Where the bytes of a frame sit, for everything in comm/ that reads one:
// the replies' decoder, the line monitor's, the dispatcher and the queue.
namespace frames {

// A device message: F0, manufacturer, device, group, product, direction,
// page, item, data ..., checksum, F7. The identify probe and reply have no
// item; in the reply the product byte is the loudspeaker's model code.
inline constexpr std::size_t kFamilyPosition = 1;
inline constexpr std::size_t kDevicePosition = 2;
inline constexpr std::size_t kGroupPosition = 3;
inline constexpr std::size_t kProductPosition = 4;
inline constexpr std::size_t kModelPosition = kProductPosition;
inline constexpr std::size_t kDirectionPosition = 5;
inline constexpr std::size_t kPagePosition = 6;
inline constexpr std::size_t kItemPosition = 7;
inline constexpr std::size_t kDataPosition = 8;
// Start, six header bytes, checksum and end: a message without an item.
inline constexpr std::size_t kNoItemLength = 9;
// Start, seven header bytes, checksum and end.
inline constexpr std::size_t kDeviceOverhead = 10;
// Counted back from the end: the checksum is the last byte before F7.
inline constexpr std::size_t kChecksumFromEnd = 2;

// The data of a status reply: a byte of its own, then the lamps' readings,
// the meter and the feedback filters in use as two 7-bit groups, most
// significant first.
inline constexpr std::size_t kStatusData = 8;
inline constexpr std::size_t kStatusTemperature = 1;
inline constexpr std::size_t kStatusProtection = 2;
inline constexpr std::size_t kStatusMeter = 3;
inline constexpr std::size_t kStatusCompLow = 4;
inline constexpr std::size_t kStatusCompHigh = 5;
inline constexpr std::size_t kStatusFilters = 6;

// The data of the information and settings blocks, and the few of their
// bytes the line monitor names (the settings block's follow the parameter
// numbers).
inline constexpr std::size_t kInfoBlockData = 26;
inline constexpr std::size_t kInfoName = 0;
inline constexpr std::size_t kInfoNameLength = 16;
inline constexpr std::size_t kInfoNumber = 16;
inline constexpr std::size_t kSettingsBlockData = 36;
// The editor sends two zero bytes after the settings payload.
inline constexpr std::size_t kSettingsBlockSent = 38;
inline constexpr std::size_t kSettingsCompOn = 0;
inline constexpr std::size_t kSettingsDelay = 28;
inline constexpr std::size_t kSettingsLevel = 33;

// A universal message: F0, 7E, device, sub-ID, second sub-ID, ... In a
// handshake (EOF, CANCEL, NAK, ACK) the second sub-ID is the packet number
// or the error code.
inline constexpr std::size_t kSubIdPosition = 3;
inline constexpr std::size_t kSubId2Position = 4;
inline constexpr std::size_t kHandshakeLength = 6;
// Identity reply: F0 7E id 06 02, manufacturer, family (2), member (2),
// version (4), F7.
inline constexpr std::size_t kIdentityVersion = 10;
inline constexpr std::size_t kIdentityLength = 15;
// Dump header: F0 7E id 07 01 00, tag (4), length (four 7-bit groups), F7.
// A data packet: F0 7E id 07 02, its number, its count, the data, checksum,
// F7.
inline constexpr std::size_t kDumpTag = 6;
inline constexpr std::size_t kDumpLength = 10;
inline constexpr std::size_t kDumpHeaderLength = 15;
inline constexpr std::size_t kDumpPacketNumber = 5;
inline constexpr std::size_t kDumpPacketMinimum = 9;

} // namespace frames
