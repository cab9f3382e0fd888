#include "comm/SendQueue.h"

#include "comm/Frames.h"

void CSendQueue::Enqueue(std::span<const std::uint8_t> frame, bool noReply)
{
    std::lock_guard lock(mutex_);
    AppendLocked(Entry{{frame.begin(), frame.end()}, noReply, std::nullopt});
}

bool CSendQueue::EnqueueSetting(std::span<const std::uint8_t> frame, const Setting& setting)
{
    std::lock_guard lock(mutex_);
    // Every entry but an awaited head is unsent; an awaited head is never a
    // setting, so the walk stops there at the latest.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (!it->setting || (it->setting->parameter == setting.parameter && it->setting->address != setting.address))
            break;
        if (*it->setting == setting) {
            it->bytes.assign(frame.begin(), frame.end());
            return true;
        }
    }
    AppendLocked(Entry{{frame.begin(), frame.end()}, true, setting});
    return false;
}

void CSendQueue::AppendLocked(Entry entry)
{
    entries_.push_back(std::move(entry));
    if (entries_.size() <= kCapacity)
        return;
    // The awaited head is still referred to by the pacer: drop the oldest
    // entry behind it instead.
    const auto oldest = ready_ ? entries_.begin() : entries_.begin() + 1;
    entries_.erase(oldest);
    ++dropped_;
}

std::size_t CSendQueue::Dropped() const
{
    std::lock_guard lock(mutex_);
    return dropped_;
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

std::optional<std::uint8_t> CSendQueue::Tick(const Writer& write, const std::function<void()>& whenIdle)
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
    if (whenIdle)
        whenIdle();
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
