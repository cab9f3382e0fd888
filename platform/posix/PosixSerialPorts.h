#pragma once

#include "platform/SerialDevice.h"

class ISettingsStore;

// Real serial ports: port n is the device path stored under section
// "Ports", key "COMn", else /dev/ttyS<n-1>.
class PosixSerialPorts final : public ISerialPorts {
public:
    explicit PosixSerialPorts(const ISettingsStore& settings) : settings_(settings) {}

    std::unique_ptr<ISerialDevice> CreateDevice() override;
    std::string DevicePath(int portNumber) const override;

private:
    const ISettingsStore& settings_;
};
