#include "comm/TransferRunner.h"

#include "comm/DumpMessages.h"
#include "comm/LineController.h"

#include <utility>

CTransferRunner::CTransferRunner(ITimerService& timers, IDialogs& dialogs, CLineController& line)
    : timers_(timers), dialogs_(dialogs), line_(line), self_(std::make_shared<CTransferRunner*>(this))
{
}

CTransferRunner::~CTransferRunner()
{
    StopWorker();
    StopWatch();
    if (kind_ == Kind::Firmware)
        line_.SetRawReceiver({});
}

void CTransferRunner::CreateDialog()
{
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
    return std::string(kLoaderStaysText) + "\nCancel the update?";
}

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
    timers_.PostToWindow([weak = std::weak_ptr<CTransferRunner*>(self_), work = std::move(work)] {
        if (const std::shared_ptr<CTransferRunner*> alive = weak.lock())
            work(**alive);
    });
}

void CTransferRunner::ShowError(const char* caption, const std::string& text) const
{
    dialogs_.MessageBox(text, caption, MessageButtons::Ok, MessageIcon::Error);
}

void CTransferRunner::ShowInformation(const char* caption, const std::string& text) const
{
    dialogs_.MessageBox(text, caption, MessageButtons::Ok, MessageIcon::Information);
}

void CTransferRunner::Begin(Kind kind, Target target, Ended ended, const std::string& title)
{
    kind_ = kind;
    target_ = std::move(target);
    ended_ = std::move(ended);
    // Nothing else may go out while the transfer owns the line: a status
    // request's reply would pass for a handshake, its bytes would break a
    // loader's stream.
    wasPacing_ = line_.IsPacing();
    line_.StopPacing();
    dialog_->SetTitle(title);
    dialog_->SetText(kind == Kind::Firmware ? kLoaderWaitingText : kWaitingText);
    dialog_->SetRange(0, 100);
    dialog_->SetStep(1);
    dialog_->SetPos(0);
    dialog_->Open();
}

void CTransferRunner::Close(int result)
{
    line_.Note({LineEventKind::TransferEnded, target_.device, result,
                kind_ == Kind::Firmware ? TransferKindCode::Firmware : TransferKindCode::Dump});
    dialog_->End(result);
    if (kind_ == Kind::Firmware)
        line_.SetRawReceiver({});
    if (wasPacing_)
        line_.StartPacing();
    kind_ = Kind::None;
    Ended ended = std::move(ended_);
    ended_ = nullptr;
    if (ended)
        ended(result);
}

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
    ended_ = nullptr;
    if (sender_) {
        StopWorker();
        line_.WriteDirect(dump::Cancel(sender_->Partner()));
    }
    StopMachines();
    Close(1);
}

void CTransferRunner::Cancel()
{
    if (kind_ == Kind::Dump && sender_) {
        // At once: the worker stops before the CANCEL goes out, so nothing
        // of the dump follows it.
        StopWorker();
        line_.WriteDirect(dump::Cancel(sender_->Partner()));
        StopMachines();
        const int device = target_.device;
        Close(1);
        ShowInformation(kDumpCaption, DumpCancelledText(device));
        return;
    }
    if (kind_ != Kind::Firmware || !loader_)
        return;
    // The transfer goes on while the question is up.
    if (dialogs_.MessageBox(CancelFirmwareQuestion(), kFirmwareCaption, MessageButtons::YesNo,
                            MessageIcon::Exclamation) != MessageResult::Yes)
        return;
    if (kind_ != Kind::Firmware || !loader_)
        return;
    // Without the end byte: the loader waits for a complete image.
    StopMachines();
    Close(1);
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
    const char* caption = kind_ == Kind::Dump ? kDumpCaption : kFirmwareCaption;
    const int device = target_.device;
    StopMachines();
    // The line's own return starts the pacer again.
    wasPacing_ = false;
    Close(1);
    Post([caption, device](CTransferRunner& runner) { runner.ShowError(caption, LineLostText(device)); });
}

// ---------------------------------------------------------------- dump

bool CTransferRunner::StartDump(std::vector<std::uint8_t> image, Target target, Ended ended)
{
    if (IsRunning() || !dialog_)
        return false;
    line_.Note({LineEventKind::TransferStarted, target.device, static_cast<std::int64_t>(image.size()),
                TransferKindCode::Dump});
    const std::string title = DumpTitle(target.device);
    Begin(Kind::Dump, std::move(target), std::move(ended), title);
    // The worker writes past the queue; the link keeps its writes whole.
    sender_ = std::make_unique<CDumpSender>(std::move(image), target.device, target.group, line_.Dispatcher(),
                                            [this](std::span<const std::uint8_t> frame) { line_.WriteDirect(frame); });
    sender_->Start(timers_.NowMs());
    worker_ = timers_.StartPeriodic(kWorkerPeriodMs, [this] { WorkerPass(); });
    if (worker_ == 0) {
        sender_.reset();
        Close(1);
        return false;
    }
    return true;
}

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

void CTransferRunner::ShowPercent(int percent)
{
    // The bar moves only when the value differs, which spares a repaint.
    if (kind_ == Kind::Dump && dialog_->GetPos() != percent)
        dialog_->SetPos(percent);
}

void CTransferRunner::ShowSending()
{
    if (kind_ == Kind::Dump)
        dialog_->SetText(SendingText(target_.file));
}

void CTransferRunner::FinishDump(const CDumpSender::Outcome& outcome)
{
    if (kind_ != Kind::Dump || !sender_)
        return;
    StopWorker();
    sender_.reset();
    if (outcome.ending == CDumpSender::Ending::Cancelled)
        ShowError(kDumpCaption, "Dump Error: " + std::string(dump::ErrorText(outcome.errorCode)));
    const Target target = target_;
    Close(outcome.result);
    if (outcome.ending == CDumpSender::Ending::TimedOut)
        ShowError(kDumpCaption, NotAnsweringText(target.device));
    else if (outcome.ending == CDumpSender::Ending::Complete)
        ShowInformation(kDumpCaption, DumpDoneText(target.device, target.file));
}

// ---------------------------------------------------------------- firmware

bool CTransferRunner::StartFirmware(std::vector<std::uint8_t> image, Target target, Ended ended,
                                    std::int64_t promptWaitMs)
{
    if (IsRunning() || !dialog_)
        return false;
    line_.Note({LineEventKind::TransferStarted, target.device, static_cast<std::int64_t>(image.size()),
                TransferKindCode::Firmware});
    const std::string title = FirmwareTitle(target.device);
    Begin(Kind::Firmware, std::move(target), std::move(ended), title);
    loader_ = std::make_unique<CFirmwareLoader>(std::move(image));
    promptWaitMs_ = promptWaitMs;
    loader_->Start(timers_.NowMs(), promptWaitMs);
    line_.SetRawReceiver([this](std::uint8_t byte) { OnLoaderByte(byte); });
    watch_ = timers_.StartWindowTimer(kWatchPeriodMs, [this] { WatchLoader(); });
    return true;
}

void CTransferRunner::OnLoaderByte(std::uint8_t byte)
{
    if (!loader_)
        return;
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
        break;
    case CFirmwareLoader::Progress::Step:
        dialog_->StepIt();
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
    if (kind_ != Kind::Firmware || !loader_)
        return;
    StopWatch();
    loader_.reset();
    const Target target = target_;
    const int device = target.device;
    Close(ending == CFirmwareLoader::Ending::Complete ? 0 : 1);
    switch (ending) {
    case CFirmwareLoader::Ending::Complete:
        ShowInformation(kFirmwareCaption, FirmwareDoneText(device, target.file));
        break;
    case CFirmwareLoader::Ending::VerifyFailed:
        ShowError(kFirmwareCaption, "Verify Error! ");
        break;
    case CFirmwareLoader::Ending::NoMemory:
        ShowError(kFirmwareCaption, "Memory not selected! ");
        break;
    case CFirmwareLoader::Ending::TimedOut:
        ShowError(kFirmwareCaption, NotAnsweringText(device));
        break;
    case CFirmwareLoader::Ending::NoPrompt:
        ShowError(kFirmwareCaption, NoPromptText(device, promptWaitMs_));
        break;
    }
}
