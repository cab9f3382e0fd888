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
    if (session_.Connect(serialPort_))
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

void CConsole::OnLineEvent(int event)
{
    const CSerialLink& link = line_.Link();
    switch (event) {
    case CSystemSession::kScanCut:
        // A scan cannot go on without the line: it ended with what answered
        // so far, and the window takes input again.
        systemPanel_.ScanButton().UpdateValue(0.0f);
        inputBlock_ = 0;
        statusText_ = 1;
        editPanel_.ShowCompareSet(false);
        break;
    case CSystemSession::kLineLost:
        OnLineLost();
        break;
    case CSystemSession::kLineBack:
        // The rows come back online as the loudspeakers answer.
        SetStatusLines("LINE BACK", link.PortName());
        break;
    case CSystemSession::kLineConnected:
        SetStatusLines(link.PortName() + " connected", link.DevicePath());
        if (session_.ScanWaitsForLine() && systemPanel_.ScanButton().GetValue() == 1.0f)
            StartScan();
        break;
    case CSystemSession::kConnectFailed:
        ShowPortClosed();
        if (!session_.ScanWaitsForLine())
            break;
        systemPanel_.ScanButton().UpdateValue(0.0f);
        // This runs from the connect's posted result, not inside reception,
        // so the message box may wait for the user here.
        ExplainClosedLine();
        break;
    case CSystemSession::kLineSettingsRefused:
        SetStatusLines(portmessages::SettingsRefusedText(link.PortName()), link.DevicePath());
        break;
    default:
        break;
    }
}

void CConsole::OnLineLost()
{
    transfers_.OnLineLost();
    for (int i = 0; i < deviceListPanel_.GetRowCount(); ++i)
        deviceListPanel_.SetStatus(i, CDeviceListPanel::kOffline);
    SetStatusLines("LINE LOST", line_.Link().PortName());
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
    // A title that names the line names the one now in use.
    UpdateTitle();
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
