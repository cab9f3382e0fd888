#pragma once

#include "model/LoudspeakerInfo.h"
#include "model/LoudspeakerSettings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

constexpr std::size_t kSettingsPayloadSize = 36;
constexpr std::size_t kInfoPayloadSize = LoudspeakerInfo::kSize;

using SettingsPayload = std::array<std::uint8_t, kSettingsPayloadSize>;
using InfoPayload = std::array<std::uint8_t, kInfoPayloadSize>;

// The gain a band is sent with: its own while it is heard, else 0 dB.
std::uint8_t BandGainSent(const LoudspeakerSettings& s, std::size_t band);

// Byte p carries parameter p; the delay fills bytes 28..30 in 7-bit groups.
// Every byte is kept to 7 bits so that no record can break a frame.
SettingsPayload SettingsToPayload(const LoudspeakerSettings& s);

// The settings parameters whose values on the line differ between two
// records, each once (the delay's three payload bytes are one parameter),
// in the payload's order.
std::vector<int> ChangedParameters(const LoudspeakerSettings& from, const LoudspeakerSettings& to);
// The value parameter p carries in a single send: the whole delay for the
// delay, else its payload byte.
std::uint16_t ParameterValue(const LoudspeakerSettings& s, int parameter);
// What a single send of `value` to parameter p leaves in a payload.
void ApplyParameterValue(SettingsPayload& payload, int parameter, std::uint16_t value);

// Every band comes back on; eqBypass and the reserved bytes stay as they are.
void ApplySettingsPayload(LoudspeakerSettings& s, std::span<const std::uint8_t, kSettingsPayloadSize> payload);

// The settings of a loudspeaker that holds `payload`, with what the line
// does not carry (a band switched off, the bypass) taken from `known`
// wherever the values on the line agree with it.
LoudspeakerSettings SettingsHolding(const LoudspeakerSettings& known,
                                    std::span<const std::uint8_t, kSettingsPayloadSize> payload);

// The record byte for byte, each byte kept to 7 bits for the line.
InfoPayload InfoToPayload(const LoudspeakerInfo& info);
LoudspeakerInfo InfoFromPayload(std::span<const std::uint8_t, kInfoPayloadSize> payload);
