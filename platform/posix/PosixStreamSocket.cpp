/*
 * A TCP client socket over one non-blocking descriptor. Connect resolves the name, tries the
 * addresses until one answers and sets the options that expose a dead peer; Send and Receive then
 * work on the connected descriptor, with poll supplying the bounded waits. The methods share fd_,
 * which is -1 while there is no connection, and each of them checks it first or, in Connect,
 * resets it through Close.
 */
#include "platform/posix/PosixStreamSocket.h"

#include <cerrno>
#include <chrono>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A send that makes no progress for this long fails rather than holding
// the pacer.
constexpr int kSendStallMs = 500;
// Unacknowledged data or a silent peer fails the connection after about
// this long, so a server that vanished without a word is a lost line.
constexpr unsigned kUserTimeoutMs = 5000;
// An idle connection is probed after 3 s, then at 1 s intervals; two unanswered probes end it at
// about 3 + 2 * 1 = 5 s, in line with kUserTimeoutMs.
constexpr int kKeepIdleS = 3;
constexpr int kKeepIntervalS = 1;
constexpr int kKeepCount = 2;

void SetOption(int fd, int level, int name, int value)
{
    ::setsockopt(fd, level, name, &value, sizeof value);
}

SerialOpenError ReasonOf(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return SerialOpenError::Refused;
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
        return SerialOpenError::NoAnswer;
    default:
        return SerialOpenError::Failed;
    }
}

// Connects one address within `timeoutMs`; None or why not.
SerialOpenError ConnectOne(const addrinfo& address, int timeoutMs, int& fd)
{
    // On success the caller owns the descriptor left in fd; on failure fd is -1 and nothing stays
    // open.
    fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0)
        return SerialOpenError::Failed;
    int error = 0;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        error = errno;
        // A non-blocking connect normally returns at once with EINPROGRESS and goes on in the
        // background; poll waits for its end.
        if (error == EINPROGRESS || error == EINTR) {
            pollfd p{fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, timeoutMs);
            if (ready == 0) {
                error = ETIMEDOUT;
            } else {
                // The socket turns writable on failure as well as on success. SO_ERROR tells them
                // apart and overwrites error, with 0 meaning connected.
                socklen_t length = sizeof error;
                if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            }
        }
    }
    if (error != 0) {
        ::close(fd);
        fd = -1;
        return ReasonOf(error);
    }
    return SerialOpenError::None;
}

} // namespace

PosixStreamSocket::~PosixStreamSocket()
{
    Close();
}

SerialOpenError PosixStreamSocket::Connect(const std::string& host, std::uint16_t port, int timeoutMs)
{
    // Also leaves fd_ at -1, which the test after the loop relies on to see that no address
    // connected.
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (resolved != 0 || found == nullptr)
        return resolved == EAI_SYSTEM || resolved == EAI_MEMORY ? SerialOpenError::Failed
                                                                : SerialOpenError::HostNotFound;
    // Every address of the name in turn, within the one time limit; a
    // refusal is the more telling reason.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    SerialOpenError reason = SerialOpenError::NoAnswer;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // With 3000 ms in all, a first address that takes 2000 ms to fail leaves 1000 ms for the
        // next.
        if (left <= 0)
            break;
        int fd = -1;
        const SerialOpenError why = ConnectOne(*a, static_cast<int>(left), fd);
        if (why == SerialOpenError::None) {
            fd_ = fd;
            reason = why;
            break;
        }
        // A refusal, once noted, is kept: refused and then timed out still reports Refused.
        if (why == SerialOpenError::Refused || reason == SerialOpenError::NoAnswer)
            reason = why == SerialOpenError::Failed ? reason : why;
    }
    ::freeaddrinfo(found);
    if (fd_ < 0)
        return reason;
    // Small writes leave at once instead of being held back until earlier data is acknowledged.
    SetOption(fd_, IPPROTO_TCP, TCP_NODELAY, 1);
    SetOption(fd_, SOL_SOCKET, SO_KEEPALIVE, 1);
    SetOption(fd_, IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleS);
    SetOption(fd_, IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalS);
    SetOption(fd_, IPPROTO_TCP, TCP_KEEPCNT, kKeepCount);
    SetOption(fd_, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(kUserTimeoutMs));
    return SerialOpenError::None;
}

int PosixStreamSocket::Receive(std::uint8_t* buffer, int count)
{
    if (fd_ < 0)
        return -1;
    for (;;) {
        // Returns the bytes read, 0 when nothing is waiting and -1 when the connection is over.
        // The count must be above zero, as a zero-length read would look like the peer closing.
        const ssize_t n = ::recv(fd_, buffer, static_cast<std::size_t>(count), MSG_DONTWAIT);
        if (n > 0)
            return static_cast<int>(n);
        if (n == 0)
            return -1; // the peer closed
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

bool PosixStreamSocket::Send(const std::uint8_t* buffer, int count)
{
    if (fd_ < 0)
        return false;
    int sent = 0;
    while (sent < count) {
        // Without MSG_NOSIGNAL, sending on a connection the peer has closed would raise SIGPIPE,
        // which ends the process by default.
        const ssize_t n =
            ::send(fd_, buffer + sent, static_cast<std::size_t>(count - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        pollfd p{fd_, POLLOUT, 0};
        // The stall limit starts afresh at each wait, so a long send may exceed 500 ms while bytes
        // keep moving. After a failure, part of the buffer may already have gone out.
        if (::poll(&p, 1, kSendStallMs) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return false;
    }
    return true;
}

bool PosixStreamSocket::Readable()
{
    if (fd_ < 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    // A close by the peer also counts as readable; the next Receive then returns -1.
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

bool PosixStreamSocket::Failed()
{
    if (fd_ < 0)
        return true;
    pollfd p{fd_, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

void PosixStreamSocket::Close()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
}
