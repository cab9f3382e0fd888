/*
 * Drives the firmware transfer at two levels: first CFirmwareLoader alone, fed loader bytes and
 * clock values by hand, then CTransferRunner on a fake line, fake timers and fake dialogs. The
 * loader needs Start before anything else. From then on OnLoaderByte returns what to write next,
 * how progress moves and whether the transfer has ended, while Tick reports endings caused by
 * silence. The times passed in are plain millisecond numbers, so time-outs are checked to the
 * exact millisecond without real waiting.
 */
#include "comm/FirmwareLoader.h"

#include "FakeLine.h"
#include "comm/TransferRunner.h"
#include "platform/fake/FakeDialogs.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using Bytes = std::vector<std::uint8_t>;
using L = CFirmwareLoader;

// Multiplying by 7 makes neighbouring 128-byte blocks differ: block 0 starts with 0x00, block 1
// with 128 * 7 = 896, which is 0x80. The pattern repeats after 256 bytes, so only the header tells
// block 2's data from the start of block 0's.
Bytes Counting(std::size_t n)
{
    Bytes image(n);
    for (std::size_t i = 0; i < n; ++i)
        image[i] = static_cast<std::uint8_t>(i * 7);
    return image;
}

Bytes BlockAt(const Bytes& image, std::size_t offset)
{
    // Copied into Bytes so that it compares directly with Reply::write.
    const auto block = L::Block(image, offset);
    return {block.begin(), block.end()};
}

TEST(FirmwareLoader, SendsThreeBlocksForThreeHundredBytesThenTheEndByte)
{
    const Bytes image = Counting(300);
    CFirmwareLoader loader(image);
    loader.Start(0);

    L::Reply reply = loader.OnLoaderByte(L::kReady, 10);
    Bytes expected = {0x00};
    const Bytes first = BlockAt(image, 0);
    expected.insert(expected.end(), first.begin(), first.end());
    EXPECT_EQ(reply.write, expected) << "the memory selector, then block 0";
    EXPECT_EQ(reply.progress, L::Progress::Restart);
    EXPECT_EQ(loader.ProgressHigh(), 2);

    reply = loader.OnLoaderByte(L::kBlockOk, 20);
    EXPECT_EQ(reply.write, BlockAt(image, 128));
    EXPECT_EQ(reply.progress, L::Progress::Step);

    reply = loader.OnLoaderByte(L::kBlockOk, 30);
    const Bytes last = reply.write;
    // Fatal, because the slices below use fixed positions in the block. They add up to 3 header
    // bytes, 300 - 256 = 44 image bytes, 84 fill bytes and 1 checksum byte.
    ASSERT_EQ(last.size(), L::kBlockSize);
    // The two bytes after 0x3E are the block's offset, high byte first: 256 is 0x01 0x00.
    EXPECT_EQ(Bytes(last.begin(), last.begin() + 3), (Bytes{0x3E, 0x01, 0x00}));
    EXPECT_EQ(Bytes(last.begin() + 3, last.begin() + 47), Bytes(image.begin() + 256, image.end()));
    EXPECT_EQ(Bytes(last.begin() + 47, last.end() - 1), Bytes(84, 0xFF));
    EXPECT_FALSE(reply.ending);

    // The third kBlockOk confirms the last block, so no data is left and the end byte goes out.
    reply = loader.OnLoaderByte(L::kBlockOk, 40);
    EXPECT_EQ(reply.write, Bytes{0x04});
    EXPECT_EQ(reply.progress, L::Progress::Step);
    EXPECT_EQ(reply.ending, L::Ending::Complete);
    EXPECT_FALSE(loader.IsRunning());
    EXPECT_TRUE(loader.OnLoaderByte(L::kReady, 50).write.empty()) << "a stopped loader takes nothing";
}

TEST(FirmwareLoader, BlockChecksumIsTheSumOfItsDataModulo256)
{
    const auto ones = L::Block(Bytes(128, 0x01), 0);
    // 128 * 0x01 = 0x80.
    EXPECT_EQ(ones.back(), 0x80);
    // Fill bytes count too: one image byte 0x02 and 127 bytes 0xFF.
    EXPECT_EQ(L::Block(Bytes{0x02}, 0).back(), static_cast<std::uint8_t>(0x02 + 127 * 0xFF));
    // The last block of a 64 KB image: 65536 - 128 = 65408 = 0xFF80, the highest block offset that
    // two bytes can carry here.
    const auto high = L::Block(Bytes(65536, 0x00), 65408);
    EXPECT_EQ(high[1], 0xFF);
    EXPECT_EQ(high[2], 0x80);
}

TEST(FirmwareLoader, RepeatsAWrongBlockAndEndsOnTheLoadersFailures)
{
    const Bytes image = Counting(1000);
    CFirmwareLoader loader(image);
    loader.Start(0);
    loader.OnLoaderByte(L::kReady, 0);
    // Kept so that the repeat can be compared byte for byte, checksum included.
    const Bytes second = loader.OnLoaderByte(L::kBlockOk, 0).write;
    const L::Reply again = loader.OnLoaderByte(L::kBlockWrong, 0);
    EXPECT_EQ(again.write, second);
    EXPECT_EQ(again.progress, L::Progress::None);
    EXPECT_EQ(loader.Offset(), 128u);

    // Bytes the loader does not send, and the bytes of a stray frame, change nothing.
    for (const std::uint8_t b : Bytes{0x00, 0x41, 0xF0, 0x06, 0x15, 0x3C, 0xF7})
        EXPECT_TRUE(loader.OnLoaderByte(b, 0).write.empty()) << int(b);
    EXPECT_EQ(loader.Offset(), 128u);

    // '<' again: the loader restarted, so the transfer does too.
    EXPECT_EQ(loader.OnLoaderByte(L::kReady, 0).write.size(), 1 + L::kBlockSize);
    EXPECT_EQ(loader.Offset(), 0u);

    const struct {
        std::uint8_t byte;
        L::Ending ending;
    } failures[] = {{L::kVerifyFailed, L::Ending::VerifyFailed}, {L::kNoMemory, L::Ending::NoMemory}};
    for (const auto& f : failures) {
        // An ending stops the loader, so each failure byte gets a fresh one.
        CFirmwareLoader failing(image);
        failing.Start(0);
        failing.OnLoaderByte(L::kReady, 0);
        const L::Reply reply = failing.OnLoaderByte(f.byte, 0);
        EXPECT_TRUE(reply.write.empty());
        EXPECT_EQ(reply.ending, f.ending);
        EXPECT_FALSE(failing.IsRunning());
    }
}

TEST(FirmwareLoader, SilenceOfThreeSecondsEndsTheTransfer)
{
    CFirmwareLoader loader(Counting(300));
    loader.Start(1000);
    EXPECT_FALSE(loader.Tick(1000 + L::kAnswerTimeoutMs - 1)) << "waiting for '<'";
    loader.OnLoaderByte(L::kReady, 3000);
    // Counted from Start at 1000, the time-out would have passed already; it runs from the answer
    // at 3000.
    EXPECT_FALSE(loader.Tick(3000 + L::kAnswerTimeoutMs - 1)) << "each answer starts the wait again";
    EXPECT_EQ(loader.Tick(3000 + L::kAnswerTimeoutMs), L::Ending::TimedOut);
    EXPECT_FALSE(loader.IsRunning());
    EXPECT_FALSE(loader.Tick(100000)) << "once";
}

TEST(FirmwareLoader, AWaitForTheFirstPromptEndsItUnlessTheLoaderPromptsInTime)
{
    CFirmwareLoader silent(Counting(300));
    silent.Start(1000, 5000);
    EXPECT_FALSE(silent.Tick(5999));
    EXPECT_EQ(silent.Tick(6000), L::Ending::NoPrompt);
    EXPECT_FALSE(silent.IsRunning());

    // Once it has prompted only the answers' time-out counts.
    CFirmwareLoader prompting(Counting(300));
    prompting.Start(1000, 5000);
    prompting.OnLoaderByte(L::kReady, 5999);
    // The same as 5999 + kAnswerTimeoutMs - 1, one millisecond before the time-out that starts at
    // the prompt. The prompt wait itself would have run out at 6000.
    EXPECT_FALSE(prompting.Tick(6000 + L::kAnswerTimeoutMs - 2));
    EXPECT_EQ(prompting.Tick(5999 + L::kAnswerTimeoutMs), L::Ending::TimedOut);
}

// The runner on the fake clock and line: a wait for the prompt that runs
// out closes the dialog with 1 and says why; the editor's own start, which
// gives no wait, waits on.
class FirmwareRunner : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without a line.
        ASSERT_TRUE(fake.Connect());
        runner.CreateDialog();
    }
    bool Start(std::int64_t promptWaitMs)
    {
        // result stays empty until the runner calls back, so an empty result means that the
        // transfer has not reported an end. The 3 is the loudspeaker number that the message
        // shows.
        return runner.StartFirmware(
            Counting(300), {3, 0, "code.bin"}, [this](int r) { result = r; }, promptWaitMs);
    }

    FakeLine fake;
    FakeDialogs dialogs;
    // Declared after fake and dialogs, because it is constructed from them.
    CTransferRunner runner{fake.timers, dialogs, fake.line};
    std::optional<int> result;
};

TEST_F(FirmwareRunner, NoPromptWithinTheWaitEndsTheTransferWithItsMessage)
{
    ASSERT_TRUE(Start(2000));
    EXPECT_EQ(dialogs.progress->text, CTransferRunner::kLoaderWaitingText);
    // Stops one watch period short, so the next single period brings the clock to exactly 2000.
    fake.timers.Advance(2000 - CTransferRunner::kWatchPeriodMs);
    EXPECT_FALSE(result);
    EXPECT_TRUE(runner.IsRunning());
    fake.timers.Advance(CTransferRunner::kWatchPeriodMs);
    ASSERT_EQ(result, 1);
    EXPECT_FALSE(runner.IsRunning());
    EXPECT_EQ(dialogs.progress->endResults, std::vector<int>{1});
    // Fatal, because messages[0] is read next.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "The loader of loudspeaker 3 did not prompt within 2 seconds!");
    EXPECT_EQ(dialogs.messages[0].caption, CTransferRunner::kFirmwareCaption);
    EXPECT_TRUE(fake.serial.TakeWritten().empty()) << "a loader that never prompted hears nothing";
    // Later bytes are the line's again, not the loader's.
    fake.serial.Send(std::vector<std::uint8_t>{L::kReady});
    fake.timers.Advance(100);
    EXPECT_TRUE(fake.serial.TakeWritten().empty());
}

TEST_F(FirmwareRunner, APromptInTimeGoesOnAndNoWaitWaitsAsLongAsItTakes)
{
    ASSERT_TRUE(Start(2000));
    fake.timers.Advance(1900);
    fake.serial.Send(std::vector<std::uint8_t>{L::kReady});
    // The clock now stands at 2000, where the wait would have run out without the prompt sent at
    // 1900.
    fake.timers.Advance(100);
    EXPECT_EQ(fake.serial.TakeWritten().size(), 1 + L::kBlockSize) << "the memory selector and block 0";
    // Now at 1800 + kAnswerTimeoutMs, 100 ms before a time-out counted from the prompt at 1900.
    fake.timers.Advance(L::kAnswerTimeoutMs - 200);
    EXPECT_FALSE(result) << "past the prompt's wait, within the answers' time-out";
    runner.Abort();

    // Cleared so that the check below sees only the second transfer's result, whatever the first
    // one left.
    result.reset();
    ASSERT_TRUE(Start(0));
    // One hour on the fake clock.
    fake.timers.Advance(60 * 60 * 1000);
    EXPECT_FALSE(result);
    EXPECT_TRUE(runner.IsRunning());
    runner.Abort();
}

} // namespace
