#pragma once

#include "comm/LineController.h"
#include "model/ProjectSend.h"
#include "platform/Dialogs.h"
#include "platform/Timers.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// File -> "Send Project to Loudspeakers...": asks, then sends the project's
// records to the loudspeakers found as whole settings blocks, one at a time
// as the line takes them, with the progress dialog, and says afterwards
// which loudspeakers got a record and what was left over.
class CProjectSending {
public:
    static constexpr int kStepMs = 20;
    static constexpr const char* kCaption = "Send Project to Loudspeakers";
    static constexpr const char* kNoLoudspeakersText =
        "No loudspeakers are known on the line.\n\nPress SCAN to find them, then send the Project.";
    static constexpr const char* kLineLostText = "The line is lost: the Project can be sent once it is back.";
    static constexpr const char* kStoppedText = "The line was lost while the Project was being sent.";
    static constexpr const char* kCancelledText = "The send was cancelled.";

    // `sent` is told of every block as it is queued, `finished` once the
    // last went out (or the send stopped) with what was sent.
    struct Events {
        std::function<void(const ProjectSendBlock& block)> sent;
        std::function<void(const ProjectSendOutcome& outcome)> finished;
    };

    // How a send for another program ended: what went out and, when it
    // stopped early, why (empty when complete).
    using Told = std::function<void(const ProjectSendOutcome& outcome, const std::string& why)>;

    CProjectSending(ITimerService& timers, IDialogs& dialogs, CLineController& line, Events events);
    ~CProjectSending();
    CProjectSending(const CProjectSending&) = delete;
    CProjectSending& operator=(const CProjectSending&) = delete;

    // Asks (unless `confirmed`), then starts the send of what differs from
    // what each loudspeaker holds (`options.held`); false when nothing
    // was started (no loudspeakers, the line lost, the question declined).
    // With a companion in `options` the question is the table of which
    // record goes to which loudspeaker.
    bool Start(std::span<const LoudspeakerSettings> records, std::vector<ProjectSendTarget> found, bool confirmed,
               ProjectSendOptions options = {});
    // For another program, whose user was asked there and is told there:
    // no question and no message box, `told` hears the end instead. False
    // when nothing was started (no loudspeakers, the line lost).
    // `options` as for Start: only what differs from `held` goes out.
    bool StartFor(std::span<const LoudspeakerSettings> records, std::vector<ProjectSendTarget> found, Told told,
                  ProjectSendOptions options = {});
    bool IsRunning() const { return send_.has_value(); }
    // The line went away: the send ends with what went out.
    void OnLineLost();

    void Step();

    // What the table dialog shows of `send`.
    static ProjectSendTable TableOf(const CProjectSend& send);

private:
    void Begin(CProjectSend send);
    // `why` heads the result when the send stopped early.
    void End(bool complete, const char* why = nullptr);

    ITimerService& timers_;
    IDialogs& dialogs_;
    CLineController& line_;
    Events events_;
    std::unique_ptr<IProgressDialog> dialog_;
    std::optional<CProjectSend> send_;
    ITimerService::Handle timer_ = 0;
    Told told_;
};
