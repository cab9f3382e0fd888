#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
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
    // Whether the line takes a frame of this many bytes now; the pacer
    // leaves it queued otherwise, where a newer value may still replace it.
    using MayWrite = std::function<bool(std::size_t)>;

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
    // What EnqueueLatest did with a value.
    enum class Latest {
        Appended,  // queued at the end
        Replaced,  // took the place of the waiting frame for the same value
        Withdrawn, // the line already carries it: the waiting frame went
        Unneeded,  // the line carries it already or will: nothing queued
    };
    // As EnqueueSetting, but measured against what the line will have
    // carried: the last frame queued for that parameter (at any address)
    // with nothing but values between, else the last one written since
    // ForgetWritten; any other frame may change the loudspeakers' copy, so
    // a value behind one is always queued. A value equal to that is not queued,
    // and a waiting frame it would replace is withdrawn instead, so a
    // drag's reversal sends no value the loudspeaker holds already.
    Latest EnqueueLatest(std::span<const std::uint8_t> frame, const Setting& setting);
    // Forgets what was written: every value goes out again.
    void ForgetWritten();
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
    // With `mayWrite`, a frame is written only when the line takes it; the
    // rest waits for a later tick (a reply still counts as awaited only from
    // its write).
    std::optional<std::uint8_t> Tick(const Writer& write, const std::function<void()>& whenIdle = {},
                                     const MayWrite& mayWrite = {});
    // Writes, in order, the frames at the head that the line takes now,
    // while no reply is awaited, up to and including the first that awaits
    // one; that one stays at the head and is awaited from then on, counting
    // its ticks from 0 (the caller keeps its time). True when it wrote
    // anything.
    bool WriteNow(const Writer& write, const MayWrite& mayWrite);
    // The awaited reply did not come in time: releases the awaited head and
    // returns its device byte; nothing when no reply is awaited (it came, or
    // the pacer timed it out first).
    std::optional<std::uint8_t> TimeOutAwaited();

    bool Ready() const;
    std::size_t Size() const;
    // Copies of the queued frames, head first.
    std::vector<std::vector<std::uint8_t>> Frames() const;

private:
    struct Entry {
        std::vector<std::uint8_t> bytes;
        bool noReply = true;
        std::optional<Setting> setting;
        // ForgetWritten's count when it was queued: a value queued before
        // the loudspeakers' copy may have changed says nothing once written.
        std::uint32_t generation = 0;
    };

    void AppendLocked(Entry entry);
    // Writes the head and notes what it set.
    void WriteHeadLocked(const Writer& write);
    void ReleaseHeadLocked();

    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    // False while the head has been written and awaits its reply.
    bool ready_ = true;
    int waitTicks_ = 0;
    std::size_t dropped_ = 0;
    // The last frame written for each parameter (Setting::parameter).
    std::map<std::uint32_t, std::vector<std::uint8_t>> written_;
    std::uint32_t generation_ = 0;
};
