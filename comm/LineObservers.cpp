/*
 * Passes each call on to the registered observers, one after another in the order they were added
 * and on the caller's thread. One non-recursive mutex covers both the list and the calls made from
 * it, so an observer must not call back into this object from a notification.
 */
#include "comm/LineObservers.h"

#include <algorithm>

void CLineObservers::Add(ILineObserver* observer)
{
    const std::lock_guard lock(mutex_);
    // Refusing duplicates means a single Remove is enough, however often the observer was added.
    if (observer != nullptr && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void CLineObservers::Remove(ILineObserver* observer)
{
    // Waits for a notification in progress to finish before the observer goes.
    const std::lock_guard lock(mutex_);
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

bool CLineObservers::Empty() const
{
    const std::lock_guard lock(mutex_);
    return observers_.empty();
}

// Each observer only copies and returns, so holding the lock across the
// calls costs the writer nothing it did not pay before.
void CLineObservers::OnBytesWritten(std::span<const std::uint8_t> bytes)
{
    const std::lock_guard lock(mutex_);
    for (ILineObserver* observer : observers_)
        observer->OnBytesWritten(bytes);
}

void CLineObservers::OnBytesRead(std::span<const std::uint8_t> bytes)
{
    const std::lock_guard lock(mutex_);
    for (ILineObserver* observer : observers_)
        observer->OnBytesRead(bytes);
}

void CLineObservers::OnLineEvent(const LineEvent& event)
{
    const std::lock_guard lock(mutex_);
    for (ILineObserver* observer : observers_)
        observer->OnLineEvent(event);
}
