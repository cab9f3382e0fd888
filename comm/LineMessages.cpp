/*
 * Turns outgoing messages into frame bytes and tells which of them await a reply or set a single
 * value. The functions here hold no state and work only from the variant they are given; the byte
 * layouts come from the frames and messages builders.
 */
#include "comm/LineMessages.h"

#include "comm/Frames.h"
#include "comm/Messages.h"

namespace line {

namespace {

template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

constexpr std::uint32_t Low7(std::uint8_t byte)
{
    return std::uint32_t{byte} & 0x7Fu;
}

// The number and both address bytes lose bit 7, so 0x85 and 0x05 give one key; the page keeps all
// its bits. Device 0x7F with group 0x7F gives address 0x7F7F.
SettingKey KeyOf(std::uint8_t page, std::uint8_t number, DeviceAddress to)
{
    return SettingKey{std::uint32_t{page} << 8 | Low7(number), Low7(to.device) << 8 | Low7(to.group)};
}

} // namespace

std::vector<std::uint8_t> Encode(const Message& message)
{
    // There is no catch-all case: a type added to Message does not compile until it has a case
    // here, and the cases must agree on their return type.
    return std::visit(
        Overloaded{
            [](const EditorOnline& m) { return frames::BuildEditorOnline(m.online); },
            [](const IdentifyProbe& m) { return frames::BuildIdentifyProbe(m.device); },
            [](const StatusRequest& m) { return messages::StatusRequest(m.to); },
            [](const SettingsValueSet& m) { return messages::SettingsValueSet(m.to, m.parameter, m.value); },
            [](const InfoValueSet& m) { return messages::InfoValueSet(m.to, m.number, m.value); },
            [](const CrossoverFilterSet& m) {
                return messages::CrossoverFilterSet(m.to, m.parameter, m.value, m.coefficients);
            },
            [](const GroupSet& m) { return messages::GroupSet(m.to, m.group); },
            [](const MuteSet& m) { return messages::MuteSet(m.to, m.muted); },
            [](const StoreCommand& m) { return messages::StoreCommand(m.to, m.page, m.location); },
            [](const FiltersClear& m) { return messages::FiltersClear(m.to); },
            [](const NameSet& m) { return messages::NameSet(m.to, m.name); },
            [](const SettingsBlockSet& m) { return messages::SettingsBlockSet(m.to, m.payload); },
            [](const InfoBlockSet& m) { return messages::InfoBlockSet(m.to, m.payload); },
        },
        message);
}

bool AwaitsReply(const Message& message)
{
    return std::holds_alternative<StatusRequest>(message);
}

std::optional<SettingKey> SettingOf(const Message& message)
{
    if (const auto* m = std::get_if<SettingsValueSet>(&message))
        return KeyOf(frames::kPageProcessing, m->parameter, m->to);
    if (const auto* m = std::get_if<InfoValueSet>(&message))
        return KeyOf(frames::kPageDevice, m->number, m->to);
    // Same page as SettingsValueSet, so both types give equal keys for one parameter at one
    // address, whatever values they carry.
    if (const auto* m = std::get_if<CrossoverFilterSet>(&message))
        return KeyOf(frames::kPageProcessing, m->parameter, m->to);
    return std::nullopt;
}

} // namespace line
