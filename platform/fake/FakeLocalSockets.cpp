/*
 * Stands in for local sockets without touching the system: a test's calls on the server run the
 * program's event handlers directly, before the call returns. Peers stay in the map after closing,
 * so what was written to them can still be read. The socket factory must outlive its servers,
 * which clear its pointer to them when destroyed.
 */
#include "platform/fake/FakeLocalSockets.h"

#include <utility>

FakeLocalServer::~FakeLocalServer()
{
    // A later Listen may already have put a newer server here, which must stay.
    if (owner_.server_ == this)
        owner_.server_ = nullptr;
}

bool FakeLocalServer::Write(int peer, std::string_view bytes)
{
    const auto it = peers_.find(peer);
    if (it == peers_.end() || !it->second.open)
        return false;
    it->second.written.append(bytes);
    return true;
}

void FakeLocalServer::Drop(int peer)
{
    // Closes from the program's side, so no closed event is raised, unlike HangUp.
    if (const auto it = peers_.find(peer); it != peers_.end())
        it->second.open = false;
}

int FakeLocalServer::Connect()
{
    const int peer = next_++;
    // Stored before the event, so the handler can already write to the new peer.
    peers_[peer] = Peer{};
    if (events_.connected)
        events_.connected(peer);
    return peer;
}

void FakeLocalServer::Send(int peer, std::string_view bytes)
{
    if (IsOpen(peer) && events_.received)
        events_.received(peer, bytes);
}

void FakeLocalServer::HangUp(int peer)
{
    if (!IsOpen(peer))
        return;
    // Marked closed first, so a Write from the closed handler fails.
    peers_[peer].open = false;
    if (events_.closed)
        events_.closed(peer);
}

bool FakeLocalServer::IsOpen(int peer) const
{
    const auto it = peers_.find(peer);
    return it != peers_.end() && it->second.open;
}

const std::string& FakeLocalServer::Written(int peer) const
{
    static const std::string none;
    const auto it = peers_.find(peer);
    return it == peers_.end() ? none : it->second.written;
}

std::string FakeLocalServer::TakeWritten(int peer)
{
    const auto it = peers_.find(peer);
    if (it == peers_.end())
        return {};
    // Only the part past the mark: after "ab" was taken, writing "cd" yields "cd", while Written
    // still gives "abcd".
    std::string fresh = it->second.written.substr(it->second.taken);
    it->second.taken = it->second.written.size();
    return fresh;
}

std::unique_ptr<ILocalServer> FakeLocalSockets::Listen(const std::string& path, std::string& problem)
{
    if (!failNext_.empty()) {
        // Taking the problem also clears it, so one request fails one Listen, whose path isn't
        // recorded.
        problem = std::exchange(failNext_, {});
        return nullptr;
    }
    listened_.push_back(path);
    auto server = std::make_unique<FakeLocalServer>(*this, path);
    server_ = server.get();
    return server;
}
