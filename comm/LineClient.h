#pragma once

#include "comm/LineReplies.h"

// What the line tells the main window. Every call arrives on the window
// thread. A reply reaches its handler only decoded: well formed, long
// enough for its layout and from one of the sixteen loudspeakers; the
// defaults leave a reply unused.
class ILineClient {
public:
    virtual ~ILineClient() = default;

    // A request written by the pacer got no reply in time: code 0 and then
    // code 1, each with the device byte of the request.
    virtual void OnReplyTimeout(int /*code*/, int /*device*/) {}

    // The replies, decoded (comm/LineReplies.h).
    virtual void OnStatusReply(const line::StatusReply& /*reply*/) {}
    virtual void OnInfoBlockReply(const line::InfoBlockReply& /*reply*/) {}
    virtual void OnSettingsBlockReply(const line::SettingsBlockReply& /*reply*/) {}
    virtual void OnIdentifyReply(const line::IdentifyReply& /*reply*/) {}
    virtual void OnIdentityReply(const line::IdentityReply& /*reply*/) {}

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
