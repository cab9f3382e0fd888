#include "app/Console.h"

#include <string>

// The project and preset files behind LOAD, SAVE, IMPORT and EXPORT, and the
// File menu's New Project, Open..., Open Recent and Save. Every failure
// shows its own message; a cancelled dialog changes nothing.

bool CConsole::SaveProject()
{
    const ProjectCompanion companion = CompanionToSave();
    if (!files_.SaveProject(system_.ProjectMembers(), saveAsNew_, &companion))
        return false;
    project_.Saved();
    recent_.Add(files_.ProjectFile());
    UpdateTitle();
    return true;
}

bool CConsole::SaveToOwnFile()
{
    if (files_.ProjectFile().empty()) {
        // As Save As...: SAVE's own action, its key lit while it runs.
        systemPanel_.SaveButton().SetValue(1.0f);
        return !project_.IsChanged() && !files_.ProjectFile().empty();
    }
    const ProjectCompanion companion = CompanionToSave();
    if (!files_.SaveProjectTo(system_.ProjectMembers(), files_.ProjectFile(), &companion))
        return false;
    project_.Saved();
    recent_.Add(files_.ProjectFile());
    UpdateTitle();
    return true;
}

void CConsole::NewProject()
{
    if (!SettleChanges())
        return;
    // An empty system, as an empty project file leaves it.
    session_.TakeProject(ProjectContents{});
    TakeMeasurements({});
    files_.ForgetProjectFile();
    project_.Saved();
    UpdateTitle();
    deviceListPanel_.SelectRow(0);
    if (system_.GetCurrent() >= 0)
        LoadLoudspeaker(system_.GetCurrent());
    systemPanel_.InvalidateChildRect({0, 0, systemPanel_.GetWidth(), systemPanel_.GetHeight()});
    SetStatusLines("NEW PROJECT", "0 records");
}

void CConsole::OpenProjectFromMenu()
{
    if (!SettleChanges())
        return;
    const auto path = files_.ChooseProject();
    if (path)
        OpenChosenProject(*path);
}

void CConsole::OpenRecent(std::size_t index)
{
    const std::vector<std::string> files = recent_.Files();
    if (index >= files.size() || !CRecentProjects::Exists(files[index]))
        return;
    // Read before the question: the list may change while it is up.
    const std::string path = files[index];
    if (SettleChanges())
        OpenChosenProject(path);
}

bool CConsole::OpenChosenProject(const std::string& path)
{
    if (!LoadProjectFrom(path))
        return false;
    if (system_.GetCurrent() >= 0)
        LoadLoudspeaker(system_.GetCurrent());
    systemPanel_.InvalidateChildRect({0, 0, systemPanel_.GetWidth(), systemPanel_.GetHeight()});
    // As after LOAD: the loudspeakers found may hold something else.
    PostOfferToSendProject();
    return true;
}

bool CConsole::LoadProject()
{
    const auto path = files_.ChooseProject();
    return path && LoadProjectFrom(*path);
}

void CConsole::OpenProject(const std::string& path)
{
    if (session_.IsScanning())
        return;
    // As File > Open...: Cancel, or a save that did not happen, keeps the
    // project the editor holds.
    if (SettleChanges())
        OpenChosenProject(path);
}

bool CConsole::LoadProjectFrom(const std::string& path)
{
    const ProjectContents project = files_.ReadProject(path);
    if (project.result == FileResult::OpenFailed)
        return false;
    // A short file still leaves the complete records before it in the
    // system; the pages follow the members (OnMembersChanged).
    const CompanionContents companion = files_.ReadCompanion(path);
    // Said before the records move: the loudspeakers as they are now.
    std::string otherKind;
    if (companion.state == CompanionState::Read && LoudspeakersKnown()) {
        const std::vector<ProjectSendTarget> found = system_.FoundLoudspeakersWithModels();
        otherKind = CrossoverKindText(MatchProjectRecords(project.records.size(), &companion.companion, found),
                                      companion.companion, found);
    }
    session_.TakeProject(project, companion);
    TakeMeasurements(companion);
    if (!otherKind.empty())
        platform_.dialogs->MessageBox(otherKind, CSystemFiles::kCompanionCaption, MessageButtons::Ok,
                                      MessageIcon::Exclamation);
    if (!files_.LoadEnded(project, path)) {
        MarkProjectChanged();
        return false;
    }
    project_.Saved();
    recent_.Add(path);
    UpdateTitle();
    deviceListPanel_.SelectRow(0);
    ShowIfNotScanned();
    return true;
}

bool CConsole::ExportPreset()
{
    const auto record = systemPanel_.ExportPreset();
    return record && files_.ExportPreset(*record);
}

bool CConsole::ImportPreset()
{
    if (system_.CurrentRecord() == nullptr)
        return false;
    const auto preset = files_.ImportPreset();
    return preset && session_.ImportPreset(*preset);
}
