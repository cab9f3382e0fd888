/*
 * Builds a message for each kind of edit, asks the system for the address, and passes it to the
 * line through one of two routes. Single values take SendSetting, everything else takes Send, and
 * both ask the gate before the line gets the message. Without an address the edit is dropped
 * silently, so callers get no sign of it.
 */
#include "session/EditSender.h"

#include "model/Parameters.h"
#include "model/Payloads.h"

void CEditSender::Send(const line::Message& message)
{
    // Runs ahead of the gate, so even a message that is held back makes the line forget the
    // settings it sent.
    line_.ForgetSentSettings();
    if (Passes(message))
        line_.Send(message);
}

void CEditSender::SendSetting(const line::Message& message)
{
    if (Passes(message))
        line_.SendSetting(message);
}

// The value is cut to 16 bits, so the caller keeps it within 0 to 65535: -1 would go out as 65535.
void CEditSender::SettingsValue(int parameter, int value)
{
    if (const auto to = system_.CurrentAddress())
        SendSetting(
            line::SettingsValueSet{*to, static_cast<std::uint8_t>(parameter), static_cast<std::uint16_t>(value)});
}

void CEditSender::SettingsValueTo(const DeviceAddress& to, int parameter, int value)
{
    SendSetting(line::SettingsValueSet{to, static_cast<std::uint8_t>(parameter), static_cast<std::uint16_t>(value)});
}

// Only 8 bits travel here: 256 would go out as 0.
void CEditSender::InfoValue(int number, int value)
{
    if (const auto to = system_.CurrentAddress())
        SendSetting(line::InfoValueSet{*to, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(value)});
}

void CEditSender::Crossover(int parameter, int value,
                            const std::array<float, line::kCrossoverCoefficients>& coefficients)
{
    if (const auto to = system_.CurrentAddress())
        SendSetting(line::CrossoverFilterSet{*to, static_cast<std::uint8_t>(parameter),
                                             static_cast<std::uint8_t>(value), coefficients});
}

void CEditSender::Preset(int value)
{
    if (const auto to = system_.CurrentAddress())
        Send(line::InfoValueSet{*to, kInfoPreset, static_cast<std::uint8_t>(value)});
}

void CEditSender::FiltersClear()
{
    if (const auto to = system_.CurrentAddress())
        Send(line::FiltersClear{*to});
}

void CEditSender::Name(const std::string& name)
{
    if (const auto to = system_.CurrentAloneAddress())
        Send(line::NameSet{*to, name});
}

void CEditSender::Group(int group)
{
    if (const auto to = system_.CurrentAloneAddress())
        Send(line::GroupSet{*to, static_cast<std::uint8_t>(group)});
}

void CEditSender::SettingsBlock()
{
    const auto to = system_.CurrentAddress();
    // The payload is read from the record now, so an edit must be in the record before this call.
    // With LINK on, the whole group receives the current loudspeaker's settings.
    if (const LoudspeakerData* current = system_.CurrentRecord(); to && current != nullptr)
        Send(line::SettingsBlockSet{*to, SettingsToPayload(current->settings)});
}

void CEditSender::InfoBlock()
{
    const auto to = system_.CurrentAloneAddress();
    if (const LoudspeakerData* current = system_.CurrentRecord(); to && current != nullptr)
        Send(line::InfoBlockSet{*to, InfoToPayload(current->info)});
}
