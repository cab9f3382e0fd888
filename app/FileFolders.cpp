/*
 * Keeps one folder per kind of file in the settings and runs the file dialogs that start there.
 * Open and Save put the stored folder into the dialog's request, and a chosen path goes back
 * through Remember, so the next dialog of that kind starts where this one ended. Both services are
 * read through references to pointers held elsewhere, so one set after construction is seen here.
 */
#include "app/FileFolders.h"

#include "platform/Dialogs.h"
#include "platform/SettingsStore.h"

#include <filesystem>
#include <system_error>

const char* CFileFolders::Key(FileKind kind)
{
    switch (kind) {
    case FileKind::Project:
        return "Projects";
    case FileKind::Preset:
        return "Presets";
    case FileKind::DumpImage:
        return "DumpImages";
    case FileKind::Firmware:
        return "Firmware";
    case FileKind::EqFilters:
        return "EqFilters";
    case FileKind::Measurement:
        return "Measurements";
    case FileKind::Report:
        break;
    }
    return "Reports";
}

std::string CFileFolders::Folder(FileKind kind) const
{
    // Without a store the answer is the same as for a kind never used.
    if (settings_ == nullptr)
        return {};
    return settings_->GetString(kSection, Key(kind)).value_or(std::string());
}

void CFileFolders::Remember(FileKind kind, const std::string& path)
{
    if (settings_ == nullptr || path.empty())
        return;
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec)
        absolute = path;
    // For "/home/u/a/../b/x.ksy" this gives "/home/u/b"; normalising first lets the comparison
    // below recognise the same folder spelled differently and skip the write.
    const std::string folder = absolute.lexically_normal().parent_path().string();
    if (folder.empty() || folder == Folder(kind))
        return;
    settings_->SetString(kSection, Key(kind), folder);
    settings_->Flush();
}

std::optional<std::string> CFileFolders::Open(FileKind kind, const std::string& title, const std::string& filter,
                                              const std::string& ext)
{
    auto path = dialogs_->ChooseOpenFile({title, filter, ext, {}, Folder(kind)});
    if (path)
        Remember(kind, *path);
    return path;
}

std::optional<std::string> CFileFolders::Save(FileKind kind, const std::string& title, const std::string& filter,
                                              const std::string& ext, const std::string& defaultName)
{
    auto path = dialogs_->ChooseSaveFile({title, filter, ext, defaultName, Folder(kind)});
    if (path)
        Remember(kind, *path);
    return path;
}
