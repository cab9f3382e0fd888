#pragma once

#include "comm/FrameAssembler.h"
#include "comm/FrameDispatcher.h"
#include "comm/LineRecovery.h"
#include "comm/SendQueue.h"
#include "comm/SerialLink.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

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
    // be opened (the link says why); nothing is started then.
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

    // Queues a frame for the pacer; `noReply` false holds the queue until a
    // reply or the time-out.
    void Enqueue(std::span<const std::uint8_t> frame, bool noReply);
    void ClearQueue() { queue_.Clear(); }
    // Writes a frame at once, past the queue.
    int WriteDirect(std::span<const std::uint8_t> frame);

    // While set, received bytes go to `receiver` one by one instead of the
    // frame assembler: a loudspeaker's loader answers in single bytes, not
    // frames. Empty gives the bytes back to the assembler.
    using RawReceiver = std::function<void(std::uint8_t)>;
    void SetRawReceiver(RawReceiver receiver);
    bool HasRawReceiver() const { return static_cast<bool>(rawReceiver_); }

    CSerialLink& Link() { return link_; }
    const CSerialLink& Link() const { return link_; }
    const CSendQueue& Queue() const { return queue_; }
    CFrameDispatcher& Dispatcher() { return dispatcher_; }

private:
    void OnSerialRxReady(CSerialLink& link, std::uint32_t pending) override;
    void OnSerialLineError(CSerialLink& link, std::uint32_t errors) override;
    void OnSerialLineLost(CSerialLink& link) override;
    bool OpenAndStart(int portNumber);
    bool Reopen();
    void PacerTick();
    void PostTimeout(int code, std::uint8_t device);

    ITimerService& timers_;
    ILineClient& client_;
    CSerialLink link_;
    CFrameAssembler assembler_;
    CFrameDispatcher dispatcher_;
    CSendQueue queue_;
    ITimerService::Handle pacingTimer_ = 0;
    CLineRecovery recovery_;
    RawReceiver rawReceiver_;
    // Posted notices run only while the controller still exists.
    std::shared_ptr<CLineController*> self_;
};
