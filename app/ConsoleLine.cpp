#include "app/Console.h"

#include <algorithm>
#include <cstdio>

// What the line does to the screen: the scan's keys and status lines, the
// replies of the loudspeakers and the reply time-outs. All of it runs on the
// window thread; the scan's line side is CLineScan's, the polling
// CStatusPolling's, and what a reply changes in the system the system's.

namespace {

using E = CEditPanel;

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
    StopStatusPolling();
    // Another system: nothing of the old one is known or waits to be sent.
    sync_.Forget();
    history_.Clear();
    systemPanel_.Clear();
    deviceListPanel_.Clear();
    systemPanel_.InvalidateChildRect({0, 0, systemPanel_.GetWidth(), systemPanel_.GetHeight()});
    scan_.Start();
    return true;
}

void CConsole::PressScan()
{
    systemPanel_.ScanButton().UpdateValue(1.0f);
    StartScan();
}

void CConsole::OnScanProbe(std::uint8_t id, int blink)
{
    SetStatusLines("SCANNING..", ScanIdText(id));
    systemPanel_.ScanButton().UpdateValue(static_cast<float>(blink));
}

void CConsole::ScanCompleted()
{
    const int current = system_.GetCurrent();
    const int n = system_.GetCount();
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
        // The records are the loudspeakers' now, not the file's.
        MarkProjectChanged();
        line_.StartPacing();
        StartStatusPolling();
    }
}

void CConsole::SetStatusLines(const std::string& line1, const std::string& line2)
{
    systemPanel_.StatusLine1().SetText(line1);
    systemPanel_.StatusLine2().SetText(line2);
}

void CConsole::OnIdentifyReply(const line::IdentifyReply& reply)
{
    const int device = reply.device;
    // Outside a scan (a member probed again after a lost line), and for a
    // second reply of the same loudspeaker, the system stays as it is.
    if (!scan_.IsScanning()) {
        const int member = system_.SlotOfDevice(device);
        MarkAnswered(member);
        sync_.OnAnswer(member);
        return;
    }
    if (!scan_.TakeIdentify(device))
        return;
    const int slot = systemPanel_.TakeIdentified(device, reply.model);
    if (slot < 0 || !AddFoundLoudspeaker())
        return;
    systemPanel_.SetAnswering(slot, true);
    systemPanel_.SetShownMode(slot, system_.Record(slot).info.muted != 0 ? kModeMuted : kModePlaying);
    systemPanel_.GetLoudspeaker(slot).Invalidate();
    systemPanel_.Select(slot);
    deviceListPanel_.SelectRow(slot);
    LoadLoudspeaker(slot);
}

bool CConsole::AddFoundLoudspeaker()
{
    if (!systemPanel_.Add())
        return false;
    const int slot = system_.GetCount() - 1;
    deviceListPanel_.AddRow();
    FillRow(slot);
    deviceListPanel_.SetStatus(slot, CDeviceListPanel::kOnline);
    system_.SetFound(system_.GetCount());
    if (!history_.IsRecording())
        TakeBaseline();
    return true;
}

void CConsole::FillRow(int i)
{
    const LoudspeakerData& loudspeaker = system_.Record(i);
    deviceListPanel_.SetName(i, loudspeaker.info.Name());
    deviceListPanel_.SetNumber(i, system_.DeviceId(i));
    deviceListPanel_.SetGroup(i, loudspeaker.info.group);
    deviceListPanel_.SetRowMode(i, loudspeaker.mode);
}

void CConsole::ShowMode(int i)
{
    const int mode = system_.Record(i).mode;
    deviceListPanel_.SetRowMode(i, mode);
    if (i != system_.GetCurrent())
        return;
    if (CControl* mute = editPanel_.Control(E::kIdMute))
        mute->UpdateValue(mode == kModeMuted ? 1.0f : 0.0f);
    if (CControl* solo = editPanel_.Control(E::kIdSolo))
        solo->UpdateValue(mode == kModeSoloed ? 1.0f : 0.0f);
}

// ---------------------------------------------------------------- replies

void CConsole::MarkAnswered(int slot)
{
    if (slot < 0 || slot >= system_.GetCount())
        return;
    systemPanel_.SetAnswering(slot, true);
    if (deviceListPanel_.StatusCode(slot) != CDeviceListPanel::kOnline)
        deviceListPanel_.SetStatus(slot, CDeviceListPanel::kOnline);
}

void CConsole::OnStatusReply(const line::StatusReply& reply)
{
    const int slot = system_.SlotOfDevice(reply.device);
    MarkAnswered(slot);
    sync_.OnStatusReply(slot);
    if (systemPanel_.Page() == kPageEdit) {
        // The meters are the current loudspeaker's: a silent member asked in
        // between must not show its readings there.
        if (slot < 0 || slot != system_.GetCurrent())
            return;
        editPanel_.UpdateMeter(reply.meterLevel, reply.compLow, reply.compHigh);
        editPanel_.UpdateFeedbackLamps(reply.feedbackFilters);
        return;
    }
    if (slot < 0)
        return;
    deviceListPanel_.SetTemperature(slot, reply.temperature, system_.Record(slot).model);
    deviceListPanel_.SetProtection(slot, reply.protection);
}

void CConsole::OnInfoBlockReply(const line::InfoBlockReply& reply)
{
    const int slot = system_.SlotForReply(reply.device, scan_.IsScanning());
    if (slot < 0)
        return;
    MarkAnswered(slot);
    // What the editor has of a loudspeaker edited while the line was lost
    // goes to it, not the other way.
    if (!scan_.IsScanning() && sync_.KeepsOwnInfo(slot))
        return;
    system_.ReadInfoPayload(slot, reply.device, reply.payload);
    if (!scan_.IsScanning())
        FillRow(slot);
    if (!history_.IsRecording())
        TakeBaseline();
}

void CConsole::OnSettingsBlockReply(const line::SettingsBlockReply& reply)
{
    const int slot = system_.SlotForReply(reply.device, scan_.IsScanning());
    if (slot < 0)
        return;
    MarkAnswered(slot);
    // Read back after a lost line: taken, sent over or asked about there.
    if (!scan_.IsScanning() && sync_.OnSettingsReply(slot, reply.payload))
        return;
    system_.ReadSettingsPayload(slot, reply.payload);
    sync_.Known(slot, reply.payload);
    if (!history_.IsRecording())
        TakeBaseline();
}

void CConsole::OnIdentityReply(const line::IdentityReply& reply)
{
    const int slot = system_.SlotForReply(reply.device, scan_.IsScanning());
    if (slot < 0)
        return;
    system_.Record(slot).status = reply.status;
    MarkAnswered(slot);
    if (slot == system_.GetCurrent())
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
    const int slot = system_.SlotOfDevice(device);
    if (slot < 0)
        return;
    // One missed reply makes the slot one the polling asks again; only the
    // third in a row shows it offline.
    system_.NoteMissedReply(slot);
    sync_.OnMissedReply(slot);
    if (!system_.IsShownOffline(slot))
        return;
    systemPanel_.SetAnswering(slot, false);
    if (deviceListPanel_.StatusCode(slot) != CDeviceListPanel::kOffline)
        deviceListPanel_.SetStatus(slot, CDeviceListPanel::kOffline);
}

// ---------------------------------------------------------------- status polling

void CConsole::StartStatusPolling()
{
    polling_.Start();
}

void CConsole::StopStatusPolling()
{
    polling_.Stop();
    // Whatever held it is over by the next start.
    polling_.Hold(false);
}
