#include "app/Console.h"

#include <string>

// The project and preset files behind LOAD, SAVE, IMPORT and EXPORT. Every
// failure shows its own message; a cancelled dialog changes nothing.

namespace {

constexpr const char* kSaveQuestion = "Save changes to the current Project?";
constexpr const char* kEditorCaption = "Loudspeakers System Editor";

} // namespace

bool CConsole::SaveProject()
{
    if (!files_.SaveProject(system_.ProjectMembers(), saveAsNew_))
        return false;
    project_.Saved();
    UpdateTitle();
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
    const MessageResult answer =
        platform_.dialogs->MessageBox(kSaveQuestion, kEditorCaption, MessageButtons::YesNo, MessageIcon::Exclamation);
    // The SAVE button's own handler saves, and puts the button back.
    if (answer == MessageResult::Yes)
        systemPanel_.SaveButton().SetValue(1.0f);
    if (!LoadProjectFrom(path))
        return;
    if (system_.GetCurrent() >= 0)
        LoadLoudspeaker(system_.GetCurrent());
    systemPanel_.InvalidateChildRect({0, 0, systemPanel_.GetWidth(), systemPanel_.GetHeight()});
    // As after LOAD: the loudspeakers found may hold something else.
    PostOfferToSendProject();
}

bool CConsole::LoadProjectFrom(const std::string& path)
{
    const ProjectContents project = files_.ReadProject(path);
    if (project.result == FileResult::OpenFailed)
        return false;
    // A short file still leaves the complete records before it in the
    // system; the pages follow the members (OnMembersChanged).
    session_.TakeProject(project);
    if (!files_.LoadEnded(project, path)) {
        MarkProjectChanged();
        return false;
    }
    project_.Saved();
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
