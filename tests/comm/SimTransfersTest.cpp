/*
 * Feeds the line simulator frames made by the dump, frame and firmware builders and compares what
 * it writes back. The fixture makes a simulator whose output callback appends to a shared list,
 * and Feed empties that list first, so a returned answer belongs to the bytes just fed. A dump
 * test opens with attention and header, which BeginChunk does and checks on the way. A loudspeaker
 * in its loader prompts on the simulator's clock instead, which the test sets by hand.
 */
#include "comm/DumpMessages.h"
#include "comm/FirmwareLoader.h"
#include "comm/Frames.h"
#include "tools/linesim/LineSimulator.h"

#include <functional>
#include <gtest/gtest.h>

// The simulated loudspeaker's side of a dump and of its loader, checked
// against the editor's own message builders.

namespace {

using Bytes = std::vector<std::uint8_t>;
using Answers = std::vector<Bytes>;

Bytes Handshake(std::uint8_t subId, std::uint8_t value = 0)
{
    return {0xF0, 0x7E, 0x01, subId, value, 0xF7};
}
const Bytes kAck = Handshake(0x7F);
const Bytes kNak = Handshake(0x7E);
Bytes Cancel(std::uint8_t code)
{
    return Handshake(0x7D, code);
}

Bytes Data(std::size_t n)
{
    // The bytes start at F0 and wrap past FF, so index 7 is F7 and index 16 is 00: values that
    // also open and close frames have to survive the packing.
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<std::uint8_t>(0xF0 + i);
    return data;
}

class SimTransfersTest : public ::testing::Test {
protected:
    void Make(const std::function<void(SimOptions&)>& adjust = {})
    {
        SimOptions options;
        options.count = 2;
        // The caller's change runs after the default count is set, so it can override it.
        if (adjust)
            adjust(options);
        sim = std::make_unique<CLineSimulator>(options);
        sim->SetOutput([this](std::span<const std::uint8_t> bytes) { sent.emplace_back(bytes.begin(), bytes.end()); });
    }
    Answers Feed(const Bytes& bytes)
    {
        sent.clear();
        sim->Feed(bytes);
        return sent;
    }
    // Attention and header of a chunk of `length` bytes to loudspeaker 1.
    void BeginChunk(std::uint32_t length)
    {
        EXPECT_EQ(Feed(dump::Attention(1, 0)),
                  Answers{frames::BuildDeviceFrame(Bytes{0x01, 0x00, 0x03, 0x01, 0x00, 0x00}, {})});
        EXPECT_EQ(Feed(dump::Header(1, {'A', 'F', 'D', ' '}, length)), Answers{kAck});
    }

    std::unique_ptr<CLineSimulator> sim;
    Answers sent;
};

TEST_F(SimTransfersTest, DumpPacketsAreCheckedAndAnswered)
{
    Bytes badSum = dump::DataPacket(1, 0, Data(20));
    // The checksum is the byte before the closing F7; one flipped bit leaves the rest of the
    // packet as it was.
    badSum[badSum.size() - 2] ^= 0x01;
    Bytes badCount = dump::DataPacket(1, 0, Data(20));
    badCount[6] -= 1;
    Bytes foreignSender = dump::Header(1, {'A', 'F', 'D', ' '}, 20);
    foreignSender[5] = 0x02;
    const struct {
        const char* what;
        std::function<void(SimOptions&)> fault;
        Bytes frame;
        Bytes answer;
    } cases[] = {
        {"good packet", {}, dump::DataPacket(1, 0, Data(20)), kAck},
        {"bad checksum", {}, badSum, kNak},
        {"wrong count", {}, badCount, kNak},
        {"packet out of turn", {}, dump::DataPacket(1, 1, Data(20)), Cancel(1)},
        {"more data than the header", {}, dump::DataPacket(1, 0, Data(21)), Cancel(12)},
        {"EOF before the data", {}, dump::EndOfFile(1), Cancel(12)},
        {"unknown tag", {}, dump::Header(1, {'X', 'Y', 'Z', ' '}, 20), Cancel(10)},
        {"another sender", {}, foreignSender, Cancel(4)},
        {"injected NAK", [](SimOptions& o) { o.naks = {1}; }, dump::DataPacket(1, 0, Data(20)), kNak},
        {"injected cancel", [](SimOptions& o) { o.cancelCode = 15; }, dump::DataPacket(1, 0, Data(20)), Cancel(15)},
    };
    // A fresh simulator for each case keeps one case's fault or cancelled chunk out of the next.
    for (const auto& c : cases) {
        Make(c.fault);
        BeginChunk(20);
        EXPECT_EQ(Feed(c.frame), Answers{c.answer}) << c.what;
    }

    // Three bad copies of one packet are one too many.
    Make();
    BeginChunk(20);
    EXPECT_EQ(Feed(badSum), Answers{kNak});
    EXPECT_EQ(Feed(badSum), Answers{kNak});
    EXPECT_EQ(Feed(badSum), Answers{Cancel(2)});

    // A loudspeaker that falls silent answers the attention and nothing more.
    Make([](SimOptions& o) { o.stopAnsweringAfter = 1; });
    EXPECT_EQ(Feed(dump::Attention(1, 0)).size(), 1u);
    EXPECT_TRUE(Feed(dump::Header(1, {'A', 'F', 'D', ' '}, 20)).empty());
}

TEST_F(SimTransfersTest, LoaderPromptsTakesCheckedBlocksAndLeavesAtTheEnd)
{
    const Bytes image = Data(200);
    const auto block = [&](std::size_t offset) {
        const auto b = CFirmwareLoader::Block(image, offset);
        return Bytes(b.begin(), b.end());
    };
    Make([](SimOptions& o) {
        o.loader = 1;
        o.verifyFailAt = 4;
    });
    sim->SetTime(0);
    // Tick goes round Feed, so the list is emptied by hand; prompts are due at 0 and 500 ms and
    // none at 499.
    sent.clear();
    sim->Tick();
    sim->SetTime(499);
    sim->Tick();
    sim->SetTime(500);
    sim->Tick();
    EXPECT_EQ(sent, (Answers{{0x3C}, {0x3C}})) << "every 500 ms while it waits";
    EXPECT_TRUE(Feed(frames::BuildIdentifyProbe(1)).empty()) << "in its loader it takes no frames";
    EXPECT_EQ(Feed(frames::BuildIdentifyProbe(0)).size(), 3u) << "the others still answer";

    // The first block goes out behind a selector byte, here 00; the later blocks follow without
    // one.
    Bytes selected = {0x00};
    const Bytes first = block(0);
    selected.insert(selected.end(), first.begin(), first.end());
    EXPECT_EQ(Feed(selected), Answers{{0x06}});
    Bytes broken = block(128);
    broken[10] ^= 0x01;
    EXPECT_EQ(Feed(broken), Answers{{0x15}});
    EXPECT_EQ(Feed(block(128)), Answers{{0x06}});
    // verifyFailAt counts the refused copy too: first block 1, broken 2, good copy 3, this repeat
    // 4.
    EXPECT_EQ(Feed(block(128)), Answers{{0x18}}) << "the fourth block fails to verify";

    // Back to waiting: a block without a memory selector is refused.
    EXPECT_EQ(Feed(block(0)), Answers{{0x1B}});
    EXPECT_EQ(Feed(selected), Answers{{0x06}});
    // The end byte 04 draws no answer, so the probe after it is what shows that the loader was
    // left.
    EXPECT_TRUE(Feed({0x04}).empty());
    EXPECT_EQ(Feed(frames::BuildIdentifyProbe(1)).size(), 3u) << "out of its loader";
}

} // namespace
