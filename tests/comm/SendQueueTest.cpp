/*
 * Drives the send queue one tick at a time with a writer that records the frames, and checks what
 * goes out, in which order and on which tick. The flag given to Enqueue splits the frames in two
 * kinds: true is sent and forgotten, false is a request that holds back all behind it until
 * ReleaseAwaited or a time-out. Time is counted in ticks, so no result depends on a real clock.
 * Setting values enter through EnqueueSetting, which may overwrite a value that still waits.
 */
#include "comm/SendQueue.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A frame told apart by its device byte (position 2) and its tag.
Bytes Tagged(std::uint8_t tag, std::uint8_t device = 1)
{
    return {0xF0, 0x31, device, tag, 0xF7};
}

class SendQueueTest : public ::testing::Test {
protected:
    std::optional<std::uint8_t> Tick()
    {
        // The span is only a view, so the bytes are copied to outlive the call.
        return queue.Tick(
            [this](std::span<const std::uint8_t> frame) { written.emplace_back(frame.begin(), frame.end()); });
    }
    // Ticks until a time-out or `limit` ticks; the tick that timed out, or 0.
    int TicksUntilTimeout(int limit)
    {
        // Counts from 1, which leaves 0 free to mean that no time-out came.
        for (int tick = 1; tick <= limit; ++tick) {
            if (Tick())
                return tick;
        }
        return 0;
    }

    CSendQueue queue;
    std::vector<Bytes> written;
};

TEST_F(SendQueueTest, OneTickWritesEverySendAndForgetFrameInOrder)
{
    for (std::uint8_t tag = 1; tag <= 3; ++tag)
        queue.Enqueue(Tagged(tag), true);
    EXPECT_FALSE(Tick());
    EXPECT_EQ(written, (std::vector<Bytes>{Tagged(1), Tagged(2), Tagged(3)}));
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_TRUE(queue.Ready());
}

TEST_F(SendQueueTest, AFrameBehindARequestWaitsForTheReply)
{
    queue.Enqueue(Tagged(1), true);
    queue.Enqueue(Tagged(2), false);
    queue.Enqueue(Tagged(3), true);
    Tick();
    // The request itself still goes out in this tick; what stands behind it does not.
    EXPECT_EQ(written, (std::vector<Bytes>{Tagged(1), Tagged(2)}));
    EXPECT_FALSE(queue.Ready());
    // Five ticks are well below the 21 of a time-out, so only the release can let frame 3 go.
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(written.size(), 2u);
    queue.ReleaseAwaited();
    EXPECT_TRUE(queue.Ready());
    Tick();
    EXPECT_EQ(written, (std::vector<Bytes>{Tagged(1), Tagged(2), Tagged(3)}));
}

TEST_F(SendQueueTest, NoReplyTimesOutOnTheTwentyFirstTickAndMovesOnAtOnce)
{
    queue.Enqueue(Tagged(1, 9), false);
    queue.Enqueue(Tagged(2), true);
    queue.Enqueue(Tagged(3, 4), false);
    Tick();
    ASSERT_EQ(written.size(), 1u);
    // The tick that sent the request is not counted. Twenty more pass in silence and the one after
    // them gives up.
    EXPECT_EQ(TicksUntilTimeout(30), 21);
    // The same tick wrote what stood behind the request, up to the next request.
    EXPECT_EQ(written, (std::vector<Bytes>{Tagged(1, 9), Tagged(2), Tagged(3, 4)}));
    // Request 3 went out within the tick that timed out, so its own wait starts there and again
    // lasts 21.
    EXPECT_EQ(TicksUntilTimeout(30), 21);
}

TEST_F(SendQueueTest, TimeOutNamesTheDeviceOfTheRequest)
{
    queue.Enqueue(Tagged(1, 9), false);
    Tick();
    for (int i = 0; i < CSendQueue::kWaitTicks; ++i)
        ASSERT_FALSE(Tick());
    // The 9 is the device byte of the request; its tag is 1, so the two cannot be mixed up.
    EXPECT_EQ(Tick(), std::optional<std::uint8_t>(9));
    EXPECT_TRUE(queue.Ready());
    EXPECT_EQ(queue.Size(), 0u);
}

TEST_F(SendQueueTest, OverfullQueueDropsTheOldestButNeverTheAwaitedHead)
{
    const struct {
        const char* what;
        bool headAwaited;
        std::uint8_t firstKept;
        std::uint8_t secondKept;
    } cases[] = {
        {"idle queue drops its head", false, 2, 3},
        {"awaited head stays, the one behind it goes", true, 1, 3},
    };
    for (const auto& c : cases) {
        CSendQueue fresh;
        fresh.Enqueue(Tagged(1), !c.headAwaited);
        // Only a request that has been written is awaited, hence the tick before the queue fills
        // up.
        if (c.headAwaited)
            fresh.Tick([](std::span<const std::uint8_t>) {});
        // One frame more than the 64 places. The idle queue ends up with 2 to 65, the waiting one
        // with 1 and 3 to 65.
        for (std::uint8_t tag = 2; tag <= 65; ++tag)
            fresh.Enqueue(Tagged(tag), true);
        const auto frames = fresh.Frames();
        ASSERT_EQ(frames.size(), CSendQueue::kCapacity) << c.what;
        EXPECT_EQ(frames[0][3], c.firstKept) << c.what;
        EXPECT_EQ(frames[1][3], c.secondKept) << c.what;
        EXPECT_EQ(frames.back()[3], 65) << c.what;
    }
}

TEST_F(SendQueueTest, AnUnsolicitedFrameKeepsTheUnsentEdits)
{
    queue.Enqueue(Tagged(1), true);
    queue.Enqueue(Tagged(2), true);
    // Nothing was sent yet, so the head is an edit and not a request. Releasing must not remove
    // it.
    queue.ReleaseAwaited();
    EXPECT_EQ(queue.Size(), 2u);
    Tick();
    EXPECT_EQ(written, (std::vector<Bytes>{Tagged(1), Tagged(2)}));
}

TEST_F(SendQueueTest, ClearWhileWaitingForgetsTheWait)
{
    queue.Enqueue(Tagged(1), false);
    Tick();
    queue.Clear();
    EXPECT_TRUE(queue.Ready());
    // Thirty ticks outlast the 21 of a time-out, so a wait that survived Clear would show here.
    EXPECT_EQ(TicksUntilTimeout(30), 0);
    queue.Enqueue(Tagged(2), true);
    Tick();
    EXPECT_EQ(written.back(), Tagged(2));
}

// A setting frame told apart by its value; the key names parameter and address.
Bytes Value(std::uint8_t value)
{
    return {0xF0, 0x31, 0x01, 0x50, value, 0xF7};
}

TEST_F(SendQueueTest, ALaterValueTakesTheWaitingOnesPlaceUnlessSomethingMayStandBetween)
{
    // The first two share the parameter and differ in the address; the third has the address of
    // the first but another parameter.
    const CSendQueue::Setting gain{12, 0x0100};
    const CSendQueue::Setting gainElsewhere{12, 0x7F00};
    const CSendQueue::Setting freq{13, 0x0100};
    // What stands in the queue before the new gain value 9 comes: a tag, or
    // a value of `setting` (nullopt: an ordinary frame, the tag).
    struct Item {
        std::uint8_t tag;
        std::optional<CSendQueue::Setting> setting;
    };
    const struct {
        // The results fit a search from the back of the queue. It passes values of other
        // parameters and stops at an ordinary frame or at the same parameter with another address.
        // With 5, tag 3, 6 waiting, the new 9 replaces the 6 and the 5 stays. When nothing may be
        // replaced, the value goes to the end.
        const char* what;
        std::vector<Item> before;
        bool replaced;
        std::vector<Bytes> after;
    } cases[] = {
        {"the waiting value is replaced where it stands", {{1, std::nullopt}, {5, gain}}, true, {Tagged(1), Value(9)}},
        {"in place, past values of other parameters",
         {{1, std::nullopt}, {5, gain}, {6, freq}},
         true,
         {Tagged(1), Value(9), Value(6)}},
        {"not past the same parameter at another address",
         {{5, gain}, {7, gainElsewhere}},
         false,
         {Value(5), Value(7), Value(9)}},
        {"not past a frame that is no single value (a block, a store ...)",
         {{5, gain}, {3, std::nullopt}},
         false,
         {Value(5), Tagged(3), Value(9)}},
        {"of two apart, the later is the one replaced",
         {{5, gain}, {3, std::nullopt}, {6, gain}},
         true,
         {Value(5), Tagged(3), Value(9)}},
    };
    for (const auto& c : cases) {
        CSendQueue fresh;
        for (const Item& item : c.before) {
            if (item.setting)
                fresh.EnqueueSetting(Value(item.tag), *item.setting);
            else
                fresh.Enqueue(Tagged(item.tag), true);
        }
        EXPECT_EQ(fresh.EnqueueSetting(Value(9), gain), c.replaced) << c.what;
        EXPECT_EQ(fresh.Frames(), c.after) << c.what;
    }
}

TEST_F(SendQueueTest, AnAwaitedRequestAndAWrittenValueAreNeverReplaced)
{
    const CSendQueue::Setting gain{12, 0x0100};
    queue.EnqueueSetting(Value(5), gain);
    queue.Enqueue(Tagged(1), false);
    Tick();
    // The value went out and the request waits for its reply at the head.
    EXPECT_FALSE(queue.EnqueueSetting(Value(6), gain));
    // Value 6 found no partner, as 5 had left the queue, and was added behind the request. There
    // it still waits, so 7 takes its place.
    EXPECT_TRUE(queue.EnqueueSetting(Value(7), gain));
    EXPECT_EQ(queue.Frames(), (std::vector<Bytes>{Tagged(1), Value(7)}));
    queue.ReleaseAwaited();
    Tick();
    EXPECT_EQ(written, (std::vector<Bytes>{Value(5), Tagged(1), Value(7)}));
}

TEST_F(SendQueueTest, DropsAreCountedAndTheIdleQueueSaysSoUnderItsLock)
{
    for (std::uint8_t tag = 1; tag <= CSendQueue::kCapacity + 2; ++tag)
        queue.Enqueue(Tagged(tag), true);
    // Checked before the next Enqueue, which meets a full queue and drops once more.
    EXPECT_EQ(queue.Dropped(), 2u);
    int idle = 0;
    // The second function runs when the tick leaves nothing to send and no reply is awaited.
    const auto tick = [&] { return queue.Tick([](std::span<const std::uint8_t>) {}, [&] { ++idle; }); };
    queue.Enqueue(Tagged(1, 9), false);
    tick();
    EXPECT_EQ(idle, 0) << "a reply is awaited";
    queue.ReleaseAwaited();
    tick();
    EXPECT_EQ(idle, 1);
}

TEST(SendQueueThreads, PacerThreadAndWindowThreadKeepTheOrder)
{
    // Run under ThreadSanitizer this also shows the lock covers the whole state.
    CSendQueue queue;
    std::vector<int> written;
    // Puts the counter together from its two seven-bit halves: 4999 travels as 39 and 7, and 39 *
    // 128 + 7 is 4999 again.
    const auto write = [&written](std::span<const std::uint8_t> frame) { written.push_back(frame[3] << 7 | frame[4]); };
    std::thread pacer([&] {
        for (int i = 0; i < 5000; ++i)
            queue.Tick(write);
    });
    for (int i = 0; i < 5000; ++i)
        queue.Enqueue(
            Bytes{0xF0, 0x31, 0x01, static_cast<std::uint8_t>(i >> 7), static_cast<std::uint8_t>(i & 0x7F), 0xF7},
            true);
    pacer.join();
    // The pacer may use up its 5000 ticks before the last frame is queued, so one more tick writes
    // the rest.
    queue.Tick(write);
    EXPECT_EQ(queue.Size(), 0u);
    ASSERT_FALSE(written.empty());
    // If the pacer falls behind, the full queue drops its oldest frames, so the number written is
    // not fixed. What must hold is a rising order without repeats that ends with the newest frame.
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
    EXPECT_EQ(std::adjacent_find(written.begin(), written.end()), written.end());
    EXPECT_EQ(written.back(), 4999);
}

} // namespace
