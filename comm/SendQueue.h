#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

// The bounded FIFO of frames waiting for the line, and the pacer that writes
// them. A frame either goes out and is forgotten, or stays at the head until
// a reply arrives or the wait runs out; nothing is written while it waits.
// One lock guards the whole state across taking, writing and removing an
// entry, so the window thread never frees an entry the pacer is writing.
class CSendQueue {
public:
    static constexpr std::size_t kCapacity = 64;
    // The reply is given up on the 21st tick after the write.
    static constexpr int kWaitTicks = 20;

    using Writer = std::function<void(std::span<const std::uint8_t>)>;

    // Appends a copy of `frame`. When the queue is over its bound the oldest
    // entry goes, but never the head while it awaits its reply.
    void Enqueue(std::span<const std::uint8_t> frame, bool noReply);
    // Removes every entry and stops waiting.
    void Clear();
    // A frame arrived: if a written entry awaits its reply, it is done.
    // Entries not yet written stay.
    void ReleaseAwaited();

    // One pacer tick. When the awaited reply timed out, returns the device
    // byte of that request after releasing it; then writes every entry up to
    // and including the first that awaits a reply.
    std::optional<std::uint8_t> Tick(const Writer& write);

    bool Ready() const;
    std::size_t Size() const;
    // Copies of the queued frames, head first.
    std::vector<std::vector<std::uint8_t>> Frames() const;

private:
    struct Entry {
        std::vector<std::uint8_t> bytes;
        bool noReply = true;
    };

    void ReleaseHeadLocked();

    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    // False while the head has been written and awaits its reply.
    bool ready_ = true;
    int waitTicks_ = 0;
};
