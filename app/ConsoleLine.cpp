#include "app/Console.h"
#include "platform/FreeMemory.h"

#include <algorithm>
#include <cstdio>

// What the session's records and the line do to the screen: the scan's keys
// and status lines, the icons and rows of the members, the loudspeakers'
// replies and time-outs. All of it runs on the window thread; what a reply
// changes in the records is the session's, and this only shows it.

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
    switch (session_.StartScan()) {
    case CSystemSession::ScanStart::WhenConnected:
        // A network line still connecting: the key stays lit and the scan
        // starts once the line is up.
        return false;
    case CSystemSession::ScanStart::LineClosed:
        scanKey.UpdateValue(0.0f);
        ExplainClosedLine();
        return false;
    case CSystemSession::ScanStart::Started:
        break;
    }
    inputBlock_ = kBlockMouse | kBlockKeys;
    statusText_ = 0;
    return true;
}

void CConsole::PressScan()
{
    systemPanel_.ScanButton().UpdateValue(1.0f);
    StartScan();
}

void CConsole::OnScanProbe(std::uint8_t id, int blink)
{
    // The first probe goes out as the scan starts, before the keys are held.
    inputBlock_ = kBlockMouse | kBlockKeys;
    statusText_ = 0;
    SetStatusLines("SCANNING..", ScanIdText(id));
    systemPanel_.ScanButton().UpdateValue(static_cast<float>(blink));
}

void CConsole::OnScanEnded()
{
    const int current = system_.GetCurrent();
    const int n = system_.GetCount();
    if (current < 0) {
        SetStatusLines("SCAN ERROR", "0 devices");
    } else {
        SetStatusLines("SCAN COMPLETED", DeviceCountText(n));
        LoadLoudspeaker(current);
    }
    ShowInfoPage();
    editPanel_.ShowCompareSet(false);
    inputBlock_ = 0;
    statusText_ = 1;
    // The records now hold what the loudspeakers do: nothing would be lost
    // by closing, so the project is not marked changed.
    ReturnFreeMemory();
}

void CConsole::SetStatusLines(const std::string& line1, const std::string& line2)
{
    systemPanel_.StatusLine1().SetText(line1);
    systemPanel_.StatusLine2().SetText(line2);
}

// ---------------------------------------------------------------- members

void CConsole::OnMembersChanged()
{
    shown_ = -1;
    deviceListPanel_.Clear();
    systemPanel_.ShowSystem();
    // The rows follow the slots; a row keeps its line status.
    for (int i = 0; i < system_.GetCount(); ++i) {
        deviceListPanel_.AddRow();
        FillRow(i);
    }
    editPanel_.ShowCompareSet(false);
    // The icons changed either way: the screen must not keep the old ones.
    systemPanel_.InvalidateChildRect({0, 0, systemPanel_.GetWidth(), systemPanel_.GetHeight()});
    if (system_.GetCurrent() >= 0) {
        deviceListPanel_.SelectRow(system_.GetCurrent());
        LoadLoudspeaker(system_.GetCurrent());
    }
}

void CConsole::OnMemberAdded(int slot)
{
    systemPanel_.ShowMembers();
    systemPanel_.ShowModelPicture(slot);
    systemPanel_.SetShownMode(slot, system_.Record(slot).mode);
    systemPanel_.GetLoudspeaker(slot).Invalidate();
    deviceListPanel_.AddRow();
    FillRow(slot);
    deviceListPanel_.SetStatus(slot, CDeviceListPanel::kOnline);
}

void CConsole::OnCurrentChanged()
{
    const int current = system_.GetCurrent();
    if (current < 0)
        return;
    if (current != shown_) {
        systemPanel_.ShowSelected(shown_);
        deviceListPanel_.SelectRow(current);
        LoadLoudspeaker(current);
        return;
    }
    // The current loudspeaker's group: its row, the linked icons, the
    // group display and the information page.
    const int group = system_.Record(current).info.group;
    if (CControl* display = editPanel_.Control(E::kIdGroupDisplay))
        display->UpdateValue(static_cast<float>(group));
    if (CControl* spin = editPanel_.Control(E::kIdGroup))
        spin->UpdateValue(static_cast<float>(group));
    deviceListPanel_.SetGroup(current, group);
    systemPanel_.MarkGroup(system_.GetFound());
    ShowInfoPage();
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

// ---------------------------------------------------------------- records

void CConsole::OnParameterChanged(int slot, ParameterId parameter, int band)
{
    if (slot != system_.GetCurrent() || slot != shown_)
        return;
    editPanel_.ShowParameterOf(parameter, band, system_.Record(slot));
}

void CConsole::OnRecordChanged(int slot)
{
    if (slot < 0 || slot >= system_.GetCount())
        return;
    FillRow(slot);
    systemPanel_.ShowModelPicture(slot);
    if (slot != system_.GetCurrent() || slot != shown_)
        return;
    {
        const CRedrawHold hold = HoldRedraw();
        editPanel_.LoadLoudspeaker(system_.Record(slot));
    }
    editPanel_.ShowCompareSet(session_.CompareSets().HearingB(slot));
    editPanel_.RepaintAll();
    ShowInfoPage();
}

void CConsole::OnModeChanged(int slot)
{
    ShowMode(slot);
    systemPanel_.SetShownMode(slot, system_.Record(slot).mode);
}

void CConsole::OnIdentityChanged(int slot)
{
    if (slot == system_.GetCurrent())
        ShowInfoPage();
}

void CConsole::OnAnsweringChanged(int slot)
{
    if (slot < 0 || slot >= system_.GetCount())
        return;
    if (system_.IsShownOffline(slot)) {
        systemPanel_.ShowAnswering(slot, false);
        if (deviceListPanel_.StatusCode(slot) != CDeviceListPanel::kOffline)
            deviceListPanel_.SetStatus(slot, CDeviceListPanel::kOffline);
        return;
    }
    if (!system_.IsAnswering(slot))
        return;
    systemPanel_.ShowAnswering(slot, true);
    if (deviceListPanel_.StatusCode(slot) != CDeviceListPanel::kOnline)
        deviceListPanel_.SetStatus(slot, CDeviceListPanel::kOnline);
}

void CConsole::OnStatus(int slot, const line::StatusReply& reply)
{
    if (systemPanel_.Page() == kPageEdit) {
        // The meters are the current loudspeaker's: a silent member asked in
        // between must not show its readings there.
        if (slot != system_.GetCurrent())
            return;
        editPanel_.UpdateMeter(reply.meterLevel, reply.compLow, reply.compHigh);
        editPanel_.UpdateFeedbackLamps(reply.feedbackFilters);
        return;
    }
    deviceListPanel_.SetTemperature(slot, reply.temperature, system_.Record(slot).model);
    deviceListPanel_.SetProtection(slot, reply.protection);
}

// ---------------------------------------------------------------- status polling

void CConsole::StartStatusPolling()
{
    session_.StartPolling();
}

void CConsole::StopStatusPolling()
{
    session_.StopPolling();
}
