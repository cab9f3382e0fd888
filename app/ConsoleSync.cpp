#include "app/Console.h"

#include <string>

// The editor and the loudspeakers in step: the project sent to them, what
// they hold read back after a lost line, and whether the project changed
// since it was saved or loaded.

namespace {

constexpr const char* kSaveQuestion = "Save changes to the current Project?";
constexpr const char* kEditorCaption = "Loudspeakers System Editor";

} // namespace

bool CConsole::CanSendProject() const
{
    // A project without records has nothing to send.
    return system_.GetCount() > 0 && session_.CanSendProject() && !transfers_.IsRunning();
}

void CConsole::SendProjectToLoudspeakers(bool confirmed)
{
    if (!CanSendProject())
        return;
    session_.SendProject(confirmed);
}

void CConsole::OfferToSendProject()
{
    if (ShowIfNotScanned())
        return;
    if (!LoudspeakersKnown() || line_.IsLineLost())
        return;
    const std::vector<ProjectSendTarget> found = system_.FoundLoudspeakers();
    const int records = system_.GetCount();
    bool differs = records != static_cast<int>(found.size());
    for (const ProjectSendTarget& target : found) {
        if (target.slot >= records)
            continue;
        const auto reported = session_.Sync().Reported(target.slot);
        if (!reported || *reported != SettingsToPayload(system_.Record(target.slot).settings))
            differs = true;
    }
    if (!differs)
        return;
    SetStatusLines("PROJECT NOT SENT", std::to_string(records) + " rec. / " + std::to_string(found.size()) +
                                           (found.size() == 1 ? " device" : " devices"));
    const std::vector<LoudspeakerSettings> members = system_.ProjectMembers();
    // A project that knows its loudspeakers goes by them, and the table
    // (with its overrides) follows the Yes.
    const bool knows = session_.ProjectKnowsLoudspeakers();
    const std::string text =
        "The loudspeakers on the line hold other settings than this Project.\n\n" +
        (knows ? std::string("Send it to them? The table that follows shows which record goes to which loudspeaker.")
               : CProjectSend(members, found).Question());
    const MessageResult answer =
        platform_.dialogs->MessageBox(text, CProjectSending::kCaption, MessageButtons::YesNo, MessageIcon::Question);
    if (answer == MessageResult::Yes)
        SendProjectToLoudspeakers(!knows);
}

void CConsole::PostOfferToSendProject()
{
    // The posted call may run after the console is gone. The weak pointer must be tested first,
    // since destroyed_ is itself a member of the console.
    platform_.timers->PostToWindow([this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.lock() && !destroyed_)
            OfferToSendProject();
    });
}

bool CConsole::AskDifferences(const std::vector<CLineSync::Difference>& differences)
{
    std::string text = "These loudspeakers hold other settings than the editor, which has changes for them "
                       "since they last answered:";
    for (const CLineSync::Difference& d : differences)
        text +=
            "\n" + ProjectSendTargetText({d.slot, system_.StatusAddress(d.slot), system_.Record(d.slot).info.Name()});
    text += "\n\nSend the editor's settings to them (Yes), or take the loudspeakers' settings into the editor "
            "(No)?";
    const MessageResult answer =
        platform_.dialogs->MessageBox(text, kEditorCaption, MessageButtons::YesNo, MessageIcon::Question);
    return answer == MessageResult::Yes;
}

void CConsole::MarkProjectChanged()
{
    // Later edits stop here, so the title is rebuilt at the first change and not at each one.
    if (project_.IsChanged())
        return;
    project_.MarkChanged();
    UpdateTitle();
}

std::string CConsole::PortName() const
{
    const std::string device = platform_.serial != nullptr ? platform_.serial->DevicePath(serialPort_) : runDevice_;
    return "COM" + std::to_string(serialPort_) + (device.empty() ? std::string() : " (" + device + ")");
}

std::string CConsole::LineName() const
{
    // Only a line given for this run is named: with the configured port
    // there is one editor, and the title stays as it always was.
    return runDevice_.empty() ? std::string() : PortName();
}

void CConsole::UpdateTitle()
{
    if (host_ != nullptr)
        host_->SetTitle(project_.Title(files_.ProjectFile(), Title(), LineName()));
}

bool CConsole::ConfirmCloseProject()
{
    return SettleChanges();
}

bool CConsole::SettleChanges()
{
    if (!project_.IsChanged())
        return true;
    switch (platform_.dialogs->AskToSaveChanges(kSaveQuestion, kEditorCaption)) {
    case MessageResult::Save:
        // A save cancelled or failed stops what asked: the changes stay.
        return SaveToOwnFile();
    case MessageResult::Discard:
        return true;
    default:
        return false;
    }
}
