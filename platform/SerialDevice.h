#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Line settings as the serial link stores them.
struct LineSettings {
    std::uint32_t baudRate = 9600;
    std::uint8_t dataBits = 8;
    std::uint8_t parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t stopBits = 0; // 0 one, 1 one and a half, 2 two
};

// Why a device could not be opened, as the user has to hear it.
enum class SerialOpenError {
    None,
    NoSuchDevice,     // nothing at the path, or no hardware behind the node
    PermissionDenied, // the user may not open it
    InUse,            // another program holds it
    NotSerial,        // a folder, a plain file, /dev/null ...
    Failed,           // anything else: it opened but would not take the settings
    // A network line (socket://HOST:PORT, rfc2217://HOST:PORT):
    BadAddress,   // not HOST:PORT with a port 1..65535
    HostNotFound, // the name resolves to no address
    Refused,      // the host answers, but nothing listens at the port
    NoAnswer,     // no answer within a few seconds (host down, filtered)
    Connecting,   // opening in the background, not done yet
};

// A line error bit of QueryStatus: the device server refused to take the
// line settings (an RFC 2217 server that does not do COM port control); the
// bytes still pass, at whatever settings the server's port has.
inline constexpr std::uint32_t kLineSettingsRefused = 0x100;

// One serial device: a termios port or pseudo-terminal, or an in-memory end
// for tests. A device that goes away under it makes reads return 0 and
// writes fail; nothing throws.
class ISerialDevice {
public:
    virtual ~ISerialDevice() = default;

    // Opens `path` for exclusive use, raw, non-blocking reads.
    virtual bool Open(const std::string& path) = 0;
    // Why the last Open failed; None after one that succeeded.
    virtual SerialOpenError OpenError() const = 0;
    virtual bool IsOpen() const = 0;
    // True once the open device has gone away (unplugged, hung up). Safe
    // from any thread.
    virtual bool Vanished() const = 0;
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
    // Reads and clears the line error bits alone, for a caller that reads
    // the bytes anyway and needs no count of them.
    virtual std::uint32_t TakeLineErrors()
    {
        std::uint32_t errors = 0;
        std::uint32_t pending = 0;
        return QueryStatus(errors, pending) ? errors : 0;
    }
    // Bytes written but not yet sent, as the driver counts them; -1 where
    // the device keeps no such count (a pseudo-terminal always says 0, which
    // means nothing). Safe from any thread.
    virtual int OutputWaiting() { return -1; }

    // For waiting on the device: a descriptor that polls readable when bytes
    // wait and reports a hang-up when the device goes; -1 when there is none.
    virtual int WaitHandle() const = 0;
    // Whether bytes or line errors wait, without taking or clearing them and
    // without waiting.
    virtual bool InputWaiting() = 0;
    // Whether the device has gone, looking (without waiting) whether it just
    // did; a device found gone is Vanished from then on.
    virtual bool CheckGone() = 0;
};

// Makes devices and names the device behind "COMn".
class ISerialPorts {
public:
    virtual ~ISerialPorts() = default;
    virtual std::unique_ptr<ISerialDevice> CreateDevice() = 0;
    // A device that opens `path`: a serial device, or a network line for a
    // socket:// or rfc2217:// address.
    virtual std::unique_ptr<ISerialDevice> CreateDeviceFor(const std::string& /*path*/) { return CreateDevice(); }
    // Whether opening `path` may take seconds (a network line: resolving the
    // name, connecting), so that it must not run on the window thread.
    virtual bool OpensSlowly(const std::string& /*path*/) const { return false; }
    // The device path behind port n: the path set for this run, else section
    // "Ports", key "COMn" of the settings store, else /dev/ttyS<n-1>; else
    // empty for n < 1.
    virtual std::string DevicePath(int portNumber) const = 0;
    // Puts `path` behind port n until the program ends, without storing it;
    // an empty path lifts it.
    virtual void SetPathForThisRun(int portNumber, const std::string& path) = 0;
};

// A serial device present on the machine, as the configuration offers it.
struct SerialDeviceInfo {
    // The stable /dev/serial/by-id/ name when the device has one.
    std::string path;
    // The kernel's node (/dev/ttyUSB0), the same as path without a stable name.
    std::string node;
    // Product, maker, serial number and USB IDs, as far as known.
    std::string description;
};

// Lists the serial devices present on the machine.
class ISerialDeviceList {
public:
    virtual ~ISerialDeviceList() = default;
    // Stable names first, then USB adapters, modems and built-in ports.
    virtual std::vector<SerialDeviceInfo> PresentDevices() const = 0;
};
