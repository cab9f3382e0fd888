#pragma once

#include "comm/LineMessages.h"
#include "platform/Timers.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class CLineController;

// Tells on the window thread when a frame put into the send queue has gone
// out on the line: a window timer looks at the queue until the frame no
// longer waits there. A frame that leaves because the line went away is no
// frame sent: then nothing is told.
class CSentNotice {
public:
    static constexpr int kLookMs = 10;

    CSentNotice(ITimerService& timers, CLineController& line);
    ~CSentNotice();
    CSentNotice(const CSentNotice&) = delete;
    CSentNotice& operator=(const CSentNotice&) = delete;

    // Replaces a watch that has not told yet.
    void Watch(std::vector<std::uint8_t> frame, std::function<void()> sent);
    void Watch(const line::Message& message, std::function<void()> sent)
    {
        Watch(line::Encode(message), std::move(sent));
    }
    void Cancel();
    bool IsWatching() const { return timer_ != 0; }

private:
    void Look();

    ITimerService& timers_;
    CLineController& line_;
    ITimerService::Handle timer_ = 0;
    std::vector<std::uint8_t> frame_;
    std::function<void()> sent_;
};
