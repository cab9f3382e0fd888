/*
 * Checks how a stream of bytes is cut into frames that run from 0xF0 to 0xF7. Feed takes one byte
 * and returns true for the byte that completes a frame, which Frame() then gives until the next
 * byte is fed. A part of a frame is kept between calls, so a frame may arrive in pieces.
 */
#include "comm/FrameAssembler.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each frame is copied at once, because the next Feed drops it.
std::vector<Bytes> FeedAll(CFrameAssembler& assembler, const Bytes& bytes)
{
    std::vector<Bytes> frames;
    for (const std::uint8_t b : bytes) {
        if (assembler.Feed(b))
            frames.emplace_back(assembler.Frame().begin(), assembler.Frame().end());
    }
    return frames;
}

// The length must be at least 2 to hold both end bytes. The filling is neither a start nor an end
// byte.
Bytes Frame(std::size_t length)
{
    Bytes frame(length, 0x11);
    frame.front() = 0xF0;
    frame.back() = 0xF7;
    return frame;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(FrameAssembler, CutsTheStreamIntoFrames)
{
    const Bytes a = {0xF0, 0x7E, 0x03, 0x7F, 0x00, 0xF7};
    const Bytes b = {0xF0, 0x31, 0x00, 0x7F, 0x00, 0x01, 0x0F, 0x04, 0x44, 0xF7};
    const struct {
        const char* what;
        Bytes stream;
        std::vector<Bytes> frames;
    } cases[] = {
        {"two frames back to back", Join({a, b}), {a, b}},
        {"garbage before, between and after", Join({{0x01, 0xF7, 0x55}, a, {0x10, 0x20, 0xF7}, b, {0x33}}), {a, b}},
        {"a second start restarts", Join({{0xF0, 0x31, 0x02}, b}), {b}},
        {"no end, no frame", {0xF0, 0x31, 0x00}, {}},
        {"largest frame fits", Frame(CFrameAssembler::kBufferSize), {Frame(CFrameAssembler::kBufferSize)}},
        {"overlong frame dropped until the next start",
         Join({Frame(CFrameAssembler::kBufferSize + 1), {0x01, 0xF7}, a}),
         {a}},
    };
    for (const auto& c : cases) {
        // A new assembler for each case, so that an unfinished frame cannot run into the next
        // stream.
        CFrameAssembler assembler;
        EXPECT_EQ(FeedAll(assembler, c.stream), c.frames) << c.what;
    }
}

TEST(FrameAssembler, SplitFramesJoinAcrossFeeds)
{
    CFrameAssembler assembler;
    EXPECT_TRUE(FeedAll(assembler, {0xF0, 0x7E, 0x03}).empty());
    EXPECT_EQ(FeedAll(assembler, {0x7F, 0x00, 0xF7}), (std::vector<Bytes>{{0xF0, 0x7E, 0x03, 0x7F, 0x00, 0xF7}}));
    // The finished frame is gone once the next byte arrives.
    assembler.Feed(0x42);
    EXPECT_TRUE(assembler.Frame().empty());
}

} // namespace
