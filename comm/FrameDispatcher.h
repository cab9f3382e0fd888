#pragma once

#include <atomic>
#include <cstdint>
#include <span>

class ILineClient;

// Takes a complete frame: a handshake or acknowledge changes the handshake
// state, which the dump sender reads on its own thread; a reply goes to the
// client decoded (line::DecodeReply), or not at all.
class CFrameDispatcher {
public:
    static constexpr std::uint8_t kWaiting = 0x7C;
    static constexpr std::uint8_t kCancel = 0x7D;
    static constexpr std::uint8_t kNak = 0x7E;
    static constexpr std::uint8_t kAck = 0x7F;
    static constexpr int kDevices = 16;

    explicit CFrameDispatcher(ILineClient& client) : client_(client) {}

    void Dispatch(std::span<const std::uint8_t> frame);

    std::uint8_t Handshake() const { return handshake_.load(); }
    void SetHandshake(std::uint8_t value) { handshake_.store(value); }
    std::uint8_t CancelCode() const { return cancelCode_.load(); }
    std::uint8_t Partner() const { return partner_.load(); }

private:
    void DispatchHandshake(std::span<const std::uint8_t> frame);

    ILineClient& client_;
    std::atomic<std::uint8_t> handshake_{0};
    std::atomic<std::uint8_t> cancelCode_{0};
    std::atomic<std::uint8_t> partner_{1};
};
