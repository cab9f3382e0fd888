#pragma once

#include "base/DeviceAddress.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The messages the editor sends, as values. Each is encoded into its frame
// in one place (Encode); what goes out is never read back from bytes.
namespace line {

inline constexpr std::size_t kSettingsPayloadLength = 36;
inline constexpr std::size_t kInfoPayloadLength = 26;
inline constexpr std::size_t kCrossoverCoefficients = 10;

// Straight to the link, past the queue.
struct EditorOnline {
    bool online = false;
    friend bool operator==(const EditorOnline&, const EditorOnline&) = default;
};
struct IdentifyProbe {
    std::uint8_t device = 0;
    friend bool operator==(const IdentifyProbe&, const IdentifyProbe&) = default;
};

// Asks one loudspeaker for its status: the one queued message that awaits a reply.
struct StatusRequest {
    DeviceAddress to;
    friend bool operator==(const StatusRequest&, const StatusRequest&) = default;
};
// One settings parameter (its number on the line) and its value.
struct SettingsValueSet {
    DeviceAddress to;
    std::uint8_t parameter = 0;
    std::uint16_t value = 0;
    friend bool operator==(const SettingsValueSet&, const SettingsValueSet&) = default;
};
// One information byte.
struct InfoValueSet {
    DeviceAddress to;
    std::uint8_t number = 0;
    std::uint8_t value = 0;
    friend bool operator==(const InfoValueSet&, const InfoValueSet&) = default;
};
// A crossover parameter (type or frequency) with the coefficients of both
// sections, b2, b1, b0, a2, a1 each.
struct CrossoverFilterSet {
    DeviceAddress to;
    std::uint8_t parameter = 0;
    std::uint8_t value = 0;
    std::array<float, kCrossoverCoefficients> coefficients{};
    friend bool operator==(const CrossoverFilterSet&, const CrossoverFilterSet&) = default;
};
// Tells the loudspeaker its new group.
struct GroupSet {
    DeviceAddress to;
    std::uint8_t group = 0;
    friend bool operator==(const GroupSet&, const GroupSet&) = default;
};
// Mutes a loudspeaker or lets it play; 0x7F 0x7F reaches every one.
struct MuteSet {
    DeviceAddress to;
    bool muted = false;
    friend bool operator==(const MuteSet&, const MuteSet&) = default;
};
// Stores the working settings (page 0x02) or information (page 0x01) into
// a memory location.
struct StoreCommand {
    static constexpr std::uint8_t kSettingsPage = 0x02;
    static constexpr std::uint8_t kInfoPage = 0x01;
    DeviceAddress to;
    std::uint8_t page = kSettingsPage;
    std::uint8_t location = 0;
    friend bool operator==(const StoreCommand&, const StoreCommand&) = default;
};
// Clears the feedback remover's filters.
struct FiltersClear {
    DeviceAddress to;
    friend bool operator==(const FiltersClear&, const FiltersClear&) = default;
};
// The name in 16 bytes, zero-filled; characters outside 0x20..0x7E go out as '?'.
struct NameSet {
    DeviceAddress to;
    std::string name;
    friend bool operator==(const NameSet&, const NameSet&) = default;
};
// The whole settings payload (then two zero bytes on the line).
struct SettingsBlockSet {
    DeviceAddress to;
    std::array<std::uint8_t, kSettingsPayloadLength> payload{};
    friend bool operator==(const SettingsBlockSet&, const SettingsBlockSet&) = default;
};
// The whole information payload.
struct InfoBlockSet {
    DeviceAddress to;
    std::array<std::uint8_t, kInfoPayloadLength> payload{};
    friend bool operator==(const InfoBlockSet&, const InfoBlockSet&) = default;
};

using Message =
    std::variant<EditorOnline, IdentifyProbe, StatusRequest, SettingsValueSet, InfoValueSet, CrossoverFilterSet,
                 GroupSet, MuteSet, StoreCommand, FiltersClear, NameSet, SettingsBlockSet, InfoBlockSet>;

// The frame of a message, 0xF0 to 0xF7.
std::vector<std::uint8_t> Encode(const Message& message);

// Whether the queue holds the message until a reply comes (or the time-out).
bool AwaitsReply(const Message& message);

// Which single value a message sets, and where: the message's page and
// number, and its device and group bytes. Only a settings value, an
// information byte and a crossover parameter set one value; every other
// message has none.
struct SettingKey {
    std::uint32_t parameter = 0;
    std::uint32_t address = 0;
    friend bool operator==(const SettingKey&, const SettingKey&) = default;
};
std::optional<SettingKey> SettingOf(const Message& message);

} // namespace line
