#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

class IDialogs;

// The four file operations of the system panel and how each can end.
enum class FileOperation { SaveProject, LoadProject, ExportPreset, ImportPreset };
enum class FileResult { Ok, SaveFailed, OpenFailed, FormatError };

struct FileMessage {
    std::string_view text;
    std::string_view caption;
};

// The message box a failed operation shows (OK button, error icon); none for Ok.
std::optional<FileMessage> MessageFor(FileOperation op, FileResult result);

// Shows that message box, if there is one, with a line that names the
// file and, for a file that could not be opened or saved, the system's
// reason: `error` when the failed step gave one.
void ShowFileMessage(IDialogs& dialogs, FileOperation op, FileResult result, const std::string& path,
                     const std::error_code& error = {});

// The open or save dialog's filter and the extension a bare name gets.
std::string_view FileFilter(FileOperation op);
std::string_view FileExtension(FileOperation op);
