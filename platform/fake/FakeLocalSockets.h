#pragma once

#include "platform/LocalSockets.h"

#include <map>
#include <string>
#include <vector>

class FakeLocalSockets;

// A listening socket that a test plays the peers of: it connects them,
// says what they send and reads what they were written.
class FakeLocalServer final : public ILocalServer {
public:
    FakeLocalServer(FakeLocalSockets& owner, std::string path) : owner_(owner), path_(std::move(path)) {}
    ~FakeLocalServer() override;

    void SetEvents(Events events) override { events_ = std::move(events); }
    bool Write(int peer, std::string_view bytes) override;
    void Drop(int peer) override;
    const std::string& Path() const override { return path_; }

    // A peer of this user connects; its number.
    int Connect();
    void Send(int peer, std::string_view bytes);
    void HangUp(int peer);
    bool IsOpen(int peer) const;
    // Everything written to the peer, and what was written since last taken.
    const std::string& Written(int peer) const;
    std::string TakeWritten(int peer);

private:
    struct Peer {
        bool open = true;
        std::string written;
        std::size_t taken = 0;
    };
    FakeLocalSockets& owner_;
    std::string path_;
    Events events_;
    std::map<int, Peer> peers_;
    int next_ = 1;
};

class FakeLocalSockets final : public ILocalSockets {
public:
    std::string PathFor(const std::string& line) const override { return line.empty() ? "" : "/run/test/" + line; }
    std::unique_ptr<ILocalServer> Listen(const std::string& path, std::string& problem) override;

    // The server listening now, or null.
    FakeLocalServer* Server() const { return server_; }
    // Every path listened on, in order.
    const std::vector<std::string>& Listened() const { return listened_; }
    // The next Listen fails with this problem.
    void FailNextListen(std::string problem) { failNext_ = std::move(problem); }

private:
    friend class FakeLocalServer;
    FakeLocalServer* server_ = nullptr;
    std::vector<std::string> listened_;
    std::string failNext_;
};
