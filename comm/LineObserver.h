#pragma once

#include <cstdint>
#include <span>

// What happens on the line and around it, as the line monitor hears it.
enum class LineEventKind : std::uint8_t {
    // A request got no reply in time: device, milliseconds waited.
    ReplyTimeout,
    LineLost,
    LineBack,
    // A scan begins; it ends with the number of loudspeakers found.
    ScanStarted,
    ScanEnded,
    // A dump or firmware transfer begins (size in bytes) and ends (0 done,
    // 1 cancelled or failed).
    TransferStarted,
    TransferEnded,
};

enum class TransferKindCode : std::uint8_t { Dump, Firmware };

struct LineEvent {
    LineEventKind kind = LineEventKind::LineLost;
    int device = -1;
    // ReplyTimeout: milliseconds; ScanEnded: loudspeakers found;
    // TransferStarted: bytes; TransferEnded: result.
    std::int64_t value = 0;
    TransferKindCode transfer = TransferKindCode::Dump;
};

// Hears every byte the link writes and reads and the line's events. It is
// called from the window thread, the pacer's thread and the dump worker,
// inside the link's write lock, so it must return at once: copy and go.
class ILineObserver {
public:
    virtual ~ILineObserver() = default;
    virtual void OnBytesWritten(std::span<const std::uint8_t> bytes) = 0;
    virtual void OnBytesRead(std::span<const std::uint8_t> bytes) = 0;
    virtual void OnLineEvent(const LineEvent& event) = 0;
};
