#include "comm/LineController.h"

#include "comm/Frames.h"
#include "comm/LineClient.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Bytes taken per bytes-waiting event; the next event brings the rest, so a
// flooding port cannot hold the window thread.
constexpr int kReadLimit = 4096;

} // namespace

CLineController::CLineController(ITimerService& timers, ISerialPorts& ports, ILineClient& client)
    : timers_(timers), client_(client), link_(timers, ports), dispatcher_(client),
      recovery_(
          timers, [this] { return Reopen(); },
          [this] {
              Note({LineEventKind::LineBack});
              client_.OnLineBack();
          }),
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
    // A connect under way is given its time; the next try waits for it.
    if (link_.IsConnecting())
        return false;
    return OpenAndStart(link_.PortNumber());
}

bool CLineController::OpenAndStart(int portNumber)
{
    StopPacing();
    ClearQueue();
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
    Started();
    return true;
}

void CLineController::Started()
{
    assembler_.Reset();
    link_.StartPolling();
    StartPacing();
}

void CLineController::OnSerialOpened(CSerialLink&, bool opened)
{
    const bool lost = recovery_.IsActive();
    if (!opened) {
        // A lost line is simply tried again at the next second.
        if (!lost)
            client_.OnConnectFailed();
        return;
    }
    Started();
    if (!lost) {
        client_.OnLineConnected();
        return;
    }
    recovery_.Cancel();
    client_.OnLineBack();
}

void CLineController::Shutdown()
{
    recovery_.Cancel();
    const std::vector<std::uint8_t> offline = frames::BuildEditorOnline(false);
    WriteDirect(offline);
    StopPacing();
    link_.Close();
    ClearQueue();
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
    const ITimerService::Handle timer = pacingTimer_.exchange(0);
    if (timer != 0)
        timers_.StopPeriodic(timer);
}

void CLineController::Enqueue(std::span<const std::uint8_t> frame, bool noReply)
{
    const std::size_t dropped = queue_.Dropped();
    queue_.Enqueue(frame, noReply);
    Queued(dropped);
}

void CLineController::Send(const line::Message& message)
{
    Enqueue(line::Encode(message), !line::AwaitsReply(message));
}

bool CLineController::SendSetting(const line::Message& message)
{
    const std::vector<std::uint8_t> frame = line::Encode(message);
    const std::optional<line::SettingKey> key = line::SettingOf(message);
    if (!key) {
        Enqueue(frame, !line::AwaitsReply(message));
        return true;
    }
    std::vector<std::uint8_t>& last = lastSent_[key->parameter];
    if (last == frame)
        return false;
    last = frame;
    const std::size_t dropped = queue_.Dropped();
    queue_.EnqueueSetting(frame, CSendQueue::Setting{key->parameter, key->address});
    Queued(dropped);
    return true;
}

void CLineController::Queued(std::size_t droppedBefore)
{
    if (queue_.Dropped() != droppedBefore)
        ForgetSentSettings();
    if (const ITimerService::Handle timer = pacingTimer_)
        timers_.ResumePeriodic(timer);
}

void CLineController::ClearQueue()
{
    queue_.Clear();
    ForgetSentSettings();
}

int CLineController::WriteDirect(std::span<const std::uint8_t> frame)
{
    return link_.Write(frame.data(), static_cast<int>(frame.size()));
}

int CLineController::WriteDirect(const line::Message& message)
{
    return WriteDirect(line::Encode(message));
}

void CLineController::SetRawReceiver(RawReceiver receiver)
{
    rawReceiver_ = std::move(receiver);
    // Neither side may take over the other's partial frame.
    assembler_.Reset();
}

void CLineController::SetObserver(ILineObserver* observer)
{
    observer_.store(observer, std::memory_order_release);
    link_.SetObserver(observer);
}

void CLineController::Note(const LineEvent& event)
{
    if (ILineObserver* observer = observer_.load(std::memory_order_acquire))
        observer->OnLineEvent(event);
}

void CLineController::OnSerialRxReady(CSerialLink& link, std::uint32_t)
{
    // In pieces rather than byte by byte: each read re-arms the watch.
    std::uint8_t bytes[256];
    for (int taken = 0; taken < kReadLimit;) {
        const int n = link.Read(bytes, static_cast<int>(sizeof bytes));
        if (n <= 0)
            break;
        taken += n;
        for (int i = 0; i < n && link.State() != LinkState::Closed; ++i) {
            if (rawReceiver_) {
                // A copy: the receiver may hand the bytes back while it runs.
                const RawReceiver receiver = rawReceiver_;
                receiver(bytes[i]);
                continue;
            }
            if (!assembler_.Feed(bytes[i]))
                continue;
            // Whatever frame arrives answers the request the queue waits for.
            queue_.ReleaseAwaited();
            dispatcher_.Dispatch(assembler_.Frame());
        }
    }
}

void CLineController::OnSerialLineError(CSerialLink&, std::uint32_t errors)
{
    // The port's error bits carry nothing the editor acts on (a damaged
    // frame fails its checksum or never completes); a device server that
    // will not set the line is for the user to hear.
    if ((errors & kLineSettingsRefused) != 0)
        client_.OnLineSettingsRefused();
}

void CLineController::OnSerialLineLost(CSerialLink&)
{
    // Nothing queued for the loudspeakers means anything once the line is
    // back: the status poll asks afresh.
    StopPacing();
    ClearQueue();
    link_.Close();
    assembler_.Reset();
    recovery_.Start();
    Note({LineEventKind::LineLost});
    client_.OnLineLost();
}

void CLineController::PacerTick()
{
    const std::optional<std::uint8_t> timedOut = queue_.Tick(
        [this](std::span<const std::uint8_t> frame) { link_.Write(frame.data(), static_cast<int>(frame.size())); },
        // Nothing to write and no reply to count ticks for: sleep until the
        // next Enqueue.
        [this] { timers_.SuspendPeriodic(pacingTimer_); });
    if (!timedOut)
        return;
    // Heard on the pacer's thread, when it happens.
    Note({LineEventKind::ReplyTimeout, *timedOut, (CSendQueue::kWaitTicks + 1) * kPacingPeriodMs});
    PostTimeout(0, *timedOut);
    PostTimeout(1, *timedOut);
}

void CLineController::PostTimeout(int code, std::uint8_t device)
{
    timers_.PostToWindow([weak = std::weak_ptr<CLineController*>(self_), code, device] {
        const std::shared_ptr<CLineController*> alive = weak.lock();
        if (!alive)
            return;
        // The silent loudspeaker may have missed what went out before.
        (*alive)->ForgetSentSettings();
        (*alive)->client_.OnReplyTimeout(code, device);
    });
}
