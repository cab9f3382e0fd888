/*
 * Declares the device end of an in-memory line, with an open state that rests on one pointer: the
 * device counts as open while line_ is set, even after the line has been unplugged. Vanished tells
 * those two cases apart.
 */
#pragma once

#include "platform/SerialDevice.h"

class FakeSerialPorts;
class FakeSerialLine;

// The device end of a FakeSerialLine, found by path among the fake ports.
class FakeSerialDevice final : public ISerialDevice {
public:
    explicit FakeSerialDevice(FakeSerialPorts& ports) : ports_(ports) {}
    ~FakeSerialDevice() override;

    bool Open(const std::string& path) override;
    SerialOpenError OpenError() const override { return openError_; }
    bool IsOpen() const override { return line_ != nullptr; }
    bool Vanished() const override;
    bool Close() override;
    bool Configure(const LineSettings& settings) override;
    bool SetQueueSizes(std::uint32_t input, std::uint32_t output) override;
    int Read(std::uint8_t* buffer, int count) override;
    int Write(const std::uint8_t* buffer, int count) override;
    bool Purge() override;
    bool Drain() override;
    bool QueryStatus(std::uint32_t& errors, std::uint32_t& pending) override;
    int OutputWaiting() override;
    int WaitHandle() const override { return -1; }
    bool InputWaiting() override;
    bool CheckGone() override { return Vanished(); }

private:
    // Must outlive this device, because Open searches it and it owns the line that line_ points
    // to.
    FakeSerialPorts& ports_;
    FakeSerialLine* line_ = nullptr;
    // The number from Attach, 0 while closed.
    int session_ = 0;
    SerialOpenError openError_ = SerialOpenError::None;
};
