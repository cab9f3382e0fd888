#pragma once

#include "platform/SerialDevice.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

// One in-memory serial line: the device end is what a FakeSerialDevice
// opens, the peer end is the test, which sends bytes in, takes what the
// device wrote and can pull the plug. Safe from any thread.
class FakeSerialLine {
public:
    using Responder = std::function<void(std::span<const std::uint8_t>)>;

    // Peer end.
    void Send(std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> TakeWritten();
    std::vector<std::uint8_t> Written() const;
    // Called with every write of the device, outside the line's lock, so it
    // may Send a reply at once.
    void SetResponder(Responder responder);
    void InjectErrors(std::uint32_t bits);
    // The device vanishes: an open end reads nothing and fails to write for
    // good, and nothing can open the line until Plug.
    void Unplug();
    void Plug();
    // Another program holds the port.
    void SetBusy(bool busy);
    // Opening fails for this reason (None lifts it), as a real device would.
    void FailOpen(SerialOpenError reason);
    void FailConfigure(bool fail);
    // What the device end reports as its driver's unsent bytes: -1 (as
    // built) for a device that keeps no such count, as a pseudo-terminal.
    void SetOutputCount(int count);

    bool IsOpen() const;
    int OpenCount() const;
    int PurgeCount() const;
    int DrainCount() const;
    LineSettings Settings() const;
    std::size_t Pending() const;

    // Device end; `session` is what Attach returned, 0 with `why` set when
    // the line cannot be opened.
    int Attach(SerialOpenError& why);
    bool Gone(int session) const;
    bool Detach(int session);
    bool Configure(int session, const LineSettings& settings);
    int Read(int session, std::uint8_t* buffer, int count);
    int Write(int session, const std::uint8_t* buffer, int count);
    bool Purge(int session);
    bool Drain(int session);
    bool QueryStatus(int session, std::uint32_t& errors, std::uint32_t& pending);
    // Bytes or line errors wait for the open end.
    bool HasInput(int session) const;
    int OutputCount(int session) const;

private:
    bool LiveLocked(int session) const { return present_ && session != 0 && session == session_; }

    mutable std::mutex mutex_;
    std::deque<std::uint8_t> toDevice_;
    std::vector<std::uint8_t> fromDevice_;
    Responder responder_;
    std::uint32_t errors_ = 0;
    bool present_ = true;
    bool busy_ = false;
    bool failConfigure_ = false;
    int outputCount_ = -1;
    SerialOpenError openFailure_ = SerialOpenError::None;
    // The open session, 0 when closed; a new number for every open.
    int session_ = 0;
    int lastSession_ = 0;
    int opens_ = 0;
    int purges_ = 0;
    int drains_ = 0;
    LineSettings settings_;
};
