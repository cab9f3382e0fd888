/*
 * Compares the frame code with bytes worked out by hand, so that a mistake shared by a packer and
 * its reader cannot hide. Finished frames, the checksum, the reply check and the number packings
 * each have a table or a few spoiled frames of their own. The tests share no state and can run in
 * any order.
 */
#include "comm/Frames.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Frames, BuildersMatchHandComputedFrames)
{
    // The byte before 0xF7 is the XOR of everything after 0xF0. For probe 5 that is
    // 31^05^7F^00^00^0E = 45 in hex.
    const struct {
        const char* what;
        Bytes built;
        Bytes expected;
    } cases[] = {
        {"online", frames::BuildEditorOnline(true), {0xF0, 0x31, 0x7F, 0x7F, 0x03, 0x01, 0x00, 0x20, 0x01, 0x12, 0xF7}},
        {"offline",
         frames::BuildEditorOnline(false),
         {0xF0, 0x31, 0x7F, 0x7F, 0x03, 0x01, 0x00, 0x20, 0x00, 0x13, 0xF7}},
        {"probe 5", frames::BuildIdentifyProbe(5), {0xF0, 0x31, 0x05, 0x7F, 0x00, 0x00, 0x0E, 0x45, 0xF7}},
        {"probe 0", frames::BuildIdentifyProbe(0), {0xF0, 0x31, 0x00, 0x7F, 0x00, 0x00, 0x0E, 0x40, 0xF7}},
        {"probe 15", frames::BuildIdentifyProbe(15), {0xF0, 0x31, 0x0F, 0x7F, 0x00, 0x00, 0x0E, 0x4F, 0xF7}},
        {"status request",
         frames::BuildDeviceFrame(Bytes{0x02, 0x00, 0x03, 0x00, 0x01, 0x01}, {}),
         {0xF0, 0x31, 0x02, 0x00, 0x03, 0x00, 0x01, 0x01, 0x30, 0xF7}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected) << c.what;
}

TEST(Frames, ChecksumSkipsTheStartAndStaysSevenBit)
{
    const Bytes frame = {0xF0, 0x31, 0x7F, 0x7F, 0x03, 0x01, 0x00, 0x20, 0x01};
    EXPECT_EQ(frames::Checksum(frame), 0x12);
    // With length 1 there is only the skipped start byte, so the XOR stays 0.
    EXPECT_EQ(frames::Checksum(frame.data(), 1), 0x00);
    const Bytes high = {0xF0, 0x7F, 0x7E, 0x01};
    EXPECT_EQ(frames::Checksum(high), 0x7F ^ 0x7E ^ 0x01);
}

TEST(Frames, ValidReplyNeedsChecksumDirectionAndLength)
{
    const Bytes good = {0xF0, 0x31, 0x00, 0x7F, 0x00, 0x01, 0x0F, 0x04, 0x44, 0xF7};
    ASSERT_EQ(frames::Checksum(good.data(), 8), 0x44);
    Bytes badSum = good;
    badSum[8] ^= 0x01;
    Bytes request = good;
    request[5] = 0x00;
    // The checksum is made anew, which leaves the direction byte at index 5 as the one reason to
    // refuse the frame.
    request[8] = frames::Checksum(request.data(), 8);
    // Its checksum is right (31^00 = 31), so the length has to be what fails it.
    const Bytes tooShort = {0xF0, 0x31, 0x00, 0x31, 0xF7};
    EXPECT_TRUE(frames::IsValidDeviceReply(good));
    EXPECT_FALSE(frames::IsValidDeviceReply(badSum));
    EXPECT_FALSE(frames::IsValidDeviceReply(request));
    EXPECT_FALSE(frames::IsValidDeviceReply(tooShort));
}

TEST(Frames, PackingsRoundTripTheirRanges)
{
    // 1383 is 10 * 128 + 103, giving the groups 0x0A and 0x67. Put16 writes the low group first,
    // Put14 the high one.
    const struct {
        std::uint16_t value;
        Bytes sixteen;
        Bytes fourteen;
    } cases[] = {
        {0, {0x00, 0x00, 0x00}, {0x00, 0x00}},
        {1383, {0x67, 0x0A, 0x00}, {0x0A, 0x67}},
        {16383, {0x7F, 0x7F, 0x00}, {0x7F, 0x7F}},
        {65535, {0x7F, 0x7F, 0x03}, {0x7F, 0x7F}},
    };
    for (const auto& c : cases) {
        Bytes out(3);
        frames::Put16(c.value, out.data());
        EXPECT_EQ(out, c.sixteen) << c.value;
        EXPECT_EQ(frames::Get16(out.data()), c.value);
        Bytes two(2);
        frames::Put14(c.value, two.data());
        EXPECT_EQ(two, c.fourteen) << c.value;
    }
    Bytes four(4);
    // Four seven-bit groups, lowest first: 0xABCDEF & 0x7F is 0x6F, and the top group, after a
    // shift by 21, is 5.
    frames::Put28(0x0ABCDEF, four.data());
    EXPECT_EQ(four, (Bytes{0x6F, 0x1B, 0x2F, 0x05}));
    EXPECT_EQ(frames::Get28(four.data()), 0x0ABCDEFu);
}

TEST(Frames, CoefficientsTakeTheTopBitsOfTwoPointTwentyNine)
{
    // 1.0 scales to 2^29. Dropping the low four bits leaves 2^25, which is 16 in the highest
    // seven-bit group, hence 0x10 in the last byte.
    const struct {
        float coefficient;
        Bytes expected;
    } cases[] = {
        {1.0f, {0x00, 0x00, 0x00, 0x10}},
        {-1.0f, {0x00, 0x00, 0x00, 0x70}},
        {0.0f, {0x00, 0x00, 0x00, 0x00}},
        // 2^-25 scales to 16: exactly bit 4, the lowest one kept.
        {1.0f / 33554432.0f, {0x01, 0x00, 0x00, 0x00}},
        // Beyond the range: clamped to the largest value, not wrapped.
        {8.0f, {0x7F, 0x7F, 0x7F, 0x3F}},
    };
    for (const auto& c : cases) {
        Bytes out(4);
        frames::PutCoefficient(c.coefficient, out.data());
        EXPECT_EQ(out, c.expected) << c.coefficient;
    }
}

} // namespace
