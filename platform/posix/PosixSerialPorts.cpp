/*
 * Maps port numbers to device paths and picks the device class for a path. DevicePath resolves the
 * number first, and CreateDeviceFor and OpensSlowly then apply the same network test to the path,
 * so a line reported as slow to open is one that gets the socket device.
 */
#include "platform/posix/PosixSerialPorts.h"

#include "platform/LineAddress.h"
#include "platform/SettingsStore.h"
#include "platform/posix/NetworkSerialDevice.h"
#include "platform/posix/PosixSerialDevice.h"
#include "platform/posix/PosixStreamSocket.h"

std::unique_ptr<ISerialDevice> PosixSerialPorts::CreateDevice()
{
    return std::make_unique<PosixSerialDevice>();
}

std::unique_ptr<ISerialDevice> PosixSerialPorts::CreateDeviceFor(const std::string& path)
{
    if (lineaddress::IsNetwork(path))
        return std::make_unique<CNetworkSerialDevice>(std::make_unique<PosixStreamSocket>());
    return CreateDevice();
}

bool PosixSerialPorts::OpensSlowly(const std::string& path) const
{
    return lineaddress::IsNetwork(path);
}

std::string PosixSerialPorts::DevicePath(int portNumber) const
{
    // Looked up before the range check, so a path set for this run counts even for a number below
    // 1.
    if (const auto run = runPaths_.find(portNumber); run != runPaths_.end())
        return run->second;
    if (portNumber < 1)
        return {};
    const std::optional<std::string> stored = settings_.GetString("Ports", "COM" + std::to_string(portNumber));
    if (stored && !stored->empty())
        return *stored;
    // Port 3 without a stored path gives /dev/ttyS2.
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

void PosixSerialPorts::SetPathForThisRun(int portNumber, const std::string& path)
{
    // An empty path drops the override, and the stored or default path applies again.
    if (path.empty())
        runPaths_.erase(portNumber);
    else
        runPaths_[portNumber] = path;
}
