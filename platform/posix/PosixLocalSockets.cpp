/*
 * Carries a byte stream between programs of one user on one machine over Unix domain sockets. Both
 * sides derive the socket's path from the line's name with SessionSocketPath, so they meet without
 * a registry. Listen clears away a dead socket, binds a new one and hands back a server, which
 * accepts peers and reads them from timer-service watches on the window thread and reports through
 * its Events. The client end blocks instead: Connect, then WriteAll and ReadLine. Both ends ask
 * the kernel who the other side is before a byte is exchanged.
 */
#include "platform/posix/PosixLocalSockets.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <utility>

namespace {

// A folder that is the user's own, not a link, and closed to everyone else.
bool IsPrivateFolder(const std::string& path)
{
    struct stat info {};
    // lstat looks at the name itself, so a link to a folder fails S_ISDIR. The mask 077 covers the
    // group and other bits: 0700 & 077 is 0 and passes, 0750 & 077 is 050 and fails.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0;
}

// The user comes from the kernel, not from anything the peer sends. An empty result compares
// unequal to every uid, so both callers turn away a peer whose credentials cannot be read.
std::optional<uid_t> PeerUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::nullopt;
    return peer.uid;
}

bool Address(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // The path must fit with its closing NUL. With Linux's 108-byte sun_path, 107 characters fit
    // and 108 are refused; a shortened path would name a different socket.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// FNV-1a: the name only has to tell lines apart, the same in every program.
std::string HashText(const std::string& text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which
        // would flip the upper hash bits and give another name for the same text.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // Sixteen hex digits and the NUL take 17 of these bytes.
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return buffer;
}

std::string ErrorText(int error)
{
    return std::strerror(error);
}

// Peers are known to the caller by id alone. A peer that fails goes through Lose, which reports it
// with the closed event; one the caller gives up goes through Drop, which reports nothing.
class PosixLocalServer final : public ILocalServer {
public:
    PosixLocalServer(ITimerService& timers, uid_t peerUser, std::string path, int fd)
        : timers_(timers), peerUser_(peerUser), path_(std::move(path)), fd_(fd)
    {
        ITimerService::DeviceWatch watch;
        watch.descriptor = fd_;
        watch.readable = [this] { return Readable(fd_); };
        // No separate test for a hang-up is needed: poll also returns for POLLHUP and POLLERR, so
        // Readable turns true and recv then tells the end of the connection.
        watch.gone = [] { return false; };
        watch.onWindowThread = true;
        watch_ = timers_.StartWatch(watch, [this](ITimerService::WatchEvent) {
            Accept();
            return true;
        });
    }
    ~PosixLocalServer() override
    {
        StopRetry();
        // End rather than Lose: no closed event reaches the owner during destruction, and the map
        // is not changed while it is being walked.
        for (auto& [id, peer] : peers_)
            End(peer);
        peers_.clear();
        if (watch_ != 0)
            timers_.StopWatch(watch_);
        ::close(fd_);
        // Only our own socket: one that replaced it is not ours to remove.
        struct stat info {};
        if (::lstat(path_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_ino == inode_)
            ::unlink(path_.c_str());
    }
    // The watch callbacks hold `this` and the destructor closes fd_, so a copy would close the
    // same descriptor twice.
    PosixLocalServer(const PosixLocalServer&) = delete;
    PosixLocalServer& operator=(const PosixLocalServer&) = delete;

    void SetInode(ino_t inode) { inode_ = inode; }
    bool Watching() const { return watch_ != 0; }

    void SetEvents(Events events) override { events_ = std::move(events); }

    // True means the bytes were sent or queued, not that the peer has read them. On failure the
    // closed event fires before this returns, so the caller must expect its handler to run inside
    // the call.
    bool Write(int id, std::string_view bytes) override
    {
        const auto it = peers_.find(id);
        if (it == peers_.end())
            return false;
        Peer& peer = it->second;
        // New bytes go behind those still queued, which keeps the stream in order when an earlier
        // write was only partly taken.
        peer.out.append(bytes);
        if (!Flush(peer)) {
            Lose(id);
            return false;
        }
        // Tested after Flush, so the limit applies to what the kernel would not take, not to the
        // size of a single write.
        if (peer.out.size() > PosixLocalSockets::kMaxBacklogBytes) {
            // A peer that reads nothing cannot make the editor keep all it was sent.
            Lose(id);
            return false;
        }
        if (!peer.out.empty())
            StartRetry();
        return true;
    }

    void Drop(int id) override
    {
        const auto it = peers_.find(id);
        if (it == peers_.end())
            return;
        End(it->second);
        peers_.erase(it);
    }

    const std::string& Path() const override { return path_; }

private:
    struct Peer {
        int fd = -1;
        ITimerService::Handle watch = 0;
        std::string out;
    };

    static bool Readable(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

    void Accept()
    {
        // One wake-up may stand for several connections, so all are taken. The loop ends because
        // Listen makes fd_ non-blocking; otherwise the last accept4 would hold up the window
        // thread.
        for (;;) {
            const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            // Anyone else is hung up on before a byte is read or written.
            if (PeerUser(fd) != peerUser_) {
                ::close(fd);
                continue;
            }
            const int id = nextId_++;
            Peer& peer = peers_[id];
            peer.fd = fd;
            ITimerService::DeviceWatch watch;
            watch.descriptor = fd;
            watch.readable = [fd] { return Readable(fd); };
            watch.gone = [] { return false; };
            watch.onWindowThread = true;
            // The callback keeps the id, not the Peer: the entry may be erased before it runs, and
            // Read then finds nothing and returns false.
            peer.watch = timers_.StartWatch(watch, [this, id](ITimerService::WatchEvent) { return Read(id); });
            if (peer.watch == 0) {
                ::close(fd);
                peers_.erase(id);
                continue;
            }
            if (events_.connected)
                events_.connected(id);
        }
    }

    // True keeps the watch armed.
    bool Read(int id)
    {
        const auto it = peers_.find(id);
        if (it == peers_.end())
            return false;
        char buffer[16384];
        const ssize_t n = ::recv(it->second.fd, buffer, sizeof buffer, 0);
        // Nothing to read after all, or an interrupted call, is no loss. Zero bytes means the peer
        // closed its end and is handled below together with real errors.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return true;
        if (n <= 0) {
            Lose(id);
            return false;
        }
        if (events_.received)
            events_.received(id, std::string_view(buffer, static_cast<std::size_t>(n)));
        // The peer may have been dropped meanwhile.
        return peers_.count(id) != 0;
    }

    // False when the peer cannot be written to any more.
    static bool Flush(Peer& peer)
    {
        while (!peer.out.empty()) {
            const ssize_t n = ::send(peer.fd, peer.out.data(), peer.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            // A full socket buffer is not a failure: the rest stays in `out` for the retry timer.
            // MSG_NOSIGNAL above turns a write to a closed peer into an error here instead of a
            // SIGPIPE that would end the program.
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            peer.out.erase(0, static_cast<std::size_t>(n));
        }
        return true;
    }

    // What could not be written at once is tried again shortly: the
    // service has no writability watch, and a reply is small.
    void StartRetry()
    {
        if (retry_ != 0)
            return;
        retry_ = timers_.StartWindowTimer(10, [this] {
            bool waiting = false;
            // Collected first and lost after the loop, since Lose erases from peers_ and calls a
            // handler that may change the map as well.
            std::vector<int> lost;
            for (auto& [id, peer] : peers_) {
                if (!Flush(peer))
                    lost.push_back(id);
                // A peer whose Flush failed still has bytes in `out` and counts as waiting, so the
                // timer runs at least one more tick after a loss before it stops.
                waiting = waiting || !peer.out.empty();
            }
            for (const int id : lost)
                Lose(id);
            if (!waiting)
                StopRetry();
        });
    }
    void StopRetry()
    {
        if (retry_ != 0)
            timers_.StopWindowTimer(retry_);
        retry_ = 0;
    }

    void End(Peer& peer)
    {
        if (peer.watch != 0)
            timers_.StopWatch(peer.watch);
        peer.watch = 0;
        if (peer.fd >= 0)
            ::close(peer.fd);
        peer.fd = -1;
    }

    // The entry is erased before the event, so a handler that calls Write or Drop with this id
    // finds no peer and does no harm to the walk above it.
    void Lose(int id)
    {
        const auto it = peers_.find(id);
        if (it == peers_.end())
            return;
        End(it->second);
        peers_.erase(it);
        if (events_.closed)
            events_.closed(id);
    }

    ITimerService& timers_;
    uid_t peerUser_;
    std::string path_;
    int fd_;
    // Identifies the socket file this server bound, so that the destructor can tell it from a
    // later one at the same path.
    ino_t inode_ = 0;
    ITimerService::Handle watch_ = 0;
    ITimerService::Handle retry_ = 0;
    Events events_;
    std::map<int, Peer> peers_;
    // Counts up and is not reused when a peer goes, so an old id cannot reach a newer peer.
    int nextId_ = 1;
};

} // namespace

namespace localsockets {

// XDG_RUNTIME_DIR is taken only if absolute and private; otherwise a folder of the user's own
// under TMPDIR or /tmp is made. An empty result means neither will do.
std::string RuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime))
        return runtime;
    const char* temp = std::getenv("TMPDIR");
    std::string own = (temp != nullptr && temp[0] == '/') ? temp : "/tmp";
    own += "/trx-editor-" + std::to_string(::getuid());
    // Made by whoever comes first: if someone else made it, or put a link
    // there, it fails the check and is not used.
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return IsPrivateFolder(own) ? own : std::string();
}

std::string LineKey(const std::string& line)
{
    if (line.empty() || line.front() != '/')
        return line;
    char resolved[PATH_MAX];
    return ::realpath(line.c_str(), resolved) != nullptr ? std::string(resolved) : line;
}

std::string SessionSocketPath(const std::string& line)
{
    const std::string folder = RuntimeFolder();
    // The empty path travels on to Address, which refuses it, so Listen and Connect both fail
    // without a check of their own.
    if (folder.empty() || line.empty())
        return {};
    return folder + "/trx-session-" + std::to_string(::getuid()) + "-" + HashText(LineKey(line));
}

CLocalClient::~CLocalClient()
{
    Close();
}

bool CLocalClient::Connect(const std::string& path)
{
    Close();
    sockaddr_un address{};
    if (!Address(path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || PeerUser(fd) != ::getuid()) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool CLocalClient::WriteAll(std::string_view bytes)
{
    while (fd_ >= 0 && !bytes.empty()) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return fd_ >= 0;
}

// Gives the next line without its newline. Lines already buffered are served first, even after the
// connection has closed. A negative timeout waits without limit; zero returns only what is already
// buffered.
std::optional<std::string> CLocalClient::ReadLine(int timeoutMs, std::size_t maxBytes,
                                                  const std::function<bool()>& interrupted)
{
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (const auto end = buffered_.find('\n'); end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        // The limit matters only while no newline has arrived. It is tested before each read, so
        // the buffer can pass it by up to one read of 16384 bytes.
        if (fd_ < 0 || buffered_.size() > maxBytes)
            return std::nullopt;
        if (interrupted && interrupted())
            return std::nullopt;
        // Waiting in slices lets `interrupted` be asked about every 200 ms. With a timeout of 500
        // and a silent peer the waits are about 200, 200 and 100.
        int wait = 200;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0)
                return std::nullopt;
            wait = static_cast<int>(std::min<long long>(left, wait));
        }
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno != EINTR)
            return std::nullopt;
        if (ready <= 0)
            continue;
        char buffer[16384];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            Close();
            // The next pass finds no newline and a closed descriptor, and returns empty; an
            // unfinished last line is not handed out.
            continue;
        }
        buffered_.append(buffer, static_cast<std::size_t>(n));
    }
}

void CLocalClient::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace localsockets

PosixLocalSockets::PosixLocalSockets(ITimerService& timers, uid_t peerUser) : timers_(timers), peerUser_(peerUser)
{
}

std::unique_ptr<ILocalServer> PosixLocalSockets::Listen(const std::string& path, std::string& problem)
{
    sockaddr_un address{};
    if (!Address(path, address)) {
        problem = "no place for the session socket";
        return nullptr;
    }
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!IsPrivateFolder(folder)) {
        problem = folder + " is not a folder of this user's alone";
        return nullptr;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) {
            problem = path + " is in the place of the session socket";
            return nullptr;
        }
        // A socket that takes connections belongs to a running program.
        localsockets::CLocalClient probe;
        // A file left by a program that ended refuses the connection. It has to go, because bind
        // fails on a name that exists.
        if (probe.Connect(path)) {
            problem = "another program listens on " + path;
            return nullptr;
        }
        ::unlink(path.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        problem = ErrorText(errno);
        return nullptr;
    }
    // The folder keeps everyone else out; the socket itself is closed to
    // them too before it listens.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        problem = "the session socket " + path + " could not be made: " + ErrorText(errno);
        ::close(fd);
        return nullptr;
    }
    auto server = std::make_unique<PosixLocalServer>(timers_, peerUser_, path, fd);
    // Set before the Watching check: if that fails, the server's destructor needs the inode to
    // remove the socket file just made.
    if (::lstat(path.c_str(), &info) == 0)
        server->SetInode(info.st_ino);
    if (!server->Watching()) {
        problem = "the session socket cannot be watched";
        return nullptr;
    }
    return server;
}
