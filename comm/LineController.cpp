#include "comm/LineController.h"

#include "comm/Frames.h"
#include "comm/LineClient.h"

#include <utility>

namespace {

// Bytes taken per bytes-waiting event; the next poll tick brings the rest,
// so a flooding port cannot hold the window thread.
constexpr int kReadLimit = 4096;

} // namespace

CLineController::CLineController(ITimerService& timers, ISerialPorts& ports, ILineClient& client)
    : timers_(timers), client_(client), link_(timers, ports), dispatcher_(client),
      recovery_(
          timers, [this] { return Reopen(); }, [this] { client_.OnLineBack(); }),
      self_(std::make_shared<CLineController*>(this))
{
    link_.SetTargetWindow(this);
}

CLineController::~CLineController()
{
    recovery_.Cancel();
    StopPacing();
    link_.Close();
}

bool CLineController::Connect(int portNumber)
{
    recovery_.Cancel();
    return OpenAndStart(portNumber);
}

bool CLineController::Reopen()
{
    return OpenAndStart(link_.PortNumber());
}

bool CLineController::OpenAndStart(int portNumber)
{
    StopPacing();
    queue_.Clear();
    link_.Close();
    const bool known = portNumber > 0 && portNumber <= 255;
    link_.SetPortNumber(known ? static_cast<std::uint8_t>(portNumber) : 0);
    link_.SetBaudRate(kBaudRate);
    link_.SetDataBits(8);
    link_.SetParity(0);
    link_.SetStopBits(0);
    link_.SetTargetWindow(this);
    if (!link_.Open())
        return false;
    assembler_.Reset();
    link_.StartPolling();
    StartPacing();
    return true;
}

void CLineController::Shutdown()
{
    recovery_.Cancel();
    const std::vector<std::uint8_t> offline = frames::BuildEditorOnline(false);
    WriteDirect(offline);
    StopPacing();
    link_.Close();
    queue_.Clear();
}

bool CLineController::StartPacing()
{
    if (pacingTimer_ != 0)
        return true;
    pacingTimer_ = timers_.StartPeriodic(kPacingPeriodMs, [this] { PacerTick(); });
    return pacingTimer_ != 0;
}

void CLineController::StopPacing()
{
    if (pacingTimer_ == 0)
        return;
    timers_.StopPeriodic(pacingTimer_);
    pacingTimer_ = 0;
}

void CLineController::Enqueue(std::span<const std::uint8_t> frame, bool noReply)
{
    queue_.Enqueue(frame, noReply);
}

int CLineController::WriteDirect(std::span<const std::uint8_t> frame)
{
    return link_.Write(frame.data(), static_cast<int>(frame.size()));
}

void CLineController::SetRawReceiver(RawReceiver receiver)
{
    rawReceiver_ = std::move(receiver);
    // Neither side may take over the other's partial frame.
    assembler_.Reset();
}

void CLineController::OnSerialRxReady(CSerialLink& link, std::uint32_t)
{
    std::uint8_t byte = 0;
    for (int i = 0; i < kReadLimit && link.Read(&byte, 1) == 1; ++i) {
        if (rawReceiver_) {
            // A copy: the receiver may hand the bytes back while it runs.
            const RawReceiver receiver = rawReceiver_;
            receiver(byte);
            continue;
        }
        if (!assembler_.Feed(byte))
            continue;
        // Whatever frame arrives answers the request the queue waits for.
        queue_.ReleaseAwaited();
        dispatcher_.Dispatch(assembler_.Frame());
    }
}

void CLineController::OnSerialLineError(CSerialLink&, std::uint32_t)
{
    // The error bits carry nothing the editor acts on; a damaged frame fails
    // its checksum or never completes.
}

void CLineController::OnSerialLineLost(CSerialLink&)
{
    // Nothing queued for the loudspeakers means anything once the line is
    // back: the status poll asks afresh.
    StopPacing();
    queue_.Clear();
    link_.Close();
    assembler_.Reset();
    recovery_.Start();
    client_.OnLineLost();
}

void CLineController::PacerTick()
{
    const std::optional<std::uint8_t> timedOut = queue_.Tick(
        [this](std::span<const std::uint8_t> frame) { link_.Write(frame.data(), static_cast<int>(frame.size())); });
    if (!timedOut)
        return;
    PostTimeout(0, *timedOut);
    PostTimeout(1, *timedOut);
}

void CLineController::PostTimeout(int code, std::uint8_t device)
{
    timers_.PostToWindow([weak = std::weak_ptr<CLineController*>(self_), code, device] {
        if (const std::shared_ptr<CLineController*> alive = weak.lock())
            (*alive)->client_.OnReplyTimeout(code, device);
    });
}
