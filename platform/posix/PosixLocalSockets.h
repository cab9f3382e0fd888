#pragma once

#include "platform/LocalSockets.h"
#include "platform/Timers.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace localsockets {

// $XDG_RUNTIME_DIR when it is the user's own private folder, else
// <temp>/trx-editor-<uid>, made with mode 0700 and checked to be the
// user's own folder and not a link; empty when neither can be had.
std::string RuntimeFolder();
// What names a line, whichever way it was written: a device node by the
// file it leads to (a /dev/serial/by-id/ link and its /dev/ttyUSB0 meet),
// a network address as written.
std::string LineKey(const std::string& line);
// "trx-session-<uid>-<hash of the line's key>" in RuntimeFolder(); empty
// without a private folder.
std::string SessionSocketPath(const std::string& line);

// One connection to a local socket: the other end must be this user's.
class CLocalClient {
public:
    CLocalClient() = default;
    ~CLocalClient();
    CLocalClient(const CLocalClient&) = delete;
    CLocalClient& operator=(const CLocalClient&) = delete;

    // False when nothing listens there or its owner is another user.
    bool Connect(const std::string& path);
    bool Connected() const { return fd_ >= 0; }
    bool WriteAll(std::string_view bytes);
    // The next line of text without its line break; none when the peer
    // hung up, `timeoutMs` passed (-1: no limit) or the line grew beyond
    // `maxBytes`. `interrupted`, when given, is asked between waits.
    std::optional<std::string> ReadLine(int timeoutMs, std::size_t maxBytes,
                                        const std::function<bool()>& interrupted = {});
    void Close();

private:
    int fd_ = -1;
    std::string buffered_;
};

} // namespace localsockets

// The local sockets over POSIX: AF_UNIX stream sockets whose descriptors the
// timer service watches on the window thread.
class PosixLocalSockets final : public ILocalSockets {
public:
    // A peer whose unread replies pile up past this is dropped.
    static constexpr std::size_t kMaxBacklogBytes = 4 * 1024 * 1024;

    // `peerUser` is the user a peer must be: this user except in tests.
    explicit PosixLocalSockets(ITimerService& timers, uid_t peerUser = ::getuid());
    std::string PathFor(const std::string& line) const override { return localsockets::SessionSocketPath(line); }
    std::unique_ptr<ILocalServer> Listen(const std::string& path, std::string& problem) override;

private:
    ITimerService& timers_;
    uid_t peerUser_;
};
