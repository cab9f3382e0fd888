#pragma once

#include "platform/Dialogs.h"
#include "platform/Timers.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Projects that later copies of the editor hand over, opened one at a time
// and never from inside a dialog: while a message box, a file dialog, the
// configuration or a transfer's progress dialog is open, or while a project
// handed over earlier is still being opened (it may ask a question), the
// files wait in the order they came and are opened in turn once the editor
// is idle again: none is dropped, and the same file twice in a row is one. The main window uses Dialogs() instead of the
// platform's own so that every dialog is seen.
class CHandOverQueue {
public:
    using Handler = std::function<void(const std::string& file)>;

    CHandOverQueue(IDialogs& dialogs, ITimerService& timers);
    ~CHandOverQueue();
    CHandOverQueue(const CHandOverQueue&) = delete;
    CHandOverQueue& operator=(const CHandOverQueue&) = delete;

    IDialogs& Dialogs();
    void SetHandler(Handler handler);

    // A file from another copy; opened later on the window thread.
    void Offer(std::string file);

    // True while a dialog or a transfer is open or a hand-over is handled.
    bool Busy() const;
    // The newest file waiting, if any.
    std::optional<std::string> Held() const;
    std::size_t Waiting() const { return held_.size(); }

private:
    class CCountingDialogs;
    class CCountingProgress;

    void PostDrain();
    void Drain();

    ITimerService& timers_;
    std::unique_ptr<CCountingDialogs> dialogs_;
    Handler handler_;
    std::deque<std::string> held_;
    int openDialogs_ = 0;
    int openTransfers_ = 0;
    bool handling_ = false;
    bool drainPosted_ = false;
    // Posted work checks it: the queue may be gone by the time it runs.
    std::shared_ptr<CHandOverQueue*> self_;
};
