#pragma once

#include "platform/SerialDevice.h"

#include <cstdint>
#include <string>

// A TCP connection as a network line needs it: connect with a time limit,
// non-blocking receive, send that waits a bounded time. The real one is
// PosixStreamSocket; tests hand a network line one in memory.
class IStreamSocket {
public:
    virtual ~IStreamSocket() = default;
    // Connects to `host` at `port`, waiting at most `timeoutMs`; None, or
    // why not (HostNotFound, Refused, NoAnswer, Failed).
    virtual SerialOpenError Connect(const std::string& host, std::uint16_t port, int timeoutMs) = 0;
    // Bytes already received, up to `count`; 0 when none wait; -1 once the
    // peer closed the connection or it failed.
    virtual int Receive(std::uint8_t* buffer, int count) = 0;
    // Sends every byte; false when the connection failed or stalled.
    virtual bool Send(const std::uint8_t* buffer, int count) = 0;
    // Whether bytes (or the peer's close) wait, without waiting.
    virtual bool Readable() = 0;
    // Whether the connection has failed, without waiting.
    virtual bool Failed() = 0;
    // A descriptor that polls readable when bytes wait; -1 when none.
    virtual int Handle() const = 0;
    virtual void Close() = 0;
};
