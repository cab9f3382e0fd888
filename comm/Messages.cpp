/*
 * Builds the outgoing messages as byte vectors that the caller owns; nothing is sent or remembered
 * here. Each function lays out its data bytes and passes them with a page and an item to Build,
 * the setting ones by way of Setting, which marks them as data and not as a request. Build puts
 * the address in front and leaves the framing to BuildDeviceFrame.
 */
#include "comm/Messages.h"

#include "comm/Frames.h"

#include <algorithm>

namespace messages {

namespace {

// Drops the top bit without telling the caller: 127 stays 127, but 128 becomes 0 and 200 becomes
// 72. A value above 127 must be split into groups beforehand.
constexpr std::uint8_t Low7(std::uint8_t byte)
{
    return static_cast<std::uint8_t>(byte & 0x7F);
}

std::vector<std::uint8_t> Build(Address to, std::uint8_t direction, std::uint8_t page, std::uint8_t item,
                                std::span<const std::uint8_t> data)
{
    const std::uint8_t header[] = {Low7(to.device), Low7(to.group), frames::kProduct, direction, page, item};
    std::vector<std::uint8_t> body(data.begin(), data.end());
    for (std::uint8_t& byte : body)
        byte = Low7(byte);
    return frames::BuildDeviceFrame(header, body);
}

std::vector<std::uint8_t> Setting(Address to, std::uint8_t page, std::uint8_t item, std::span<const std::uint8_t> data)
{
    return Build(to, frames::kData, page, item, data);
}

} // namespace

std::vector<std::uint8_t> StatusRequest(Address to)
{
    return Build(to, frames::kRequest, frames::kPageDevice, frames::kItemStatus, {});
}

std::vector<std::uint8_t> SettingsValueSet(Address to, std::uint8_t parameter, std::uint16_t value)
{
    std::array<std::uint8_t, 4> data{parameter};
    // Sixteen bits need three 7-bit groups, as two hold only 14; they fill data[1] to data[3]
    // behind the parameter number.
    frames::Put16(value, &data[1]);
    return Setting(to, frames::kPageProcessing, frames::kItemValue, data);
}

std::vector<std::uint8_t> InfoValueSet(Address to, std::uint8_t number, std::uint8_t value)
{
    const std::uint8_t data[] = {number, value};
    return Setting(to, frames::kPageDevice, frames::kItemValue, data);
}

std::vector<std::uint8_t> GroupSet(Address to, std::uint8_t group)
{
    return InfoValueSet(to, frames::kInfoGroup, group);
}

std::vector<std::uint8_t> MuteSet(Address to, bool muted)
{
    return InfoValueSet(to, frames::kInfoMuted, muted ? 1 : 0);
}

std::vector<std::uint8_t> StoreCommand(Address to, std::uint8_t page, std::uint8_t location)
{
    const std::uint8_t data[] = {location};
    return Setting(to, page, frames::kItemStore, data);
}

std::vector<std::uint8_t> FiltersClear(Address to)
{
    const std::uint8_t data[] = {0x00, 0x01};
    return Setting(to, frames::kPageDevice, frames::kItemFiltersClear, data);
}

std::vector<std::uint8_t> CrossoverFilterSet(Address to, std::uint8_t parameter, std::uint8_t value,
                                             std::span<const float, kCrossoverCoefficients> coefficients)
{
    std::array<std::uint8_t, 2 + 4 * kCrossoverCoefficients> data{parameter, value};
    // Each coefficient takes four bytes after the two leading ones, so number 3 starts at 2 + 4 *
    // 3 = 14 and all ten end at 42.
    for (std::size_t i = 0; i < coefficients.size(); ++i)
        frames::PutCoefficient(coefficients[i], &data[2 + 4 * i]);
    return Setting(to, frames::kPageProcessing, frames::kItemValue, data);
}

std::vector<std::uint8_t> NameSet(Address to, std::string_view name)
{
    std::array<std::uint8_t, kNameLength> data{};
    // A name of 16 or more characters fills the field and leaves no terminating zero.
    for (std::size_t i = 0; i < data.size() && i < name.size() && name[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        data[i] = c >= 0x20 && c <= 0x7E ? c : static_cast<std::uint8_t>('?');
    }
    return Setting(to, frames::kPageDevice, frames::kItemName, data);
}

std::vector<std::uint8_t> SettingsBlockSet(Address to, std::span<const std::uint8_t, kSettingsPayloadLength> payload)
{
    // The copy covers the first 36 bytes; the last two keep the zeros set here.
    std::array<std::uint8_t, kSettingsPayloadLength + 2> data{};
    std::copy(payload.begin(), payload.end(), data.begin());
    return Setting(to, frames::kPageProcessing, frames::kItemBlock, data);
}

std::vector<std::uint8_t> InfoBlockSet(Address to, std::span<const std::uint8_t, kInfoPayloadLength> payload)
{
    return Setting(to, frames::kPageDevice, frames::kItemBlock, payload);
}

} // namespace messages
