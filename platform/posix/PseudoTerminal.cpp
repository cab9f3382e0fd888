/*
 * Opens a pseudo-terminal pair and exchanges bytes over the master end, with reads that wait in
 * poll first. The constructor runs the whole set-up and leaves a text in error_ when it fails,
 * which is what Ok() looks at. Both read methods alternate WaitReadable and ReadSome on the same
 * descriptor until enough came, time ran out or the other end went away.
 */
#include "platform/posix/PseudoTerminal.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    // Clamped at 0 because poll takes a negative timeout as no limit at all.
    return left > 0 ? static_cast<int>(left) : 0;
}

// One read of what is there, appended; false once nothing more can come
// (the other end gone, an error).
bool ReadSome(int fd, std::vector<std::uint8_t>& bytes)
{
    std::uint8_t buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        // Zero is end of file; on Linux a master whose other end has closed gives EIO instead, and
        // both stop the caller's loop.
        if (n <= 0)
            return false;
        bytes.insert(bytes.end(), buffer, buffer + n);
        return true;
    }
}

} // namespace

CPseudoTerminal::CPseudoTerminal() : CPseudoTerminal(Options{})
{
}

CPseudoTerminal::CPseudoTerminal(const Options& options) : writeStallMs_(options.writeStallMs)
{
    if (!Open(options) && error_.empty())
        error_ = "cannot open a pseudo-terminal";
}

CPseudoTerminal::~CPseudoTerminal()
{
    if (otherEnd_ >= 0)
        ::close(otherEnd_);
    CloseMaster();
}

bool CPseudoTerminal::Open(const Options& options)
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    // The order matters: the other end can be opened only after it is granted and unlocked.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0)
        return false;
    path_ = name;
    if (options.holdOtherEnd != B0) {
        otherEnd_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        if (otherEnd_ < 0 || ::tcgetattr(otherEnd_, &tio) != 0) {
            error_ = "cannot set up " + path_;
            return false;
        }
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, options.holdOtherEnd);
        ::cfsetospeed(&tio, options.holdOtherEnd);
        ::tcsetattr(otherEnd_, TCSANOW, &tio);
    }
    if (options.nonBlocking)
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

void CPseudoTerminal::CloseMaster()
{
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

bool CPseudoTerminal::Write(std::span<const std::uint8_t> bytes) const
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full buffer (EAGAIN) goes on to the poll below. The stall limit starts afresh for each
        // wait, so a slow but moving write may last longer in all.
        if (n < 0 && errno != EAGAIN)
            return false;
        pollfd p{master_, POLLOUT, 0};
        if (::poll(&p, 1, writeStallMs_) <= 0)
            return false;
    }
    return true;
}

std::vector<std::uint8_t> CPseudoTerminal::Read(std::size_t count, int timeoutMs) const
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::uint8_t> bytes;
    // A chunk may carry the result past count: asked for 10 bytes with 600 waiting, one read can
    // return 512.
    while (bytes.size() < count && WaitReadable(master_, MillisecondsLeft(until)) && ReadSome(master_, bytes)) {
    }
    return bytes;
}

std::vector<std::uint8_t> CPseudoTerminal::ReadAvailable() const
{
    std::vector<std::uint8_t> bytes;
    while (WaitReadable(master_, 0) && ReadSome(master_, bytes)) {
    }
    return bytes;
}

bool CPseudoTerminal::WaitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        // Bytes left before a hang-up set POLLIN together with POLLHUP, so they are still read;
        // POLLHUP alone gives false.
        return ready > 0 && (p.revents & POLLIN) != 0;
    }
}
