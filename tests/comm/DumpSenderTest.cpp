/*
 * Runs a dump sender against a loudspeaker played by the test, then checks the functions that
 * build its messages. Pump steps the sender and gathers what it writes; Answer puts a reply
 * through the dispatcher and pumps again, so a test reads as question and answer. A chunk goes out
 * as an attention, a header, its packets and an EOF, each waiting for a reply, and a CANCEL closes
 * the transfer after the last chunk. Time stands still unless a test adds to the clock, which
 * makes the timeouts exact.
 */
#include "comm/DumpSender.h"

#include "comm/DumpMessages.h"
#include "comm/FrameDispatcher.h"
#include "comm/Frames.h"
#include "tests/comm/RecordingClient.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Ending = CDumpSender::Ending;

// A chunk is a four-character tag, the length in four bytes with the lowest first, and then the
// data. The data counts up from `first` and wraps at 256: 113 bytes from 0x7C end with 0xEC. The
// tag must have at least four characters, as they are copied unchecked.
Bytes Chunk(const char* tag, std::size_t length, std::uint8_t first = 0x7C)
{
    Bytes chunk(tag, tag + 4);
    for (int i = 0; i < 4; ++i)
        chunk.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    for (std::size_t i = 0; i < length; ++i)
        chunk.push_back(static_cast<std::uint8_t>(first + i));
    return chunk;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An answer of six bytes: 0x7F is ACK, 0x7E is NAK and 0x7D is CANCEL. The value matters to these
// tests only for a CANCEL, where it is the error code.
Bytes Universal(std::uint8_t device, std::uint8_t subId, std::uint8_t value = 0)
{
    return {0xF0, 0x7E, device, subId, value, 0xF7};
}

// A sender on a dispatcher that the test answers through, with a clock the
// test moves.
class DumpSenderTest : public ::testing::Test {
protected:
    // Replaces the sender but keeps the dispatcher, with its partner, and the collected outcome. A
    // test that starts again after an ending has to reset the outcome first, or Collect reports a
    // second one.
    void Start(const Bytes& image, std::uint8_t device = 2, std::uint8_t group = 3)
    {
        sender = std::make_unique<CDumpSender>(image, device, group, line, [this](std::span<const std::uint8_t> f) {
            // The span is only a view of the frame, so its bytes are copied for the later
            // comparisons.
            sent.emplace_back(f.begin(), f.end());
        });
        sender->Start(now);
    }

    // Runs passes enough to reach the next wait, or the end; what was written.
    std::vector<Bytes> Pump()
    {
        // Emptied first, so the result holds only the frames of this round.
        sent.clear();
        for (int i = 0; i < 8; ++i)
            Collect(sender->Step(now));
        return sent;
    }

    // A pass can carry progress, an outcome, both or neither. The outcome may come only once in a
    // transfer.
    void Collect(const CDumpSender::Pass& pass)
    {
        if (pass.progress)
            progress.push_back(*pass.progress);
        if (pass.outcome) {
            EXPECT_FALSE(outcome) << "a second outcome";
            outcome = pass.outcome;
        }
    }

    std::vector<Bytes> Answer(const Bytes& frame)
    {
        line.Dispatch(frame);
        return Pump();
    }
    std::vector<Bytes> Ack(std::uint8_t device = 2) { return Answer(Universal(device, 0x7F)); }
    // Answers the attention, which is the same device frame with 0x00 where this one has 0x01. The
    // later steps of a chunk are answered by Ack instead.
    std::vector<Bytes> Acknowledge(std::uint8_t device = 2, std::uint8_t group = 3)
    {
        return Answer(frames::BuildDeviceFrame(Bytes{device, group, 0x03, 0x01, 0x00, 0x00}, {}));
    }

    // The order of these members matters: the dispatcher is built on the client and the sender on
    // the dispatcher. Destruction runs in reverse, so the sender goes before the line it was
    // given.
    RecordingClient client;
    CFrameDispatcher line{client};
    std::unique_ptr<CDumpSender> sender;
    std::vector<Bytes> sent;
    std::vector<int> progress;
    std::optional<CDumpSender::Outcome> outcome;
    std::int64_t now = 1000;
};

// The chunks take 8 + 113 and 8 + 3 bytes, 132 in all. Packet data therefore begins at 8, 120 and
// 129, and progress reads 6, 90 and 97 percent after whole-number division.
TEST_F(DumpSenderTest, SendsEveryChunkWithItsExactFramesAndEndsWithCancel)
{
    // 113 data bytes from 0x7C on: the first group already carries top bits.
    Start(Chunk("AFD ", 113) + Chunk("AED ", 3, 0x10));

    EXPECT_EQ(Pump(), (std::vector<Bytes>{{0xF0, 0x31, 0x02, 0x03, 0x03, 0x00, 0x00, 0x00, 0x33, 0xF7}}));
    EXPECT_EQ(Acknowledge(), (std::vector<Bytes>{{0xF0, 0x7E, 0x02, 0x07, 0x01, 0x00, 'A', 'F', 'D', ' ', 0x71, 0x00,
                                                  0x00, 0x00, 0xF7}}));

    const std::vector<Bytes> full = Ack();
    ASSERT_EQ(full.size(), 1u);
    const Bytes& packet = full[0];
    // Seven bytes come before the data, then 112 data bytes encoded as 128, then the checksum and
    // 0xF7: 7 + 128 + 2 = 137.
    ASSERT_EQ(packet.size(), 137u);
    // Byte 6 is the encoded size less one, 128 - 1 = 0x7F. Byte 7 holds the top bits of the first
    // seven data bytes, 0x7C to 0x82: only the last three have one, which gives 0x07.
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 16),
              (Bytes{0xF0, 0x7E, 0x02, 0x07, 0x02, 0x00, 0x7F, 0x07, 0x7C, 0x7D, 0x7E, 0x7F, 0x00, 0x01, 0x02, 0x7F}));
    EXPECT_EQ(packet[135], frames::Checksum(packet.data(), 135));
    EXPECT_EQ(packet[136], 0xF7);

    // The 113th byte, 0xEC, alone in the second packet.
    EXPECT_EQ(Ack(), (std::vector<Bytes>{{0xF0, 0x7E, 0x02, 0x07, 0x02, 0x01, 0x01, 0x40, 0x6C, 0x55, 0xF7}}));
    EXPECT_EQ(Ack(), (std::vector<Bytes>{{0xF0, 0x7E, 0x02, 0x7B, 0x00, 0xF7}}));

    // The next chunk starts with its own attention.
    EXPECT_EQ(Ack(), (std::vector<Bytes>{{0xF0, 0x31, 0x02, 0x03, 0x03, 0x00, 0x00, 0x00, 0x33, 0xF7}}));
    EXPECT_EQ(Acknowledge()[0][6], 'A');
    EXPECT_EQ(Ack(),
              (std::vector<Bytes>{{0xF0, 0x7E, 0x02, 0x07, 0x02, 0x00, 0x03, 0x00, 0x10, 0x11, 0x12, 0x69, 0xF7}}));
    EXPECT_EQ(Ack(), (std::vector<Bytes>{{0xF0, 0x7E, 0x02, 0x7B, 0x00, 0xF7}}));
    EXPECT_FALSE(outcome);
    // CANCEL closes a successful transfer too, and the outcome comes only now, not with the last
    // EOF.
    EXPECT_EQ(Ack(), (std::vector<Bytes>{{0xF0, 0x7E, 0x02, 0x7D, 0x00, 0xF7}}));

    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result, 0);
    EXPECT_EQ(outcome->ending, Ending::Complete);
    // Each acknowledged packet reports where its data began in the image of 132 bytes.
    EXPECT_EQ(progress, (std::vector<int>{8 * 100 / 132, 120 * 100 / 132, 129 * 100 / 132}));
    EXPECT_TRUE(Pump().empty()) << "nothing after the end";
}

TEST_F(DumpSenderTest, EmptyImageSendsCancelAtOnceAndEndsComplete)
{
    // With no chunk there is no attention and no wait: the first round of passes writes the CANCEL
    // and ends with result 0.
    Start({});
    EXPECT_EQ(Pump(), (std::vector<Bytes>{{0xF0, 0x7E, 0x02, 0x7D, 0x00, 0xF7}}));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result, 0);
    EXPECT_EQ(outcome->ending, Ending::Complete);
}

TEST_F(DumpSenderTest, EmptyChunkGoesFromItsHeaderStraightToEof)
{
    Start(Chunk("AED ", 0));
    Pump();
    // Byte 10 is the lowest part of the length in the header. With a length of 0 no packet is
    // sent, and the ACK of the header brings the EOF.
    EXPECT_EQ(Acknowledge()[0][10], 0x00);
    EXPECT_EQ(Ack(), (std::vector<Bytes>{{0xF0, 0x7E, 0x02, 0x7B, 0x00, 0xF7}}));
}

TEST_F(DumpSenderTest, PacketNumbersWrapAfter128AndNakResendsTheSamePacket)
{
    Start(Chunk("AFD ", 129 * dump::kPacketData));
    Pump();
    Acknowledge();
    std::vector<Bytes> packets = Ack();
    const Bytes first = packets.at(0);
    EXPECT_EQ(Answer(Universal(2, 0x7E)), std::vector<Bytes>{first}) << "NAK: the same packet again";
    // The packet that was sent twice is counted once, so an index in this list is the packet's
    // place in the transfer.
    std::vector<int> numbers = {first[5]};
    for (int i = 1; i < 129; ++i) {
        packets = Ack();
        ASSERT_EQ(packets.size(), 1u);
        ASSERT_EQ(packets[0].size(), 137u);
        numbers.push_back(packets[0][5]);
    }
    // The number has seven bits: the 128th packet carries 127 and the 129th starts again at 0.
    EXPECT_EQ(numbers[127], 127);
    EXPECT_EQ(numbers[128], 0);
    EXPECT_EQ(Ack(), (std::vector<Bytes>{{0xF0, 0x7E, 0x02, 0x7B, 0x00, 0xF7}}));
}

TEST_F(DumpSenderTest, LoudspeakerCancelEndsWithItsCodeAndAStrayAnswerGivesUpQuietly)
{
    Start(Chunk("AFD ", 300));
    Pump();
    Acknowledge();
    Ack();
    EXPECT_TRUE(Answer(Universal(2, 0x7D, 12)).empty());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result, 1);
    EXPECT_EQ(outcome->ending, Ending::Cancelled);
    EXPECT_EQ(outcome->errorCode, 12);

    // A NAK to the header is no answer the sender expects.
    outcome.reset();
    // After a packet a NAK brings the same packet again; in the wait after the header it ends the
    // transfer instead.
    Start(Chunk("AFD ", 300));
    Pump();
    Acknowledge();
    EXPECT_TRUE(Answer(Universal(2, 0x7E)).empty()) << "no CANCEL when the sender gives up";
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result, 1);
    EXPECT_EQ(outcome->ending, Ending::GaveUp);
}

TEST_F(DumpSenderTest, EveryWaitEndsAfterThreeSecondsWithCancelButTheVerifyingOneAfterThirty)
{
    // Answers that bring the sender into each of its four waits; after EOF
    // the loudspeaker verifies what it took before it answers.
    const struct {
        const char* what;
        int answers;
        int timeoutMs;
    } waits[] = {{"attention", 0, CDumpSender::kAnswerTimeoutMs},
                 {"header", 1, CDumpSender::kAnswerTimeoutMs},
                 {"packet", 2, CDumpSender::kAnswerTimeoutMs},
                 {"EOF", 3, 30000}};
    for (const auto& wait : waits) {
        outcome.reset();
        // Ten bytes fit in one packet, so three answers are enough to reach the wait after EOF.
        Start(Chunk("AFD ", 10));
        Pump();
        for (int i = 0; i < wait.answers; ++i)
            i == 0 ? Acknowledge() : Ack();
        // One millisecond short of the limit nothing may happen; the next one brings the CANCEL
        // and the outcome.
        now += wait.timeoutMs - 1;
        EXPECT_TRUE(Pump().empty()) << wait.what;
        EXPECT_FALSE(outcome) << wait.what;
        now += 1;
        EXPECT_EQ(Pump(), (std::vector<Bytes>{{0xF0, 0x7E, 0x02, 0x7D, 0x00, 0xF7}})) << wait.what;
        ASSERT_TRUE(outcome) << wait.what;
        EXPECT_EQ(outcome->result, 1);
        EXPECT_EQ(outcome->ending, Ending::TimedOut);
    }
}

TEST_F(DumpSenderTest, TheTargetsAcknowledgeMakesItThePartner)
{
    ASSERT_EQ(line.Partner(), 1);
    Start(Chunk("AFD ", 10), 5, 2);
    EXPECT_EQ(Pump(), (std::vector<Bytes>{frames::BuildDeviceFrame(Bytes{5, 2, 0x03, 0x00, 0x00, 0x00}, {})}));
    EXPECT_EQ(Acknowledge(5, 2).at(0)[2], 5) << "the header goes to the new partner";
    EXPECT_EQ(line.Partner(), 5);

    // Silence before any acknowledge: the CANCEL goes to the target.
    Start(Chunk("AFD ", 10), 7, 0);
    Pump();
    now += CDumpSender::kAnswerTimeoutMs;
    // The partner is still 5 from the transfer before, yet the CANCEL carries 7.
    EXPECT_EQ(Pump(), (std::vector<Bytes>{{0xF0, 0x7E, 0x07, 0x7D, 0x00, 0xF7}}));
}

TEST(DumpMessages, PackEightBitsIntoSevenAndCountTheEncodedBytes)
{
    // Each group of up to seven bytes is led by one byte of their top bits, the first data byte's
    // bit being 0x40. That is why 0x80, 0x01 gives 0x40, 0x00, 0x01, and why an eighth byte, 0x88,
    // opens a new group as 0x40, 0x08.
    const struct {
        Bytes data;
        Bytes encoded;
    } cases[] = {
        {{0x80, 0x01}, {0x40, 0x00, 0x01}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F}},
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88}, {0x00, 1, 2, 3, 4, 5, 6, 7, 0x40, 0x08}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        Bytes out;
        dump::Encode(c.data, out);
        EXPECT_EQ(out, c.encoded);
        EXPECT_EQ(dump::EncodedSize(c.data.size()), c.encoded.size());
    }
    // A full packet: 112 / 7 = 16 groups of 8 bytes.
    EXPECT_EQ(dump::EncodedSize(112), 128u);
    // The header carries the length in 28 bits, low group first.
    EXPECT_EQ(dump::Header(3, {'A', 'E', 'D', ' '}, 0x0FEDCBA),
              (Bytes{0xF0, 0x7E, 0x03, 0x07, 0x01, 0x00, 'A', 'E', 'D', ' ', 0x3A, 0x39, 0x7B, 0x07, 0xF7}));
}

// The codes have gaps; one that falls in a gap or past the last entry reads as Unknown.
TEST(DumpMessages, NameEveryErrorCode)
{
    const struct {
        std::uint8_t code;
        const char* text;
    } cases[] = {
        {1, "The number of the packet is not correct"},
        {2, "The packet has an error for 3 times"},
        {3, "The handshake message is out of time"},
        {4, "The id of the transmitter is not correct"},
        {5, "The id of the receiver is not correct"},
        {10, "The type of dump is not valid"},
        {11, "The size of dump is not valid"},
        {12, "The data of dump is corrupted"},
        {15, "The crypted file is not valid"},
        {20, "The flash verify failed"},
        {21, "The eeprom verify failed"},
        {0, "Unknown"},
        {6, "Unknown"},
        {127, "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dump::ErrorText(c.code), c.text) << int(c.code);
}

} // namespace
