// Network lines: the address forms, RFC 2217 over an in-memory connection
// (what goes out first, IAC both ways, commands split between reads, a
// server that never confirms and one that refuses), the link's connect off
// the window thread on the fake clock, and a real TCP connection on the
// loopback address.
#include "comm/SerialLink.h"
#include "platform/LineAddress.h"
#include "platform/fake/FakeSerialPorts.h"
#include "platform/fake/FakeTimers.h"
#include "platform/posix/NetworkSerialDevice.h"
#include "platform/posix/PosixStreamSocket.h"
#include "platform/posix/Rfc2217Codec.h"

#include <arpa/inet.h>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using C = CRfc2217Codec;

// The server's end of an in-memory connection: what it sends arrives in
// the pieces it was sent in, one piece a receive.
class FakeStreamSocket final : public IStreamSocket {
public:
    // Held jointly by the test and the socket, because the device takes ownership of the socket
    // and the test could not reach it afterwards. The socket's methods lock the mutex whenever
    // they touch this state.
    struct Shared {
        std::mutex mutex;
        SerialOpenError connectResult = SerialOpenError::None;
        std::string host;
        std::uint16_t port = 0;
        std::deque<Bytes> toClient;
        Bytes fromClient;
        bool closedByServer = false;
        bool closed = false;
    };
    explicit FakeStreamSocket(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    // Notes where the client wanted to go and returns the result the test has set. The third
    // argument is ignored, so no time passes.
    SerialOpenError Connect(const std::string& host, std::uint16_t port, int) override
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->host = host;
        shared_->port = port;
        return shared_->connectResult;
    }
    // Returns 0 when nothing waits and -1 once the server has closed and the queue is empty, so
    // bytes sent before the closing still arrive. Two pieces are never joined in one call. A piece
    // larger than the buffer stays in front with its remainder.
    int Receive(std::uint8_t* buffer, int count) override
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->toClient.empty())
            return shared_->closedByServer ? -1 : 0;
        Bytes& piece = shared_->toClient.front();
        const int n = std::min(count, static_cast<int>(piece.size()));
        std::copy_n(piece.begin(), n, buffer);
        piece.erase(piece.begin(), piece.begin() + n);
        if (piece.empty())
            shared_->toClient.pop_front();
        return n;
    }
    // Takes the whole buffer or, after the server has closed, nothing.
    bool Send(const std::uint8_t* buffer, int count) override
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->closedByServer)
            return false;
        shared_->fromClient.insert(shared_->fromClient.end(), buffer, buffer + count);
        return true;
    }
    // A closed connection counts as readable, as it does for poll on a real socket. That way a
    // reader goes on to call Receive and gets the -1.
    bool Readable() override
    {
        const std::lock_guard lock(shared_->mutex);
        return !shared_->toClient.empty() || shared_->closedByServer;
    }
    bool Failed() override { return false; }
    // There is no descriptor behind this socket.
    int Handle() const override { return -1; }
    void Close() override
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->closed = true;
    }

private:
    std::shared_ptr<Shared> shared_;
};

struct Rfc2217Device : ::testing::Test {
    // Must stay ahead of the device, whose initializer uses it: members are initialized in the
    // order they are declared.
    std::shared_ptr<FakeStreamSocket::Shared> server = std::make_shared<FakeStreamSocket::Shared>();
    CNetworkSerialDevice device{std::make_unique<FakeStreamSocket>(server)};
    // The two zeros, no parity and one stop bit, both go out as 1 in the option's own numbering.
    LineSettings line{19200, 8, 0, 0};

    // An ASSERT in here ends only this helper. The test that called it goes on.
    void Open(const std::string& path = "rfc2217://127.0.0.1:4001")
    {
        ASSERT_TRUE(device.Open(path)) << static_cast<int>(device.OpenError());
        ASSERT_TRUE(device.Configure(line));
    }
    // Empties the record as well, so the next check sees only what was sent since. Tests call it
    // right after Open to put the negotiation aside.
    Bytes TakeSent()
    {
        const std::lock_guard lock(server->mutex);
        return std::exchange(server->fromClient, {});
    }
    void ServerSends(Bytes piece)
    {
        const std::lock_guard lock(server->mutex);
        server->toClient.push_back(std::move(piece));
    }
    // Reads until a call returns 0 or less, so an idle line and a closed one both end it. Reading
    // is also what makes the device work through the commands that have arrived.
    Bytes ReadAll()
    {
        Bytes got;
        std::uint8_t buffer[64];
        for (int n; (n = device.Read(buffer, sizeof buffer)) > 0;)
            got.insert(got.end(), buffer, buffer + n);
        return got;
    }
};

} // namespace

// A port is 1 to 65535, in digits only. An IPv6 host needs brackets, which are not part of the
// returned host. Without them the colon before the port could not be told from those of the
// address.
TEST(LineAddress, TakesHostAndPortOfBothSchemesAndNothingElse)
{
    const struct {
        const char* path;
        bool ok;
        LineAddress::Kind kind;
        const char* host;
        int port;
    } cases[] = {
        {"socket://127.0.0.1:4001", true, LineAddress::Kind::RawTcp, "127.0.0.1", 4001},
        {"rfc2217://127.0.0.1:2217", true, LineAddress::Kind::Rfc2217, "127.0.0.1", 2217},
        {"rfc2217://tower-gw.local:7000", true, LineAddress::Kind::Rfc2217, "tower-gw.local", 7000},
        {"socket://[::1]:65535", true, LineAddress::Kind::RawTcp, "::1", 65535},
        {"socket://127.0.0.1", false, {}, "", 0},
        {"socket://127.0.0.1:", false, {}, "", 0},
        {"socket://:4001", false, {}, "", 0},
        {"socket://127.0.0.1:0", false, {}, "", 0},
        {"socket://127.0.0.1:65536", false, {}, "", 0},
        {"socket://127.0.0.1:40a1", false, {}, "", 0},
        {"socket://::1:4001", false, {}, "", 0},
        {"socket://a b:4001", false, {}, "", 0},
        {"/dev/ttyUSB0", false, {}, "", 0},
        {"telnet://127.0.0.1:23", false, {}, "", 0},
    };
    for (const auto& c : cases) {
        const std::optional<LineAddress> a = lineaddress::Parse(c.path);
        // Ends the test on a mismatch, so the lines after the check never read an empty optional.
        ASSERT_EQ(a.has_value(), c.ok) << c.path;
        if (!a)
            continue;
        EXPECT_EQ(a->kind, c.kind) << c.path;
        EXPECT_EQ(a->host, c.host) << c.path;
        EXPECT_EQ(a->port, c.port) << c.path;
    }
    // Looks at the scheme only. This text has no port and would not parse, yet it still counts as
    // a network address and not as the path of a local device.
    EXPECT_TRUE(lineaddress::IsNetwork("socket://nonsense"));
    EXPECT_FALSE(lineaddress::IsNetwork("/dev/ttyS0"));
}

TEST_F(Rfc2217Device, NegotiatesTheOptionAndSetsTheLineWithoutWaiting)
{
    Open();
    EXPECT_EQ(server->host, "127.0.0.1");
    EXPECT_EQ(server->port, 4001);
    // WILL/DO BINARY, WILL/DO SUPPRESS-GO-AHEAD, WILL COM-PORT-OPTION, then
    // 19200 bit/s, 8 data bits, no parity, 1 stop bit, no flow control.
    const Bytes expected = {
        255, 251, 0,  255, 253, 0,   255, 251, 3,   255, 253, 3, 255, 251, 44,                           //
        255, 250, 44, 1,   0,   0,   75,  0,   255, 240,                                                 //
        255, 250, 44, 2,   8,   255, 240, 255, 250, 44,  3,   1, 255, 240, 255, 250, 44, 4, 1, 255, 240, //
        255, 250, 44, 5,   1,   255, 240,
    };
    // Each setting is a sub-negotiation, 255 250 44, a command and its value, closed by 255 240.
    // The speed is four bytes, highest first: 75 * 256 = 19200.
    EXPECT_EQ(TakeSent(), expected);

    // The server never confirms a thing: frames go out at once all the same.
    const Bytes frame = {0xF0, 0x31, 0x00, 0x00, 0x03, 0x00, 0x01, 0x01, 0x32, 0xF7};
    EXPECT_EQ(device.Write(frame.data(), static_cast<int>(frame.size())), static_cast<int>(frame.size()));
    EXPECT_EQ(TakeSent(), frame);
}

TEST_F(Rfc2217Device, DoublesIacOutAndTakesADoubledOneIn)
{
    Open();
    TakeSent();
    const Bytes out = {0x01, 0xFF, 0xFF, 0x0D, 0x02};
    // Write reports the five bytes it was given, not the seven that go out. The carriage return is
    // sent bare, although the server has not confirmed binary transmission yet.
    EXPECT_EQ(device.Write(out.data(), static_cast<int>(out.size())), 5);
    EXPECT_EQ(TakeSent(), (Bytes{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0D, 0x02}));

    ServerSends({0x10, 0xFF, 0xFF, 0x20, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(ReadAll(), (Bytes{0x10, 0xFF, 0x20, 0xFF, 0xFF}));
}

TEST_F(Rfc2217Device, StripsCommandsAndSubnegotiationsSplitAcrossReads)
{
    Open();
    TakeSent();
    // The server's confirmation of the speed, and a NOP, each cut in two;
    // a doubled IAC cut between its halves; an IAC IAC inside a
    // sub-negotiation does not end it.
    const std::vector<Bytes> pieces = {
        {0x11, 0xFF},
        {250, 44, 101, 0, 0},
        {75, 0, 0xFF, 0xFF, 0xFF},
        {240, 0x22, 0xFF},
        {241, 0x33, 0xFF},
        {0xFF, 0x44},
        {0xFF, 250, 44, 107, 0x30, 0xFF, 240, 0x55},
    };
    // Each piece is read to its end before the next one is sent, so the decoder has to remember a
    // half-seen command from one Read to the next. In the first piece 0x11 is data and the 0xFF
    // has to wait until 250 arrives to show that it starts a sub-negotiation.
    Bytes got;
    for (const Bytes& piece : pieces) {
        ServerSends(piece);
        const Bytes more = ReadAll();
        got.insert(got.end(), more.begin(), more.end());
    }
    // The speed's confirmation runs over four pieces. In the third, FF FF is an escaped data byte,
    // and the last FF pairs with the 240 that opens the fourth. Only then is 0x22 line data again.
    EXPECT_EQ(got, (Bytes{0x11, 0x22, 0x33, 0xFF, 0x44, 0x55}));
    EXPECT_TRUE(TakeSent().empty()) << "confirmations and states are not answered";
}

TEST_F(Rfc2217Device, AnswersOptionRequestsAsTelnetSays)
{
    Open();
    TakeSent();
    // The rows share one connection and depend on their order. The codes are 251 WILL, 252 WONT,
    // 253 DO and 254 DONT. Option 3 is switched off in each direction by its own row, and
    // repeating the second request gets no answer because nothing changes any more.
    const struct {
        Bytes request;
        Bytes answer;
    } cases[] = {
        // Acknowledgements of what we asked for are not answered.
        {{255, 253, 44}, {}},
        {{255, 253, 0}, {}},
        {{255, 251, 0}, {}},
        {{255, 251, 3}, {}},
        {{255, 253, 3}, {}},
        // Asked again once on: still no answer, or the two ends would loop.
        {{255, 253, 0}, {}},
        // What we do not do is refused, each time it is asked.
        {{255, 253, 1}, {255, 252, 1}},
        {{255, 251, 1}, {255, 254, 1}},
        {{255, 253, 24}, {255, 252, 24}},
        {{255, 253, 24}, {255, 252, 24}},
        // Switching off what is on is agreed to.
        {{255, 252, 3}, {255, 254, 3}},
        {{255, 254, 3}, {255, 252, 3}},
        {{255, 254, 3}, {}},
        // The server asks who we are.
        {{255, 250, 44, 100, 255, 240}, {255, 250, 44, 0, 't', 'r', 'x', '-', 'e', 'd', 'i', 't', 'o', 'r', 255, 240}},
    };
    for (const auto& c : cases) {
        ServerSends(c.request);
        // Answers are sent while reading, so this has to come before TakeSent. The requests hold
        // no line data, so nothing may come out.
        EXPECT_TRUE(ReadAll().empty());
        EXPECT_EQ(TakeSent(), c.answer) << int(c.request[1]) << " " << int(c.request[2]);
    }
    std::uint32_t errors = 0;
    std::uint32_t pending = 0;
    EXPECT_TRUE(device.QueryStatus(errors, pending));
    EXPECT_EQ(errors, 0u) << "the option was agreed";
}

TEST_F(Rfc2217Device, AServerThatRefusesTheOptionIsReportedOnceAndStillPassesBytes)
{
    Open();
    TakeSent();
    ServerSends({255, 254, 44, 0x12});
    std::uint32_t errors = 0;
    std::uint32_t pending = 0;
    ASSERT_TRUE(device.QueryStatus(errors, pending));
    EXPECT_EQ(errors, kLineSettingsRefused);
    // Only 0x12 counts as waiting. The three bytes of the refusal are commands and are taken out
    // first.
    EXPECT_EQ(pending, 1u);
    EXPECT_TRUE(TakeSent().empty()) << "a refusal is not answered";
    ASSERT_TRUE(device.QueryStatus(errors, pending));
    EXPECT_EQ(errors, 0u) << "reported once";
    // Asking for the status has processed the input but not used it up, so the data byte can still
    // be read.
    EXPECT_EQ(ReadAll(), Bytes{0x12});
}

TEST_F(Rfc2217Device, WithoutBinaryTransmissionACarriageReturnTravelsWithNul)
{
    Open();
    TakeSent();
    // The server refuses binary both ways: CR NUL on the wire, both ways.
    ServerSends({255, 254, 0, 255, 252, 0});
    // The refusal takes effect only when it is read. A Write before this would still send the bare
    // carriage return.
    EXPECT_TRUE(ReadAll().empty());
    EXPECT_TRUE(TakeSent().empty());
    const Bytes out = {0x0D, 0x41};
    device.Write(out.data(), 2);
    EXPECT_EQ(TakeSent(), (Bytes{0x0D, 0x00, 0x41}));
    ServerSends({0x0D});
    ServerSends({0x00, 0x42, 0x0D, 0x43});
    // The NUL is dropped although it came in a later piece than its carriage return. The second
    // carriage return is followed by 0x43, which is data and stays.
    EXPECT_EQ(ReadAll(), (Bytes{0x0D, 0x42, 0x0D, 0x43}));
}

TEST_F(Rfc2217Device, RawTcpPassesEveryByteAsItIs)
{
    Open("socket://127.0.0.1:4001");
    EXPECT_TRUE(TakeSent().empty()) << "nothing to negotiate";
    // On an RFC 2217 line FF FA 2C would open a sub-negotiation and the NUL after 0D could be
    // dropped. Here they are plain bytes in both directions.
    const Bytes bytes = {0xFF, 0xFA, 0x2C, 0x0D, 0x00, 0xFF};
    device.Write(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(TakeSent(), bytes);
    ServerSends(bytes);
    EXPECT_EQ(ReadAll(), bytes);
}

TEST_F(Rfc2217Device, AServerClosingTheConnectionIsADeviceGone)
{
    Open();
    ServerSends({0x01});
    {
        // The block releases the lock before ReadAll, whose Receive takes the same mutex and would
        // otherwise never get it.
        const std::lock_guard lock(server->mutex);
        server->closedByServer = true;
    }
    // The byte sent before the closing is delivered first. The read after it meets the end of the
    // connection, and from then on status and writes fail.
    EXPECT_EQ(ReadAll(), Bytes{0x01});
    EXPECT_TRUE(device.Vanished());
    std::uint32_t errors = 0;
    std::uint32_t pending = 0;
    EXPECT_FALSE(device.QueryStatus(errors, pending));
    const std::uint8_t b = 0xF0;
    EXPECT_EQ(device.Write(&b, 1), -1);
}

TEST_F(Rfc2217Device, OpenSaysWhyItCouldNotConnect)
{
    for (const SerialOpenError reason :
         {SerialOpenError::HostNotFound, SerialOpenError::Refused, SerialOpenError::NoAnswer}) {
        // The same device is opened again after each failure, so a failed attempt must not stop
        // the next one, and the reason has to be the latest.
        server->connectResult = reason;
        EXPECT_FALSE(device.Open("rfc2217://127.0.0.1:4001"));
        EXPECT_EQ(device.OpenError(), reason);
    }
    // The socket would still report NoAnswer from the loop above. BadAddress shows that the
    // missing port was found first.
    EXPECT_FALSE(device.Open("rfc2217://127.0.0.1"));
    EXPECT_EQ(device.OpenError(), SerialOpenError::BadAddress);
}

// The link on the fake clock: a network address opens off the window thread
// and the window hears how it went.
namespace {

// Records how each attempt ended, in order. The other notifications play no part here.
struct OpenedTarget final : ISerialLinkTarget {
    std::vector<bool> opened;
    void OnSerialRxReady(CSerialLink&, std::uint32_t) override {}
    void OnSerialLineError(CSerialLink&, std::uint32_t) override {}
    void OnSerialLineLost(CSerialLink&) override {}
    void OnSerialOpened(CSerialLink&, bool ok) override { opened.push_back(ok); }
};

} // namespace

TEST(NetworkLink, OpensInTheBackgroundAndDropsAnAttemptClosedMeanwhile)
{
    FakeTimerService timers;
    FakeSerialPorts ports;
    const std::string address = "socket://127.0.0.1:4001";
    ports.SetPath(1, address);
    FakeSerialLine& line = ports.AddLine(address);
    OpenedTarget target;
    CSerialLink link(timers, ports);
    link.SetTargetWindow(&target);

    // False here means not open yet. IsConnecting and OpenError tell a running attempt from a
    // failed one.
    EXPECT_FALSE(link.Open());
    EXPECT_TRUE(link.IsConnecting());
    EXPECT_EQ(link.OpenError(), SerialOpenError::Connecting);
    EXPECT_FALSE(link.Open()) << "one attempt at a time";
    EXPECT_EQ(timers.BackgroundCount(), 1u);
    EXPECT_EQ(link.State(), LinkState::Closed);
    // Moving the fake clock runs the background attempt and delivers its result. Until then the
    // target has heard nothing and the link stays closed.
    timers.Advance(1);
    EXPECT_EQ(target.opened, std::vector<bool>{true});
    EXPECT_EQ(link.State(), LinkState::Open);
    EXPECT_EQ(line.OpenCount(), 1);

    link.Close();
    // Applies to later attempts until it is set again, which is why it goes back to None further
    // down.
    line.FailOpen(SerialOpenError::Refused);
    EXPECT_FALSE(link.Open());
    timers.Advance(1);
    EXPECT_EQ(target.opened, (std::vector<bool>{true, false}));
    EXPECT_EQ(link.OpenError(), SerialOpenError::Refused);

    line.FailOpen(SerialOpenError::None);
    EXPECT_FALSE(link.Open());
    // Closes while the attempt is still under way. The attempt itself runs on and succeeds at the
    // next Advance, so the link has to close that device and keep the result to itself.
    link.Close();
    timers.Advance(1);
    EXPECT_EQ(target.opened.size(), 2u) << "a closed attempt is not heard of";
    EXPECT_EQ(link.State(), LinkState::Closed);
    EXPECT_FALSE(line.IsOpen()) << "its device was closed again";
}

// A real connection on the loopback address.
namespace {

struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
    // Binding to port 0 lets the system choose a free one, which getsockname then reads back. If a
    // step fails the port stays 0, and the tests check for that before using it.
    Listener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
    // Waits at most five seconds, so a connection that never comes gives -1 and does not hang the
    // run. The caller has to close the descriptor it gets.
    int Accept() const
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 5000) == 1 ? ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    }
};

} // namespace

TEST(PosixStreamSocket, ConnectsOnLoopbackWithoutDelayAndNoticesTheServerGoing)
{
    Listener server;
    ASSERT_NE(server.port, 0);
    PosixStreamSocket socket;
    // Succeeds before Accept is called, because the system completes the handshake for a listening
    // socket by itself.
    ASSERT_EQ(socket.Connect("127.0.0.1", server.port, 3000), SerialOpenError::None);
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ASSERT_EQ(::getsockopt(socket.Handle(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_NE(noDelay, 0) << "frames go out at once";

    const std::uint8_t out[] = {0xF0, 0xFF, 0xF7};
    EXPECT_TRUE(socket.Send(out, 3));
    std::uint8_t in[8] = {};
    EXPECT_EQ(::recv(peer, in, sizeof in, 0), 3);
    std::uint8_t buffer[8];
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer), 0) << "nothing waits: no wait";
    ::close(peer);
    pollfd p{socket.Handle(), POLLIN, 0};
    // The closing takes a moment to arrive. Without this wait Receive could still find nothing and
    // return 0 where -1 is expected.
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer), -1);
}

TEST(PosixStreamSocket, APortNobodyListensAtIsRefused)
{
    // Borrows a port the system has just handed out as free and gives it back at the end of the
    // block. Nobody listens there afterwards, so the connection is refused at once and does not
    // run into the time limit.
    std::uint16_t port = 0;
    {
        const Listener closed;
        port = closed.port;
    }
    ASSERT_NE(port, 0);
    PosixStreamSocket socket;
    EXPECT_EQ(socket.Connect("127.0.0.1", port, 3000), SerialOpenError::Refused);
}
