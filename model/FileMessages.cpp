/*
 * Maps the outcome of a project or preset operation to an error box and gives the file dialogs
 * their filters and extensions. ShowFileMessage finds the wording through MessageFor, has the path
 * examined for a reason, and passes both to the dialogs. An operation and result without a table
 * row show nothing.
 */
#include "model/FileMessages.h"

#include "model/FileReason.h"
#include "platform/Dialogs.h"

#include <array>
#include <string>

namespace {

struct MessageRow {
    FileOperation op;
    FileResult result;
    FileMessage message;
};

// Keep the stated size equal to the rows. A spare element would be zero-initialised, which reads
// as SaveProject with Ok, so a successful save would find a row and show an empty box.
constexpr std::array<MessageRow, 6> kMessages{{
    {FileOperation::SaveProject, FileResult::SaveFailed, {"File could not be saved!", "Save Error"}},
    {FileOperation::LoadProject, FileResult::OpenFailed, {"File could not be opened!", "Load Error"}},
    {FileOperation::LoadProject, FileResult::FormatError, {"File Format Error!", "Load Error"}},
    {FileOperation::ExportPreset, FileResult::SaveFailed, {"File could not be saved!", "Export Error"}},
    {FileOperation::ImportPreset, FileResult::OpenFailed, {"File could not be opened!", "Import Error"}},
    {FileOperation::ImportPreset, FileResult::FormatError, {"File Format Error!", "Import Error"}},
}};

} // namespace

std::optional<FileMessage> MessageFor(FileOperation op, FileResult result)
{
    for (const auto& row : kMessages) {
        if (row.op == op && row.result == result)
            return row.message;
    }
    return std::nullopt;
}

void ShowFileMessage(IDialogs& dialogs, FileOperation op, FileResult result, const std::string& path,
                     const std::error_code& error)
{
    const auto message = MessageFor(op, result);
    if (!message)
        return;
    std::string reason;
    // A FormatError leaves the reason empty, so the detail line is the path alone: the content was
    // at fault, not the access.
    if (result == FileResult::OpenFailed)
        reason = FileFailureReason(path, FileAccess::Read, error);
    else if (result == FileResult::SaveFailed)
        reason = FileFailureReason(path, FileAccess::Write, error);
    dialogs.DetailedMessageBox(std::string(message->text), FileDetail(path, reason), std::string(message->caption),
                               MessageButtons::Ok, MessageIcon::Error);
}

std::string_view FileFilter(FileOperation op)
{
    switch (op) {
    case FileOperation::SaveProject:
    case FileOperation::LoadProject:
        return "Ostra Loudspeakers System (*.ksy)|*.ksy||";
    case FileOperation::ExportPreset:
    case FileOperation::ImportPreset:
        break;
    }
    // Reached by both preset operations through the break, and by a value outside the enum.
    return "Ostra Loudspeaker Preset (*.kpr)|*.kpr||";
}

std::string_view FileExtension(FileOperation op)
{
    if (op == FileOperation::SaveProject || op == FileOperation::LoadProject)
        return "ksy";
    return "kpr";
}
