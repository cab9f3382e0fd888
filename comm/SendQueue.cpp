#include "comm/SendQueue.h"

#include "comm/Frames.h"

void CSendQueue::Enqueue(std::span<const std::uint8_t> frame, bool noReply)
{
    std::lock_guard lock(mutex_);
    entries_.push_back(Entry{{frame.begin(), frame.end()}, noReply});
    if (entries_.size() <= kCapacity)
        return;
    // The awaited head is still referred to by the pacer: drop the oldest
    // entry behind it instead.
    const auto oldest = ready_ ? entries_.begin() : entries_.begin() + 1;
    entries_.erase(oldest);
}

void CSendQueue::Clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
    ready_ = true;
    waitTicks_ = 0;
}

void CSendQueue::ReleaseAwaited()
{
    std::lock_guard lock(mutex_);
    if (!ready_)
        ReleaseHeadLocked();
}

void CSendQueue::ReleaseHeadLocked()
{
    if (!entries_.empty())
        entries_.pop_front();
    ready_ = true;
}

std::optional<std::uint8_t> CSendQueue::Tick(const Writer& write)
{
    std::lock_guard lock(mutex_);
    std::optional<std::uint8_t> timedOut;
    if (!ready_) {
        if (waitTicks_++ < kWaitTicks)
            return std::nullopt;
        const std::vector<std::uint8_t>& awaited = entries_.front().bytes;
        timedOut = awaited.size() > 2 ? awaited[2] : frames::kAll;
        ReleaseHeadLocked();
    }
    while (!entries_.empty()) {
        const Entry& head = entries_.front();
        write(head.bytes);
        if (!head.noReply) {
            ready_ = false;
            waitTicks_ = 0;
            return timedOut;
        }
        entries_.pop_front();
    }
    return timedOut;
}

bool CSendQueue::Ready() const
{
    std::lock_guard lock(mutex_);
    return ready_;
}

std::size_t CSendQueue::Size() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::vector<std::vector<std::uint8_t>> CSendQueue::Frames() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::vector<std::uint8_t>> frames;
    for (const Entry& entry : entries_)
        frames.push_back(entry.bytes);
    return frames;
}
