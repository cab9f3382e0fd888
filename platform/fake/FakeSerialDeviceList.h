#pragma once

#include "platform/SerialDevice.h"

#include <vector>

// The serial devices a test says the machine has.
class FakeSerialDeviceList final : public ISerialDeviceList {
public:
    std::vector<SerialDeviceInfo> PresentDevices() const override { return devices; }

    std::vector<SerialDeviceInfo> devices;
};
