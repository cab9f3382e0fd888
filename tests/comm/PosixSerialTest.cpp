/*
 * Checks the port-number lookup and the POSIX serial device against real kernel terminals instead
 * of a fake. A device test makes a pseudo-terminal, opens its path with the device and plays the
 * peer through the master end: it sends bytes, collects what the device wrote, or closes the
 * master to make the line vanish. The device has to be open before the master closes, since the
 * hang-up is what its later calls must notice. Refused opens are provoked with paths that need no
 * hardware, such as a plain file, a folder or a port already held.
 */
#include "platform/fake/FakeSettings.h"
#include "platform/posix/PosixSerialDevice.h"
#include "platform/posix/PosixSerialPorts.h"
#include "platform/posix/PseudoTerminal.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes EveryByte()
{
    Bytes all(256);
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return all;
}

// A private folder with a plain file in it, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder()
    {
        // mkdtemp replaces the six X's in place, so it needs a writable string, and that string
        // holds the real folder name only after the call succeeded.
        std::string pattern = (std::filesystem::temp_directory_path() / "trx-serial-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // a test opens the file.
        std::ofstream(File()) << "not a port";
    }
    ~ScratchFolder()
    {
        // With an error code, remove_all reports a failed removal through it instead of throwing
        // out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would name the same folder, and the first of the two to go would delete it under the
    // other.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string Path() const { return path_.string(); }
    std::string File() const { return (path_ / "ttyFILE").string(); }

private:
    std::filesystem::path path_;
};

// Gathers bytes in chunks, because one Read may return just part of what the peer sent. It stops
// at `count`, when the wait fails, or when Read gives nothing. A short result is returned as it is
// and fails the caller's comparison. The last chunk is not cut to `count`, so surplus bytes show
// up in that comparison too.
Bytes ReadDevice(PosixSerialDevice& device, std::size_t count)
{
    Bytes bytes;
    while (bytes.size() < count && CPseudoTerminal::WaitReadable(device.Handle())) {
        std::uint8_t buffer[512];
        const int n = device.Read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

TEST(PosixSerialPorts, PortsNameStoredPathsOrTheStandardDevice)
{
    FakeSettingsStore settings;
    settings.SetString("Ports", "COM3", "/dev/ttyUSB0");
    settings.SetString("Ports", "COM4", "");
    const PosixSerialPorts ports(settings);
    // A port without a stored path counts from zero in the standard names: 1 gives ttyS0 and 12
    // gives ttyS11. Port 3 would be ttyS2 by that rule, but the path stored under COM3 wins.
    const struct {
        int port;
        const char* path;
    } cases[] = {{0, ""}, {-1, ""}, {1, "/dev/ttyS0"}, {12, "/dev/ttyS11"}, {3, "/dev/ttyUSB0"}, {4, "/dev/ttyS3"}};
    for (const auto& c : cases)
        EXPECT_EQ(ports.DevicePath(c.port), c.path) << c.port;
}

TEST(PosixSerialDevice, RawModeCarriesEveryByteUnchanged)
{
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    PosixSerialDevice device;
    ASSERT_TRUE(device.Open(pty.Path()));
    ASSERT_TRUE(device.Configure(LineSettings{19200, 8, 0, 0}));

    // The 256 values include those a terminal in its usual mode acts on, such as 0x03 (interrupt),
    // 0x04 (end of file), 0x0D, 0x11 and 0x13. One that is swallowed or translated breaks the
    // comparison.
    const Bytes all = EveryByte();
    ASSERT_EQ(device.Write(all.data(), static_cast<int>(all.size())), 256);
    EXPECT_EQ(pty.Read(all.size()), all);

    ASSERT_TRUE(pty.Write(all));
    ASSERT_TRUE(CPseudoTerminal::WaitReadable(device.Handle()));
    // Starts at 1 so that the 0 expected below can only come from QueryStatus writing it.
    std::uint32_t errors = 1;
    std::uint32_t pending = 0;
    ASSERT_TRUE(device.QueryStatus(errors, pending));
    EXPECT_EQ(errors, 0u);
    // Just more than zero: the wait returns at the first bytes, and the 256 may arrive in pieces.
    EXPECT_GT(pending, 0u);
    EXPECT_EQ(ReadDevice(device, all.size()), all);

    // Everything has been read by now. An idle line must answer 0 at once and must not be taken
    // for a lost one.
    std::uint8_t byte = 0;
    EXPECT_EQ(device.Read(&byte, 1), 0);
    EXPECT_FALSE(device.Vanished());
}

TEST(PosixSerialDevice, OpenTurnsOffWhatWouldAlterTheBytes)
{
    // Flags another program may have left on the port. Software flow control
    // would have the driver insert 0x11 and 0x13 into frames, or hold them
    // back on a received one; both are ordinary bytes on this line.
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    termios left{};
    // On a Linux pseudo-terminal, termios calls on the master reach the settings of the other end,
    // so the flags are in place before the device opens it.
    ASSERT_EQ(::tcgetattr(pty.Master(), &left), 0);
    left.c_iflag |= IXON | IXOFF | IXANY | ICRNL | ISTRIP;
    left.c_oflag |= OPOST | ONLCR;
    left.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    ASSERT_EQ(::tcsetattr(pty.Master(), TCSANOW, &left), 0);

    PosixSerialDevice device;
    ASSERT_TRUE(device.Open(pty.Path()));
    termios tio{};
    // No Configure came before this, so Open alone must have cleared the flags.
    ASSERT_EQ(::tcgetattr(device.Handle(), &tio), 0);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
}

TEST(PosixSerialDevice, LineSettingsReachTheTerminal)
{
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    PosixSerialDevice device;
    ASSERT_TRUE(device.Open(pty.Path()));
    // A pseudo-terminal keeps speed and stop bits but always shows 8 data
    // bits without parity, so only those two are read back here.
    const struct {
        // The fourth member of the settings decides the stop bits: 0 leaves CSTOPB clear, 2 sets
        // it and 1 is refused. The third is accepted from 0 to 4 and refused at 5. In a refused
        // row speed and twoStopBits are not compared, as the loop goes on to the next row first.
        LineSettings settings;
        bool accepted;
        speed_t speed;
        bool twoStopBits;
    } cases[] = {
        {{19200, 8, 0, 0}, true, B19200, false},   {{9600, 7, 2, 2}, true, B9600, true},
        {{115200, 8, 1, 0}, true, B115200, false}, {{4800, 8, 3, 0}, true, B4800, false},
        {{2400, 8, 4, 2}, true, B2400, true},      {{12345, 8, 0, 0}, false, 0, false},
        {{9600, 9, 0, 0}, false, 0, false},        {{9600, 8, 5, 0}, false, 0, false},
        {{9600, 8, 0, 1}, false, 0, false},
    };
    // The same open device takes all rows in turn, so each accepted row must undo the one before:
    // after 9600 with two stop bits, 115200 has to clear CSTOPB again.
    for (const auto& c : cases) {
        EXPECT_EQ(device.Configure(c.settings), c.accepted) << c.settings.baudRate;
        if (!c.accepted)
            continue;
        termios tio{};
        ASSERT_EQ(::tcgetattr(device.Handle(), &tio), 0);
        EXPECT_EQ(::cfgetospeed(&tio), c.speed) << c.settings.baudRate;
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStopBits) << c.settings.baudRate;
        // Configure writes the terminal settings anew and must not bring back echo, line editing
        // or output processing.
        EXPECT_EQ(tio.c_lflag & (ECHO | ICANON | ISIG), 0u);
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    }
}

TEST(PosixSerialDevice, OpensExclusivelyAndOnlyTerminals)
{
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    PosixSerialDevice first;
    PosixSerialDevice second;
    ASSERT_TRUE(first.Open(pty.Path()));
    EXPECT_FALSE(second.Open(pty.Path()));
    EXPECT_TRUE(first.Close());
    // The object that was just refused is used again, so a failed Open must leave it fit for
    // another try.
    EXPECT_TRUE(second.Open(pty.Path()));

    PosixSerialDevice other;
    // This one can be opened like a file, but it is no terminal, so a successful open() is not
    // enough.
    EXPECT_FALSE(other.Open("/dev/null"));
    EXPECT_FALSE(other.Open("/nonexistent/ttyS0"));
    EXPECT_FALSE(other.Open(""));
}

TEST(PosixSerialDevice, FailedOpenSaysWhy)
{
    const ScratchFolder scratch;
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    PosixSerialDevice holder;
    ASSERT_TRUE(holder.Open(pty.Path()));
    // The path below the plain file fails in the system with ENOTDIR, not ENOENT, and both must
    // come out as NoSuchDevice. The InUse row works only while `holder` stays open, so it is
    // closed after the loop.
    const struct {
        std::string path;
        SerialOpenError reason;
    } cases[] = {
        {"", SerialOpenError::NoSuchDevice},
        {"/nonexistent/ttyUSB9", SerialOpenError::NoSuchDevice},
        {scratch.File() + "/ttyS0", SerialOpenError::NoSuchDevice},
        {scratch.Path(), SerialOpenError::NotSerial},
        {scratch.File(), SerialOpenError::NotSerial},
        {"/dev/null", SerialOpenError::NotSerial},
        {pty.Path(), SerialOpenError::InUse},
    };
    for (const auto& c : cases) {
        PosixSerialDevice device;
        EXPECT_FALSE(device.Open(c.path)) << c.path;
        EXPECT_EQ(device.OpenError(), c.reason) << c.path;
        EXPECT_FALSE(device.IsOpen()) << c.path;
    }
    // The first Open leaves NotSerial behind, and the later success must reset it to None.
    // `holder` has to close in between, or the second Open would be refused as in use.
    PosixSerialDevice device;
    EXPECT_FALSE(device.Open("/dev/null"));
    holder.Close();
    ASSERT_TRUE(device.Open(pty.Path()));
    EXPECT_EQ(device.OpenError(), SerialOpenError::None);
}

TEST(PosixSerialDevice, NodeWithoutPermissionIsRefusedAsSuch)
{
    // Permission bits do not hold root back, so the chmod calls below would refuse nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may open anything";
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    ASSERT_EQ(::chmod(pty.Path().c_str(), 0), 0);
    const ScratchFolder scratch;
    ASSERT_EQ(::chmod(scratch.File().c_str(), 0), 0);
    // The plain file is no terminal either, yet permission must be the reason given, because the
    // open already fails before its kind can be looked at.
    for (const std::string& path : {pty.Path(), scratch.File()}) {
        PosixSerialDevice device;
        EXPECT_FALSE(device.Open(path)) << path;
        EXPECT_EQ(device.OpenError(), SerialOpenError::PermissionDenied) << path;
    }
}

TEST(PosixSerialDevice, HangUpIsSeenByTheStatusQueryAlone)
{
    // Nothing is read or written while the line is idle: the poller's query
    // is what must notice.
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    PosixSerialDevice device;
    ASSERT_TRUE(device.Open(pty.Path()));
    std::uint32_t errors = 0;
    std::uint32_t pending = 0;
    // Shows that the query works on the live line, so the failure after the hang-up means the loss
    // and not a query that never succeeds.
    ASSERT_TRUE(device.QueryStatus(errors, pending));
    EXPECT_FALSE(device.Vanished());
    pty.CloseMaster();
    EXPECT_FALSE(device.QueryStatus(errors, pending));
    EXPECT_TRUE(device.Vanished());
}

TEST(PosixSerialDevice, ClosedPeerMakesReadsEmptyAndWritesFail)
{
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    const std::string path = pty.Path();
    PosixSerialDevice device;
    ASSERT_TRUE(device.Open(path));
    pty.CloseMaster();

    std::uint8_t buffer[8] = {0xF0, 0x31, 0x00, 0xF7};
    // A lost line reads as 0, just like an idle one. Vanished is what tells them apart, while
    // Write reports the loss itself with -1.
    EXPECT_EQ(device.Read(buffer, 8), 0);
    EXPECT_TRUE(device.Vanished());
    EXPECT_EQ(device.Write(buffer, 4), -1);
    std::uint32_t errors = 0;
    std::uint32_t pending = 0;
    EXPECT_FALSE(device.QueryStatus(errors, pending));
    device.Close();
    EXPECT_FALSE(device.IsOpen());

    // The same device object goes to a second terminal, so the loss it remembered must not outlast
    // Close and a new Open. The four bytes arriving prove that it really writes there.
    CPseudoTerminal fresh;
    ASSERT_TRUE(fresh.Ok());
    ASSERT_TRUE(device.Open(fresh.Path()));
    EXPECT_EQ(device.Write(buffer, 4), 4);
    EXPECT_EQ(fresh.Read(4), Bytes(buffer, buffer + 4));
}

TEST(PosixSerialDevice, VanishingIsSeenSafelyByPollerWriterAndReader)
{
    // The poller queries from its timer thread, the pacer writes from its own
    // and the window thread reads; any of them may be the one that finds the
    // device gone. Run under ThreadSanitizer this shows the state is shared
    // safely.
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    PosixSerialDevice device;
    ASSERT_TRUE(device.Open(pty.Path()));
    // Closed before the threads start, so that the first call of each may be the one that
    // discovers the loss.
    pty.CloseMaster();
    std::thread poller([&device] {
        std::uint32_t errors = 0;
        std::uint32_t pending = 0;
        for (int i = 0; i < 200; ++i)
            device.QueryStatus(errors, pending);
    });
    std::thread pacer([&device] {
        const std::uint8_t frame[] = {0xF0, 0x31, 0x00, 0xF7};
        for (int i = 0; i < 200; ++i)
            device.Write(frame, 4);
    });
    std::uint8_t byte = 0;
    // Also after another thread found the loss, a read must give 0 and not an error.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(device.Read(&byte, 1), 0);
    // Both threads use `device` by reference, so they must end before it goes out of scope.
    poller.join();
    pacer.join();
    EXPECT_TRUE(device.Vanished());
}

} // namespace
