#pragma once

#include <cstdint>
#include <span>

// What the line tells the main window. Every call arrives on the window
// thread. A reply reaches its handler only when it is well formed, long
// enough for its layout and names one of the sixteen loudspeakers; the
// defaults leave a reply unused.
class ILineClient {
public:
    virtual ~ILineClient() = default;

    // A request written by the pacer got no reply in time: code 0 and then
    // code 1, each with the device byte of the request.
    virtual void OnReplyTimeout(int /*code*/, int /*device*/) {}

    // Status reply: positions 8 to 15 of the frame.
    virtual void OnStatusReply(int /*device*/, std::span<const std::uint8_t, 8> /*data*/) {}
    // The 26-byte information payload.
    virtual void OnInfoBlockReply(int /*device*/, std::span<const std::uint8_t, 26> /*payload*/) {}
    // The 36-byte settings payload.
    virtual void OnSettingsBlockReply(int /*device*/, std::span<const std::uint8_t, 36> /*payload*/) {}
    // Identify reply with the loudspeaker's model code (0 to 7).
    virtual void OnIdentifyReply(int /*device*/, std::uint8_t /*model*/) {}
    // The four version bytes of a universal identity reply.
    virtual void OnIdentityReply(int /*device*/, std::span<const std::uint8_t, 4> /*status*/) {}

    // The device under the link went away: the link is closed, the queue
    // empty, and the same port is tried again once a second.
    virtual void OnLineLost() {}
    // The lost line is open again, polling and pacing.
    virtual void OnLineBack() {}
    // A line that opens in the background (a network line) after Connect:
    // open now, polling and pacing; or it could not be opened, and the link
    // says why. Neither comes while a lost line is being brought back.
    virtual void OnLineConnected() {}
    virtual void OnConnectFailed() {}
    // The device server passes the bytes but refused to set the line's
    // speed and format (an RFC 2217 server without COM port control).
    virtual void OnLineSettingsRefused() {}
};
