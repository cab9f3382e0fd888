#pragma once

#include "comm/FrameAssembler.h"
#include "comm/FrameDispatcher.h"
#include "comm/LineBudget.h"
#include "comm/LineMessages.h"
#include "comm/LineObservers.h"
#include "comm/LineRecovery.h"
#include "comm/SendQueue.h"
#include "comm/SerialLink.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class ILineClient;

// Reply time-out notice, the program's private message base itself.
inline constexpr std::uint32_t WM_REPLY_TIMEOUT = 0x400;

// Everything between the main window and the line: the serial link, the
// frame assembler and dispatcher, the send queue and its pacer, the connect
// and shutdown sequences, and bringing a lost line back. Replies, time-outs
// and the line's loss and return reach the client on the window thread.
class CLineController final : private ISerialLinkTarget {
public:
    static constexpr int kPacingPeriodMs = 5;
    static constexpr std::uint32_t kBaudRate = 19200;

    CLineController(ITimerService& timers, ISerialPorts& ports, ILineClient& client);
    ~CLineController() override;
    CLineController(const CLineController&) = delete;
    CLineController& operator=(const CLineController&) = delete;

    // Brings the link into use on port `portNumber` (19200 bit/s, 8N1),
    // polling and pacing, and ends any attempt to bring a lost line back.
    // The caller stops its status polling first. False when the port cannot
    // be opened (the link says why); nothing is started then. A network
    // line connects in the background: false with the link connecting, and
    // the client hears OnLineConnected or OnConnectFailed.
    bool Connect(int portNumber);
    // Tells the loudspeakers the editor goes offline, stops pacing, closes
    // the link and empties the queue.
    void Shutdown();

    // True from the loss of the device until the line is back or Connect
    // or Shutdown ran; meanwhile the same port is tried once a second.
    bool IsLineLost() const { return recovery_.IsActive(); }
    // Stops trying to bring a lost line back (the window closes).
    void CancelRecovery() { recovery_.Cancel(); }
    int ReopenAttempts() const { return recovery_.Attempts(); }

    bool StartPacing();
    void StopPacing();
    bool IsPacing() const { return pacingTimer_ != 0; }
    // The pacer's timer, 0 while not pacing.
    ITimerService::Handle PacingTimer() const { return pacingTimer_; }

    // Queues a frame for the pacer, or writes it at once when the line is
    // free; `noReply` false holds the queue until a reply or the time-out.
    // On the window thread.
    void Enqueue(std::span<const std::uint8_t> frame, bool noReply);
    // Queues a message for the pacer (or writes it at once when the line is
    // free); a status request holds the queue until its reply or the
    // time-out.
    void Send(const line::Message& message);
    // Queues a message that sets one value (a settings value, an
    // information byte, a crossover parameter; line::SettingOf): nothing
    // when it is what the line last carried (or will carry) for that value
    // and nothing since may have changed the loudspeakers' copy; in the
    // place of an unsent frame for the same value and address when one
    // waits, withdrawing that one instead when the line carries the value
    // already (CSendQueue::EnqueueLatest); else at the end. Any other
    // message is queued as Send queues it. False when nothing was queued.
    bool SendSetting(const line::Message& message);
    // The loudspeakers' copy may have changed (a whole block, a scan,
    // another current loudspeaker, LINK ...): every value goes out again,
    // also where it repeats. The queue forgets by itself whenever a queued
    // frame may not have gone out (cleared, dropped, a reply missing).
    void ForgetSentSettings() { queue_.ForgetWritten(); }
    void ClearQueue();
    // Writes a frame (or a message) at once, past the queue, and counts its
    // bytes against the line's budget; the queue writes through it too.
    int WriteDirect(std::span<const std::uint8_t> frame);
    int WriteDirect(const line::Message& message);

    // While set, received bytes go to `receiver` one by one instead of the
    // frame assembler: a loudspeaker's loader answers in single bytes, not
    // frames. Empty gives the bytes back to the assembler.
    using RawReceiver = std::function<void(std::uint8_t)>;
    void SetRawReceiver(RawReceiver receiver);
    bool HasRawReceiver() const { return static_cast<bool>(rawReceiver_); }

    // Hears the link's bytes and the line's events (time-outs, loss and
    // return) while set; null when nobody listens. The window's line
    // monitor is this one; others are added beside it.
    void SetObserver(ILineObserver* observer);
    // Further observers, told the same. Once removed, one is told nothing.
    void AddObserver(ILineObserver* observer);
    void RemoveObserver(ILineObserver* observer);
    // Tells the observer, if any, of an event the caller knows of (a scan,
    // a transfer). Never waits.
    void Note(const LineEvent& event);

    CSerialLink& Link() { return link_; }
    const CSerialLink& Link() const { return link_; }
    const CSendQueue& Queue() const { return queue_; }
    const CLineBudget& Budget() const { return budget_; }
    CFrameDispatcher& Dispatcher() { return dispatcher_; }

private:
    void OnSerialRxReady(CSerialLink& link, std::uint32_t pending) override;
    void OnSerialLineError(CSerialLink& link, std::uint32_t errors) override;
    void OnSerialLineLost(CSerialLink& link) override;
    void OnSerialOpened(CSerialLink& link, bool opened) override;
    bool OpenAndStart(int portNumber);
    void Started();
    bool Reopen();
    void PacerTick();
    // Whether the line takes another frame now.
    bool LineTakes(std::size_t bytes);
    std::int64_t NowUs() const { return timers_.NowMs() * 1000; }
    // After anything was queued: the pacer wakes if it sleeps, and what the
    // queue had to drop may not have gone out.
    void Queued(std::size_t droppedBefore);
    // Something may go out: at once on a free line, else by the pacer.
    void Kick();
    // A request written at once waits for its reply without the pacer: a
    // window timer gives it the 21 ticks' time.
    void StartReplyTimer();
    void StopReplyTimer();
    void OnReplyTimer();
    void PostTimeout(int code, std::uint8_t device);

    ITimerService& timers_;
    ILineClient& client_;
    CSerialLink link_;
    CFrameAssembler assembler_;
    CFrameDispatcher dispatcher_;
    CSendQueue queue_;
    // Read by the pacer's own tick, which suspends it.
    std::atomic<ITimerService::Handle> pacingTimer_{0};
    // The pacer sleeps (set under the queue's lock as it goes to sleep), and
    // when it last ran, in ms of the timers' clock.
    std::atomic<bool> pacerAsleep_{false};
    std::atomic<std::int64_t> pacerLastMs_{0};
    CLineBudget budget_{kBaudRate};
    // Runs while a request written at once awaits its reply; window thread.
    ITimerService::Handle replyTimer_ = 0;
    CLineRecovery recovery_;
    RawReceiver rawReceiver_;
    // The link has an observer only while someone listens, so a line that
    // nobody watches pays nothing for it: the window's own alone, or the
    // list of all once others are added.
    void AttachObservers();
    ILineObserver* observer_ = nullptr;
    int added_ = 0;
    CLineObservers observers_;
    // Posted notices run only while the controller still exists.
    std::shared_ptr<CLineController*> self_;
};
