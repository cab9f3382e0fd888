#include "tools/ctl/CtlLine.h"

#include "session/PortMessages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

CCtlLine::CCtlLine(ITimerService& timers, ISerialPorts& ports)
    : timers_(timers), line_(timers, ports, *this), scan_(timers, line_, system_,
                                                          CLineScan::Events{[this](std::uint8_t id, int) {
                                                                                if (probing_)
                                                                                    probing_(id);
                                                                            },
                                                                            [this] { scanning_ = false; }})
{
}

CCtlLine::~CCtlLine()
{
    scan_.Stop();
    line_.CancelRecovery();
}

bool CCtlLine::Open(int portNumber)
{
    if (line_.Connect(portNumber))
        return true;
    if (!line_.Link().IsConnecting())
        return false;
    // A network line connects in the background; its own time-outs end the wait.
    connecting_ = true;
    RunUntil([this] { return !connecting_; }, kConnectWaitMs);
    if (connecting_) {
        connecting_ = false;
        return false;
    }
    return line_.Link().State() == LinkState::Polling;
}

void CCtlLine::OnLineConnected()
{
    connecting_ = false;
}

void CCtlLine::OnConnectFailed()
{
    connecting_ = false;
}

void CCtlLine::OnLineSettingsRefused()
{
    settingsRefused_ = true;
}

std::string CCtlLine::Problem() const
{
    const CSerialLink& link = line_.Link();
    return portmessages::ProblemText(link.PortName(), link.DevicePath(), link.OpenError(), lost_);
}

std::string CCtlLine::PortText() const
{
    const CSerialLink& link = line_.Link();
    return link.DevicePath().empty() ? link.PortName() : link.PortName() + " (" + link.DevicePath() + ")";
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
    return finished || done();
}

int CCtlLine::Scan(const std::function<void(int id)>& probing)
{
    // What the SCAN key clears before the probes begin.
    system_.Clear();
    status_.fill(std::nullopt);
    probing_ = probing;
    scanning_ = true;
    scan_.Start();
    // Sixteen IDs of six ticks each; a line lost on the way ends it.
    RunUntil([this] { return !scanning_ || lost_; }, 2 * CDeviceScan::kIds * 6 * CDeviceScan::kTickMs + 2000);
    if (scanning_)
        scan_.Stop();
    scanning_ = false;
    probing_ = {};
    const int found = system_.GetCount();
    if (found != 0 && !lost_)
        line_.StartPacing();
    return found;
}

void CCtlLine::RequestStatus()
{
    const int found = std::min(system_.GetFound(), system_.GetCount());
    asked_.fill(false);
    for (int i = 0; i < found; ++i) {
        asked_[static_cast<std::size_t>(i)] = true;
        line_.Send(line::StatusRequest{system_.StatusAddress(i)});
    }
    Flush();
}

void CCtlLine::Send(const line::Message& message)
{
    line_.Send(message);
}

void CCtlLine::SendSetting(const line::Message& message)
{
    line_.SendSetting(message);
}

bool CCtlLine::Flush(int timeoutMs)
{
    if (lost_ || line_.Link().State() != LinkState::Polling)
        return false;
    if (!line_.IsPacing())
        line_.StartPacing();
    return RunUntil([this] { return lost_ || (line_.Queue().Size() == 0 && line_.Queue().Ready()); }, timeoutMs) &&
           !lost_;
}

void CCtlLine::Close()
{
    scan_.Stop();
    line_.CancelRecovery();
    if (line_.Link().State() == LinkState::Polling)
        line_.Shutdown();
}

const std::optional<line::StatusReply>& CCtlLine::Status(int slot) const
{
    static const std::optional<line::StatusReply> none;
    return CLoudspeakerSystem::IsSlot(slot) ? status_[static_cast<std::size_t>(slot)] : none;
}

void CCtlLine::OnReplyTimeout(int code, int device)
{
    if (code != 1 || scanning_)
        return;
    const int slot = system_.SlotOfDevice(device);
    if (slot >= 0)
        system_.SetAnswering(slot, false);
}

void CCtlLine::OnStatusReply(const line::StatusReply& reply)
{
    const int slot = system_.SlotOfDevice(reply.device);
    if (slot < 0)
        return;
    system_.SetAnswering(slot, true);
    status_[static_cast<std::size_t>(slot)] = reply;
}

void CCtlLine::OnInfoBlockReply(const line::InfoBlockReply& reply)
{
    const int slot = system_.SlotForReply(reply.device, scan_.IsScanning());
    if (slot < 0)
        return;
    system_.ReadInfoPayload(slot, reply.device, reply.payload);
    if (slot < system_.GetCount())
        system_.SetAnswering(slot, true);
}

void CCtlLine::OnSettingsBlockReply(const line::SettingsBlockReply& reply)
{
    const int slot = system_.SlotForReply(reply.device, scan_.IsScanning());
    if (slot < 0)
        return;
    system_.ReadSettingsPayload(slot, reply.payload);
    if (slot < system_.GetCount())
        system_.SetAnswering(slot, true);
}

void CCtlLine::OnIdentifyReply(const line::IdentifyReply& reply)
{
    // As the editor takes it: the first reply of each loudspeaker in a scan
    // joins the next free slot with what it sent before.
    if (!scan_.TakeIdentify(reply.device))
        return;
    const int slot = system_.TakeIdentified(reply.device, reply.model);
    if (slot < 0 || !system_.Add())
        return;
    system_.SetFound(system_.GetCount());
    system_.SetAnswering(slot, true);
    system_.Select(slot);
}

void CCtlLine::OnIdentityReply(const line::IdentityReply& reply)
{
    const int slot = system_.SlotForReply(reply.device, scan_.IsScanning());
    if (slot >= 0)
        system_.Record(slot).status = reply.status;
}

void CCtlLine::OnLineLost()
{
    lost_ = true;
    line_.CancelRecovery();
}
