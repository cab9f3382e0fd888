#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

// What the line still has to carry of what was written to it. The line
// takes 10 bits a byte at its bit rate (1,920 bytes a second at 19200 bit/s),
// so the budget knows when every byte written so far has left; where the
// device reports its own output count (a real serial port's driver queue, a
// socket's unsent bytes) the count bounds it further: the larger backlog of
// the two decides. Frames then wait in the send queue, where a newer value
// still replaces an older one, instead of in the driver, where nothing can.
// Safe from any thread.
class CLineBudget {
public:
    static constexpr int kBitsPerByte = 10;
    // How long what is ahead of a frame written now may still take: the
    // pacer's period. Less, and the line would stand idle until the next
    // tick while frames wait; more, and a frame would wait behind one that
    // has not started yet, which a newer value could still have replaced in
    // the queue. Every frame takes longer than a tick at 19200 bit/s (ten
    // bytes and more), so what is ahead is at most the frame leaving.
    static constexpr std::int64_t kLookAheadUs = 5000;

    explicit CLineBudget(std::uint32_t baudRate = 19200) { SetBaudRate(baudRate); }

    void SetBaudRate(std::uint32_t baudRate);
    // Nothing written is on its way any more (the port was opened or purged).
    void Reset();

    // Bytes still on their way at `nowUs`: the budget's, or the driver's
    // `driverCount` when that is larger (negative: the device reports none).
    std::size_t Backlog(std::int64_t nowUs, int driverCount = -1) const;
    // Whether a frame written at `nowUs` would wait behind no more than the
    // frame being sent: what is ahead leaves within the look-ahead and within
    // the time of the last write, so no frame that has not started is ahead.
    bool MayWrite(std::int64_t nowUs, int driverCount = -1) const;
    // Whole bytes the line carries in the look-ahead: a driver's count above
    // this holds the next frame back.
    std::size_t Ahead() const;
    void Wrote(std::size_t bytes, std::int64_t nowUs);
    // The last byte left at least `us` before `nowUs` and nothing was written
    // since (true before anything was written).
    bool QuietFor(std::int64_t nowUs, std::int64_t us) const;

private:
    mutable std::mutex mutex_;
    // Microseconds per byte, in 1/1024 to keep odd rates exact enough.
    std::int64_t byteTime1024_ = 0;
    // When the last byte written leaves the line, in 1/1024 µs; 0 before any.
    std::int64_t busyUntil1024_ = 0;
    // How long the last write takes on the wire, in 1/1024 µs.
    std::int64_t lastWrite1024_ = 0;
    bool wrote_ = false;
};
