#pragma once

#include <atomic>
#include <cstdint>
#include <span>

class ILineClient;

// Sends a complete frame to its handler by family, page and item. The
// handshake state it keeps is read by the dump sender on its own thread.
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
    using Handler = void (CFrameDispatcher::*)(std::span<const std::uint8_t> frame);
    struct DeviceRoute {
        std::uint8_t page;
        int item; // -1: any item
        std::size_t minLength;
        Handler handler;
    };
    struct UniversalRoute {
        std::uint8_t subId;
        std::size_t minLength;
        Handler handler;
    };

    void DispatchDevice(std::span<const std::uint8_t> frame);
    void DispatchUniversal(std::span<const std::uint8_t> frame);

    void OnAcknowledge(std::span<const std::uint8_t> frame);
    void OnStatus(std::span<const std::uint8_t> frame);
    void OnInfoBlock(std::span<const std::uint8_t> frame);
    void OnSettingsBlock(std::span<const std::uint8_t> frame);
    void OnIdentify(std::span<const std::uint8_t> frame);
    void OnNotice(std::span<const std::uint8_t> frame);
    void OnIdentity(std::span<const std::uint8_t> frame);
    void OnCancel(std::span<const std::uint8_t> frame);
    void OnNak(std::span<const std::uint8_t> frame);
    void OnAck(std::span<const std::uint8_t> frame);

    static const DeviceRoute kDeviceRoutes[];
    static const UniversalRoute kUniversalRoutes[];

    ILineClient& client_;
    std::atomic<std::uint8_t> handshake_{0};
    std::atomic<std::uint8_t> cancelCode_{0};
    std::atomic<std::uint8_t> partner_{1};
};
