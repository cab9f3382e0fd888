/*
 * Compares the frames made by the message builders, byte for byte, with frames worked out by hand.
 * Each builder takes an address of device and group and returns a complete frame from F0 to F7.
 * Small messages are checked whole, while the name, the blocks and the crossover filter are
 * checked by length, position and the encoding of their values.
 */
#include "comm/Messages.h"

#include "comm/Frames.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Messages, SmallMessagesMatchHandComputedFrames)
{
    // The checksum before F7 is the XOR of the bytes between F0 and itself. For the status
    // request: 31 ^ 02 ^ 00 ^ 03 ^ 00 ^ 01 ^ 01 = 30. A settings value takes three 7-bit groups,
    // lowest first, so 1383 = 10 * 128 + 103 becomes 67 0A 00, while an info value takes a single
    // byte.
    const struct {
        const char* what;
        Bytes built;
        Bytes expected;
    } cases[] = {
        {"delay 1383 samples",
         messages::SettingsValueSet({2, 0}, 28, 1383),
         {0xF0, 0x31, 0x02, 0x00, 0x03, 0x01, 0x02, 0x00, 0x1C, 0x67, 0x0A, 0x00, 0x42, 0xF7}},
        {"linked gain to group 3",
         messages::SettingsValueSet({0x7F, 3}, 12, 18),
         {0xF0, 0x31, 0x7F, 0x03, 0x03, 0x01, 0x02, 0x00, 0x0C, 0x12, 0x00, 0x00, 0x53, 0xF7}},
        {"preset SIDE",
         messages::InfoValueSet({1, 0}, 23, 3),
         {0xF0, 0x31, 0x01, 0x00, 0x03, 0x01, 0x01, 0x00, 0x17, 0x03, 0x27, 0xF7}},
        {"group 5",
         messages::GroupSet({0, 4}, 5),
         {0xF0, 0x31, 0x00, 0x04, 0x03, 0x01, 0x01, 0x00, 0x11, 0x05, 0x22, 0xF7}},
        {"mute everything",
         messages::MuteSet({0x7F, 0x7F}, true),
         {0xF0, 0x31, 0x7F, 0x7F, 0x03, 0x01, 0x01, 0x00, 0x12, 0x01, 0x21, 0xF7}},
        {"unmute one",
         messages::MuteSet({4, 2}, false),
         {0xF0, 0x31, 0x04, 0x02, 0x03, 0x01, 0x01, 0x00, 0x12, 0x00, 0x26, 0xF7}},
        {"store settings",
         messages::StoreCommand({2, 1}, 0x02, 1),
         {0xF0, 0x31, 0x02, 0x01, 0x03, 0x01, 0x02, 0x11, 0x01, 0x22, 0xF7}},
        {"store information",
         messages::StoreCommand({2, 1}, 0x01, 1),
         {0xF0, 0x31, 0x02, 0x01, 0x03, 0x01, 0x01, 0x11, 0x01, 0x21, 0xF7}},
        {"filters clear",
         messages::FiltersClear({5, 2}),
         {0xF0, 0x31, 0x05, 0x02, 0x03, 0x01, 0x01, 0x02, 0x00, 0x01, 0x36, 0xF7}},
        {"status request",
         messages::StatusRequest({2, 0}),
         {0xF0, 0x31, 0x02, 0x00, 0x03, 0x00, 0x01, 0x01, 0x30, 0xF7}},
        {"four-letter name", messages::NameSet({0, 0}, "ABCD"), {0xF0, 0x31, 0x00, 0x00, 0x03, 0x01, 0x01, 0x03, 0x41,
                                                                 0x42, 0x43, 0x44, 0,    0,    0,    0,    0,    0,
                                                                 0,    0,    0,    0,    0,    0,    0x35, 0xF7}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected) << c.what;
}

TEST(Messages, NameKeepsSixteenPrintableCharacters)
{
    // The literal is split because a hex escape takes in as many hex digits as follow. Unsplit,
    // the B after E9 and the C after 01 would become part of the escapes.
    const Bytes name = messages::NameSet({0, 0}, "A\xE9"
                                                 "B\x01"
                                                 "CDEFGHIJKLMNOPQRST");
    ASSERT_EQ(name.size(), 26u);
    EXPECT_EQ(Bytes(name.begin() + 8, name.begin() + 24),
              (Bytes{'A', '?', 'B', '?', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N'}));
    // Skips F0 at the start and F7 at the end, the only bytes allowed to have the high bit set.
    for (std::size_t i = 1; i + 1 < name.size(); ++i)
        EXPECT_LT(name[i], 0x80) << i;
    // Stops at a NUL: what follows is not part of the name.
    const Bytes shortName = messages::NameSet({0, 0}, std::string_view("AB\0CD", 5));
    // The length of 5 is given explicitly, or the view would end at the NUL and the builder would
    // never see the letters behind it.
    EXPECT_EQ(Bytes(shortName.begin() + 8, shortName.begin() + 12), (Bytes{'A', 'B', 0, 0}));
}

TEST(Messages, BlocksAndCrossoverHaveTheirLengthsAndLayout)
{
    std::array<std::uint8_t, 36> settings{};
    for (std::size_t i = 0; i < settings.size(); ++i)
        settings[i] = static_cast<std::uint8_t>(i + 0x80); // high bits must not reach the line
    const Bytes block = messages::SettingsBlockSet({3, 1}, settings);
    ASSERT_EQ(block.size(), 48u);
    EXPECT_EQ(Bytes(block.begin() + 2, block.begin() + 8), (Bytes{0x03, 0x01, 0x03, 0x01, 0x02, 0x12}));
    EXPECT_EQ(block[8], 0x00);
    // The last setting was 35 + 0x80 and arrives as 35. Two zero bytes follow the 36 settings, so
    // the block has 38 data bytes and the frame 8 + 38 + 2 = 48.
    EXPECT_EQ(block[43], 35);
    EXPECT_EQ(block[44], 0);
    EXPECT_EQ(block[45], 0);
    // The count of 46 covers what comes before the checksum.
    EXPECT_EQ(block[46], frames::Checksum(block.data(), 46));

    const std::array<std::uint8_t, 26> info{'N'};
    const Bytes infoBlock = messages::InfoBlockSet({3, 1}, info);
    // The info block has no padding: 8 + 26 + 2 = 36.
    ASSERT_EQ(infoBlock.size(), 36u);
    EXPECT_EQ(infoBlock[7], 0x12);
    EXPECT_EQ(infoBlock[6], 0x01);
    EXPECT_EQ(infoBlock[8], 'N');

    std::array<float, 10> coefficients{};
    coefficients[0] = 1.0f;
    coefficients[9] = -1.0f;
    const Bytes xover = messages::CrossoverFilterSet({0x7F, 2}, 32, 20, coefficients);
    // 8 header bytes, index and value, ten coefficients of four bytes, checksum and F7: 8 + 2 + 40
    // + 2 = 52.
    ASSERT_EQ(xover.size(), 52u);
    EXPECT_EQ(Bytes(xover.begin() + 2, xover.begin() + 12),
              (Bytes{0x7F, 0x02, 0x03, 0x01, 0x02, 0x00, 32, 20, 0x00, 0x00}));
    // A coefficient is a 28-bit two's complement number in four 7-bit groups, lowest first, with
    // 1.0 at 2^25. That is 0x10 in the top group, since 0x10 * 2^21 = 2^25. For -1.0 it is 2^28 -
    // 2^25, which gives 0x70. The tenth coefficient starts at 10 + 9 * 4 = 46.
    EXPECT_EQ(Bytes(xover.begin() + 10, xover.begin() + 14), (Bytes{0x00, 0x00, 0x00, 0x10}));
    EXPECT_EQ(Bytes(xover.begin() + 46, xover.begin() + 50), (Bytes{0x00, 0x00, 0x00, 0x70}));
    EXPECT_EQ(xover[50], frames::Checksum(xover.data(), 50));
}

} // namespace
