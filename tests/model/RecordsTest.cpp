/*
 * Pins the byte layouts of the settings, loudspeaker and preset records by setting fields, turning
 * the record into bytes and reading it back. The two smaller records are checked alone; the preset
 * test then finds them inside the larger one, with the 44 settings bytes starting at 70 and the 26
 * loudspeaker bytes at 114. Names are covered from two sides: SetName cuts a long text to fit,
 * while NameProblem explains why a text cannot be held.
 */
#include "model/LoudspeakerInfo.h"
#include "model/LoudspeakerSettings.h"
#include "model/PresetRecord.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

TEST(LoudspeakerSettings, DefaultRecordBytes)
{
    const std::array<std::uint8_t, 44> expected{
        0x00, 0x00, 0x01, 0x00, 0x06, 0x02, 0x00,                   // delay .. eqBypass
        0x01, 0x01, 0x12, 0x08, 0x19, 0x01, 0x02, 0x12, 0x1E, 0x19, // bands 1, 2
        0x01, 0x02, 0x12, 0x33, 0x19, 0x01, 0x02, 0x12, 0x48, 0x19, // bands 3, 4
        0x01, 0x02, 0x12, 0x5D, 0x19, 0x01, 0x03, 0x12, 0x73, 0x19, // bands 5, 6
        0x00, 0x00, 0x00, 0x01, 0x0A, 0x00, 0x00,                   // crossover .. reserved
    };
    EXPECT_EQ(LoudspeakerSettings::Default().Bytes(), expected);
}

TEST(LoudspeakerSettings, FieldsLandAtTheirOffsets)
{
    LoudspeakerSettings s;
    s.delay = 0xA1B2;
    s.eqBypass = 1;
    // Seven bytes precede the bands and each band takes five, so band[5] starts at 7 + 5 * 5 = 32
    // and its q, the last of the five, is byte 36.
    s.band[5].q = 60;
    s.releaseTime = 60;
    s.reserved = {0xEE, 0xFF};
    const auto b = s.Bytes();
    EXPECT_EQ(b[0], 0xB2); // little-endian
    EXPECT_EQ(b[1], 0xA1);
    EXPECT_EQ(b[6], 1);
    EXPECT_EQ(b[36], 60);
    EXPECT_EQ(b[41], 60);
    EXPECT_EQ(b[42], 0xEE);
    EXPECT_EQ(b[43], 0xFF);
    EXPECT_EQ(LoudspeakerSettings::Read(b), s);
}

TEST(LoudspeakerInfo, ReadWriteAndName)
{
    std::array<std::uint8_t, 26> bytes{};
    // Byte i holds 0x41 + i, so a wrong value also tells which offset was read instead: group must
    // come from byte 17, preset from byte 23.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(0x41 + i);
    const auto info = LoudspeakerInfo::Read(bytes);
    EXPECT_EQ(info.Name(), "ABCDEFGHIJKLMNOP"); // all sixteen, no terminator needed
    EXPECT_EQ(info.group, 0x41 + 17);
    EXPECT_EQ(info.preset, 0x41 + 23);
    EXPECT_EQ(info.deviceByte25, 0x41 + 25);
    EXPECT_EQ(info.Bytes(), bytes);

    LoudspeakerInfo named = info;
    named.SetName("Stage left front speaker");
    EXPECT_EQ(named.Name(), "Stage left front");
    named.SetName("Sub");
    EXPECT_EQ(named.Name(), "Sub");
    EXPECT_EQ(named.name[15], '\0'); // old characters do not survive a shorter name
}

TEST(LoudspeakerInfo, ANameHoldsSixteenCharactersFromSpaceToTilde)
{
    const struct {
        std::string text;
        std::string problem; // a part of it; empty: the name can be held
    } cases[] = {
        {"", ""},
        {" ~Stage-left 01!", ""},
        {"Seventeen letters", "a name has 16 characters at most; \"Seventeen letters\" has 17"},
        {"Tour \u00c9st", "not \"\u00c9\""},
        {"Caf\xe9", "not \"\xe9\""},
        {"Tab\there", "not 0x09"},
        {"Del\x7f", "not 0x7F"},
        {"\u00c9 and seventeen", "characters from space to ~"},
    };
    for (const auto& c : cases) {
        const std::string problem = LoudspeakerInfo::NameProblem(c.text);
        // An empty expectation needs its own branch, because find("") succeeds in any string and
        // would accept every message.
        if (c.problem.empty())
            EXPECT_EQ(problem, "") << c.text;
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << ": " << problem;
    }
}

TEST(PresetRecord, LayoutOfTheLoudspeakerData)
{
    PresetRecord r;
    r.left = -3;
    r.value = 1.0f;
    r.id = 105;
    r.model = 6;
    r.settings.delay = 0x0102;
    r.info.SetName("Sub");
    r.info.number = 5;
    r.info.group = 3;
    r.info.deviceByte25 = 0x55;
    r.mode = 2;
    r.status = {9, 8, 7, 6};
    r.shownMode = 2;
    const auto b = r.Bytes();
    // As a little-endian 32-bit integer -3 is FD FF FF FF, so bytes 4 and 7 check both ends of the
    // field.
    EXPECT_EQ(b[4], 0xFD);
    EXPECT_EQ(b[7], 0xFF);
    EXPECT_EQ(b[51], 0x3F); // 1.0f = 0x3F800000
    EXPECT_EQ(b[64], 105);
    EXPECT_EQ(b[68], 6);
    EXPECT_EQ(b[70], 0x02);
    EXPECT_EQ(b[71], 0x01);
    EXPECT_EQ(b[114], 'S');
    // The offsets inside the loudspeaker record carry over: 114 + 16 = 130 for number, 114 + 17 =
    // 131 for group.
    EXPECT_EQ(b[130], 5);
    EXPECT_EQ(b[131], 3);
    EXPECT_EQ(b[139], 0x55);
    EXPECT_EQ(b[140], 2);
    EXPECT_EQ(b[144], 9);
    EXPECT_EQ(b[147], 6);
    EXPECT_EQ(b[152], 2);
    EXPECT_EQ(PresetRecord::Read(b), r);
}

} // namespace
