#pragma once

#include "platform/SerialDevice.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The machine's serial devices as Qt SerialPort finds them, each under its
// stable /dev/serial/by-id/ name when udev made one.
class QtSerialDeviceList final : public ISerialDeviceList {
public:
    static constexpr const char* kStableFolder = "/dev/serial/by-id";

    // `stableFolder`: where udev keeps the stable names' links.
    explicit QtSerialDeviceList(std::string stableFolder = kStableFolder) : stableFolder_(std::move(stableFolder)) {}

    // One device as Qt SerialPort reports it.
    struct Found {
        std::string node; // /dev/ttyUSB0
        std::string product;
        std::string maker;
        std::string serialNumber;
        std::optional<std::uint16_t> vendorId;
        std::optional<std::uint16_t> productId;
    };

    std::vector<SerialDeviceInfo> PresentDevices() const override;

    // Devices with a stable name first, by that name; then ttyUSB, ttyACM,
    // ttyS and the rest, numbers in numeric order. `stableNames` maps a node
    // to its /dev/serial/by-id/ name.
    static std::vector<SerialDeviceInfo> Arrange(std::vector<Found> found,
                                                 const std::map<std::string, std::string>& stableNames);
    // "FT232R USB UART, FTDI, serial A10K2F3Q, USB 0403:6001, ttyUSB0".
    static std::string Describe(const Found& found);
    // Node to stable name, from the links in `folder`; the first link by
    // name stays when two lead to one node, and a link to nothing is left
    // out.
    static std::map<std::string, std::string> StableNames(const std::string& folder);

private:
    std::string stableFolder_;
};
