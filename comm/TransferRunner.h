#pragma once

#include "comm/DumpSender.h"
#include "comm/FirmwareLoader.h"
#include "platform/Dialogs.h"
#include "platform/Timers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CLineController;

// Runs one transfer at a time to one loudspeaker, with the progress dialog
// up: a dump, whose sender polls the handshake on a worker thread of its own
// (a periodic timer), or a firmware image, whose loader takes the received
// bytes on the window thread. While it runs the pacer writes nothing and the
// line carries only the transfer; afterwards everything is as before.
class CTransferRunner {
public:
    static constexpr const char* kDumpCaption = "Send Dump";
    static constexpr const char* kFirmwareCaption = "Update Firmware";
    // How often the dump's worker looks at the handshake again.
    static constexpr int kWorkerPeriodMs = 1;
    // How often the loader's silence is checked.
    static constexpr int kWatchPeriodMs = 50;

    enum class Kind { None, Dump, Firmware };
    struct Target {
        // The loudspeaker's ID, which the texts name.
        std::uint8_t device = 0;
        std::uint8_t group = 0;
        // The image's file name, as the texts show it.
        std::string file;
    };
    // On the window thread once the dialog is closed: its result.
    using Ended = std::function<void(int result)>;
    // Why a transfer ended before its image was through, for whoever asked
    // from elsewhere.
    enum class Stop { None, Failed, Cancelled, LineLost, Closed };
    // A transfer another program asked for: it hears the progress and the
    // end in words, and no message box waits for someone at the screen.
    // The progress dialog shows as ever, and its Cancel works.
    struct Asker {
        // Blocks (a dump's data packets, a loader's 128-byte blocks) done
        // and in all, and the bar's percentage; on the window thread.
        std::function<void(int done, int total, int percent)> progress;
        // After the dialog closed: the result, the text a message box would
        // have shown, and why it stopped.
        std::function<void(int result, const std::string& text, Stop stop)> told;
    };

    CTransferRunner(ITimerService& timers, IDialogs& dialogs, CLineController& line);
    ~CTransferRunner();
    CTransferRunner(const CTransferRunner&) = delete;
    CTransferRunner& operator=(const CTransferRunner&) = delete;

    // The progress dialog, made once the main window exists.
    void CreateDialog();
    IProgressDialog* Dialog() const { return dialog_.get(); }

    // Open the dialog and start; both return at once, false while a
    // transfer runs. The images must have passed their checks.
    bool StartDump(std::vector<std::uint8_t> image, Target target, Ended ended, Asker asker = {});
    // The loader's first prompt is awaited `promptWaitMs` at most, or until
    // the user cancels for 0.
    bool StartFirmware(std::vector<std::uint8_t> image, Target target, Ended ended, std::int64_t promptWaitMs = 0,
                       Asker asker = {});

    Kind Running() const { return kind_; }
    bool IsRunning() const { return kind_ != Kind::None; }

    // Ends a running transfer at once and quietly, as the window closes; a
    // dump's loudspeaker is told with CANCEL, a loader hears nothing more.
    void Abort();
    // The user pressed the dialog's Cancel: a dump ends at once with CANCEL
    // and a message; a firmware update asks first, and ends without its
    // end byte.
    void Cancel();
    // The user asks to close the main window: while a transfer runs, whether
    // to cancel it. True when the window may close (Abort then ends it).
    bool ConfirmClose();
    // The line went away: a running transfer ends at once with a message,
    // and the pacer waits for the line to come back.
    void OnLineLost();

    static constexpr const char* kWaitingText = "Waiting for the loudspeaker...";
    static constexpr const char* kLoaderWaitingText = "Waiting for the loudspeaker's loader...";
    static constexpr const char* kLoaderStaysText = "The loudspeaker stays in its loader until an update completes.";

    static std::string DumpTitle(int device);
    static std::string FirmwareTitle(int device);
    static std::string SendingText(const std::string& file);
    static std::string WritingText(const std::string& file);
    static std::string DumpDoneText(int device, const std::string& file);
    static std::string FirmwareDoneText(int device, const std::string& file);
    static std::string DumpCancelledText(int device);
    static std::string CancelFirmwareQuestion();
    static std::string CloseQuestion(Kind kind, int device);
    static std::string NotAnsweringText(int device);
    static std::string NoPromptText(int device, std::int64_t promptWaitMs);
    static std::string LineLostText(int device);

private:
    void Begin(Kind kind, Target target, Ended ended, Asker asker, const std::string& title);
    void Close(int result);
    struct Ending {
        Stop stop = Stop::None;
        std::string text;
        // None: the screen sees no message, the asker still hears the text.
        const char* caption = nullptr;
        MessageIcon icon = MessageIcon::Error;
        // The box shows while the dialog is still up.
        bool boxFirst = false;
    };
    // Closes the dialog and says how it ended: in a message box at the
    // screen (none for an empty text), or in words to the asker.
    void End(int result, Ending ending);
    void Box(const char* caption, MessageIcon icon, const std::string& text) const;
    void Progress(int done, int total, int percent) const;
    void StopMachines();
    void Post(std::function<void(CTransferRunner&)> work);

    void WorkerPass();
    void StopWorker();
    void ShowPercent(int percent);
    void ShowSending();
    void FinishDump(const CDumpSender::Outcome& outcome);

    void OnLoaderByte(std::uint8_t byte);
    void WatchLoader();
    void StopWatch();
    void FinishFirmware(CFirmwareLoader::Ending ending);

    ITimerService& timers_;
    IDialogs& dialogs_;
    CLineController& line_;
    std::unique_ptr<IProgressDialog> dialog_;

    Kind kind_ = Kind::None;
    Target target_;
    Ended ended_;
    Asker asker_;
    bool wasPacing_ = false;

    std::unique_ptr<CDumpSender> sender_;
    ITimerService::Handle worker_ = 0;
    int packetsDone_ = 0;
    int packetsInAll_ = 0;
    std::unique_ptr<CFirmwareLoader> loader_;
    std::int64_t promptWaitMs_ = 0;
    ITimerService::Handle watch_ = 0;

    // Posted work runs only while the runner still exists.
    std::shared_ptr<CTransferRunner*> self_;
};
