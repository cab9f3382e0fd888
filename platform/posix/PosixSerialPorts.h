#pragma once

#include "platform/SerialDevice.h"

#include <map>
#include <string>

class ISettingsStore;

// Real serial ports: port n is the path set for this run, else the device
// path stored under section "Ports", key "COMn", else /dev/ttyS<n-1>.
class PosixSerialPorts final : public ISerialPorts {
public:
    explicit PosixSerialPorts(const ISettingsStore& settings) : settings_(settings) {}

    std::unique_ptr<ISerialDevice> CreateDevice() override;
    std::string DevicePath(int portNumber) const override;
    void SetPathForThisRun(int portNumber, const std::string& path) override;

private:
    const ISettingsStore& settings_;
    std::map<int, std::string> runPaths_;
};
