#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// A listening socket of the user's own on this machine, and the peers it
// took. The platform refuses a peer of another user before anyone hears
// of it. Everything is called and told on the window thread.
class ILocalServer {
public:
    struct Events {
        std::function<void(int peer)> connected;
        // Bytes as they came, in pieces of any size.
        std::function<void(int peer, std::string_view bytes)> received;
        // The peer hung up or could not be written to; not told for Drop.
        std::function<void(int peer)> closed;
    };
    virtual ~ILocalServer() = default;
    virtual void SetEvents(Events events) = 0;
    // Queues bytes for the peer; false when it is gone.
    virtual bool Write(int peer, std::string_view bytes) = 0;
    // Ends the peer's connection at once.
    virtual void Drop(int peer) = 0;
    virtual const std::string& Path() const = 0;
};

class ILocalSockets {
public:
    virtual ~ILocalSockets() = default;
    // Where the socket for `line` (a device node or a network address) is:
    // in the user's private runtime folder; empty when there is none.
    virtual std::string PathFor(const std::string& line) const = 0;
    // Listens at `path`, clearing a socket left there by a program that
    // ended; null, with `problem` saying why, when it cannot.
    virtual std::unique_ptr<ILocalServer> Listen(const std::string& path, std::string& problem) = 0;
};
