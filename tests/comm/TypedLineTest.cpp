/*
 * Checks the typed messages and replies against literal frames, in both directions. Messages go
 * through line::Encode and are compared with bytes written out by hand or with the untyped
 * builders; replies go through line::DecodeReply and are compared with whole structs. Frames that
 * must be refused are also run through CFrameDispatcher with a recording client, so the decoder
 * and the dispatcher are held to the same rules. The tests share no state, and each table row
 * carries a label that names it when it fails.
 */
#include "comm/FrameDispatcher.h"
#include "comm/Frames.h"
#include "comm/LineMessages.h"
#include "comm/LineReplies.h"
#include "comm/Messages.h"
#include "tests/comm/RecordingClient.h"
#include "tests/comm/ReplyFrames.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// The typed line on its own: each message encodes to its frame, each reply
// decodes from its frame, and what is malformed decodes to nothing.

namespace {

using test_frames::Counting;
using test_frames::Reply;

using Bytes = std::vector<std::uint8_t>;

// The expected bytes are literals, so a mistake in the encoder can't hide in them. The byte before
// F7 is the XOR of everything between F0 and itself: for the probe of ID 5, 31^05^7F^00^00^0E =
// 45. Numbers go out in seven-bit groups, lowest first: 1383 = 10 * 128 + 103 becomes 67 0A 00. A
// short name is filled with zeros to 16 bytes.
TEST(TypedLine, EachMessageEncodesToItsFrame)
{
    const struct {
        const char* what;
        line::Message message;
        Bytes frame;
    } cases[] = {
        {"editor online", line::EditorOnline{true}, {0xF0, 0x31, 0x7F, 0x7F, 0x03, 0x01, 0x00, 0x20, 0x01, 0x12, 0xF7}},
        {"editor offline",
         line::EditorOnline{false},
         {0xF0, 0x31, 0x7F, 0x7F, 0x03, 0x01, 0x00, 0x20, 0x00, 0x13, 0xF7}},
        {"identify probe for ID 5", line::IdentifyProbe{5}, {0xF0, 0x31, 0x05, 0x7F, 0x00, 0x00, 0x0E, 0x45, 0xF7}},
        {"status request to 2 of group 0",
         line::StatusRequest{{2, 0}},
         {0xF0, 0x31, 0x02, 0x00, 0x03, 0x00, 0x01, 0x01, 0x30, 0xF7}},
        {"a delay of 1383 samples",
         line::SettingsValueSet{{1, 3}, 28, 1383},
         {0xF0, 0x31, 0x01, 0x03, 0x03, 0x01, 0x02, 0x00, 0x1C, 0x67, 0x0A, 0x00, 0x42, 0xF7}},
        {"feedback remover on, to the group",
         line::InfoValueSet{{0x7F, 3}, 22, 1},
         {0xF0, 0x31, 0x7F, 0x03, 0x03, 0x01, 0x01, 0x00, 0x16, 0x01, 0x59, 0xF7}},
        {"new group",
         line::GroupSet{{0, 1}, 1},
         {0xF0, 0x31, 0x00, 0x01, 0x03, 0x01, 0x01, 0x00, 0x11, 0x01, 0x23, 0xF7}},
        {"everything muted",
         line::MuteSet{{0x7F, 0x7F}, true},
         {0xF0, 0x31, 0x7F, 0x7F, 0x03, 0x01, 0x01, 0x00, 0x12, 0x01, 0x21, 0xF7}},
        {"store the settings",
         line::StoreCommand{{4, 2}, line::StoreCommand::kSettingsPage, 1},
         {0xF0, 0x31, 0x04, 0x02, 0x03, 0x01, 0x02, 0x11, 0x01, 0x27, 0xF7}},
        {"filters clear",
         line::FiltersClear{{0, 0}},
         {0xF0, 0x31, 0x00, 0x00, 0x03, 0x01, 0x01, 0x02, 0x00, 0x01, 0x31, 0xF7}},
        {"a four-letter name", line::NameSet{{0, 0}, "ABCD"}, {0xF0, 0x31, 0x00, 0x00, 0x03, 0x01, 0x01, 0x03, 0x41,
                                                               0x42, 0x43, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x35, 0xF7}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(line::Encode(c.message), c.frame) << c.what;
}

TEST(TypedLine, TheLongMessagesEncodeAsTheirBuildersDo)
{
    // Both patterns stay below 0x80, as data bytes between F0 and F7 must: the settings end at 35
    // * 3 = 105, the information at 0x5A.
    std::array<std::uint8_t, 36> settings{};
    std::array<std::uint8_t, 26> info{};
    for (std::size_t i = 0; i < settings.size(); ++i)
        settings[i] = static_cast<std::uint8_t>(i * 3);
    for (std::size_t i = 0; i < info.size(); ++i)
        info[i] = static_cast<std::uint8_t>(0x41 + i);
    const std::array<float, 10> coefficients{1.0f, -1.0f, 0.5f, 0.0f, 0.25f, -0.125f, 0.75f, 0.0f, 1.5f, -0.5f};
    const DeviceAddress to{3, 2};

    const Bytes block = line::Encode(line::SettingsBlockSet{to, settings});
    EXPECT_EQ(block, messages::SettingsBlockSet(to, settings));
    // The fixed length catches what the comparison above can't: both encoders dropping or adding
    // the same bytes.
    EXPECT_EQ(block.size(), 48u);
    const Bytes infoBlock = line::Encode(line::InfoBlockSet{to, info});
    EXPECT_EQ(infoBlock, messages::InfoBlockSet(to, info));
    EXPECT_EQ(infoBlock.size(), 36u);
    const Bytes crossover = line::Encode(line::CrossoverFilterSet{to, 32, 20, coefficients});
    EXPECT_EQ(crossover, messages::CrossoverFilterSet(to, 32, 20, coefficients));
    // 52 is 10 bytes ahead of the coefficients, 10 * 4 for them, the checksum and F7. The length
    // is asserted because the ranges below index into the frame. With the lowest seven bits first,
    // 00 00 00 10 is 2^25 and 00 00 00 70 is 2^28 - 2^25, so the two samples fit a 28-bit two's
    // complement number with 25 fraction bits.
    ASSERT_EQ(crossover.size(), 52u);
    // A coefficient of 1.0 goes out as 00 00 00 10, -1.0 as 00 00 00 70.
    EXPECT_EQ(Bytes(crossover.begin() + 10, crossover.begin() + 18),
              (Bytes{0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x70}));
}

TEST(TypedLine, OnlySingleValuesHaveASettingAndOnlyTheStatusRequestAwaitsAReply)
{
    const struct {
        const char* what;
        line::Message message;
        // The key packs two bytes into each half: page and number, then loudspeaker and group.
        // Parameter 12 on page 2 to {1, 3} gives 0x020C and 0x0103. Messages that set a block, a
        // name, a group or a mute have no key.
        std::optional<line::SettingKey> setting;
        bool awaits;
    } cases[] = {
        {"settings value", line::SettingsValueSet{{1, 3}, 12, 20}, line::SettingKey{0x020C, 0x0103}, false},
        {"information byte", line::InfoValueSet{{0x7F, 3}, 22, 1}, line::SettingKey{0x0116, 0x7F03}, false},
        // A crossover parameter is the settings parameter of the same number.
        {"crossover", line::CrossoverFilterSet{{1, 3}, 32, 20, {}}, line::SettingKey{0x0220, 0x0103}, false},
        {"group", line::GroupSet{{1, 3}, 4}, std::nullopt, false},
        {"mute", line::MuteSet{{1, 3}, true}, std::nullopt, false},
        {"name", line::NameSet{{1, 3}, "A"}, std::nullopt, false},
        {"settings block", line::SettingsBlockSet{{1, 3}, {}}, std::nullopt, false},
        {"status request", line::StatusRequest{{1, 3}}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(line::SettingOf(c.message), c.setting) << c.what;
        EXPECT_EQ(line::AwaitsReply(c.message), c.awaits) << c.what;
    }
    // Another address is another setting of the same parameter.
    EXPECT_EQ(line::SettingOf(line::SettingsValueSet{{2, 3}, 12, 20})->parameter,
              line::SettingOf(line::SettingsValueSet{{1, 3}, 12, 7})->parameter);
}

// Counts 1 to N, the same run that Counting puts into the frames, so a decoder that starts one
// byte early or swaps two bytes gives a different array.
template <std::size_t N> std::array<std::uint8_t, N> CountingArray()
{
    std::array<std::uint8_t, N> a{};
    for (std::size_t i = 0; i < N; ++i)
        a[i] = static_cast<std::uint8_t>(i + 1);
    return a;
}

// The two feedback filter bytes come highest first, unlike the values in the set messages: 7 and 8
// decode to 7 * 128 + 8 = 904. Data beyond the eight status bytes is ignored, and an identify
// reply may lack its item byte. Loudspeaker 15 is the highest address that is accepted.
TEST(TypedLine, RepliesDecodeIntoTheirStructs)
{
    const struct {
        const char* what;
        Bytes frame;
        line::Reply reply;
    } cases[] = {
        {"identify reply", {0xF0, 0x31, 0x00, 0x7F, 0x00, 0x01, 0x0F, 0x04, 0x44, 0xF7}, line::IdentifyReply{0, 0}},
        {"identify reply without an item", frames::BuildDeviceFrame(Bytes{0x04, 0x00, 0x02, 0x01, 0x0F}, {}),
         line::IdentifyReply{4, 2}},
        {"status reply", Reply(2, 0x01, 0x01, {0, 40, 0, 50, 100, 100, 0, 3}),
         line::StatusReply{2, 0, 40, 0, 50, 100, 100, 3}},
        {"status reply with the feedback filters in both bytes", Reply(2, 0x01, 0x01, Counting(8)),
         line::StatusReply{2, 1, 2, 3, 4, 5, 6, 7 * 128 + 8}},
        {"status reply with more data", Reply(2, 0x01, 0x01, Counting(9)),
         line::StatusReply{2, 1, 2, 3, 4, 5, 6, 7 * 128 + 8}},
        {"info block", Reply(5, 0x01, 0x12, Counting(26)), line::InfoBlockReply{5, CountingArray<26>()}},
        {"settings block", Reply(15, 0x02, 0x12, Counting(36)), line::SettingsBlockReply{15, CountingArray<36>()}},
        {"identity reply",
         {0xF0, 0x7E, 0x03, 0x06, 0x02, 0x31, 0x10, 0x00, 0x01, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0xF7},
         line::IdentityReply{3, {0x0A, 0x0B, 0x0C, 0x0D}}},
    };
    for (const auto& c : cases) {
        const auto decoded = line::DecodeReply(c.frame);
        // Asserted, since the next line dereferences the result and an empty optional must not be
        // read.
        ASSERT_TRUE(decoded) << c.what;
        EXPECT_EQ(*decoded, c.reply) << c.what;
    }
}

TEST(TypedLine, AMalformedReplyIsRefusedAndNeverReachesTheClient)
{
    Bytes badSum = Reply(2, 0x01, 0x01, Counting(8));
    badSum[badSum.size() - 2] ^= 0x01;
    // Reply adds ten bytes around its data, so nine less than the maximum makes a frame exactly
    // one byte too long; the last line of the test holds that sum to account.
    Bytes tooLong = Reply(2, 0x01, 0x01, Counting(line::kMaxFrameLength - 9));
    Bytes noEnd = Reply(2, 0x01, 0x01, Counting(8));
    noEnd.back() = 0x00;
    // Several rows differ from an accepted frame in one respect only: 7 status bytes for 8, 25
    // information bytes for 26, 35 settings bytes for 36, device byte 16 for 15. Others are well
    // formed but are no reply the client is told of, such as the acknowledge and the handshake.
    const struct {
        const char* what;
        Bytes frame;
    } cases[] = {
        {"status reply one byte short", Reply(2, 0x01, 0x01, Counting(7))},
        {"info block short", Reply(5, 0x01, 0x12, Counting(25))},
        {"settings block short", Reply(15, 0x02, 0x12, Counting(35))},
        {"identity reply short", {0xF0, 0x7E, 0x03, 0x06, 0x02, 0x31, 0x10, 0x00, 0x01, 0x00, 0x0A, 0xF7}},
        {"longer than a frame may be", tooLong},
        {"settings block on the information page's item", Reply(15, 0x03, 0x12, Counting(36))},
        {"a status item on the processing page", Reply(2, 0x02, 0x01, Counting(8))},
        {"unknown item", Reply(1, 0x01, 0x05, Counting(30))},
        {"device notice", Reply(1, 0x7F, 0x00, Counting(3))},
        {"acknowledge", Reply(6, 0x00, 0x00, {})},
        {"model code out of range", Reply(3, 0x0F, 0x04, {}, 0x08)},
        {"device byte 16", Reply(16, 0x02, 0x12, Counting(36))},
        {"device byte 0x7F", Reply(0x7F, 0x01, 0x01, Counting(8))},
        {"bad checksum", badSum},
        {"no end byte", noEnd},
        {"echoed request", frames::BuildDeviceFrame(Bytes{0x02, 0x00, 0x03, 0x00, 0x01, 0x01}, Counting(8))},
        {"identity request", {0xF0, 0x7E, 0x03, 0x06, 0x01, 0xF7}},
        {"identity reply from 16",
         {0xF0, 0x7E, 0x10, 0x06, 0x02, 0x31, 0x10, 0x00, 0x01, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0xF7}},
        {"handshake", {0xF0, 0x7E, 0x03, 0x7F, 0x00, 0xF7}},
        {"other family", {0xF0, 0x43, 0x01, 0x02, 0xF7}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(line::DecodeReply(c.frame)) << c.what;
        // A new client and dispatcher for each frame, so a recorded call can only come from the
        // frame under test.
        RecordingClient client;
        CFrameDispatcher dispatcher(client);
        dispatcher.Dispatch(c.frame);
        EXPECT_TRUE(client.calls.empty()) << c.what;
    }
    EXPECT_EQ(tooLong.size(), line::kMaxFrameLength + 1);
}

} // namespace
