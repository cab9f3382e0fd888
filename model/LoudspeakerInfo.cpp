/*
 * Converts a loudspeaker's identity and switches between the struct and its 26-byte layout, and
 * checks and stores names. Read and Write use the same offsets, so a change to one needs the same
 * change in the other. Values pass through without range checks.
 */
#include "model/LoudspeakerInfo.h"

#include <algorithm>
#include <cstdio>

std::string LoudspeakerInfo::Name() const
{
    // A name of the full 16 characters has no NUL; find then returns the array's end, which bounds
    // the string.
    const auto end = std::find(name.begin(), name.end(), '\0');
    return {name.begin(), end};
}

void LoudspeakerInfo::SetName(std::string_view text)
{
    // Clears the old tail first: "Left" written over "Monitor" would otherwise read back as
    // "Lefttor".
    name.fill('\0');
    std::copy_n(text.begin(), std::min(text.size(), kNameSize), name.begin());
}

std::string LoudspeakerInfo::NameProblem(std::string_view text)
{
    const auto bad =
        std::find_if(text.begin(), text.end(), [](char c) { return !NameHolds(static_cast<unsigned char>(c)); });
    if (bad != text.end()) {
        // The whole character as written: a UTF-8 lead byte and what follows it.
        auto end = bad + 1;
        // Takes continuation bytes (10xxxxxx) only after a lead byte: 0xC3 0xA9 is quoted as one
        // character, while a stray 0xA9 stands alone.
        while (end != text.end() && (static_cast<unsigned char>(*end) & 0xC0) == 0x80 &&
               (static_cast<unsigned char>(*bad) & 0xC0) == 0xC0)
            ++end;
        const auto code = static_cast<unsigned char>(*bad);
        std::string shown(bad, end);
        // Control characters would be invisible in the message, so a tab is shown as 0x09.
        if (code < 0x20 || code == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", code);
            shown = hex;
        } else {
            shown = "\"" + shown + "\"";
        }
        return "a name holds only the characters from space to ~ (letters without accents, digits, "
               "spaces and ASCII punctuation), not " +
               shown;
    }
    // Every byte is ASCII by now, so the byte count is the character count.
    if (text.size() > kNameSize)
        return "a name has 16 characters at most; \"" + std::string(text) + "\" has " + std::to_string(text.size());
    return {};
}

LoudspeakerInfo LoudspeakerInfo::Read(std::span<const std::uint8_t, kSize> b)
{
    LoudspeakerInfo info;
    for (std::size_t i = 0; i < kNameSize; ++i)
        info.name[i] = static_cast<char>(b[i]);
    info.number = b[16];
    info.group = b[17];
    info.muted = b[18];
    info.deviceByte19 = b[19];
    info.highPassOn = b[20];
    info.loudnessOn = b[21];
    info.feedbackOn = b[22];
    info.preset = b[23];
    info.deviceByte24 = b[24];
    info.deviceByte25 = b[25];
    return info;
}

void LoudspeakerInfo::Write(std::span<std::uint8_t, kSize> b) const
{
    for (std::size_t i = 0; i < kNameSize; ++i)
        b[i] = static_cast<std::uint8_t>(name[i]);
    b[16] = number;
    b[17] = group;
    b[18] = muted;
    b[19] = deviceByte19;
    b[20] = highPassOn;
    b[21] = loudnessOn;
    b[22] = feedbackOn;
    b[23] = preset;
    b[24] = deviceByte24;
    b[25] = deviceByte25;
}

std::array<std::uint8_t, LoudspeakerInfo::kSize> LoudspeakerInfo::Bytes() const
{
    std::array<std::uint8_t, kSize> bytes{};
    Write(bytes);
    return bytes;
}
