#pragma once

#include "platform/LineAddress.h"
#include "platform/SerialDevice.h"
#include "platform/posix/Rfc2217Codec.h"
#include "platform/posix/StreamSocket.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// A line on a serial device server: socket://HOST:PORT passes the bytes as
// they are, rfc2217://HOST:PORT speaks Telnet with COM port control and sets
// the line's speed and format on the server. To the link it is one more
// serial device: Open connects (it takes up to a few seconds, so the link
// runs it off the window thread), a server that closes the connection is a
// device that went away.
class CNetworkSerialDevice final : public ISerialDevice {
public:
    // How long a connect may take before the host counts as silent.
    static constexpr int kConnectTimeoutMs = 3000;

    explicit CNetworkSerialDevice(std::unique_ptr<IStreamSocket> socket);
    ~CNetworkSerialDevice() override;
    CNetworkSerialDevice(const CNetworkSerialDevice&) = delete;
    CNetworkSerialDevice& operator=(const CNetworkSerialDevice&) = delete;

    bool Open(const std::string& path) override;
    SerialOpenError OpenError() const override { return openError_; }
    bool IsOpen() const override { return open_; }
    bool Vanished() const override { return vanished_; }
    bool Close() override;
    bool Configure(const LineSettings& settings) override;
    bool SetQueueSizes(std::uint32_t input, std::uint32_t output) override;
    int Read(std::uint8_t* buffer, int count) override;
    int Write(const std::uint8_t* buffer, int count) override;
    bool Purge() override;
    bool Drain() override;
    // Line errors: kLineSettingsRefused once, when an RFC 2217 server
    // refused COM port control.
    bool QueryStatus(std::uint32_t& errors, std::uint32_t& pending) override;
    // What the reads so far heard of the server, without reading more.
    std::uint32_t TakeLineErrors() override;
    int WaitHandle() const override;
    bool InputWaiting() override;
    bool CheckGone() override;

    bool IsRfc2217() const { return telnet_; }

private:
    // Takes up to `limit` bytes from the socket into the received data;
    // false once the connection is gone. Under rxMutex_.
    bool Pump(int limit);
    bool SendRaw(const std::vector<std::uint8_t>& bytes);

    std::unique_ptr<IStreamSocket> socket_;
    SerialOpenError openError_ = SerialOpenError::None;
    bool open_ = false;
    bool telnet_ = false;
    std::atomic<bool> vanished_{false};
    // Reception: the watch's status query and the window thread's reads.
    std::mutex rxMutex_;
    CRfc2217Codec codec_;
    std::deque<std::uint8_t> received_;
    bool refusalReported_ = false;
    // What goes to the server: the link's writes and the codec's answers.
    std::mutex txMutex_;
};
