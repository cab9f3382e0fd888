/*
 * Carries project and preset files between the user and the file routines: a folder-aware dialog
 * picks the path, a routine reads or writes it, and the result goes to a message. Saving is one
 * call. Loading is split into ChooseProject, ReadProject and LoadEnded, so the caller can take the
 * records before the outcome is reported. The current project's path changes only after a complete
 * save or load.
 */
#include "app/SystemFiles.h"

#include "model/FileMessages.h"
#include "model/FileStore.h"
#include "model/PresetFile.h"
#include "platform/Dialogs.h"

#include <filesystem>

namespace {

std::string Filter(FileOperation op)
{
    return std::string(FileFilter(op));
}

std::string Extension(FileOperation op)
{
    return std::string(FileExtension(op));
}

} // namespace

bool CSystemFiles::SaveProject(std::span<const LoudspeakerSettings> members, bool asNew,
                               const ProjectCompanion* companion)
{
    constexpr FileOperation op = FileOperation::SaveProject;
    // For "/home/u/show.ksy" the dialog offers "show.ksy"; a project without a file gives an empty
    // name, the same as saving as new.
    const std::string name = asNew ? std::string() : std::filesystem::path(projectFile_).filename().string();
    const auto path =
        folders_.Save(FileKind::Project, asNew ? "Save Project As" : "Save Project", Filter(op), Extension(op), name);
    if (!path)
        return false;
    // The completed path, not the one the dialog returned, is written, named in messages and kept
    // as the current project.
    return SaveProjectTo(members, WithDefaultExtension(*path, Extension(op)), companion);
}

bool CSystemFiles::SaveProjectTo(std::span<const LoudspeakerSettings> members, const std::string& file,
                                 const ProjectCompanion* companion)
{
    constexpr FileOperation op = FileOperation::SaveProject;
    std::error_code error;
    const FileResult result =
        companion ? SaveProjectFile(file, members, *companion, error) : SaveProjectFile(file, members, error);
    ShowFileMessage(*dialogs_, op, result, file, error);
    // A failed save leaves the earlier path in place, so the next save still offers the old name.
    if (result == FileResult::Ok)
        projectFile_ = file;
    return result == FileResult::Ok;
}

std::optional<std::string> CSystemFiles::ChooseProject()
{
    constexpr FileOperation op = FileOperation::LoadProject;
    return folders_.Open(FileKind::Project, "Open Project", Filter(op), Extension(op));
}

ProjectContents CSystemFiles::ReadProject(const std::string& path)
{
    std::error_code error;
    ProjectContents project = LoadProjectFile(path, error);
    // Only a failed open is reported at this point; other results wait for LoadEnded.
    if (project.result == FileResult::OpenFailed)
        ShowFileMessage(*dialogs_, FileOperation::LoadProject, project.result, path, error);
    return project;
}

CompanionContents CSystemFiles::ReadCompanion(const std::string& path)
{
    CompanionContents companion = LoadCompanionFile(path);
    // The contents go back to the caller whether or not there was a problem to show.
    if (!companion.problem.empty())
        dialogs_->MessageBox(companion.problem, kCompanionCaption, MessageButtons::Ok, MessageIcon::Exclamation);
    return companion;
}

bool CSystemFiles::LoadEnded(const ProjectContents& contents, const std::string& path)
{
    // Reports each result other than Ok, including OpenFailed, so contents that ReadProject
    // already reported as such should not be passed on to here. The previous project's path is
    // kept.
    if (contents.result != FileResult::Ok) {
        ShowFileMessage(*dialogs_, FileOperation::LoadProject, contents.result, path);
        return false;
    }
    projectFile_ = path;
    return true;
}

// Presets leave the current project's path alone.
bool CSystemFiles::ExportPreset(const PresetRecord& record)
{
    constexpr FileOperation op = FileOperation::ExportPreset;
    const auto path = folders_.Save(FileKind::Preset, "Export Preset", Filter(op), Extension(op));
    if (!path)
        return false;
    const std::string file = WithDefaultExtension(*path, Extension(op));
    std::error_code error;
    const FileResult result = ExportPresetFile(file, record, error);
    ShowFileMessage(*dialogs_, op, result, file, error);
    return result == FileResult::Ok;
}

std::optional<PresetRecord> CSystemFiles::ImportPreset()
{
    constexpr FileOperation op = FileOperation::ImportPreset;
    const auto path = folders_.Open(FileKind::Preset, "Import Preset", Filter(op), Extension(op));
    if (!path)
        return std::nullopt;
    std::error_code error;
    const PresetContents preset = ImportPresetFile(*path, error);
    // A record is handed out only from a file read completely, so the caller never applies part of
    // a preset.
    if (preset.result != FileResult::Ok) {
        ShowFileMessage(*dialogs_, op, preset.result, *path, error);
        return std::nullopt;
    }
    return preset.record;
}
