/*
 * Converts a loudspeaker's settings and information between their records and the byte payloads of
 * the line. SettingsToPayload and ApplySettingsPayload are the two directions, but the line
 * carries neither a band's on switch nor the bypass. SettingsHolding restores those from a known
 * record, and ChangedParameters compares two records by what the line would carry. The functions
 * keep no state of their own.
 */
#include "model/Payloads.h"

#include "model/Parameters.h"

#include <algorithm>

namespace {

// Drops the top bit: 200 becomes 72.
constexpr std::uint8_t Low7(unsigned v)
{
    return static_cast<std::uint8_t>(v & 0x7F);
}

} // namespace

std::uint8_t BandGainSent(const LoudspeakerSettings& s, std::size_t band)
{
    // A bypassed equaliser has no parameter of its own: the device hears it
    // only as every band at 0 dB, so the whole block must say so too.
    if (!BandIsHeard(s.band[band].on, s.eqBypass))
        return kNeutralGain;
    return s.band[band].gain;
}

SettingsPayload SettingsToPayload(const LoudspeakerSettings& s)
{
    SettingsPayload p{};
    p[kParamCompOn] = s.compOn;
    p[kParamCompThreshold] = s.compThreshold;
    p[kParamCompMode] = s.compMode;
    for (std::size_t k = 0; k < LoudspeakerSettings::kBands; ++k) {
        const int band = static_cast<int>(k);
        p[static_cast<std::size_t>(BandParameter(kParamBandType, band))] = s.band[k].type;
        p[static_cast<std::size_t>(BandParameter(kParamBandGain, band))] = BandGainSent(s, k);
        p[static_cast<std::size_t>(BandParameter(kParamBandFreq, band))] = s.band[k].freq;
        p[static_cast<std::size_t>(BandParameter(kParamBandQ, band))] = s.band[k].q;
    }
    p[kParamDelayUnit] = s.delayUnit;
    // Lowest group first: a delay of 1000 is sent as 104, 7, 0, since 7 * 128 + 104 = 1000.
    p[kParamDelay] = Low7(s.delay);
    p[kParamDelay + 1] = Low7(static_cast<unsigned>(s.delay) >> 7);
    p[kParamDelay + 2] = Low7(static_cast<unsigned>(s.delay) >> 14);
    p[kParamXoverType] = s.xoverType;
    p[kParamXoverFreq] = s.xoverFreq;
    p[kParamLevel] = s.level;
    p[kParamLoudnessMode] = s.loudnessMode;
    p[kParamReleaseTime] = s.releaseTime;
    // Masks the fields copied unmasked above; the delay's groups are already in 7 bits and do not
    // change.
    for (auto& byte : p)
        byte = Low7(byte);
    return p;
}

void ApplyParameterValue(SettingsPayload& p, int parameter, std::uint16_t value)
{
    // The delay arrives as one value, so its three bytes are rewritten together; otherwise old
    // high groups would mix with the new low one.
    if (parameter == kParamDelay) {
        p[kParamDelay] = Low7(value);
        p[kParamDelay + 1] = Low7(static_cast<unsigned>(value) >> 7);
        p[kParamDelay + 2] = Low7(static_cast<unsigned>(value) >> 14);
        return;
    }
    // A number outside the payload is ignored.
    if (parameter >= 0 && parameter < static_cast<int>(kSettingsPayloadSize))
        p[static_cast<std::size_t>(parameter)] = Low7(value);
}

void ApplySettingsPayload(LoudspeakerSettings& s, std::span<const std::uint8_t, kSettingsPayloadSize> p)
{
    s.compOn = p[kParamCompOn];
    s.compThreshold = p[kParamCompThreshold];
    s.compMode = p[kParamCompMode];
    for (std::size_t k = 0; k < LoudspeakerSettings::kBands; ++k) {
        const int band = static_cast<int>(k);
        // The payload cannot tell a band that is off from one set to 0 dB, so the gain received is
        // taken as the band's own.
        s.band[k].on = 1;
        s.band[k].type = p[static_cast<std::size_t>(BandParameter(kParamBandType, band))];
        s.band[k].gain = p[static_cast<std::size_t>(BandParameter(kParamBandGain, band))];
        s.band[k].freq = p[static_cast<std::size_t>(BandParameter(kParamBandFreq, band))];
        s.band[k].q = p[static_cast<std::size_t>(BandParameter(kParamBandQ, band))];
    }
    s.delayUnit = p[kParamDelayUnit];
    // Puts the three groups together again: 104 | 7 << 7 is 1000.
    s.delay = static_cast<std::uint16_t>(Low7(p[kParamDelay]) | (Low7(p[kParamDelay + 1]) << 7) |
                                         (Low7(p[kParamDelay + 2]) << 14));
    s.xoverType = p[kParamXoverType];
    s.xoverFreq = p[kParamXoverFreq];
    s.level = p[kParamLevel];
    s.loudnessMode = p[kParamLoudnessMode];
    s.releaseTime = p[kParamReleaseTime];
}

LoudspeakerSettings SettingsHolding(const LoudspeakerSettings& known,
                                    std::span<const std::uint8_t, kSettingsPayloadSize> payload)
{
    LoudspeakerSettings held = known;
    ApplySettingsPayload(held, payload);
    const SettingsPayload knownOnLine = SettingsToPayload(known);
    for (std::size_t k = 0; k < LoudspeakerSettings::kBands; ++k) {
        const auto gain = static_cast<std::size_t>(BandParameter(kParamBandGain, static_cast<int>(k)));
        // An equal gain on the line means the known switch and stored gain still hold. A band off
        // with gain 24 is sent as 18: if 18 comes back it stays off with 24, if 20 comes back it
        // is on with 20.
        if (knownOnLine[gain] == payload[gain])
            held.band[k] = known.band[k];
        // The line does carry these three, so they replace what the copy of the whole known band
        // brought in.
        held.band[k].type = payload[static_cast<std::size_t>(BandParameter(kParamBandType, static_cast<int>(k)))];
        held.band[k].freq = payload[static_cast<std::size_t>(BandParameter(kParamBandFreq, static_cast<int>(k)))];
        held.band[k].q = payload[static_cast<std::size_t>(BandParameter(kParamBandQ, static_cast<int>(k)))];
    }
    return held;
}

InfoPayload InfoToPayload(const LoudspeakerInfo& info)
{
    InfoPayload p = info.Bytes();
    for (auto& byte : p)
        byte = Low7(byte);
    return p;
}

LoudspeakerInfo InfoFromPayload(std::span<const std::uint8_t, kInfoPayloadSize> payload)
{
    return LoudspeakerInfo::Read(payload);
}

// Compares the line's form, so changing the gain of a band that is off reports nothing.
std::vector<int> ChangedParameters(const LoudspeakerSettings& from, const LoudspeakerSettings& to)
{
    const SettingsPayload before = SettingsToPayload(from);
    const SettingsPayload after = SettingsToPayload(to);
    std::vector<int> changed;
    for (int p = 0; p < static_cast<int>(after.size()); ++p) {
        const auto at = static_cast<std::size_t>(p);
        if (before[at] == after[at])
            continue;
        // The delay's second and third bytes count as the delay itself. From 127 to 128 two bytes
        // differ, and the search below keeps the parameter to one entry.
        const int parameter = p > kParamDelay && p <= kParamDelay + 2 ? kParamDelay : p;
        if (std::find(changed.begin(), changed.end(), parameter) == changed.end())
            changed.push_back(parameter);
    }
    return changed;
}

std::uint16_t ParameterValue(const LoudspeakerSettings& s, int parameter)
{
    // The delay can exceed one byte, so it is returned whole.
    if (parameter == kParamDelay)
        return s.delay;
    if (parameter < 0 || parameter >= static_cast<int>(kSettingsPayloadSize))
        return 0;
    return SettingsToPayload(s)[static_cast<std::size_t>(parameter)];
}
