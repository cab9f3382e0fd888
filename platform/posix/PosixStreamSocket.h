#pragma once

#include "platform/posix/StreamSocket.h"

// A TCP client socket: frames go out at once (TCP_NODELAY), a peer that stops
// answering fails the connection within seconds (keep-alive and a limit on
// unacknowledged data), and sending never raises SIGPIPE.
class PosixStreamSocket final : public IStreamSocket {
public:
    PosixStreamSocket() = default;
    ~PosixStreamSocket() override;
    PosixStreamSocket(const PosixStreamSocket&) = delete;
    PosixStreamSocket& operator=(const PosixStreamSocket&) = delete;

    SerialOpenError Connect(const std::string& host, std::uint16_t port, int timeoutMs) override;
    int Receive(std::uint8_t* buffer, int count) override;
    bool Send(const std::uint8_t* buffer, int count) override;
    bool Readable() override;
    bool Failed() override;
    int Handle() const override { return fd_; }
    void Close() override;

private:
    int fd_ = -1;
};
