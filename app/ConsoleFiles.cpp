#include "app/Console.h"
#include "model/FileMessages.h"
#include "model/FileStore.h"
#include "model/PresetFile.h"
#include "model/ProjectFile.h"

#include <filesystem>
#include <string>

// The project and preset files behind LOAD, SAVE, IMPORT and EXPORT. Every
// failure shows its own message; a cancelled dialog changes nothing.

namespace {

constexpr const char* kSaveQuestion = "Save changes to the current Project?";
constexpr const char* kEditorCaption = "Loudspeakers System Editor";

std::string Filter(FileOperation op)
{
    return std::string(FileFilter(op));
}

std::string Extension(FileOperation op)
{
    return std::string(FileExtension(op));
}

} // namespace

bool CConsole::SaveProject()
{
    constexpr FileOperation op = FileOperation::SaveProject;
    const std::string name = saveAsNew_ ? std::string() : std::filesystem::path(projectFile_).filename().string();
    const auto path = folders_.Save(FileKind::Project, Filter(op), Extension(op), name);
    if (!path)
        return false;
    const std::string file = WithDefaultExtension(*path, Extension(op));
    const FileResult result = SaveProjectFile(file, systemPanel_.ProjectMembers());
    ShowFileMessage(*platform_.dialogs, op, result, file);
    if (result == FileResult::Ok)
        projectFile_ = file;
    return result == FileResult::Ok;
}

bool CConsole::LoadProject()
{
    constexpr FileOperation op = FileOperation::LoadProject;
    const auto path = folders_.Open(FileKind::Project, Filter(op), Extension(op));
    if (!path)
        return false;
    return LoadProjectFrom(*path);
}

void CConsole::OpenProject(const std::string& path)
{
    if (scan_.IsScanning())
        return;
    const MessageResult answer =
        platform_.dialogs->MessageBox(kSaveQuestion, kEditorCaption, MessageButtons::YesNo, MessageIcon::Exclamation);
    // The SAVE button's own handler saves, and puts the button back.
    if (answer == MessageResult::Yes)
        systemPanel_.SaveButton().SetValue(1.0f);
    if (!LoadProjectFrom(path))
        return;
    if (systemPanel_.GetCurrent() >= 0)
        LoadLoudspeaker(systemPanel_.GetCurrent());
    systemPanel_.InvalidateChildRect({0, 0, systemPanel_.GetWidth(), systemPanel_.GetHeight()});
}

bool CConsole::LoadProjectFrom(const std::string& path)
{
    constexpr FileOperation op = FileOperation::LoadProject;
    const ProjectContents project = LoadProjectFile(path);
    if (project.result == FileResult::OpenFailed) {
        ShowFileMessage(*platform_.dialogs, op, project.result, path);
        return false;
    }
    deviceListPanel_.Clear();
    // A short file still leaves the complete records before it in the system.
    const bool complete = systemPanel_.TakeProject(project);
    // The rows follow the slots; a row keeps its line status.
    for (int i = 0; i < systemPanel_.GetCount(); ++i) {
        deviceListPanel_.AddRow();
        FillRow(i);
    }
    // Another system: nothing of the old one can be undone, and B starts
    // as A.
    ResetCompareSets();
    ClearHistory();
    // The icons changed either way: the screen must not keep the old ones.
    systemPanel_.InvalidateChildRect({0, 0, systemPanel_.GetWidth(), systemPanel_.GetHeight()});
    if (!complete) {
        ShowFileMessage(*platform_.dialogs, op, project.result, path);
        return false;
    }
    projectFile_ = path;
    deviceListPanel_.SelectRow(0);
    return true;
}

bool CConsole::ExportPreset()
{
    constexpr FileOperation op = FileOperation::ExportPreset;
    const auto record = systemPanel_.ExportPreset();
    if (!record)
        return false;
    const auto path = folders_.Save(FileKind::Preset, Filter(op), Extension(op));
    if (!path)
        return false;
    const std::string file = WithDefaultExtension(*path, Extension(op));
    const FileResult result = ExportPresetFile(file, *record);
    ShowFileMessage(*platform_.dialogs, op, result, file);
    return result == FileResult::Ok;
}

bool CConsole::ImportPreset()
{
    constexpr FileOperation op = FileOperation::ImportPreset;
    if (systemPanel_.GetCurrentLoudspeaker() == nullptr)
        return false;
    const auto path = folders_.Open(FileKind::Preset, Filter(op), Extension(op));
    if (!path)
        return false;
    const PresetContents preset = ImportPresetFile(*path);
    if (preset.result != FileResult::Ok) {
        ShowFileMessage(*platform_.dialogs, op, preset.result, *path);
        return false;
    }
    return systemPanel_.ImportPreset(preset.record);
}
