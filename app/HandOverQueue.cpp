/*
 * Holds files offered from outside until no dialog, transfer or earlier file is in the way, then
 * passes them to the handler one by one. Calls made through Dialogs() are wrapped by objects that
 * raise a counter while a dialog is up and post a drain when it falls to zero. Offer and
 * SetHandler post a drain too, so whichever condition is met last starts the work. The draining
 * runs from the window's posted work, not inside the call that asked for it. The wrappers keep
 * references to the queue and must not outlive it.
 */
#include "app/HandOverQueue.h"

#include <functional>
#include <utility>

// Counts the dialogs open through it; when the last one closes, a held
// hand-over gets its turn.
class CHandOverQueue::CCountingDialogs final : public IDialogs {
public:
    CCountingDialogs(IDialogs& inner, CHandOverQueue& queue) : inner_(inner), queue_(queue) {}

    MessageResult MessageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                             MessageIcon icon) override
    {
        // The guard lives until the inner call has returned, so the whole time the box is up
        // counts as busy; the other dialog methods below do the same.
        const Open open(queue_);
        return inner_.MessageBox(text, caption, buttons, icon);
    }
    MessageResult DetailedMessageBox(const std::string& text, const std::string& detail, const std::string& caption,
                                     MessageButtons buttons, MessageIcon icon) override
    {
        const Open open(queue_);
        return inner_.DetailedMessageBox(text, detail, caption, buttons, icon);
    }
    std::optional<std::string> OpenFile(const std::string& filter, const std::string& defaultExt,
                                        const std::string& folder) override
    {
        const Open open(queue_);
        return inner_.OpenFile(filter, defaultExt, folder);
    }
    std::optional<std::string> SaveFile(const std::string& filter, const std::string& defaultExt,
                                        const std::string& defaultName, const std::string& folder) override
    {
        const Open open(queue_);
        return inner_.SaveFile(filter, defaultExt, defaultName, folder);
    }
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest& request) override
    {
        const Open open(queue_);
        return inner_.ChooseOpenFile(request);
    }
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest& request) override
    {
        const Open open(queue_);
        return inner_.ChooseSaveFile(request);
    }
    MessageResult AskToSaveChanges(const std::string& text, const std::string& caption) override
    {
        const Open open(queue_);
        return inner_.AskToSaveChanges(text, caption);
    }
    bool AskReportDetails(ReportDetails& details) override
    {
        const Open open(queue_);
        return inner_.AskReportDetails(details);
    }
    bool ConfirmEqImport(const EqImportPreview& preview) override
    {
        const Open open(queue_);
        return inner_.ConfirmEqImport(preview);
    }
    void About(const AboutInfo& info) override
    {
        const Open open(queue_);
        inner_.About(info);
    }
    bool Configuration(PortConfiguration& configuration) override
    {
        const Open open(queue_);
        return inner_.Configuration(configuration);
    }
    void RemoteAccess(IRemoteAccess& remote) override
    {
        const Open open(queue_);
        inner_.RemoteAccess(remote);
    }
    // Defined further down, because it needs the complete CCountingProgress.
    std::unique_ptr<IProgressDialog> CreateProgressDialog() override;

private:
    // Counts one dialog for the length of a scope. With one dialog opened from another the count
    // goes 1, 2, 1, 0, and only the last step posts a drain.
    struct Open {
        explicit Open(CHandOverQueue& q) : queue(q) { ++queue.openDialogs_; }
        ~Open()
        {
            if (--queue.openDialogs_ == 0)
                queue.PostDrain();
        }
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;
        CHandOverQueue& queue;
    };

    IDialogs& inner_;
    CHandOverQueue& queue_;
};

// A transfer's dialog returns at once from Open: it counts from Open to End.
class CHandOverQueue::CCountingProgress final : public IProgressDialog {
public:
    CCountingProgress(std::unique_ptr<IProgressDialog> inner, CHandOverQueue& queue)
        : inner_(std::move(inner)), queue_(queue)
    {
    }
    // A progress dialog destroyed without End still gives its count back; otherwise the queue
    // would stay busy for good.
    ~CCountingProgress() override { Close(); }
    CCountingProgress(const CCountingProgress&) = delete;
    CCountingProgress& operator=(const CCountingProgress&) = delete;

    void SetTitle(const std::string& title) override { inner_->SetTitle(title); }
    void SetText(const std::string& text) override { inner_->SetText(text); }
    void SetCancelHandler(std::function<void()> onCancel) override { inner_->SetCancelHandler(std::move(onCancel)); }
    void Open() override
    {
        inner_->Open();
        // Opening twice counts once, matching the single decrement in Close.
        if (!counted_) {
            counted_ = true;
            ++queue_.openTransfers_;
        }
    }
    bool IsOpen() const override { return inner_->IsOpen(); }
    void SetRange(int low, int high) override { inner_->SetRange(low, high); }
    void SetStep(int step) override { inner_->SetStep(step); }
    void SetPos(int position) override { inner_->SetPos(position); }
    void StepIt() override { inner_->StepIt(); }
    int GetPos() const override { return inner_->GetPos(); }
    void End(int result) override
    {
        inner_->End(result);
        Close();
    }

private:
    void Close()
    {
        // End and the destructor both come here; the flag makes the second call do nothing, so the
        // counter cannot go below zero.
        if (!counted_)
            return;
        counted_ = false;
        if (--queue_.openTransfers_ == 0)
            queue_.PostDrain();
    }

    std::unique_ptr<IProgressDialog> inner_;
    CHandOverQueue& queue_;
    bool counted_ = false;
};

std::unique_ptr<IProgressDialog> CHandOverQueue::CCountingDialogs::CreateProgressDialog()
{
    return std::make_unique<CCountingProgress>(inner_.CreateProgressDialog(), queue_);
}

// The wrapper is handed *this while the queue is still being built, which works because its
// constructor only stores the reference.
CHandOverQueue::CHandOverQueue(IDialogs& dialogs, ITimerService& timers)
    : timers_(timers), dialogs_(std::make_unique<CCountingDialogs>(dialogs, *this)),
      self_(std::make_shared<CHandOverQueue*>(this))
{
}

// Defaulted here rather than in the header, since destroying dialogs_ needs the complete
// CCountingDialogs.
CHandOverQueue::~CHandOverQueue() = default;

IDialogs& CHandOverQueue::Dialogs()
{
    return *dialogs_;
}

void CHandOverQueue::SetHandler(Handler handler)
{
    handler_ = std::move(handler);
    // Files offered before there was a handler are still held; this gets them moving.
    PostDrain();
}

void CHandOverQueue::Offer(std::string file)
{
    // Only the newest entry is compared: A, A is held as one file, while A, B, A stays three.
    if (held_.empty() || held_.back() != file)
        held_.push_back(std::move(file));
    PostDrain();
}

std::optional<std::string> CHandOverQueue::Held() const
{
    if (held_.empty())
        return std::nullopt;
    return held_.back();
}

bool CHandOverQueue::Busy() const
{
    return openDialogs_ > 0 || openTransfers_ > 0 || handling_;
}

void CHandOverQueue::PostDrain()
{
    // At most one drain is pending at a time, and none is posted for an empty queue.
    if (drainPosted_ || held_.empty())
        return;
    drainPosted_ = true;
    // The weak pointer expires together with self_, so work that runs after the queue's
    // destruction finds nothing to lock and does nothing. The flag is cleared before draining so
    // that a dialog closing during the drain can post again.
    timers_.PostToWindow([self = std::weak_ptr<CHandOverQueue*>(self_)] {
        if (const auto queue = self.lock()) {
            (*queue)->drainPosted_ = false;
            (*queue)->Drain();
        }
    });
}

void CHandOverQueue::Drain()
{
    // A dialog or transfer that is open posts again when it closes.
    while (!held_.empty() && handler_ && !Busy()) {
        // The entry leaves the queue before the handler runs, because the handler may lead to
        // another Offer; the same file offered meanwhile is then queued anew.
        const std::string file = std::move(held_.front());
        held_.pop_front();
        // Makes Busy true during the call, so a drain that runs from a nested event loop leaves at
        // once and the loop here takes the next file.
        handling_ = true;
        handler_(file);
        handling_ = false;
    }
}
