#pragma once

#include "app/FileFolders.h"
#include "model/PresetRecord.h"
#include "model/ProjectFile.h"

#include <optional>
#include <span>
#include <string>

class IDialogs;

// The project and preset files as the user meets them: the file dialogs
// (each in its kind's last folder), reading and writing, and the message
// every outcome shows. Which records go in or come out is the caller's; a
// cancelled dialog changes nothing.
class CSystemFiles {
public:
    CSystemFiles(CFileFolders& folders, IDialogs*& dialogs) : folders_(folders), dialogs_(dialogs) {}

    // SAVE: the save dialog, offering the current project's name unless
    // `asNew`, then the records written. True when saved; the file is then
    // the current project.
    // With `companion` the file beside it says which loudspeaker each
    // record belongs to.
    bool SaveProject(std::span<const LoudspeakerSettings> members, bool asNew,
                     const ProjectCompanion* companion = nullptr);
    // The records written to `file` without a dialog, with SAVE's messages.
    bool SaveProjectTo(std::span<const LoudspeakerSettings> members, const std::string& file,
                       const ProjectCompanion* companion = nullptr);
    // LOAD's open dialog; none when cancelled.
    std::optional<std::string> ChooseProject();
    // The project at `path`. A file that cannot be opened is reported here
    // and comes back as OpenFailed with no records; a short one comes back
    // with the records before the short one, for the caller to take, and is
    // reported by `LoadEnded`.
    ProjectContents ReadProject(const std::string& path);
    // After the records of `contents` were taken: a short file says so, a
    // complete one becomes the current project. True when it was complete.
    bool LoadEnded(const ProjectContents& contents, const std::string& path);
    // The companion beside the project at `path`; a damaged or newer one is
    // reported by name, and the project is then taken as without it.
    CompanionContents ReadCompanion(const std::string& path);
    static constexpr const char* kCompanionCaption = "Load Project";

    // EXPORT: the save dialog, then the record written. True when written.
    bool ExportPreset(const PresetRecord& record);
    // IMPORT: the open dialog, then the record read; none when cancelled or
    // when the file was refused (reported here).
    std::optional<PresetRecord> ImportPreset();

    // The project last loaded or saved; empty for a new one.
    const std::string& ProjectFile() const { return projectFile_; }
    // A new project has no file yet.
    void ForgetProjectFile() { projectFile_.clear(); }

private:
    CFileFolders& folders_;
    IDialogs*& dialogs_;
    std::string projectFile_;
};
