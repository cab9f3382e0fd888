#include "platform/posix/NetworkSerialDevice.h"

#include <algorithm>
#include <utility>

namespace {

// Bytes taken from the socket by one status query; the reads take the rest.
constexpr int kPumpLimit = 1024;

} // namespace

CNetworkSerialDevice::CNetworkSerialDevice(std::unique_ptr<IStreamSocket> socket) : socket_(std::move(socket))
{
}

CNetworkSerialDevice::~CNetworkSerialDevice()
{
    Close();
}

bool CNetworkSerialDevice::Open(const std::string& path)
{
    if (open_)
        return false;
    const std::optional<LineAddress> address = lineaddress::Parse(path);
    if (!address) {
        openError_ = SerialOpenError::BadAddress;
        return false;
    }
    openError_ = socket_ ? socket_->Connect(address->host, address->port, kConnectTimeoutMs) : SerialOpenError::Failed;
    if (openError_ != SerialOpenError::None)
        return false;
    telnet_ = address->kind == LineAddress::Kind::Rfc2217;
    codec_ = CRfc2217Codec();
    received_.clear();
    refusalReported_ = false;
    vanished_ = false;
    open_ = true;
    if (telnet_ && !SendRaw(codec_.Start())) {
        Close();
        openError_ = SerialOpenError::Failed;
        return false;
    }
    return true;
}

bool CNetworkSerialDevice::Close()
{
    if (!open_)
        return false;
    open_ = false;
    socket_->Close();
    return true;
}

bool CNetworkSerialDevice::Configure(const LineSettings& settings)
{
    if (!open_)
        return false;
    // A raw server's port is set up on the server; an RFC 2217 one is told,
    // and its confirmations are not waited for.
    return !telnet_ || SendRaw(codec_.Settings(settings));
}

bool CNetworkSerialDevice::SetQueueSizes(std::uint32_t, std::uint32_t)
{
    return open_;
}

bool CNetworkSerialDevice::SendRaw(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty())
        return true;
    const std::lock_guard lock(txMutex_);
    if (!socket_->Send(bytes.data(), static_cast<int>(bytes.size()))) {
        vanished_ = true;
        return false;
    }
    return true;
}

bool CNetworkSerialDevice::Pump(int limit)
{
    std::uint8_t raw[512];
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> reply;
    for (int taken = 0; taken < limit;) {
        const int n = socket_->Receive(raw, std::min(static_cast<int>(sizeof raw), limit - taken));
        if (n < 0) {
            vanished_ = true;
            return false;
        }
        if (n == 0)
            break;
        taken += n;
        if (!telnet_) {
            received_.insert(received_.end(), raw, raw + n);
            continue;
        }
        data.clear();
        codec_.Decode(std::span(raw, static_cast<std::size_t>(n)), data, reply);
        received_.insert(received_.end(), data.begin(), data.end());
    }
    return SendRaw(reply);
}

int CNetworkSerialDevice::Read(std::uint8_t* buffer, int count)
{
    if (!open_ || buffer == nullptr || count <= 0)
        return 0;
    const std::lock_guard lock(rxMutex_);
    // Never more from the socket than the caller takes: what is left waits
    // in the socket, where the watch sees it, not here.
    if (received_.empty() && !vanished_)
        Pump(count);
    const int n = std::min(count, static_cast<int>(received_.size()));
    std::copy_n(received_.begin(), n, buffer);
    received_.erase(received_.begin(), received_.begin() + n);
    return n;
}

int CNetworkSerialDevice::Write(const std::uint8_t* buffer, int count)
{
    if (!open_ || vanished_ || count < 0 || (buffer == nullptr && count > 0))
        return -1;
    if (!telnet_) {
        const std::lock_guard lock(txMutex_);
        if (!socket_->Send(buffer, count)) {
            vanished_ = true;
            return -1;
        }
        return count;
    }
    std::vector<std::uint8_t> wire;
    wire.reserve(static_cast<std::size_t>(count) + 4);
    {
        // What the server agreed to (binary or not) changes on reception.
        const std::lock_guard lock(rxMutex_);
        codec_.Encode(std::span(buffer, static_cast<std::size_t>(count)), wire);
    }
    return SendRaw(wire) ? count : -1;
}

bool CNetworkSerialDevice::Purge()
{
    if (!open_)
        return false;
    const std::lock_guard lock(rxMutex_);
    // The server's answers still count; only the line's bytes go.
    Pump(kPumpLimit);
    received_.clear();
    return true;
}

bool CNetworkSerialDevice::Drain()
{
    // Sent bytes are with the kernel and the server; there is nothing to
    // wait for that would tell when they left the server's port.
    return open_ && !vanished_;
}

bool CNetworkSerialDevice::QueryStatus(std::uint32_t& errors, std::uint32_t& pending)
{
    errors = 0;
    pending = 0;
    if (!open_ || vanished_)
        return false;
    const std::lock_guard lock(rxMutex_);
    if (!Pump(kPumpLimit) && vanished_)
        return false;
    if (codec_.ComPortRefused() && !refusalReported_) {
        refusalReported_ = true;
        errors |= kLineSettingsRefused;
    }
    pending = static_cast<std::uint32_t>(received_.size());
    return true;
}

std::uint32_t CNetworkSerialDevice::TakeLineErrors()
{
    const std::lock_guard lock(rxMutex_);
    if (!open_ || !codec_.ComPortRefused() || refusalReported_)
        return 0;
    refusalReported_ = true;
    return kLineSettingsRefused;
}

int CNetworkSerialDevice::WaitHandle() const
{
    return open_ ? socket_->Handle() : -1;
}

bool CNetworkSerialDevice::InputWaiting()
{
    if (!open_ || vanished_)
        return false;
    {
        const std::lock_guard lock(rxMutex_);
        if (!received_.empty())
            return true;
    }
    return socket_->Readable();
}

bool CNetworkSerialDevice::CheckGone()
{
    if (open_ && !vanished_ && socket_->Failed())
        vanished_ = true;
    return vanished_;
}
