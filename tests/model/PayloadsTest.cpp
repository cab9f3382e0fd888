/*
 * Checks how loudspeaker settings and information are laid out as payload bytes and read back.
 * SettingsToPayload builds the bytes without changing the settings, replacing the gain of a silent
 * band with 0 dB, and ApplySettingsPayload writes them over existing settings. InfoToPayload and
 * InfoFromPayload do the same work for the information block, the latter returning a new one.
 */
#include "model/Payloads.h"

#include "model/Parameters.h"

#include <gtest/gtest.h>

namespace {

// Takes a zero-based band: index 4 gives 3 + 4 * 4 + 1 = 20.
std::size_t GainAt(int band)
{
    return static_cast<std::size_t>(BandParameter(kParamBandGain, band));
}

TEST(SettingsPayload, ParameterPositions)
{
    LoudspeakerSettings s;
    s.compOn = 1;
    s.compThreshold = 12;
    s.compMode = 3;
    s.band[2] = {1, 4, 30, 100, 60};
    s.delayUnit = 2;
    s.xoverType = 7;
    s.xoverFreq = 60;
    s.level = 54;
    s.loudnessMode = 0;
    s.releaseTime = 30;
    const auto p = SettingsToPayload(s);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 12);
    EXPECT_EQ(p[2], 3);
    EXPECT_EQ(p[11], 4); // band 3: 3 + 4 * 2
    EXPECT_EQ(p[12], 30);
    EXPECT_EQ(p[13], 100);
    EXPECT_EQ(p[14], 60);
    EXPECT_EQ(p[27], 2);
    EXPECT_EQ(p[31], 7);
    EXPECT_EQ(p[32], 60);
    EXPECT_EQ(p[33], 54);
    EXPECT_EQ(p[34], 0);
    EXPECT_EQ(p[35], 30);
}

TEST(SettingsPayload, DelayInThreeSevenBitGroups)
{
    struct Case {
        std::uint16_t delay;
        std::uint8_t low, mid, high;
    };
    // Each byte holds seven bits, lowest first: 1383 is 10 * 128 + 103, giving 0x67, 0x0A and 0.
    // The largest 16-bit delay leaves only 3 for the high byte.
    for (const Case c :
         {Case{0, 0, 0, 0}, Case{1383, 0x67, 0x0A, 0}, Case{34573, 0x0D, 0x0E, 2}, Case{65535, 0x7F, 0x7F, 3}}) {
        LoudspeakerSettings s;
        s.delay = c.delay;
        const auto p = SettingsToPayload(s);
        EXPECT_EQ(p[28], c.low) << c.delay;
        EXPECT_EQ(p[29], c.mid) << c.delay;
        EXPECT_EQ(p[30], c.high) << c.delay;
        LoudspeakerSettings back;
        ApplySettingsPayload(back, p);
        EXPECT_EQ(back.delay, c.delay);
    }
}

TEST(SettingsPayload, BandOffSentAtZeroDbAndKeepsItsGain)
{
    LoudspeakerSettings s;
    s.band[1].gain = 25;
    s.band[4].gain = 7;
    s.band[4].on = 0;
    const auto p = SettingsToPayload(s);
    EXPECT_EQ(p[GainAt(1)], 25);
    EXPECT_EQ(p[GainAt(4)], kNeutralGain);
    EXPECT_EQ(s.band[4].gain, 7);

    s.band[4].on = 1;
    // Switching the band on again brings back its 7, which works only because building the payload
    // left the stored gain alone.
    EXPECT_EQ(SettingsToPayload(s)[GainAt(4)], 7);
}

TEST(SettingsPayload, BypassedEqualiserSendsEveryBandAtZeroDb)
{
    LoudspeakerSettings s;
    for (auto& band : s.band)
        band.gain = 24;
    s.eqBypass = 1;
    const auto p = SettingsToPayload(s);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(p[GainAt(k)], kNeutralGain) << k;
}

TEST(SettingsPayload, ReadingTurnsEveryBandOnAndKeepsWhatIsNotSent)
{
    LoudspeakerSettings sent;
    sent.band[0].gain = 6;
    sent.band[3].freq = 99;
    sent.level = 20;
    const auto p = SettingsToPayload(sent);

    LoudspeakerSettings s;
    for (auto& band : s.band)
        band.on = 0;
    s.eqBypass = 1;
    s.reserved = {0x12, 0x34};
    ApplySettingsPayload(s, p);
    // The payload has no on flag, only gains as heard, so a band that was sent while off reads
    // back as on at 0 dB.
    for (const auto& band : s.band)
        EXPECT_EQ(band.on, 1);
    EXPECT_EQ(s.band[0].gain, 6);
    EXPECT_EQ(s.band[3].freq, 99);
    EXPECT_EQ(s.level, 20);
    EXPECT_EQ(s.eqBypass, 1);
    EXPECT_EQ(s.reserved[0], 0x12);
    EXPECT_EQ(s.reserved[1], 0x34);
}

TEST(Payloads, BytesAreKeptToSevenBits)
{
    // Files are taken unchecked; a byte with its top bit set would end a frame.
    LoudspeakerSettings s;
    s.level = 0xC5;
    EXPECT_EQ(SettingsToPayload(s)[kParamLevel], 0x45);

    LoudspeakerInfo info;
    // The t also ends the first hex escape; a letter from a to f there would be read as part of
    // it.
    info.SetName("\xE9t\xE9");
    info.group = 3;
    const auto p = InfoToPayload(info);
    EXPECT_EQ(p[0], 0x69);
    EXPECT_EQ(p[1], 't');
    EXPECT_EQ(p[kInfoGroup], 3);
}

TEST(Payloads, InfoByteForByte)
{
    InfoPayload p{};
    p[0] = 'A';
    p[16] = 4;
    p[kInfoGroup] = 9;
    p[18] = 1;
    p[19] = 0x33;
    p[kInfoPreset] = 2;
    const auto info = InfoFromPayload(p);
    EXPECT_EQ(info.Name(), "A");
    EXPECT_EQ(info.number, 4);
    EXPECT_EQ(info.group, 9);
    EXPECT_EQ(info.muted, 1);
    EXPECT_EQ(info.deviceByte19, 0x33);
    EXPECT_EQ(info.preset, 2);
    // Compares the whole array, so the bytes left at zero must come back as zero too.
    EXPECT_EQ(InfoToPayload(info), p);
}

} // namespace
