#include "app/Console.h"
#include "session/PortMessages.h"

#include <utility>

// The port as the user meets it: why it is not in use, the line going away
// and coming back, and choosing the device behind each COM port. The line's
// own state is CLineController's; this only shows it.

namespace {

constexpr const char* kPortsSection = "Ports";
constexpr const char* kEditorCaption = "Loudspeakers System Editor";

} // namespace

bool CConsole::Connect()
{
    // Nothing queued for the old port may go out on the new one.
    StopStatusPolling();
    scanWhenConnected_ = false;
    if (line_.Connect(serialPort_))
        return true;
    ShowPortClosed();
    return false;
}

void CConsole::ShowPortClosed()
{
    const CSerialLink& link = line_.Link();
    SetStatusLines(portmessages::StatusText(link.PortName(), link.OpenError()), link.DevicePath());
}

void CConsole::ExplainClosedLine()
{
    const CSerialLink& link = line_.Link();
    const std::string text =
        portmessages::ProblemText(link.PortName(), link.DevicePath(), link.OpenError(), line_.IsLineLost());
    platform_.dialogs->MessageBox(text, kEditorCaption, MessageButtons::Ok, MessageIcon::Exclamation);
}

bool CConsole::LoudspeakersKnown() const
{
    return !scan_.IsScanning() && scan_.FoundCount() > 0;
}

void CConsole::OnLineLost()
{
    transfers_.OnLineLost();
    // A scan cannot go on without the line: it ends with what answered so
    // far, and the window takes input again.
    if (scan_.IsScanning()) {
        scan_.Stop();
        systemPanel_.ScanButton().UpdateValue(0.0f);
        inputBlock_ = 0;
        statusText_ = 1;
        ResetCompareSets();
        TakeBaseline();
    }
    StopStatusPolling();
    // From here edits wait for the line's return instead of going into it.
    sync_.OnLineLost();
    projectSending_.OnLineLost();
    for (int i = 0; i < deviceListPanel_.GetRowCount(); ++i)
        deviceListPanel_.SetStatus(i, CDeviceListPanel::kOffline);
    SetStatusLines("LINE LOST", line_.Link().PortName());
}

void CConsole::OnLineBack()
{
    SetStatusLines("LINE BACK", line_.Link().PortName());
    // The rows come back online as the loudspeakers answer. Each known one
    // is asked again what it holds first; the polling's beat starts, and it
    // asks nothing until all had their turn.
    if (!LoudspeakersKnown())
        return;
    StartStatusPolling();
    polling_.Hold(true);
    sync_.OnLineBack(system_.GetFound());
}

void CConsole::OnLineConnected()
{
    const CSerialLink& link = line_.Link();
    SetStatusLines(link.PortName() + " connected", link.DevicePath());
    if (std::exchange(scanWhenConnected_, false) && systemPanel_.ScanButton().GetValue() == 1.0f) {
        StartScan();
        return;
    }
    if (LoudspeakersKnown())
        StartStatusPolling();
}

void CConsole::OnConnectFailed()
{
    ShowPortClosed();
    if (!std::exchange(scanWhenConnected_, false))
        return;
    systemPanel_.ScanButton().UpdateValue(0.0f);
    // This runs from the connect's posted result, not inside reception, so
    // the message box may wait for the user here.
    ExplainClosedLine();
}

void CConsole::OnLineSettingsRefused()
{
    const CSerialLink& link = line_.Link();
    SetStatusLines(portmessages::SettingsRefusedText(link.PortName()), link.DevicePath());
}

// ---------------------------------------------------------------- configuration

void CConsole::ShowConfiguration()
{
    PortConfiguration configuration;
    configuration.portIndex = serialPort_ - 1;
    for (int n = 1; n <= PortConfiguration::kPorts; ++n)
        configuration.devices[static_cast<std::size_t>(n - 1)] = platform_.serial->DevicePath(n);
    if (platform_.serialDevices != nullptr)
        configuration.present = platform_.serialDevices->PresentDevices();
    if (!platform_.dialogs->Configuration(configuration))
        return;
    serialPort_ = configuration.portIndex + 1;
    StorePortDevices(configuration);
    // The new port is used at once, and the loudspeakers a scan found are
    // polled again without a new scan.
    if (Connect() && LoudspeakersKnown())
        StartStatusPolling();
}

void CConsole::StorePortDevices(const PortConfiguration& configuration)
{
    bool changed = false;
    for (int n = 1; n <= PortConfiguration::kPorts; ++n) {
        const std::string& chosen = configuration.devices[static_cast<std::size_t>(n - 1)];
        if (chosen.empty() || chosen == platform_.serial->DevicePath(n))
            continue;
        // The user's choice also replaces a device given for this run only.
        platform_.serial->SetPathForThisRun(n, "");
        platform_.settings->SetString(kPortsSection, "COM" + std::to_string(n), chosen);
        changed = true;
    }
    if (changed)
        platform_.settings->Flush();
}
