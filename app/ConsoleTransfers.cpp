#include "app/Console.h"
#include "model/FileReason.h"
#include "model/TransferImage.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

// "Send Dump..." and "Update Firmware...": an image from a file to the
// current loudspeaker. The image is checked whole before anything is sent;
// while the transfer runs the status polling rests, and it goes on
// afterwards if it ran before. Another program may send one through the
// window: the same run with the same dialog, its end told to that program.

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

    BeginTransfer(firmware, std::move(image.bytes),
                  {static_cast<std::uint8_t>(systemPanel_.DeviceId(systemPanel_.GetCurrent())),
                   static_cast<std::uint8_t>(systemPanel_.GetCurrentGroup()),
                   std::filesystem::path(*path).filename().string()},
                  0, {});
}

bool CConsole::BeginTransfer(bool firmware, std::vector<std::uint8_t> image, CTransferRunner::Target target,
                             std::int64_t promptWaitMs, CTransferRunner::Asker asker)
{
    const bool polling = IsStatusPolling();
    StopStatusPolling();
    // A lost line starts the polling again itself once it is back.
    const auto resume = [this, polling](int) {
        if (polling && !destroyed_ && !line_.IsLineLost())
            StartStatusPolling();
    };
    const bool started =
        firmware ? transfers_.StartFirmware(std::move(image), std::move(target), resume, promptWaitMs, std::move(asker))
                 : transfers_.StartDump(std::move(image), std::move(target), resume, std::move(asker));
    if (!started && polling && !IsStatusPolling())
        StartStatusPolling();
    return started;
}

std::string CConsole::StartTransferFor(Request request, Progress progress, Ended ended)
{
    if (transfers_.IsRunning())
        return "the editor is running another transfer; ask again when it has ended";
    if (line_.Link().State() != LinkState::Polling)
        return "the editor's line is not open";
    // The blocks done so far stay with the transfer for its result.
    const auto blocks = std::make_shared<std::pair<int, int>>(0, 0);
    CTransferRunner::Asker asker;
    asker.progress = [blocks, progress = std::move(progress)](int done, int total, int percent) {
        *blocks = {done, total};
        if (progress)
            progress(done, total, percent);
    };
    asker.told = [blocks, ended = std::move(ended)](int result, const std::string& text, CTransferRunner::Stop stop) {
        Result told;
        told.complete = result == 0;
        told.done = blocks->first;
        told.total = blocks->second;
        told.text = text;
        switch (stop) {
        case CTransferRunner::Stop::None:
        case CTransferRunner::Stop::Failed:
            break;
        case CTransferRunner::Stop::Cancelled:
            told.stopped = "cancelled at the screen";
            break;
        case CTransferRunner::Stop::LineLost:
            told.stopped = "the line was lost";
            break;
        case CTransferRunner::Stop::Closed:
            told.stopped = "the editor was closed";
            break;
        }
        if (ended)
            ended(told);
    };
    const std::uint8_t device = request.device;
    if (!BeginTransfer(request.firmware, std::move(request.image), {device, request.group, std::move(request.file)},
                       request.promptWaitMs, std::move(asker)))
        return "the editor could not start the transfer";
    return {};
}
