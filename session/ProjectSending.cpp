#include "session/ProjectSending.h"

#include <string>
#include <utility>

CProjectSending::CProjectSending(ITimerService& timers, IDialogs& dialogs, CLineController& line, Events events)
    : timers_(timers), dialogs_(dialogs), line_(line), events_(std::move(events))
{
}

CProjectSending::~CProjectSending()
{
    if (timer_ != 0)
        timers_.StopWindowTimer(timer_);
}

bool CProjectSending::Start(std::span<const LoudspeakerSettings> records, std::vector<ProjectSendTarget> found,
                            bool confirmed, ProjectSendOptions options)
{
    if (IsRunning())
        return false;
    if (line_.IsLineLost()) {
        dialogs_.MessageBox(kLineLostText, kCaption, MessageButtons::Ok, MessageIcon::Exclamation);
        return false;
    }
    if (found.empty()) {
        dialogs_.MessageBox(kNoLoudspeakersText, kCaption, MessageButtons::Ok, MessageIcon::Exclamation);
        return false;
    }
    CProjectSend send(records, std::move(found), std::move(options));
    if (!confirmed && dialogs_.MessageBox(send.Question(), kCaption, MessageButtons::OkCancel, MessageIcon::Question) !=
                          MessageResult::Ok)
        return false;
    told_ = {};
    Begin(std::move(send));
    return true;
}

bool CProjectSending::StartFor(std::span<const LoudspeakerSettings> records, std::vector<ProjectSendTarget> found,
                               Told told)
{
    if (IsRunning() || line_.IsLineLost() || found.empty())
        return false;
    told_ = std::move(told);
    Begin(CProjectSend(records, std::move(found)));
    return true;
}

void CProjectSending::Begin(CProjectSend send)
{
    send_.emplace(std::move(send));
    if (!line_.IsPacing())
        line_.StartPacing();
    if (!dialog_)
        dialog_ = dialogs_.CreateProgressDialog();
    dialog_->SetTitle(kCaption);
    // Cancel stops before the next block; the one on its way still arrives.
    dialog_->SetCancelHandler([this] {
        if (IsRunning())
            End(false, kCancelledText);
    });
    dialog_->SetRange(0, 100);
    dialog_->SetStep(1);
    dialog_->SetPos(0);
    dialog_->Open();
    timer_ = timers_.StartWindowTimer(kStepMs, [this] { Step(); });
    Step();
}

void CProjectSending::Step()
{
    if (!send_)
        return;
    // One block at a time, each once the one before has gone out.
    if (line_.Queue().Size() != 0)
        return;
    if (send_->Finished()) {
        End(true);
        return;
    }
    const std::optional<ProjectSendBlock> block = send_->Next();
    dialog_->SetText("Record " + std::to_string(block->record + 1) + " to " +
                     ProjectSendTargetText({block->slot, block->to, {}}));
    line_.Send(line::SettingsBlockSet{block->to, block->payload});
    if (events_.sent)
        events_.sent(*block);
    dialog_->SetPos(send_->Percent());
}

void CProjectSending::OnLineLost()
{
    if (IsRunning())
        End(false, kStoppedText);
}

void CProjectSending::End(bool complete, const char* why)
{
    if (timer_ != 0)
        timers_.StopWindowTimer(timer_);
    timer_ = 0;
    ProjectSendOutcome outcome = send_->Outcome();
    // A block queued when the line went may not have gone out.
    if (!complete)
        outcome.complete = false;
    send_.reset();
    dialog_->End(complete ? 0 : 1);
    if (const Told told = std::exchange(told_, {})) {
        // The program that asked tells its user; a message box here would
        // hold the window until someone at the screen closed it.
        told(outcome, complete || why == nullptr ? std::string() : std::string(why));
    } else {
        std::string text = ProjectSendResultText(outcome);
        if (!complete && why != nullptr)
            text = std::string(why) + "\n\n" + text;
        dialogs_.MessageBox(text, kCaption, MessageButtons::Ok,
                            complete ? MessageIcon::Information : MessageIcon::Error);
    }
    if (events_.finished)
        events_.finished(outcome);
}
