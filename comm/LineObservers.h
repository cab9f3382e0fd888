#pragma once

#include "comm/LineObserver.h"

#include <mutex>
#include <vector>

// Every observer of one line: the window's line monitor and any others
// (the session service's), each told everything. Adding and removing may
// happen on any thread; once Remove returns the observer is not being told
// anything and never will be.
class CLineObservers final : public ILineObserver {
public:
    void Add(ILineObserver* observer);
    void Remove(ILineObserver* observer);
    bool Empty() const;

    void OnBytesWritten(std::span<const std::uint8_t> bytes) override;
    void OnBytesRead(std::span<const std::uint8_t> bytes) override;
    void OnLineEvent(const LineEvent& event) override;

private:
    mutable std::mutex mutex_;
    std::vector<ILineObserver*> observers_;
};
