/*
 * Gives a test the far end of a serial line by holding the master of a kernel pseudo-terminal. The
 * constructor stores the path only when all its steps worked, so Ok() has to be checked before
 * anything else is used. Reads poll before they take bytes, so a silent peer leads to a short
 * result and not to a hanging test.
 */
#pragma once

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

// The master end of a pseudo-terminal for tests; the editor's side opens
// Path(). Waits are bounded by a deadline and end as soon as bytes are there.
class PseudoTerminal {
public:
    // Applies to each single wait, so a Read that keeps getting bytes may take longer in total.
    static constexpr int kDeadlineMs = 3000;

    PseudoTerminal()
    {
        // O_NOCTTY keeps the terminal from becoming the controlling one of the test process.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        // The other end cannot be opened until it is granted and unlocked, and the first failing
        // step skips the rest.
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name, sizeof name) != 0)
            return;
        path_ = name;
    }
    ~PseudoTerminal() { CloseMaster(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Ok() const { return master_ >= 0 && !path_.empty(); }
    const std::string& Path() const { return path_; }
    int Master() const { return master_; }

    void CloseMaster()
    {
        if (master_ >= 0)
            ::close(master_);
        // The destructor closes again after a test did. The -1 keeps it from closing a number that
        // may by then belong to another file.
        master_ = -1;
    }

    bool Write(const std::vector<std::uint8_t>& bytes) const
    {
        return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // Reads until `count` bytes came or the deadline passed.
    std::vector<std::uint8_t> Read(std::size_t count) const
    {
        std::vector<std::uint8_t> bytes;
        while (bytes.size() < count && WaitReadable(master_)) {
            std::uint8_t buffer[512];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            // On Linux a master whose other end was closed reads as -1 with EIO, which ends the
            // loop just as 0 does.
            if (n <= 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }

    // Whatever is there now, without waiting.
    std::vector<std::uint8_t> ReadAvailable() const
    {
        std::vector<std::uint8_t> bytes;
        while (WaitReadable(master_, 0)) {
            std::uint8_t buffer[512];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }

    static bool WaitReadable(int fd, int timeoutMs = kDeadlineMs)
    {
        pollfd p{fd, POLLIN, 0};
        for (;;) {
            const int ready = ::poll(&p, 1, timeoutMs);
            if (ready < 0 && errno == EINTR)
                continue;
            // A hang-up without bytes sets POLLHUP alone and so counts as not readable.
            return ready > 0 && (p.revents & POLLIN) != 0;
        }
    }

private:
    int master_ = -1;
    std::string path_;
};
