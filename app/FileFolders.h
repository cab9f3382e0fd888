#pragma once

#include <optional>
#include <string>

class IDialogs;
class ISettingsStore;

// The kinds of file the editor opens and saves; each dialog opens in the
// folder last used for its kind.
enum class FileKind { Project, Preset, DumpImage, Firmware, Report, EqFilters, Measurement };

// The folder last used for each kind of file, kept in the settings file
// (section "Folders"), and the file dialogs that start there.
class CFileFolders {
public:
    static constexpr const char* kSection = "Folders";

    CFileFolders(ISettingsStore*& settings, IDialogs*& dialogs) : settings_(settings), dialogs_(dialogs) {}

    // The open and save dialogs, titled with what they are for and started
    // in the kind's folder (the first time in the user's documents); a
    // chosen file makes its folder the kind's.
    std::optional<std::string> Open(FileKind kind, const std::string& title, const std::string& filter,
                                    const std::string& ext);
    std::optional<std::string> Save(FileKind kind, const std::string& title, const std::string& filter,
                                    const std::string& ext, const std::string& defaultName = {});

    // Empty until a file of that kind was chosen.
    std::string Folder(FileKind kind) const;
    // The folder of `path` (made absolute) becomes the kind's.
    void Remember(FileKind kind, const std::string& path);

    static const char* Key(FileKind kind);

private:
    // The main window's services, set before any dialog is shown.
    ISettingsStore*& settings_;
    IDialogs*& dialogs_;
};
