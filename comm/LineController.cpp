#include "comm/LineController.h"

#include "comm/Frames.h"
#include "comm/LineClient.h"

#include <algorithm>
#include <optional>
#include <utility>

// The budget looks ahead as far as the pacer's next tick.
static_assert(CLineBudget::kLookAheadUs == std::int64_t{CLineController::kPacingPeriodMs} * 1000);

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
    budget_.SetBaudRate(kBaudRate);
    budget_.Reset();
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
    pacerAsleep_ = false;
    pacerLastMs_ = timers_.NowMs();
    pacingTimer_ = timers_.StartPeriodic(kPacingPeriodMs, [this] { PacerTick(); });
    return pacingTimer_ != 0;
}

void CLineController::StopPacing()
{
    StopReplyTimer();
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
    const std::size_t dropped = queue_.Dropped();
    const CSendQueue::Latest done = queue_.EnqueueLatest(frame, CSendQueue::Setting{key->parameter, key->address});
    if (done == CSendQueue::Latest::Unneeded)
        return false;
    Queued(dropped);
    return done != CSendQueue::Latest::Withdrawn;
}

void CLineController::Queued(std::size_t droppedBefore)
{
    if (queue_.Dropped() != droppedBefore)
        ForgetSentSettings();
    Kick();
}

void CLineController::Kick()
{
    const ITimerService::Handle timer = pacingTimer_;
    // While a request written at once awaits its reply nothing else may go,
    // and its timer, not the pacer, keeps the time.
    if (timer == 0 || replyTimer_ != 0)
        return;
    // A free line takes the frame at once, on this thread: the pacer has
    // slept for a whole tick, so its beat has nothing to space, and the line
    // has carried nothing for as long.
    const std::int64_t nowMs = timers_.NowMs();
    if (pacerAsleep_ && nowMs - pacerLastMs_ >= kPacingPeriodMs &&
        budget_.QuietFor(nowMs * 1000, std::int64_t{kPacingPeriodMs} * 1000)) {
        queue_.WriteNow([this](std::span<const std::uint8_t> frame) { WriteDirect(frame); },
                        [this](std::size_t bytes) { return LineTakes(bytes); });
        if (!queue_.Ready()) {
            StartReplyTimer();
            return;
        }
        if (queue_.Size() == 0)
            return;
    }
    pacerAsleep_ = false;
    timers_.ResumePeriodic(timer);
}

void CLineController::StartReplyTimer()
{
    StopReplyTimer();
    replyTimer_ = timers_.StartWindowTimer(kPacingPeriodMs * (CSendQueue::kWaitTicks + 1), [this] { OnReplyTimer(); });
    if (replyTimer_ == 0 && pacingTimer_ != 0) {
        // Without a timer of its own the pacer counts the ticks.
        pacerAsleep_ = false;
        timers_.ResumePeriodic(pacingTimer_);
    }
}

void CLineController::StopReplyTimer()
{
    if (replyTimer_ != 0)
        timers_.StopWindowTimer(std::exchange(replyTimer_, 0));
}

void CLineController::OnReplyTimer()
{
    StopReplyTimer();
    if (const std::optional<std::uint8_t> device = queue_.TimeOutAwaited()) {
        Note({LineEventKind::ReplyTimeout, *device, (CSendQueue::kWaitTicks + 1) * kPacingPeriodMs});
        PostTimeout(0, *device);
        PostTimeout(1, *device);
    }
    // What waited behind the request goes now, as the pacer's time-out tick
    // would write it.
    if (queue_.Size() != 0)
        Kick();
}

bool CLineController::LineTakes(std::size_t)
{
    return budget_.MayWrite(NowUs(), link_.OutputWaiting());
}

void CLineController::ClearQueue()
{
    StopReplyTimer();
    queue_.Clear();
    ForgetSentSettings();
}

int CLineController::WriteDirect(std::span<const std::uint8_t> frame)
{
    const int written = link_.Write(frame.data(), static_cast<int>(frame.size()));
    budget_.Wrote(frame.size(), NowUs());
    return written;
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
    if (observer_ != nullptr)
        observers_.Remove(observer_);
    observer_ = observer;
    observers_.Add(observer);
    AttachObservers();
}

void CLineController::AddObserver(ILineObserver* observer)
{
    if (observer == nullptr)
        return;
    observers_.Add(observer);
    ++added_;
    AttachObservers();
}

void CLineController::RemoveObserver(ILineObserver* observer)
{
    if (observer == nullptr)
        return;
    // Waits for a call into it on another thread to end.
    observers_.Remove(observer);
    added_ = std::max(0, added_ - 1);
    AttachObservers();
}

void CLineController::AttachObservers()
{
    link_.SetObserver(added_ > 0 ? &observers_ : observer_);
}

void CLineController::Note(const LineEvent& event)
{
    if (ILineObserver* observer = link_.Observer())
        observer->OnLineEvent(event);
}

void CLineController::OnSerialRxReady(CSerialLink& link, std::uint32_t)
{
    // In pieces rather than byte by byte: each read re-arms the watch. A
    // read that leaves room took everything there was; another would only
    // find nothing.
    std::uint8_t bytes[256];
    bool answered = false;
    for (int taken = 0, n = static_cast<int>(sizeof bytes);
         taken < kReadLimit && n == static_cast<int>(sizeof bytes);) {
        n = link.Read(bytes, static_cast<int>(sizeof bytes));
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
            answered = true;
            dispatcher_.Dispatch(assembler_.Frame());
        }
    }
    if (answered && replyTimer_ != 0 && queue_.Ready()) {
        // The request written at once has its answer: what waited behind it
        // goes, and the pacer, asleep all the while, is not woken for it.
        StopReplyTimer();
        if (queue_.Size() != 0)
            Kick();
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
    pacerLastMs_ = timers_.NowMs();
    const std::optional<std::uint8_t> timedOut =
        queue_.Tick([this](std::span<const std::uint8_t> frame) { WriteDirect(frame); },
                    // Nothing to write and no reply to count ticks for: sleep until the
                    // next Enqueue.
                    [this] {
                        pacerAsleep_ = true;
                        timers_.SuspendPeriodic(pacingTimer_);
                    },
                    [this](std::size_t bytes) { return LineTakes(bytes); });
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
