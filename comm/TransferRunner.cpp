/*
 * Carries a dump or a firmware image over the line, with kind_ saying which of the two is under
 * way. A start method calls Begin, which takes the line and opens the dialog, then creates the
 * machine that does the work: sender_, stepped by a periodic worker, or loader_, fed byte by byte
 * and checked by a window timer. Their results come back through Post to the Finish methods, which
 * stop the machine before Close gives the line back and sets kind_ to None. Cancel, Abort and
 * OnLineLost take the same way out early, so posted work first checks that its transfer still
 * exists.
 */
#include "comm/TransferRunner.h"

#include "comm/DumpMessages.h"
#include "comm/LineController.h"

#include <utility>

CTransferRunner::CTransferRunner(ITimerService& timers, IDialogs& dialogs, CLineController& line)
    : timers_(timers), dialogs_(dialogs), line_(line), self_(std::make_shared<CTransferRunner*>(this))
{
}

// The worker must stop before the members go, since its passes use sender_. The raw receiver holds
// a pointer to this object and is taken off the line for the same reason. No ending is reported
// from here.
CTransferRunner::~CTransferRunner()
{
    StopWorker();
    StopWatch();
    if (kind_ == Kind::Firmware)
        line_.SetRawReceiver({});
}

void CTransferRunner::CreateDialog()
{
    // A second call keeps the dialog and its handler. Until the first call both start methods
    // return false.
    if (dialog_)
        return;
    dialog_ = dialogs_.CreateProgressDialog();
    dialog_->SetCancelHandler([this] { Cancel(); });
}

std::string CTransferRunner::DumpTitle(int device)
{
    return "Sending dump to loudspeaker " + std::to_string(device);
}

std::string CTransferRunner::FirmwareTitle(int device)
{
    return "Updating firmware of loudspeaker " + std::to_string(device);
}

std::string CTransferRunner::SendingText(const std::string& file)
{
    return "Sending \"" + file + "\"...";
}

std::string CTransferRunner::WritingText(const std::string& file)
{
    return "Writing \"" + file + "\"...";
}

std::string CTransferRunner::DumpDoneText(int device, const std::string& file)
{
    return "The dump \"" + file + "\" was sent to loudspeaker " + std::to_string(device) + ".";
}

std::string CTransferRunner::FirmwareDoneText(int device, const std::string& file)
{
    return "The firmware \"" + file + "\" was written to loudspeaker " + std::to_string(device) + ".";
}

std::string CTransferRunner::DumpCancelledText(int device)
{
    return "The dump to loudspeaker " + std::to_string(device) + " was cancelled.";
}

std::string CTransferRunner::CancelFirmwareQuestion()
{
    // The explicit std::string is needed because two plain character pointers cannot be joined
    // with +.
    return std::string(kLoaderStaysText) + "\nCancel the update?";
}

// Any kind other than Firmware gets the dump's wording, so ask only while a transfer runs.
std::string CTransferRunner::CloseQuestion(Kind kind, int device)
{
    if (kind == Kind::Firmware)
        return "The firmware of loudspeaker " + std::to_string(device) + " is being updated. " + kLoaderStaysText +
               "\nCancel the update and close the editor?";
    return "A dump is being sent to loudspeaker " + std::to_string(device) + ".\nCancel it and close the editor?";
}

std::string CTransferRunner::NotAnsweringText(int device)
{
    return "Loudspeaker " + std::to_string(device) + " stopped answering!";
}

std::string CTransferRunner::NoPromptText(int device, std::int64_t promptWaitMs)
{
    // Rounds up to whole seconds, so a short wait never reads as 0: 1500 ms gives 2499 / 1000 = 2,
    // and 1 ms gives 1000 / 1000 = 1, which takes the singular.
    const std::int64_t seconds = (promptWaitMs + 999) / 1000;
    return "The loader of loudspeaker " + std::to_string(device) + " did not prompt within " + std::to_string(seconds) +
           (seconds == 1 ? " second!" : " seconds!");
}

std::string CTransferRunner::LineLostText(int device)
{
    return "The line was lost during the transfer to loudspeaker " + std::to_string(device) + "!";
}

void CTransferRunner::Post(std::function<void(CTransferRunner&)> work)
{
    // The queued work holds only a weak reference to self_. If the runner is destroyed before the
    // window thread gets to it, lock() returns null and the work is dropped instead of running on
    // a dead object.
    timers_.PostToWindow([weak = std::weak_ptr<CTransferRunner*>(self_), work = std::move(work)] {
        if (const std::shared_ptr<CTransferRunner*> alive = weak.lock())
            work(**alive);
    });
}

void CTransferRunner::Box(const char* caption, MessageIcon icon, const std::string& text) const
{
    dialogs_.MessageBox(text, caption, MessageButtons::Ok, icon);
}

// Expects the machines to be stopped already. With a told callback no box appears, whatever the
// ending's caption; without one, a box needs both a caption and a text.
void CTransferRunner::End(int result, Ending ending)
{
    if (!asker_.told) {
        const bool box = ending.caption != nullptr && !ending.text.empty();
        if (box && ending.boxFirst)
            Box(ending.caption, ending.icon, ending.text);
        Close(result);
        if (box && !ending.boxFirst)
            Box(ending.caption, ending.icon, ending.text);
        return;
    }
    // Taken out first because Close clears asker_. The Ended callback, which Close calls,
    // therefore runs before this one.
    const auto told = std::move(asker_.told);
    Close(result);
    told(result, ending.text, ending.stop);
}

void CTransferRunner::Progress(int done, int total, int percent) const
{
    if (asker_.progress)
        asker_.progress(done, total, percent);
}

void CTransferRunner::Begin(Kind kind, Target target, Ended ended, Asker asker, const std::string& title)
{
    // Set before anything else, so IsRunning already holds while the dialog opens and a second
    // start is refused.
    kind_ = kind;
    target_ = std::move(target);
    ended_ = std::move(ended);
    asker_ = std::move(asker);
    // Nothing else may go out while the transfer owns the line: a status
    // request's reply would pass for a handshake, its bytes would break a
    // loader's stream.
    wasPacing_ = line_.IsPacing();
    line_.StopPacing();
    dialog_->SetTitle(title);
    dialog_->SetText(kind == Kind::Firmware ? kLoaderWaitingText : kWaitingText);
    // A dump keeps this percentage scale; a firmware update replaces it with its block count once
    // the loader reports Restart.
    dialog_->SetRange(0, 100);
    dialog_->SetStep(1);
    dialog_->SetPos(0);
    dialog_->Open();
}

void CTransferRunner::Close(int result)
{
    // Noted before kind_ is reset below, because the note and the raw receiver's removal both
    // depend on it.
    line_.Note({LineEventKind::TransferEnded, target_.device, result,
                kind_ == Kind::Firmware ? TransferKindCode::Firmware : TransferKindCode::Dump});
    dialog_->End(result);
    if (kind_ == Kind::Firmware)
        line_.SetRawReceiver({});
    // Only a pacer that ran before the transfer is started again, and only after raw reception has
    // ended, so that replies to it are read as frames.
    if (wasPacing_)
        line_.StartPacing();
    kind_ = Kind::None;
    asker_ = {};
    // Moved to a local and called last: by now kind_ is None and the members are free, so the
    // callback may itself start the next transfer without its new ended_ being overwritten.
    Ended ended = std::move(ended_);
    ended_ = nullptr;
    if (ended)
        ended(result);
}

// Each driver stops before the object it drives is destroyed, as WorkerPass uses sender_ without a
// check. Parts that are not running are skipped, so this serves both kinds and may follow an
// earlier StopWorker.
void CTransferRunner::StopMachines()
{
    StopWorker();
    sender_.reset();
    StopWatch();
    loader_.reset();
}

void CTransferRunner::Abort()
{
    if (!IsRunning())
        return;
    // Dropped so that Close does not call it. An asker's told callback still hears Closed, and the
    // missing caption keeps any box away.
    ended_ = nullptr;
    if (sender_) {
        StopWorker();
        line_.WriteDirect(dump::Cancel(sender_->Partner()));
    }
    StopMachines();
    End(1, {Stop::Closed, "the editor was closed"});
}

void CTransferRunner::Cancel()
{
    if (kind_ == Kind::Dump && sender_) {
        // At once: the worker stops before the CANCEL goes out, so nothing
        // of the dump follows it.
        StopWorker();
        // Must come before StopMachines, which destroys the sender that knows the partner.
        line_.WriteDirect(dump::Cancel(sender_->Partner()));
        StopMachines();
        End(1, {Stop::Cancelled, DumpCancelledText(target_.device), kDumpCaption, MessageIcon::Information});
        return;
    }
    if (kind_ != Kind::Firmware || !loader_)
        return;
    // The transfer goes on while the question is up.
    if (dialogs_.MessageBox(CancelFirmwareQuestion(), kFirmwareCaption, MessageButtons::YesNo,
                            MessageIcon::Exclamation) != MessageResult::Yes)
        return;
    // Checked again because the update went on behind the question: it may have completed, failed
    // or lost the line before Yes was pressed, and then there is nothing left to cancel.
    if (kind_ != Kind::Firmware || !loader_)
        return;
    // Without the end byte: the loader waits for a complete image.
    StopMachines();
    // No caption, hence no box: the user has just confirmed this. An asker still gets the text.
    End(1, {Stop::Cancelled, "The update of loudspeaker " + std::to_string(target_.device) + " was cancelled."});
}

bool CTransferRunner::ConfirmClose()
{
    if (!IsRunning())
        return true;
    const char* caption = kind_ == Kind::Dump ? kDumpCaption : kFirmwareCaption;
    return dialogs_.MessageBox(CloseQuestion(kind_, target_.device), caption, MessageButtons::YesNo,
                               MessageIcon::Exclamation) == MessageResult::Yes;
}

void CTransferRunner::OnLineLost()
{
    if (!IsRunning())
        return;
    // Caption and device are copied now, since Close resets kind_ and the posted box runs later,
    // when another transfer may have replaced target_.
    const char* caption = kind_ == Kind::Dump ? kDumpCaption : kFirmwareCaption;
    const int device = target_.device;
    StopMachines();
    // The line's own return starts the pacer again.
    wasPacing_ = false;
    if (asker_.told) {
        End(1, {Stop::LineLost, LineLostText(device)});
        return;
    }
    Close(1);
    // Posted rather than shown here, so the caller reporting the loss is not held up until someone
    // dismisses the box.
    Post([caption, device](CTransferRunner& runner) { runner.Box(caption, MessageIcon::Error, LineLostText(device)); });
}

// ---------------------------------------------------------------- dump

bool CTransferRunner::StartDump(std::vector<std::uint8_t> image, Target target, Ended ended, Asker asker)
{
    if (IsRunning() || !dialog_)
        return false;
    line_.Note({LineEventKind::TransferStarted, target.device, static_cast<std::int64_t>(image.size()),
                TransferKindCode::Dump});
    const std::string title = DumpTitle(target.device);
    Begin(Kind::Dump, std::move(target), std::move(ended), std::move(asker), title);
    packetsDone_ = 0;
    // Counted before the image is moved into the sender on the next statement.
    packetsInAll_ = static_cast<int>(CDumpSender::PacketCount(image));
    // The worker writes past the queue; the link keeps its writes whole.
    sender_ = std::make_unique<CDumpSender>(std::move(image), target.device, target.group, line_.Dispatcher(),
                                            [this](std::span<const std::uint8_t> frame) { line_.WriteDirect(frame); });
    sender_->Start(timers_.NowMs());
    worker_ = timers_.StartPeriodic(kWorkerPeriodMs, [this] { WorkerPass(); });
    // A handle of 0 means no worker was started. The dialog is already open and the pacer stopped,
    // so Close undoes both, and the Ended callback hears 1 before false is returned.
    if (worker_ == 0) {
        sender_.reset();
        Close(1);
        return false;
    }
    return true;
}

// Nothing here touches the dialog or the runner's state; each result is copied into a posted call
// for the window thread. The outcome is posted last, because once FinishDump has run, ShowPercent
// and ShowSending ignore what arrives.
void CTransferRunner::WorkerPass()
{
    // The worker thread: the sender is only touched here until the window
    // thread has stopped the worker.
    const CDumpSender::Pass pass = sender_->Step(timers_.NowMs());
    if (pass.firstAnswer)
        Post([](CTransferRunner& runner) { runner.ShowSending(); });
    if (pass.progress)
        Post([percent = *pass.progress](CTransferRunner& runner) { runner.ShowPercent(percent); });
    if (pass.outcome)
        Post([outcome = *pass.outcome](CTransferRunner& runner) { runner.FinishDump(outcome); });
}

void CTransferRunner::StopWorker()
{
    if (worker_ == 0)
        return;
    timers_.StopPeriodic(worker_);
    worker_ = 0;
}

// The packet count rises with every call, even when the percentage repeats: with 200 packets, two
// successive calls can carry the same percent, and the asker hears both while the bar is set once.
void CTransferRunner::ShowPercent(int percent)
{
    if (kind_ != Kind::Dump)
        return;
    // One acknowledged packet each.
    Progress(++packetsDone_, packetsInAll_, percent);
    // The bar moves only when the value differs, which spares a repaint.
    if (dialog_->GetPos() != percent)
        dialog_->SetPos(percent);
}

void CTransferRunner::ShowSending()
{
    if (kind_ == Kind::Dump)
        dialog_->SetText(SendingText(target_.file));
}

void CTransferRunner::FinishDump(const CDumpSender::Outcome& outcome)
{
    // An outcome already posted when the user cancelled or the line went finds the sender gone and
    // is dropped, so the end is not reported twice.
    if (kind_ != Kind::Dump || !sender_)
        return;
    StopWorker();
    sender_.reset();
    const int device = target_.device;
    switch (outcome.ending) {
    case CDumpSender::Ending::Cancelled:
        // The loudspeaker's refusal shows while the dialog is still up.
        End(outcome.result, {Stop::Failed, "Dump Error: " + std::string(dump::ErrorText(outcome.errorCode)),
                             kDumpCaption, MessageIcon::Error, true});
        break;
    case CDumpSender::Ending::TimedOut:
        End(outcome.result, {Stop::Failed, NotAnsweringText(device), kDumpCaption, MessageIcon::Error});
        break;
    case CDumpSender::Ending::Complete:
        End(outcome.result, {Stop::None, DumpDoneText(device, target_.file), kDumpCaption, MessageIcon::Information});
        break;
    case CDumpSender::Ending::GaveUp:
        // With neither text nor caption the dialog just closes; an asker hears Failed with an
        // empty text.
        End(outcome.result, {Stop::Failed, ""});
        break;
    }
}

// ---------------------------------------------------------------- firmware

bool CTransferRunner::StartFirmware(std::vector<std::uint8_t> image, Target target, Ended ended,
                                    std::int64_t promptWaitMs, Asker asker)
{
    if (IsRunning() || !dialog_)
        return false;
    line_.Note({LineEventKind::TransferStarted, target.device, static_cast<std::int64_t>(image.size()),
                TransferKindCode::Firmware});
    const std::string title = FirmwareTitle(target.device);
    Begin(Kind::Firmware, std::move(target), std::move(ended), std::move(asker), title);
    loader_ = std::make_unique<CFirmwareLoader>(std::move(image));
    promptWaitMs_ = promptWaitMs;
    // The loader is started before the receiver is set, so the first byte already meets a loader
    // with its clock running.
    loader_->Start(timers_.NowMs(), promptWaitMs);
    line_.SetRawReceiver([this](std::uint8_t byte) { OnLoaderByte(byte); });
    watch_ = timers_.StartWindowTimer(kWatchPeriodMs, [this] { WatchLoader(); });
    return true;
}

void CTransferRunner::OnLoaderByte(std::uint8_t byte)
{
    if (!loader_)
        return;
    // The loader decides on each byte what to write back, how the bar moves and whether the update
    // is over; the answer goes out before the dialog is touched.
    const CFirmwareLoader::Reply reply = loader_->OnLoaderByte(byte, timers_.NowMs());
    if (!reply.write.empty())
        line_.WriteDirect(reply.write);
    switch (reply.progress) {
    case CFirmwareLoader::Progress::None:
        break;
    case CFirmwareLoader::Progress::Restart:
        dialog_->SetText(WritingText(target_.file));
        dialog_->SetRange(0, loader_->ProgressHigh());
        dialog_->SetPos(0);
        dialog_->SetStep(1);
        Progress(0, loader_->ProgressHigh(), 0);
        break;
    case CFirmwareLoader::Progress::Step:
        dialog_->StepIt();
        // The bar's position doubles as the count of blocks done. At 3 of 8 blocks the percentage
        // is 3 * 100 / 8 = 37, rounded down.
        Progress(dialog_->GetPos(), loader_->ProgressHigh(), dialog_->GetPos() * 100 / loader_->ProgressHigh());
        break;
    }
    if (!reply.ending)
        return;
    // Later bytes are frames again. The rest waits until reception is done:
    // a message box must not open inside it.
    line_.SetRawReceiver({});
    Post([ending = *reply.ending](CTransferRunner& runner) { runner.FinishFirmware(ending); });
}

void CTransferRunner::WatchLoader()
{
    if (!loader_)
        return;
    // Catches the endings that come from silence, when no byte arrives to call OnLoaderByte.
    // Finishing is posted, so the timer is not stopped and the loader not destroyed inside this
    // callback.
    if (const auto ending = loader_->Tick(timers_.NowMs())) {
        line_.SetRawReceiver({});
        Post([ending = *ending](CTransferRunner& runner) { runner.FinishFirmware(ending); });
    }
}

void CTransferRunner::StopWatch()
{
    if (watch_ == 0)
        return;
    timers_.StopWindowTimer(watch_);
    watch_ = 0;
}

void CTransferRunner::FinishFirmware(CFirmwareLoader::Ending ending)
{
    // Drops an ending that was posted before a cancel or a lost line had already closed the
    // update.
    if (kind_ != Kind::Firmware || !loader_)
        return;
    StopWatch();
    loader_.reset();
    const int device = target_.device;
    // Every failure shares caption, icon and result 1; only the text differs. Success alone ends
    // with 0.
    const auto failed = [](std::string text) {
        return Ending{Stop::Failed, std::move(text), kFirmwareCaption, MessageIcon::Error};
    };
    switch (ending) {
    case CFirmwareLoader::Ending::Complete:
        End(0, {Stop::None, FirmwareDoneText(device, target_.file), kFirmwareCaption, MessageIcon::Information});
        break;
    case CFirmwareLoader::Ending::VerifyFailed:
        End(1, failed("Verify Error! "));
        break;
    case CFirmwareLoader::Ending::NoMemory:
        End(1, failed("Memory not selected! "));
        break;
    case CFirmwareLoader::Ending::TimedOut:
        End(1, failed(NotAnsweringText(device)));
        break;
    case CFirmwareLoader::Ending::NoPrompt:
        End(1, failed(NoPromptText(device, promptWaitMs_)));
        break;
    }
}
