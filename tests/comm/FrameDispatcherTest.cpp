/*
 * Gives whole frames to the dispatcher and checks where each one ends up. A valid reply becomes
 * one call on the client, which records it as text; a malformed or unwanted frame leaves no call.
 * Handshake frames do not reach the client but change the state kept in the dispatcher: the last
 * handshake, the cancel code and the partner. Each case has its own client and dispatcher, so no
 * state passes between cases.
 */
#include "comm/FrameDispatcher.h"

#include "comm/Frames.h"
#include "tests/comm/RecordingClient.h"
#include "tests/comm/ReplyFrames.h"

#include <gtest/gtest.h>

namespace {

using test_frames::Counting;
using test_frames::Reply;

using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;

TEST(FrameDispatcher, RoutesWellFormedRepliesAndDropsTheRest)
{
    Bytes badSum = Reply(2, 0x01, 0x01, Counting(8));
    // The checksum is the byte before the closing 0xF7; one flipped bit makes it wrong.
    badSum[badSum.size() - 2] ^= 0x01;
    // Carries the item and data of a status reply, but has 0x00 in the fourth byte, where the
    // identify replies here have 0x01.
    Bytes echoedRequest = frames::BuildDeviceFrame(Bytes{0x02, 0x00, 0x03, 0x00, 0x01, 0x01}, Counting(8));
    Bytes shortIdentify = frames::BuildDeviceFrame(Bytes{0x04, 0x00, 0x02, 0x01, 0x0F}, {});
    // Each data reply has a least length: 8 bytes for status, 26 for info and 36 for settings. One
    // byte less drops the frame, while a longer status reply is cut to its first 8. Device 15 is
    // still accepted and 16 is not.
    const struct {
        const char* what;
        Bytes frame;
        Calls calls;
    } cases[] = {
        {"identify reply from the example",
         {0xF0, 0x31, 0x00, 0x7F, 0x00, 0x01, 0x0F, 0x04, 0x44, 0xF7},
         {"identify 0 00"}},
        {"identify reply without an item", shortIdentify, {"identify 4 02"}},
        {"model code out of range", Reply(3, 0x0F, 0x04, {}, 0x08), {}},
        {"status reply", Reply(2, 0x01, 0x01, Counting(8)), {"status 2 01 02 03 04 05 06 07 08"}},
        {"status reply with more data", Reply(2, 0x01, 0x01, Counting(9)), {"status 2 01 02 03 04 05 06 07 08"}},
        {"status reply one byte short", Reply(2, 0x01, 0x01, Counting(7)), {}},
        {"info block", Reply(5, 0x01, 0x12, Counting(26)), {"info 5 01 02"}},
        {"info block short", Reply(5, 0x01, 0x12, Counting(25)), {}},
        {"settings block", Reply(15, 0x02, 0x12, Counting(36)), {"settings 15 01 02"}},
        {"settings block short", Reply(15, 0x02, 0x12, Counting(35)), {}},
        {"device byte 16", Reply(16, 0x02, 0x12, Counting(36)), {}},
        {"device byte 0x7F", Reply(0x7F, 0x01, 0x01, Counting(8)), {}},
        {"bad checksum", badSum, {}},
        {"echoed request", echoedRequest, {}},
        {"device notice", Reply(1, 0x7F, 0x00, Counting(3)), {}},
        {"unknown item", Reply(1, 0x01, 0x05, Counting(30)), {}},
        {"identity reply",
         {0xF0, 0x7E, 0x03, 0x06, 0x02, 0x31, 0x10, 0x00, 0x01, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0xF7},
         {"identity 3 0A 0B 0C 0D"}},
        {"identity reply short", {0xF0, 0x7E, 0x03, 0x06, 0x02, 0x31, 0x10, 0x00, 0x01, 0x00, 0x0A, 0xF7}, {}},
        {"identity reply from 16",
         {0xF0, 0x7E, 0x10, 0x06, 0x02, 0x31, 0x10, 0x00, 0x01, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0xF7},
         {}},
        {"identity request", {0xF0, 0x7E, 0x03, 0x06, 0x01, 0xF7}, {}},
        {"other family", {0xF0, 0x43, 0x01, 0x02, 0xF7}, {}},
    };
    for (const auto& c : cases) {
        RecordingClient client;
        CFrameDispatcher dispatcher(client);
        dispatcher.Dispatch(c.frame);
        EXPECT_EQ(client.calls, c.calls) << c.what;
    }
}

TEST(FrameDispatcher, HandshakesFollowTheLastOneSeen)
{
    // The partner starts as 1, and the universal messages from device 3 leave it so; only the
    // acknowledge in a device frame changes it, here to 6.
    const struct {
        const char* what;
        Bytes frame;
        std::uint8_t handshake;
        std::uint8_t cancelCode;
        std::uint8_t partner;
    } cases[] = {
        {"universal ACK", {0xF0, 0x7E, 0x03, 0x7F, 0x00, 0xF7}, CFrameDispatcher::kAck, 0, 1},
        {"NAK", {0xF0, 0x7E, 0x03, 0x7E, 0x00, 0xF7}, CFrameDispatcher::kNak, 0, 1},
        {"CANCEL with its code", {0xF0, 0x7E, 0x03, 0x7D, 0x05, 0xF7}, CFrameDispatcher::kCancel, 5, 1},
        {"CANCEL too short for a code", {0xF0, 0x7E, 0x03, 0x7D, 0xF7}, CFrameDispatcher::kWaiting, 0, 1},
        {"acknowledge names the partner", Reply(6, 0x00, 0x00, {}), CFrameDispatcher::kAck, 0, 6},
    };
    for (const auto& c : cases) {
        RecordingClient client;
        CFrameDispatcher dispatcher(client);
        // Set to waiting first, so that the CANCEL without a code can be seen to change nothing.
        dispatcher.SetHandshake(CFrameDispatcher::kWaiting);
        dispatcher.Dispatch(c.frame);
        EXPECT_EQ(dispatcher.Handshake(), c.handshake) << c.what;
        EXPECT_EQ(dispatcher.CancelCode(), c.cancelCode) << c.what;
        EXPECT_EQ(dispatcher.Partner(), c.partner) << c.what;
        EXPECT_TRUE(client.calls.empty()) << c.what;
    }
}

} // namespace
