#include "platform/posix/PosixSerialDevice.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Linux numbers the slave ends of its pseudo-terminals 136 to 143.
bool IsPseudoTerminal(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned int kind = major(st.st_rdev);
    return kind >= 136 && kind <= 143;
}

// A write that makes no progress for this long (flow control held off, a
// stuck adapter) fails rather than holding the pacer for ever.
constexpr int kWriteStallMs = 500;
// How long closing waits for written bytes to leave; an adapter whose flow
// control holds the line must not keep the editor from closing.
constexpr int kDrainMs = 1000;

bool SpeedOf(std::uint32_t rate, speed_t& speed)
{
    struct Rate {
        std::uint32_t rate;
        speed_t speed;
    };
    static constexpr Rate kRates[] = {
        {1200, B1200},   {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const Rate& r : kRates) {
        if (r.rate == rate) {
            speed = r.speed;
            return true;
        }
    }
    return false;
}

bool SizeOf(std::uint8_t bits, tcflag_t& size)
{
    switch (bits) {
    case 5:
        size = CS5;
        return true;
    case 6:
        size = CS6;
        return true;
    case 7:
        size = CS7;
        return true;
    case 8:
        size = CS8;
        return true;
    default:
        return false;
    }
}

bool IsGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
}

} // namespace

PosixSerialDevice::~PosixSerialDevice()
{
    Close();
}

SerialOpenError PosixSerialDevice::ReasonOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
    // A ttyS node without a UART behind it answers EIO.
    case EIO:
        return SerialOpenError::NoSuchDevice;
    case EACCES:
    case EPERM:
    case EROFS:
        return SerialOpenError::PermissionDenied;
    // TIOCEXCL held by another program, or its advisory lock.
    case EBUSY:
    case EWOULDBLOCK:
        return SerialOpenError::InUse;
    case EISDIR:
    case ENOTTY:
    case EINVAL:
        return SerialOpenError::NotSerial;
    default:
        return SerialOpenError::Failed;
    }
}

bool PosixSerialDevice::Fail(int fd, int error)
{
    if (fd >= 0)
        ::close(fd);
    openError_ = ReasonOf(error);
    return false;
}

bool PosixSerialDevice::Open(const std::string& path)
{
    if (fd_ >= 0)
        return false;
    if (path.empty())
        return Fail(-1, ENOENT);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Fail(-1, errno);
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return Fail(fd, errno);
    // Other programs that care take the same lock; root passes TIOCEXCL but
    // not the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return Fail(fd, errno);
    if (::ioctl(fd, TIOCEXCL) != 0)
        return Fail(fd, errno == EBUSY ? EBUSY : EIO);
    // A tty is not binary-clean by default: echo, CR/LF translation and
    // signal characters would corrupt frames, and software flow control
    // would insert or act on 0x11 and 0x13, which are ordinary bytes here.
    // Hardware flow control is left as the port has it.
    const tcflag_t flow = tio.c_cflag & CRTSCTS;
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY);
    tio.c_cflag |= CLOCAL | CREAD | flow;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int error = errno;
        ::ioctl(fd, TIOCNXCL);
        // It is a terminal, so whatever refused the settings is no reason
        // the user can act on by choosing differently.
        return Fail(fd, error == EIO || error == ENXIO ? error : -1);
    }
    fd_ = fd;
    openError_ = SerialOpenError::None;
    vanished_ = false;
    haveCounts_ = ReadCounts(counts_);
    countsOutput_ = !IsPseudoTerminal(fd);
    return true;
}

bool PosixSerialDevice::Close()
{
    if (fd_ < 0)
        return false;
    // The exclusive flag outlives our descriptor on a pseudo-terminal whose
    // master stays open, so it is lifted before closing.
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
}

bool PosixSerialDevice::Configure(const LineSettings& settings)
{
    if (fd_ < 0)
        return false;
    speed_t speed = B0;
    tcflag_t size = 0;
    // Linux has no one and a half stop bits.
    if (!SpeedOf(settings.baudRate, speed) || !SizeOf(settings.dataBits, size) || settings.parity > 4 ||
        settings.stopBits > 2 || settings.stopBits == 1)
        return false;
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0)
        return false;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    tio.c_cflag |= size;
    switch (settings.parity) {
    case 1:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        tio.c_cflag |= PARENB;
        break;
    case 3:
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case 4:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (settings.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    return ::tcsetattr(fd_, TCSANOW, &tio) == 0;
}

bool PosixSerialDevice::SetQueueSizes(std::uint32_t, std::uint32_t)
{
    // The kernel sizes its own buffers.
    return fd_ >= 0;
}

void PosixSerialDevice::NoteError(int error)
{
    if (IsGone(error))
        vanished_ = true;
}

int PosixSerialDevice::Read(std::uint8_t* buffer, int count)
{
    if (fd_ < 0 || vanished_ || buffer == nullptr || count <= 0)
        return 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, static_cast<std::size_t>(count));
        if (n > 0)
            return static_cast<int>(n);
        if (n == 0) {
            // Raw reads return 0 both when nothing is there and after a
            // hang-up; only poll tells the two apart.
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
                vanished_ = true;
            return 0;
        }
        if (errno == EINTR)
            continue;
        NoteError(errno);
        return 0;
    }
}

bool PosixSerialDevice::WaitWritable()
{
    pollfd p{fd_, POLLOUT, 0};
    for (;;) {
        const int ready = ::poll(&p, 1, kWriteStallMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            vanished_ = true;
            return false;
        }
        return true;
    }
}

int PosixSerialDevice::Write(const std::uint8_t* buffer, int count)
{
    if (fd_ < 0 || vanished_ || count < 0 || (buffer == nullptr && count > 0))
        return -1;
    int written = 0;
    while (written < count) {
        const ssize_t n = ::write(fd_, buffer + written, static_cast<std::size_t>(count - written));
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            NoteError(errno);
            return -1;
        }
        if (!WaitWritable())
            return -1;
    }
    return written;
}

int PosixSerialDevice::OutputWaiting()
{
    int queued = 0;
    if (!countsOutput_ || fd_ < 0 || vanished_ || ::ioctl(fd_, TIOCOUTQ, &queued) != 0)
        return -1;
    return queued;
}

bool PosixSerialDevice::Purge()
{
    return fd_ >= 0 && ::tcflush(fd_, TCIOFLUSH) == 0;
}

bool PosixSerialDevice::Drain()
{
    if (fd_ < 0 || vanished_)
        return false;
    // tcdrain alone would wait for ever on a line held by flow control, so
    // wait for the driver's queue to empty for a bounded time first.
    for (int waited = 0;; waited += 2) {
        int queued = 0;
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0)
            break;
        if (waited >= kDrainMs) {
            ::tcflush(fd_, TCOFLUSH);
            return false;
        }
        ::poll(nullptr, 0, 2);
    }
    if (::tcdrain(fd_) == 0)
        return true;
    NoteError(errno);
    return false;
}

bool PosixSerialDevice::HungUp()
{
    // A hang-up shows in poll whatever was asked for; a pseudo-terminal
    // whose master closed still answers FIONREAD, so this is the only sign.
    pollfd p{fd_, 0, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        vanished_ = true;
    return vanished_;
}

bool PosixSerialDevice::InputWaiting()
{
    if (fd_ < 0 || vanished_)
        return false;
    int waiting = 0;
    return ::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0;
}

bool PosixSerialDevice::QueryStatus(std::uint32_t& errors, std::uint32_t& pending)
{
    errors = 0;
    pending = 0;
    if (fd_ < 0 || vanished_ || HungUp())
        return false;
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) {
        NoteError(errno);
        return false;
    }
    pending = waiting > 0 ? static_cast<std::uint32_t>(waiting) : 0;
    errors = TakeLineErrors();
    return true;
}

std::uint32_t PosixSerialDevice::TakeLineErrors()
{
    std::uint32_t errors = 0;
    ErrorCounts now;
    if (fd_ >= 0 && !vanished_ && haveCounts_ && ReadCounts(now)) {
        if (now.overrun != counts_.overrun)
            errors |= kOverrun;
        if (now.parity != counts_.parity)
            errors |= kParity;
        if (now.framing != counts_.framing)
            errors |= kFraming;
        if (now.breaks != counts_.breaks)
            errors |= kBreak;
        counts_ = now;
    }
    return errors;
}

bool PosixSerialDevice::ReadCounts(ErrorCounts& counts) const
{
    serial_icounter_struct icount{};
    if (::ioctl(fd_, TIOCGICOUNT, &icount) != 0)
        return false;
    counts.overrun = icount.overrun + icount.buf_overrun;
    counts.parity = icount.parity;
    counts.framing = icount.frame;
    counts.breaks = icount.brk;
    return true;
}
