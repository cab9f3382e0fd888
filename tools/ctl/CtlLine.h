#pragma once

#include "comm/LineController.h"
#include "model/LoudspeakerSystem.h"
#include "platform/Dialogs.h"
#include "platform/SerialDevice.h"
#include "platform/Timers.h"
#include "session/SystemSession.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

// The line as trx-ctl drives it: the editor's system session (its line,
// its scan, its reply rules and its records), run on the program's event
// loop until each step is done. Nothing is shown: what happened is read
// back from here and from the session's records.
class CCtlLine final : public ISessionListener {
public:
    CCtlLine(ITimerService& timers, ISerialPorts& ports, IDialogs& dialogs);
    ~CCtlLine() override;
    CCtlLine(const CCtlLine&) = delete;
    CCtlLine& operator=(const CCtlLine&) = delete;

    // Opens port `portNumber` as the editor does; false with Problem() set.
    bool Open(int portNumber);
    // Why the port could not be used, worded for the command line, the
    // port named as `named` (how the user wrote it).
    std::string Problem(const std::string& named) const;

    // The editor's scan of every ID, or of `ids` only; the number of
    // loudspeakers found. `probing` hears each ID as its probe goes out.
    int Scan(const std::function<void(int id)>& probing = {}, CDeviceScan::Ids ids = CDeviceScan::Ids().set());
    // Asks every loudspeaker found for its status once; false for those
    // that did not answer.
    void RequestStatus();
    // Queues a message as the editor's handlers do.
    void Send(const line::Message& message);
    void SendSetting(const line::Message& message);
    // Runs until everything queued is on the line and answered (or timed out).
    bool Flush(int timeoutMs = 10000);
    // Tells the loudspeakers the editor goes offline and closes the port.
    void Close();
    // From now on the line is kept as the editor's window keeps it: a lost
    // line is tried again once a second and, once back, read back and
    // polled again; the status polling runs on the session's own beat.
    void KeepLine();

    // Runs the event loop until `done` or `timeoutMs` has passed; true when
    // done. `done` is asked every `checkMs`.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs, int checkMs = 2);

    CSystemSession& Session() { return session_; }
    CLoudspeakerSystem& System() { return session_.System(); }
    CLineController& Line() { return session_.Line(); }
    ITimerService& Timers() { return timers_; }
    // The last status of slot i, none when it did not answer.
    const std::optional<line::StatusReply>& Status(int slot) const;
    bool LostLine() const { return lost_; }
    // The device server passes the bytes but would not set the line's speed.
    bool SettingsRefused() const { return settingsRefused_; }

private:
    // ISessionListener
    void OnScanProbe(std::uint8_t id, int blink) override;
    void OnScanEnded() override;
    void OnStatus(int slot, const line::StatusReply& reply) override;
    void OnLineEvent(int event) override;
    void OnMemberAdded(int) override { heard_ = true; }

    // Longer than any network line waits for its host.
    static constexpr int kConnectWaitMs = 30000;

    ITimerService& timers_;
    CSystemSession session_;
    std::function<void(int)> probing_;
    bool scanning_ = false;
    bool lost_ = false;
    // A loudspeaker answered on this line: it was reached.
    bool heard_ = false;
    bool connecting_ = false;
    bool settingsRefused_ = false;
    bool keepsLine_ = false;
    std::array<std::optional<line::StatusReply>, kMaxLoudspeakers> status_{};
};
