#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a call on the event loop's thread, so that a
// termination closes the window the way its close box does. A signal handler
// may only write to a pipe; the loop reads it.
class SignalCloser {
public:
    explicit SignalCloser(std::function<void()> onSignal);
    ~SignalCloser();
    SignalCloser(const SignalCloser&) = delete;
    SignalCloser& operator=(const SignalCloser&) = delete;

    bool IsActive() const { return notifier_ != nullptr; }

private:
    std::function<void()> onSignal_;
    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};
