/*
 * Turns the session's event-driven work into calls that return once a step is over. Open, Scan and
 * Flush start something on the session, then run a nested event loop in RunUntil until a flag or
 * the queue shows the end. connecting_, scanning_ and lost_ carry the news from the listener
 * callbacks to the waiting call, so they must be set before the wait begins. Open comes first,
 * then Scan, which fills the records; RequestStatus and Flush work on the line those leave behind,
 * and Close ends scan and recovery before shutting the line down.
 */
#include "tools/ctl/CtlLine.h"

#include "session/PortMessages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

CCtlLine::CCtlLine(ITimerService& timers, ISerialPorts& ports, IDialogs& dialogs)
    : timers_(timers), session_(timers, ports, dialogs)
{
    session_.AddListener(this);
}

CCtlLine::~CCtlLine()
{
    session_.RemoveListener(this);
    session_.StopScan();
    session_.Line().CancelRecovery();
}

bool CCtlLine::Open(int portNumber)
{
    CLineController& line = session_.Line();
    if (session_.Connect(portNumber))
        return true;
    // Connect also returns false while a network line is still connecting, so only a link that is
    // not connecting counts as failed here.
    if (!line.Link().IsConnecting())
        return false;
    // A network line connects in the background; its own time-outs end the wait.
    connecting_ = true;
    RunUntil([this] { return !connecting_; }, kConnectWaitMs);
    if (connecting_) {
        connecting_ = false;
        return false;
    }
    // A failed connection clears connecting_ just as a made one does, so the link's state decides
    // the result.
    return line.Link().State() == LinkState::Polling;
}

void CCtlLine::OnLineEvent(int event)
{
    switch (event) {
    case CSystemSession::kLineConnected:
    case CSystemSession::kConnectFailed:
        connecting_ = false;
        break;
    case CSystemSession::kLineSettingsRefused:
        settingsRefused_ = true;
        break;
    case CSystemSession::kScanCut:
        scanning_ = false;
        break;
    case CSystemSession::kLineLost:
        // A command does not wait for the line to come back.
        lost_ = true;
        if (!keepsLine_)
            session_.Line().CancelRecovery();
        break;
    case CSystemSession::kLineBack:
        lost_ = false;
        break;
    default:
        break;
    }
}

std::string CCtlLine::Problem(const std::string& named) const
{
    const CSerialLink& link = session_.Line().Link();
    return portmessages::CommandLineProblemText(named, link.DevicePath(), link.OpenError(), lost_, heard_);
}

bool CCtlLine::RunUntil(const std::function<bool()>& done, int timeoutMs, int checkMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    bool finished = false;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            finished = true;
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.quit(); });
    check.start(checkMs);
    loop.exec();
    // The condition is asked once more because it may have come true between the last check and
    // the time-out.
    return finished || done();
}

void CCtlLine::OnScanProbe(std::uint8_t id, int)
{
    if (probing_)
        probing_(id);
}

void CCtlLine::OnScanEnded()
{
    scanning_ = false;
    // A command polls nothing on its own beat: it asks when it needs to.
    if (!keepsLine_)
        session_.StopPolling();
}

void CCtlLine::KeepLine()
{
    keepsLine_ = true;
    if (!lost_ && session_.System().GetCount() > 0)
        session_.StartPolling();
}

int CCtlLine::Scan(const std::function<void(int id)>& probing, CDeviceScan::Ids ids)
{
    status_.fill(std::nullopt);
    probing_ = probing;
    scanning_ = true;
    // probing_ and scanning_ are set before the start, so that a callback made from inside
    // StartScanOf already finds them.
    if (session_.StartScanOf(ids) != CSystemSession::ScanStart::Started) {
        scanning_ = false;
        probing_ = {};
        return 0;
    }
    // Sixteen IDs of six ticks each; a line lost on the way ends it.
    RunUntil([this] { return !scanning_ || lost_; }, 2 * CDeviceScan::kIds * 6 * CDeviceScan::kTickMs + 2000);
    if (scanning_)
        session_.StopScan();
    scanning_ = false;
    // The callback may refer to the caller's locals, as ScanLine's refers to its progress bar, so
    // it must not be kept past this call.
    probing_ = {};
    CLoudspeakerSystem& system = session_.System();
    const int found = system.GetCount();
    if (found != 0 && !lost_ && !session_.Line().IsPacing())
        session_.Line().StartPacing();
    return found;
}

void CCtlLine::RequestStatus()
{
    const CLoudspeakerSystem& system = session_.System();
    const int found = std::min(system.GetFound(), system.GetCount());
    for (int i = 0; i < found; ++i)
        session_.Line().Send(line::StatusRequest{system.StatusAddress(i)});
    Flush();
}

void CCtlLine::Send(const line::Message& message)
{
    session_.Line().Send(message);
}

void CCtlLine::SendSetting(const line::Message& message)
{
    session_.Line().SendSetting(message);
}

bool CCtlLine::Flush(int timeoutMs)
{
    CLineController& line = session_.Line();
    // A line that is lost or not polling would leave the queue standing, and the wait would only
    // run into its time-out.
    if (lost_ || line.Link().State() != LinkState::Polling)
        return false;
    if (!line.IsPacing())
        line.StartPacing();
    return RunUntil([this, &line] { return lost_ || (line.Queue().Size() == 0 && line.Queue().Ready()); }, timeoutMs) &&
           !lost_;
}

void CCtlLine::Close()
{
    CLineController& line = session_.Line();
    session_.StopScan();
    line.CancelRecovery();
    if (line.Link().State() == LinkState::Polling)
        line.Shutdown();
}

const std::optional<line::StatusReply>& CCtlLine::Status(int slot) const
{
    // Static, because the method returns a reference and a slot out of range has no element to
    // refer to.
    static const std::optional<line::StatusReply> none;
    return CLoudspeakerSystem::IsSlot(slot) ? status_[static_cast<std::size_t>(slot)] : none;
}

void CCtlLine::OnStatus(int slot, const line::StatusReply& reply)
{
    if (CLoudspeakerSystem::IsSlot(slot))
        status_[static_cast<std::size_t>(slot)] = reply;
}
