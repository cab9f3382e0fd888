#pragma once

#include "platform/Timers.h"

#include <functional>

// Brings a lost line back: once a second it tries to reopen the device until
// that succeeds or it is cancelled. Runs on the window thread.
class CLineRecovery {
public:
    static constexpr int kRetryMs = 1000;

    // `reopen` runs the connect sequence again, true when the line is back;
    // `back` follows once it is and the tries have stopped.
    CLineRecovery(ITimerService& timers, std::function<bool()> reopen, std::function<void()> back);
    ~CLineRecovery();
    CLineRecovery(const CLineRecovery&) = delete;
    CLineRecovery& operator=(const CLineRecovery&) = delete;

    // Starts trying, the first time a second from now; nothing if it already is.
    void Start();
    void Cancel();
    bool IsActive() const { return timer_ != 0; }
    // Tries made since Start.
    int Attempts() const { return attempts_; }

private:
    void Tick();

    ITimerService& timers_;
    std::function<bool()> reopen_;
    std::function<void()> back_;
    ITimerService::Handle timer_ = 0;
    int attempts_ = 0;
};
