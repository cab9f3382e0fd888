/*
 * Sends a project's records to the loudspeakers one block at a time, driven by a window timer.
 * Start asks the user and StartFor does not; both build a CProjectSend and hand it to Begin, which
 * opens the progress dialog and starts the timer. Step then queues the next block whenever the
 * line's queue is empty. The send ends in End, reached when the blocks are done, on Cancel or when
 * the line is lost. send_ holds a value just while a send runs, and told_ decides whether a
 * program or a message box gets the result.
 */
#include "session/ProjectSending.h"

#include "session/EditMessages.h"

#include <algorithm>
#include <string>
#include <utility>

CProjectSending::CProjectSending(ITimerService& timers, IDialogs& dialogs, CLineController& line, Events events)
    : timers_(timers), dialogs_(dialogs), line_(line), events_(std::move(events))
{
}

// The timer's callback holds `this`, so it must not outlive the object. A send still running is
// dropped here without a result to anyone.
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
    // A companion turns the plain question into the table; `confirmed` skips either one.
    const bool knowsLoudspeakers = options.companion != nullptr;
    CProjectSend send(records, found, options);
    if (!confirmed && !knowsLoudspeakers &&
        dialogs_.MessageBox(send.Question(), kCaption, MessageButtons::OkCancel, MessageIcon::Question) !=
            MessageResult::Ok)
        return false;
    if (!confirmed && knowsLoudspeakers) {
        // The dialog works on this very table, and the overridden marks it leaves there are read
        // back below.
        ProjectSendTable table = TableOf(send);
        if (!dialogs_.ConfirmProjectSend(table))
            return false;
        // Each row the user overrode goes despite its crossover kind, that row alone.
        bool overridden = false;
        const std::vector<ProjectSendRow> rows = send.Rows();
        // TableOf makes one table row for each row of the send, in the same order, so the index
        // pairs them; both sizes are checked in case the table came back with another length.
        for (std::size_t i = 0; i < table.rows.size() && i < rows.size(); ++i) {
            const ProjectSendRow& row = rows[i];
            // A mark counts only on a row of the wrong crossover kind, and a record already in the
            // list is not added twice: with {2} given, marking record 2 changes nothing and the
            // plan is kept.
            if (table.rows[i].overridden && row.wrongKind &&
                std::find(options.overridden.begin(), options.overridden.end(), row.record) ==
                    options.overridden.end()) {
                options.overridden.push_back(row.record);
                overridden = true;
            }
        }
        // The overrides enter a plan through its constructor, so it is built anew. `found` and
        // `options` may be moved from here as this is their last use.
        if (overridden)
            send = CProjectSend(records, std::move(found), std::move(options));
    }
    // With no asker set, End shows its message box.
    told_ = {};
    Begin(std::move(send));
    return true;
}

ProjectSendTable CProjectSending::TableOf(const CProjectSend& send)
{
    ProjectSendTable table;
    table.caption = kCaption;
    // Takes the question's first line; without a line break substr keeps the whole text.
    table.heading = send.Question().substr(0, send.Question().find('\n'));
    table.heading += " Each record goes to the loudspeaker it was saved from.";
    for (const ProjectSendRow& row : send.Rows()) {
        ProjectSendTable::Row shown;
        // Records count from 0 inside and from 1 on the screen.
        shown.record = std::to_string(row.record + 1);
        shown.savedFrom = row.savedFrom;
        shown.loudspeaker = row.loudspeaker;
        shown.how = row.how;
        shown.changes = row.changes;
        shown.refused = row.refused;
        // A wrong kind that is not refused was let through by the options already, so its mark
        // starts set.
        shown.overridden = row.wrongKind && !row.refused;
        table.rows.push_back(std::move(shown));
    }
    for (const ProjectSendTarget& target : send.Outcome().loudspeakersLeftOver)
        table.notes.push_back(ProjectSendTargetText(target) + ": no record, settings kept");
    return table;
}

// Refuses without a word on the screen; after false `told` is not called, so the caller must
// report that itself.
bool CProjectSending::StartFor(std::span<const LoudspeakerSettings> records, std::vector<ProjectSendTarget> found,
                               Told told, ProjectSendOptions options)
{
    if (IsRunning() || line_.IsLineLost() || found.empty())
        return false;
    told_ = std::move(told);
    Begin(CProjectSend(records, std::move(found), std::move(options)));
    return true;
}

void CProjectSending::Begin(CProjectSend send)
{
    // Set before anything else, since IsRunning and Step both go by it.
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
    // The first block need not wait for a tick. If there is nothing to send, End runs in here, so
    // the result may be told before Start or StartFor returns; the timer handle is set by then for
    // End to stop.
    Step();
}

void CProjectSending::Step()
{
    if (!send_)
        return;
    // One block at a time, each once the one before has gone out.
    if (line_.Queue().Size() != 0)
        return;
    // Asked only once the queue is empty, so a send counts as complete after its last block has
    // left the queue.
    if (send_->Finished()) {
        End(true);
        return;
    }
    const std::optional<ProjectSendBlock> block = send_->Next();
    dialog_->SetText("Record " + std::to_string(block->record + 1) + " to " +
                     ProjectSendTargetText({block->slot, block->to, {}}));
    // Only what the loudspeaker does not hold yet, as the editor's edits
    // send it; one whose settings are not known gets the whole block.
    if (const LoudspeakerSettings* held = send_->Held(block->slot)) {
        // Both sides start as the same copy, so Difference can find a change only in the settings.
        // Equal settings queue nothing, and the next tick moves on.
        LoudspeakerData from;
        from.settings = *held;
        LoudspeakerData to = from;
        to.settings = send_->RecordSettings(block->record);
        for (const line::Message& message : editmessages::Difference(block->to, from, to))
            line_.Send(message);
    } else {
        line_.Send(line::SettingsBlockSet{block->to, block->payload});
    }
    if (events_.sent)
        events_.sent(*block);
    dialog_->SetPos(send_->Percent());
}

void CProjectSending::OnLineLost()
{
    if (IsRunning())
        End(false, kStoppedText);
}

// The order matters: the timer stops and the outcome is copied before send_ is cleared, and send_
// is cleared before anyone is told, so a callback finds no send running and may start another.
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
    // told_ is emptied before the call, so an asker that starts a new send from inside it keeps
    // the new one's callback.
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
