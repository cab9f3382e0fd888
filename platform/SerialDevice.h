#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Line settings as the serial link stores them.
struct LineSettings {
    std::uint32_t baudRate = 9600;
    std::uint8_t dataBits = 8;
    std::uint8_t parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t stopBits = 0; // 0 one, 1 one and a half, 2 two
};

// One serial device: a termios port or pseudo-terminal, or an in-memory end
// for tests. A device that goes away under it makes reads return 0 and
// writes fail; nothing throws.
class ISerialDevice {
public:
    virtual ~ISerialDevice() = default;

    // Opens `path` for exclusive use, raw, non-blocking reads.
    virtual bool Open(const std::string& path) = 0;
    virtual bool IsOpen() const = 0;
    virtual bool Close() = 0;

    // Keeps everything but speed, data bits, parity and stop bits.
    virtual bool Configure(const LineSettings& settings) = 0;
    // Advisory on Linux.
    virtual bool SetQueueSizes(std::uint32_t input, std::uint32_t output) = 0;

    // Bytes already received, up to `count`; never waits; 0 on nothing or error.
    virtual int Read(std::uint8_t* buffer, int count) = 0;
    // Blocks until the bytes are accepted; the number written, -1 on failure.
    virtual int Write(const std::uint8_t* buffer, int count) = 0;

    // Discards received and unsent bytes.
    virtual bool Purge() = 0;
    // Waits until every written byte has left.
    virtual bool Drain() = 0;
    // Reads and clears the line error bits and the count of waiting bytes.
    virtual bool QueryStatus(std::uint32_t& errors, std::uint32_t& pending) = 0;
};

// Makes devices and names the device behind "COMn".
class ISerialPorts {
public:
    virtual ~ISerialPorts() = default;
    virtual std::unique_ptr<ISerialDevice> CreateDevice() = 0;
    // The device path behind port n: section "Ports", key "COMn" of the
    // settings store, else /dev/ttyS<n-1>; empty for n < 1.
    virtual std::string DevicePath(int portNumber) const = 0;
};
