#include "app/Console.h"
#include "comm/Frames.h"

#include <algorithm>
#include <cstdio>

// What the line does to the screen: the scan, the replies of the
// loudspeakers, the reply time-outs and the status polling. All of it runs
// on the window thread; the scan's schedule is CDeviceScan's.

namespace {

using E = CEditPanel;

// On the edit page the current loudspeaker is asked every tick; every fifth
// tick goes to a silent member instead, so that one lost reply does not
// leave it unusable until the next scan.
constexpr int kEditTicksPerRetry = 5;

std::string ScanIdText(int id)
{
    char text[16];
    std::snprintf(text, sizeof text, "ID: %02d", id);
    return text;
}

std::string DeviceCountText(int n)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d %s", n, n < 2 ? "device" : "devices");
    return text;
}

} // namespace

// ---------------------------------------------------------------- scan

bool CConsole::StartScan()
{
    CToggleButton& scanKey = systemPanel_.ScanButton();
    if (line_.Link().State() != LinkState::Polling) {
        // A network line still connecting: the key stays lit and the scan
        // starts once the line is up (ConsolePort.cpp).
        if (line_.Link().IsConnecting()) {
            scanWhenConnected_ = true;
            return false;
        }
        scanKey.UpdateValue(0.0f);
        ExplainClosedLine();
        return false;
    }
    inputBlock_ = kBlockMouse | kBlockKeys;
    statusText_ = 0;
    StopScanTimer();
    StopStatusPolling();
    line_.StopPacing();
    line_.ClearQueue();

    history_.Clear();
    systemPanel_.Clear();
    deviceListPanel_.Clear();
    systemPanel_.InvalidateChildRect({0, 0, systemPanel_.GetWidth(), systemPanel_.GetHeight()});
    scan_.Start();
    foundCount_ = 0;
    stagedDevice_ = -1;

    line_.Note({LineEventKind::ScanStarted});
    line_.WriteDirect(frames::BuildEditorOnline(true));
    scanTimer_ = platform_.timers->StartWindowTimer(CDeviceScan::kTickMs, [this] { ScanTick(); });
    return true;
}

void CConsole::PressScan()
{
    systemPanel_.ScanButton().UpdateValue(1.0f);
    StartScan();
}

void CConsole::StopScanTimer()
{
    if (scanTimer_ == 0)
        return;
    platform_.timers->StopWindowTimer(scanTimer_);
    scanTimer_ = 0;
}

void CConsole::ScanTick()
{
    const CDeviceScan::Step step = scan_.Tick();
    switch (step.kind) {
    case CDeviceScan::Step::Kind::Wait:
        return;
    case CDeviceScan::Step::Kind::Completed:
        StopScanTimer();
        ScanCompleted();
        return;
    case CDeviceScan::Step::Kind::Probe:
        SetStatusLines("SCANNING..", ScanIdText(step.id));
        line_.WriteDirect(frames::BuildIdentifyProbe(step.id));
        systemPanel_.ScanButton().UpdateValue(static_cast<float>(step.blink));
        return;
    }
}

void CConsole::ScanCompleted()
{
    stagedDevice_ = -1;
    const int current = systemPanel_.GetCurrent();
    const int n = systemPanel_.GetCount();
    if (current < 0) {
        SetStatusLines("SCAN ERROR", "0 devices");
    } else {
        SetStatusLines("SCAN COMPLETED", DeviceCountText(n));
        LoadLoudspeaker(current);
    }
    line_.Note({LineEventKind::ScanEnded, -1, n});
    ShowInfoPage();
    ResetCompareSets();
    TakeBaseline();
    inputBlock_ = 0;
    statusText_ = 1;
    if (n != 0) {
        line_.StartPacing();
        StartStatusPolling();
    }
}

void CConsole::SetStatusLines(const std::string& line1, const std::string& line2)
{
    systemPanel_.StatusLine1().SetText(line1);
    systemPanel_.StatusLine2().SetText(line2);
}

void CConsole::OnIdentifyReply(int device, std::uint8_t model)
{
    // Outside a scan, and for a second reply of the same loudspeaker, the
    // system stays as it is.
    if (!scan_.TakeIdentify(device))
        return;
    const int slot = systemPanel_.GetCount();
    if (slot >= kMaxLoudspeakers)
        return;
    CLoudspeaker& loudspeaker = systemPanel_.GetLoudspeaker(slot);
    // Replies of another loudspeaker that never identified itself must not
    // pass for this one's.
    if (stagedDevice_ >= 0 && stagedDevice_ != device) {
        loudspeaker.ResetSettings();
        loudspeaker.Info() = LoudspeakerInfo{};
        loudspeaker.Data().mode = kModePlaying;
    }
    stagedDevice_ = -1;
    systemPanel_.SetDeviceId(slot, device);
    loudspeaker.Info().number = static_cast<std::uint8_t>(device);
    systemPanel_.SetModel(slot, model);
    if (!AddFoundLoudspeaker())
        return;
    loudspeaker.Enable();
    systemPanel_.SetShownMode(slot, loudspeaker.Info().muted != 0 ? kModeMuted : kModePlaying);
    loudspeaker.Invalidate();
    systemPanel_.Select(slot);
    deviceListPanel_.SelectRow(slot);
    LoadLoudspeaker(slot);
}

bool CConsole::AddFoundLoudspeaker()
{
    if (!systemPanel_.Add())
        return false;
    const int slot = systemPanel_.GetCount() - 1;
    deviceListPanel_.AddRow();
    FillRow(slot);
    deviceListPanel_.SetStatus(slot, CDeviceListPanel::kOnline);
    foundCount_ = systemPanel_.GetCount();
    if (!history_.IsRecording())
        TakeBaseline();
    return true;
}

void CConsole::FillRow(int i)
{
    const CLoudspeaker& loudspeaker = systemPanel_.GetLoudspeaker(i);
    deviceListPanel_.SetName(i, loudspeaker.Info().Name());
    deviceListPanel_.SetNumber(i, systemPanel_.DeviceId(i));
    deviceListPanel_.SetGroup(i, loudspeaker.Info().group);
    deviceListPanel_.SetRowMode(i, loudspeaker.Data().mode);
}

void CConsole::ShowMode(int i)
{
    const int mode = systemPanel_.GetLoudspeaker(i).Data().mode;
    deviceListPanel_.SetRowMode(i, mode);
    if (i != systemPanel_.GetCurrent())
        return;
    if (CControl* mute = editPanel_.Control(E::kIdMute))
        mute->UpdateValue(mode == kModeMuted ? 1.0f : 0.0f);
    if (CControl* solo = editPanel_.Control(E::kIdSolo))
        solo->UpdateValue(mode == kModeSoloed ? 1.0f : 0.0f);
}

// ---------------------------------------------------------------- replies

int CConsole::SlotForReply(int device)
{
    const int member = systemPanel_.SlotOfDevice(device);
    if (member >= 0 || !scan_.IsScanning())
        return member;
    // A loudspeaker answers a probe with its information and settings before
    // it identifies itself: they wait in the slot it is about to join.
    const int next = systemPanel_.GetCount();
    if (next >= kMaxLoudspeakers)
        return -1;
    if (stagedDevice_ != device) {
        CLoudspeaker& loudspeaker = systemPanel_.GetLoudspeaker(next);
        loudspeaker.ResetSettings();
        loudspeaker.Info() = LoudspeakerInfo{};
        loudspeaker.Data().mode = kModePlaying;
        stagedDevice_ = device;
    }
    return next;
}

void CConsole::MarkAnswered(int slot)
{
    if (slot < 0 || slot >= systemPanel_.GetCount())
        return;
    systemPanel_.GetLoudspeaker(slot).Enable();
    if (deviceListPanel_.StatusCode(slot) != CDeviceListPanel::kOnline)
        deviceListPanel_.SetStatus(slot, CDeviceListPanel::kOnline);
}

void CConsole::OnStatusReply(int device, std::span<const std::uint8_t, 8> data)
{
    const int slot = systemPanel_.SlotOfDevice(device);
    MarkAnswered(slot);
    if (static_cast<int>(systemPanel_.PageSelector().GetValue()) == kPageEdit) {
        // The meters are the current loudspeaker's: a silent member asked in
        // between must not show its readings there.
        if (slot < 0 || slot != systemPanel_.GetCurrent())
            return;
        editPanel_.UpdateMeter(data[3], data[4], data[5]);
        editPanel_.UpdateFeedbackLamps(static_cast<std::uint16_t>(data[6] * 128 + data[7]));
        return;
    }
    if (slot < 0)
        return;
    deviceListPanel_.SetTemperature(slot, data[1], systemPanel_.GetLoudspeaker(slot).Data().model);
    deviceListPanel_.SetProtection(slot, data[2]);
}

void CConsole::OnInfoBlockReply(int device, std::span<const std::uint8_t, 26> payload)
{
    const int slot = SlotForReply(device);
    if (slot < 0)
        return;
    CLoudspeaker& loudspeaker = systemPanel_.GetLoudspeaker(slot);
    loudspeaker.ReadInfoPayload(payload);
    // The slot keeps answering to the ID it joined with.
    loudspeaker.Info().number = static_cast<std::uint8_t>(device);
    MarkAnswered(slot);
    if (!history_.IsRecording())
        TakeBaseline();
}

void CConsole::OnSettingsBlockReply(int device, std::span<const std::uint8_t, 36> payload)
{
    const int slot = SlotForReply(device);
    if (slot < 0)
        return;
    systemPanel_.GetLoudspeaker(slot).ReadSettingsPayload(payload);
    MarkAnswered(slot);
    if (!history_.IsRecording())
        TakeBaseline();
}

void CConsole::OnIdentityReply(int device, std::span<const std::uint8_t, 4> status)
{
    const int slot = SlotForReply(device);
    if (slot < 0)
        return;
    auto& bytes = systemPanel_.GetLoudspeaker(slot).Data().status;
    std::copy(status.begin(), status.end(), bytes.begin());
    MarkAnswered(slot);
    if (slot == systemPanel_.GetCurrent())
        ShowInfoPage();
}

void CConsole::OnReplyTimeout(int code, int device)
{
    if (code == 0) {
        if (!scan_.IsScanning())
            return;
        SetStatusLines("SCANNING..", ScanIdText(device + 1));
        systemPanel_.ScanButton().UpdateValue(static_cast<float>((device + 1) % 2));
        return;
    }
    if (code != 1 || scan_.IsScanning())
        return;
    const int slot = systemPanel_.SlotOfDevice(device);
    if (slot < 0)
        return;
    systemPanel_.GetLoudspeaker(slot).Disable();
    deviceListPanel_.SetStatus(slot, CDeviceListPanel::kOffline);
}

// ---------------------------------------------------------------- status polling

void CConsole::StartStatusPolling()
{
    StopStatusPolling();
    // On the window thread: the tick reads the page selector and the system.
    statusTimer_ = platform_.timers->StartWindowTimer(kStatusPollMs, [this] { StatusPollTick(); });
}

void CConsole::StopStatusPolling()
{
    if (statusTimer_ == 0)
        return;
    platform_.timers->StopWindowTimer(statusTimer_);
    statusTimer_ = 0;
}

void CConsole::StatusPollTick()
{
    const int found = std::min(foundCount_, systemPanel_.GetCount());
    const auto request = [this](int slot) {
        const CLoudspeaker& target = systemPanel_.GetLoudspeaker(slot);
        const std::uint8_t group = slot == systemPanel_.GetCurrent()
                                       ? static_cast<std::uint8_t>(systemPanel_.GetCurrentGroup())
                                       : target.Info().group;
        line_.Enqueue(messages::StatusRequest({static_cast<std::uint8_t>(systemPanel_.DeviceId(slot)), group}), false);
    };
    if (static_cast<int>(systemPanel_.PageSelector().GetValue()) == kPageEdit) {
        const int current = systemPanel_.GetCurrent();
        if (++editPollTicks_ >= kEditTicksPerRetry) {
            editPollTicks_ = 0;
            for (int k = 1; k <= found; ++k) {
                const int slot = (current + k + found) % found;
                if (slot != current && !systemPanel_.GetLoudspeaker(slot).IsEnabled()) {
                    request(slot);
                    return;
                }
            }
        }
        if (current >= 0)
            request(current);
        return;
    }
    if (found <= 0)
        return;
    if (pollIndex_ >= found)
        pollIndex_ = 0;
    request(pollIndex_);
    if (++pollIndex_ >= found)
        pollIndex_ = 0;
}
