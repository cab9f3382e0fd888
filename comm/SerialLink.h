#pragma once

#include "comm/LineObserver.h"
#include "platform/SerialDevice.h"
#include "platform/Timers.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CSerialLink;

enum class LinkState : int { Closed = 0, Open = 1, Stopped = 2, Polling = 3 };

// Window events of the link, in the program's private message range.
inline constexpr std::uint32_t WM_SERIAL_RXREADY = 0x403;
inline constexpr std::uint32_t WM_SERIAL_LINEERROR = 0x404;
inline constexpr std::uint32_t WM_SERIAL_LINELOST = 0x405;

// Receives the link's two events, on the window thread.
class ISerialLinkTarget {
public:
    virtual ~ISerialLinkTarget() = default;
    // WM_SERIAL_RXREADY: bytes are waiting (`pending` of them as the device
    // counted, 0 where it was not asked); read them to re-arm the notice.
    virtual void OnSerialRxReady(CSerialLink& link, std::uint32_t pending) = 0;
    // WM_SERIAL_LINEERROR: the port's error bits.
    virtual void OnSerialLineError(CSerialLink& link, std::uint32_t errors) = 0;
    // WM_SERIAL_LINELOST: the device went away under the open link (once
    // per Open); the link stays as it is until closed.
    virtual void OnSerialLineLost(CSerialLink& link) = 0;
    // A device that opens in the background (a network line) is open now
    // (`opened`), or could not be opened (the link says why).
    virtual void OnSerialOpened(CSerialLink& /*link*/, bool /*opened*/) {}
};

// The one connection to the line: a serial port opened exclusively, read and
// written in plain bytes. A watch of the port's descriptor wakes when bytes
// come or the device goes and posts at most one bytes-waiting event until
// the window thread reads, or, waiting in the window thread's own loop,
// has the target read there and then; a timer service that cannot watch devices gets a
// poller that looks at the port every few milliseconds instead.
class CSerialLink {
public:
    CSerialLink(ITimerService& timers, ISerialPorts& ports);
    virtual ~CSerialLink();
    CSerialLink(const CSerialLink&) = delete;
    CSerialLink& operator=(const CSerialLink&) = delete;

    // Setters store the value for the next Open.
    void SetTargetWindow(ISerialLinkTarget* target) { target_ = target; }
    ISerialLinkTarget* TargetWindow() const { return target_; }
    void SetPortNumber(std::uint8_t number) { portNumber_ = number; }
    std::uint8_t PortNumber() const { return portNumber_; }
    void SetBaudRate(std::uint32_t rate) { line_.baudRate = rate; }
    std::uint32_t BaudRate() const { return line_.baudRate; }
    void SetDataBits(std::uint8_t bits) { line_.dataBits = bits; }
    std::uint8_t DataBits() const { return line_.dataBits; }
    void SetParity(std::uint8_t parity) { line_.parity = parity; }
    std::uint8_t Parity() const { return line_.parity; }
    void SetStopBits(std::uint8_t bits) { line_.stopBits = bits; }
    std::uint8_t StopBits() const { return line_.stopBits; }
    void SetQueueSizes(std::uint32_t input, std::uint32_t output);
    std::uint32_t InputQueueSize() const { return inputQueue_; }
    std::uint32_t OutputQueueSize() const { return outputQueue_; }
    // The poller's period; only while neither poller nor watch exists.
    bool SetPollPeriod(std::uint32_t ms);
    std::uint32_t PollPeriod() const { return pollPeriod_; }

    // "COMn" of the port number.
    std::string PortName() const;

    // A device that opens slowly (a network line) opens off the window
    // thread: Open then returns false with OpenError Connecting, and the
    // target hears OnSerialOpened on the window thread once it is done.
    // Close, or an Open of another port, drops an attempt under way.
    bool Open();
    bool IsConnecting() const { return connecting_; }
    // Why the last Open failed (None after one that succeeded) and the
    // device path it tried.
    SerialOpenError OpenError() const { return openError_; }
    const std::string& DevicePath() const { return devicePath_; }
    bool StartPolling();
    bool StopPolling();
    bool Close();

    // Bytes already received, up to `count`; never waits. Re-arms the notice.
    int Read(std::uint8_t* buffer, int count);
    // Blocks until the bytes are accepted; -1 when the port is closed or fails.
    // Safe from any thread: the bytes of two writes never interleave.
    int Write(const std::uint8_t* buffer, int count);

    // Hears every byte written and read while set; null hears nothing and
    // costs one load per read or write.
    void SetObserver(ILineObserver* observer) { observer_.store(observer, std::memory_order_release); }
    ILineObserver* Observer() const { return observer_.load(std::memory_order_acquire); }

    // The driver's unsent bytes where the device counts them, else -1.
    int OutputWaiting();

    LinkState State() const { return state_.load(); }
    bool NoticeArmed() const { return noticeArmed_.load(); }

private:
    struct Attempt;
    void Opened(const std::shared_ptr<Attempt>& attempt, unsigned opening);
    void Adopt(std::unique_ptr<ISerialDevice> device);
    void PollTick();
    // On the watch's thread; true to be woken again at the next byte.
    bool OnWatch(ITimerService::WatchEvent event);
    // OnWatch in the window thread: reads at once instead of posting.
    bool ReadInWatch();
    void ReportLost();
    void Post(std::uint32_t message, std::uint32_t value);

    ITimerService& timers_;
    ISerialPorts& ports_;
    ISerialLinkTarget* target_ = nullptr;
    std::uint8_t portNumber_ = 1;
    LineSettings line_;
    std::uint32_t inputQueue_ = 2048;
    std::uint32_t outputQueue_ = 2048;
    std::uint32_t pollPeriod_ = 5;
    ITimerService::Handle pollTimer_ = 0;
    // Read by the pacer's writes as well.
    std::atomic<ITimerService::Handle> watch_{0};
    std::atomic<bool> noticeArmed_{false};
    std::atomic<LinkState> state_{LinkState::Closed};
    SerialOpenError openError_ = SerialOpenError::None;
    std::string devicePath_;
    std::atomic<bool> lostReported_{false};
    // An open under way off the window thread; window thread only.
    bool connecting_ = false;
    // Counts the opens, so that an event of an earlier opening is dropped.
    std::atomic<unsigned> opening_{0};

    std::atomic<ILineObserver*> observer_{nullptr};
    std::unique_ptr<ISerialDevice> device_;
    // Serialises writes and keeps the device from closing under a writer.
    std::mutex writeMutex_;
    // Posted events run only while the link still exists.
    std::shared_ptr<CSerialLink*> self_;
};
