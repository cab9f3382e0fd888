/*
 * Forwards the serial device calls to an in-memory line found by path. A successful Open stores
 * both the line and the session number the line gave out, and later calls pass that number back so
 * the line can tell a current end from a stale one. While no line is held, calls return a failure
 * value or an empty result without reaching any line.
 */
#include "platform/fake/FakeSerialDevice.h"

#include "platform/fake/FakeSerialLine.h"
#include "platform/fake/FakeSerialPorts.h"

FakeSerialDevice::~FakeSerialDevice()
{
    Close();
}

bool FakeSerialDevice::Open(const std::string& path)
{
    // A second Open without Close is refused and leaves openError_ as the earlier attempt set it.
    if (line_ != nullptr)
        return false;
    FakeSerialLine* line = ports_.Find(path);
    if (line == nullptr) {
        openError_ = SerialOpenError::NoSuchDevice;
        return false;
    }
    session_ = line->Attach(openError_);
    if (session_ == 0)
        return false;
    // Set only once Attach has given a nonzero session, so a non-null line_ means that an open
    // succeeded and has not been closed.
    line_ = line;
    return true;
}

bool FakeSerialDevice::Vanished() const
{
    return line_ != nullptr && line_->Gone(session_);
}

bool FakeSerialDevice::Close()
{
    if (line_ == nullptr)
        return false;
    // Detach reports false when the session had already ended, as after an unplug; this end is
    // closed either way.
    const bool detached = line_->Detach(session_);
    line_ = nullptr;
    session_ = 0;
    return detached;
}

bool FakeSerialDevice::Configure(const LineSettings& settings)
{
    return line_ != nullptr && line_->Configure(session_, settings);
}

bool FakeSerialDevice::SetQueueSizes(std::uint32_t, std::uint32_t)
{
    return line_ != nullptr;
}

int FakeSerialDevice::Read(std::uint8_t* buffer, int count)
{
    return line_ == nullptr ? 0 : line_->Read(session_, buffer, count);
}

int FakeSerialDevice::Write(const std::uint8_t* buffer, int count)
{
    return line_ == nullptr ? -1 : line_->Write(session_, buffer, count);
}

bool FakeSerialDevice::Purge()
{
    return line_ != nullptr && line_->Purge(session_);
}

bool FakeSerialDevice::Drain()
{
    return line_ != nullptr && line_->Drain(session_);
}

bool FakeSerialDevice::QueryStatus(std::uint32_t& errors, std::uint32_t& pending)
{
    errors = 0;
    pending = 0;
    return line_ != nullptr && line_->QueryStatus(session_, errors, pending);
}

bool FakeSerialDevice::InputWaiting()
{
    return line_ != nullptr && line_->HasInput(session_);
}

int FakeSerialDevice::OutputWaiting()
{
    return line_ == nullptr ? -1 : line_->OutputCount(session_);
}
