#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <termios.h>
#include <vector>

// A pseudo-terminal: the master end is held here, and a serial port opens
// the other end at Path(). The simulated line talks through the master, and
// tests stand in for the line with it. Waits are bounded and end as soon as
// bytes are there.
class CPseudoTerminal {
public:
    // How long reads and waits hold out by default.
    static constexpr int kDeadlineMs = 3000;

    struct Options {
        // Reads and writes on the master return at once instead of waiting.
        bool nonBlocking = false;
        // Other than B0, the other end is also held open here, raw at this
        // speed, so the master sees no hang-up whenever a port there closes.
        speed_t holdOtherEnd = B0;
        // A write that makes no progress for this long gives up.
        int writeStallMs = kDeadlineMs;
    };

    CPseudoTerminal();
    explicit CPseudoTerminal(const Options& options);
    ~CPseudoTerminal();
    CPseudoTerminal(const CPseudoTerminal&) = delete;
    CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

    // False when the terminal could not be set up; Error() says what failed.
    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    int Master() const { return master_; }
    const std::string& Path() const { return path_; }

    // A port open at the other end then sees a hang-up.
    void CloseMaster();

    // False when the bytes could not all be written in time.
    bool Write(std::span<const std::uint8_t> bytes) const;

    // Reads until `count` bytes came or `timeoutMs` passed.
    std::vector<std::uint8_t> Read(std::size_t count, int timeoutMs = kDeadlineMs) const;

    // Whatever is there now, without waiting.
    std::vector<std::uint8_t> ReadAvailable() const;

    // True once `fd` has bytes to read, false when `timeoutMs` passed first
    // or it hung up.
    static bool WaitReadable(int fd, int timeoutMs = kDeadlineMs);

private:
    bool Open(const Options& options);

    int master_ = -1;
    int otherEnd_ = -1;
    int writeStallMs_ = kDeadlineMs;
    std::string path_;
    std::string error_;
};
