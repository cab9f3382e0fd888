#pragma once

#include "platform/SerialDevice.h"

#include <atomic>

// A serial port or pseudo-terminal over termios: opened for exclusive use
// (TIOCEXCL and an advisory lock), raw, with non-blocking reads. A device
// that goes away under it makes reads return 0 and writes fail.
class PosixSerialDevice final : public ISerialDevice {
public:
    // Line error bits reported by QueryStatus.
    static constexpr std::uint32_t kOverrun = 0x02;
    static constexpr std::uint32_t kParity = 0x04;
    static constexpr std::uint32_t kFraming = 0x08;
    static constexpr std::uint32_t kBreak = 0x10;

    PosixSerialDevice() = default;
    ~PosixSerialDevice() override;
    PosixSerialDevice(const PosixSerialDevice&) = delete;
    PosixSerialDevice& operator=(const PosixSerialDevice&) = delete;

    bool Open(const std::string& path) override;
    SerialOpenError OpenError() const override { return openError_; }
    bool IsOpen() const override { return fd_ >= 0; }
    bool Vanished() const override { return vanished_; }
    bool Close() override;
    bool Configure(const LineSettings& settings) override;
    bool SetQueueSizes(std::uint32_t input, std::uint32_t output) override;
    int Read(std::uint8_t* buffer, int count) override;
    int Write(const std::uint8_t* buffer, int count) override;
    int OutputWaiting() override;
    bool Purge() override;
    bool Drain() override;
    bool QueryStatus(std::uint32_t& errors, std::uint32_t& pending) override;
    // The driver's error counts alone: nothing to ask on a device without them.
    std::uint32_t TakeLineErrors() override;
    int WaitHandle() const override { return fd_; }
    bool InputWaiting() override;
    bool CheckGone() override { return fd_ >= 0 && HungUp(); }

    // The file descriptor, for waiting on readiness; -1 when closed.
    int Handle() const { return fd_; }

    // What an errno of open(), tcgetattr() or flock() means to the user.
    static SerialOpenError ReasonOf(int error);

private:
    bool Fail(int fd, int error);
    void NoteError(int error);
    bool WaitWritable();
    bool HungUp();

    int fd_ = -1;
    SerialOpenError openError_ = SerialOpenError::None;
    // Found by whichever thread meets the failure first: the poller's query,
    // the pacer's write or the window thread's read.
    std::atomic<bool> vanished_{false};
    // The driver's error counters at the last status query; ports without
    // them (pseudo-terminals) report no line errors.
    struct ErrorCounts {
        int overrun = 0;
        int parity = 0;
        int framing = 0;
        int breaks = 0;
    };
    bool ReadCounts(ErrorCounts& counts) const;

    ErrorCounts counts_;
    bool haveCounts_ = false;
    // A pseudo-terminal's TIOCOUTQ is always 0: only real ports count.
    bool countsOutput_ = false;
};
