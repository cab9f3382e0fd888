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

    // Which setting a send-and-forget frame sets, and where: the message's
    // page, item and number, and its device and group bytes.
    struct Setting {
        std::uint32_t parameter = 0;
        std::uint32_t address = 0;
        friend bool operator==(const Setting&, const Setting&) = default;
    };

    // Appends a copy of `frame`. When the queue is over its bound the oldest
    // entry goes, but never the head while it awaits its reply.
    void Enqueue(std::span<const std::uint8_t> frame, bool noReply);
    // A send-and-forget frame that sets `setting`. When an unsent frame for
    // the same setting waits and nothing behind it may set that parameter
    // otherwise (a frame that is no such setting, or the same parameter at
    // another address), the new frame takes its place there: the line
    // carries the latest value once, and nothing is reordered. Otherwise it
    // is appended as Enqueue does. True when it took a place.
    bool EnqueueSetting(std::span<const std::uint8_t> frame, const Setting& setting);
    // Entries dropped, since the queue was made, because it was full.
    std::size_t Dropped() const;
    // Removes every entry and stops waiting.
    void Clear();
    // A frame arrived: if a written entry awaits its reply, it is done.
    // Entries not yet written stay.
    void ReleaseAwaited();

    // One pacer tick. When the awaited reply timed out, returns the device
    // byte of that request after releasing it; then writes every entry up to
    // and including the first that awaits a reply. When that leaves nothing
    // queued and no reply awaited, `whenIdle` runs, under the queue's lock:
    // a pacer that goes to sleep there cannot miss an Enqueue meanwhile.
    std::optional<std::uint8_t> Tick(const Writer& write, const std::function<void()>& whenIdle = {});

    bool Ready() const;
    std::size_t Size() const;
    // Copies of the queued frames, head first.
    std::vector<std::vector<std::uint8_t>> Frames() const;

private:
    struct Entry {
        std::vector<std::uint8_t> bytes;
        bool noReply = true;
        std::optional<Setting> setting;
    };

    void AppendLocked(Entry entry);
    void ReleaseHeadLocked();

    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    // False while the head has been written and awaits its reply.
    bool ready_ = true;
    int waitTicks_ = 0;
    std::size_t dropped_ = 0;
};
