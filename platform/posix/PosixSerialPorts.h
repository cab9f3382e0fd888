#pragma once

#include "platform/SerialDevice.h"

#include <map>
#include <string>

class ISettingsStore;

// Real serial ports and network lines: port n is the path set for this run, else the device
// path stored under section "Ports", key "COMn", else /dev/ttyS<n-1>.
class PosixSerialPorts final : public ISerialPorts {
public:
    explicit PosixSerialPorts(const ISettingsStore& settings) : settings_(settings) {}

    std::unique_ptr<ISerialDevice> CreateDevice() override;
    // A network line over TCP for socket:// and rfc2217:// addresses.
    std::unique_ptr<ISerialDevice> CreateDeviceFor(const std::string& path) override;
    bool OpensSlowly(const std::string& path) const override;
    std::string DevicePath(int portNumber) const override;
    void SetPathForThisRun(int portNumber, const std::string& path) override;

private:
    const ISettingsStore& settings_;
    std::map<int, std::string> runPaths_;
};
