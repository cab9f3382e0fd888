#pragma once

#include "comm/DumpMessages.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class CFrameDispatcher;

// Sends a dump image to one loudspeaker, chunk by chunk: attention, header,
// data packets and EOF, each answered by a handshake that reception writes
// into the dispatcher. Step is one pass of the sender's loop; a worker
// thread calls it over and over, a test calls it directly. It writes the
// frames itself and returns what the screen should show.
class CDumpSender {
public:
    // A wait for a handshake ends after this long without one, but for the
    // one after EOF: the loudspeaker verifies the chunk before it answers.
    static constexpr int kAnswerTimeoutMs = 3000;
    static constexpr int kVerifyTimeoutMs = 30000;

    enum class State : std::uint8_t {
        Idle = 0,
        NextChunk = 1,
        Attention,
        WaitAttention,
        Header,
        WaitHeader,
        Packet,
        WaitPacket,
        EndOfChunk,
        WaitEof,
        Done,
    };
    enum class Ending { Complete, Cancelled, GaveUp, TimedOut };
    struct Outcome {
        // The progress dialog's result: 0 every chunk sent, 1 otherwise.
        int result = 0;
        Ending ending = Ending::Complete;
        // The loudspeaker's error code with Cancelled.
        std::uint8_t errorCode = 0;
    };
    struct Pass {
        // A new percentage for the bar.
        std::optional<int> progress;
        // Once, when the dump is over.
        std::optional<Outcome> outcome;
        // Once, when the loudspeaker answered for the first time.
        bool firstAnswer = false;
    };
    using Writer = std::function<void(std::span<const std::uint8_t>)>;

    // The image must have passed IsDumpImage. `line` is where reception
    // keeps the handshake, the cancel code and the partner.
    CDumpSender(std::vector<std::uint8_t> image, std::uint8_t device, std::uint8_t group, CFrameDispatcher& line,
                Writer write);

    // How many data packets the image's chunks take; the image must have
    // passed IsDumpImage.
    static std::size_t PacketCount(std::span<const std::uint8_t> image);

    void Start(std::int64_t nowMs);
    Pass Step(std::int64_t nowMs);

    State GetState() const { return state_; }
    std::uint8_t Device() const { return device_; }
    std::uint8_t Partner() const { return partner_; }

private:
    Pass Await(std::uint8_t handshake, State next, std::int64_t nowMs);
    void Send(const std::vector<std::uint8_t>& frame, State next, std::int64_t nowMs);
    void GiveUp();

    const std::vector<std::uint8_t> image_;
    const std::uint8_t device_;
    const std::uint8_t group_;
    CFrameDispatcher& line_;
    Writer write_;

    State state_ = State::Idle;
    std::size_t chunkOffset_ = 0;
    dump::Tag tag_{};
    std::uint32_t remaining_ = 0;
    std::size_t packetData_ = 0;
    std::uint8_t packetNumber_ = 0;
    std::size_t packetSize_ = 0;
    // The loudspeaker's universal messages go to: the target until its
    // acknowledge names the partner.
    std::uint8_t partner_;
    // The sender itself set the handshake to CANCEL.
    bool gaveUp_ = false;
    bool answered_ = false;
    std::int64_t waitStart_ = 0;
};
