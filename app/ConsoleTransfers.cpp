#include "app/Console.h"
#include "model/FileReason.h"
#include "model/TransferImage.h"

#include <filesystem>
#include <string>
#include <utility>

// "Send Dump..." and "Update Firmware...": an image from a file to the
// current loudspeaker. The image is checked whole before anything is sent;
// while the transfer runs the status polling rests, and it goes on
// afterwards if it ran before.

bool CConsole::CanStartTransfer(CTransferRunner::Kind kind) const
{
    const int current = systemPanel_.GetCurrent();
    if (current < 0 || transfers_.IsRunning() || session_.IsScanning() || line_.Link().State() != LinkState::Polling)
        return false;
    // A dump needs a loudspeaker that answered the scan; one in its loader
    // answers no scan, so an update is offered without.
    return kind == CTransferRunner::Kind::Firmware || session_.IsFoundByScan(systemPanel_.DeviceId(current));
}

bool CConsole::OnCloseRequest()
{
    // A running transfer asks first; the project's question follows.
    return transfers_.ConfirmClose() && ConfirmCloseProject();
}

void CConsole::StartTransfer(CTransferRunner::Kind kind)
{
    if (kind == CTransferRunner::Kind::None || !CanStartTransfer(kind))
        return;
    const bool firmware = kind == CTransferRunner::Kind::Firmware;
    const auto path =
        folders_.Open(firmware ? FileKind::Firmware : FileKind::DumpImage, firmware ? "Update Firmware" : "Send Dump",
                      std::string(firmware ? kFirmwareFilter : kDumpFilter),
                      std::string(firmware ? kFirmwareExtension : kDumpExtension));
    if (!path || !CanStartTransfer(kind))
        return;
    TransferImage image = firmware ? LoadFirmwareImage(*path) : LoadDumpImage(*path);
    if (image.problem != ImageProblem::None) {
        // A file the system refused says why beneath.
        const std::string reason = image.problem == ImageProblem::OpenFailed
                                       ? FileFailureReason(*path, FileAccess::Read, image.error)
                                       : std::string();
        platform_.dialogs->DetailedMessageBox(ImageProblemText(image, *path), FileDetail(*path, reason),
                                              firmware ? CTransferRunner::kFirmwareCaption
                                                       : CTransferRunner::kDumpCaption,
                                              MessageButtons::Ok, MessageIcon::Error);
        return;
    }

    const int current = systemPanel_.GetCurrent();
    CTransferRunner::Target target{static_cast<std::uint8_t>(systemPanel_.DeviceId(current)),
                                   static_cast<std::uint8_t>(systemPanel_.GetCurrentGroup()),
                                   std::filesystem::path(*path).filename().string()};
    const bool polling = IsStatusPolling();
    StopStatusPolling();
    // A lost line starts the polling again itself once it is back.
    const auto resume = [this, polling](int) {
        if (polling && !destroyed_ && !line_.IsLineLost())
            StartStatusPolling();
    };
    const bool started = firmware ? transfers_.StartFirmware(std::move(image.bytes), std::move(target), resume)
                                  : transfers_.StartDump(std::move(image.bytes), std::move(target), resume);
    if (!started && polling && !IsStatusPolling())
        StartStatusPolling();
}
