#include "comm/SerialLink.h"

#include <utility>

namespace {

bool OpenDevice(ISerialDevice& device, const std::string& path, const LineSettings& line, std::uint32_t input,
                std::uint32_t output, SerialOpenError& error)
{
    if (!device.Open(path)) {
        error = device.OpenError();
        return false;
    }
    if (!device.Configure(line) || !device.SetQueueSizes(input, output)) {
        device.Close();
        error = SerialOpenError::Failed;
        return false;
    }
    error = SerialOpenError::None;
    return true;
}

} // namespace

// A device opening off the window thread, owned by the work until it hands
// the result over.
struct CSerialLink::Attempt {
    std::unique_ptr<ISerialDevice> device;
    bool opened = false;
    SerialOpenError error = SerialOpenError::Failed;
};

CSerialLink::CSerialLink(ITimerService& timers, ISerialPorts& ports)
    : timers_(timers), ports_(ports), self_(std::make_shared<CSerialLink*>(this))
{
}

CSerialLink::~CSerialLink()
{
    Close();
}

void CSerialLink::SetQueueSizes(std::uint32_t input, std::uint32_t output)
{
    inputQueue_ = input;
    outputQueue_ = output;
}

bool CSerialLink::SetPollPeriod(std::uint32_t ms)
{
    if (pollTimer_ != 0 || watch_ != 0)
        return false;
    pollPeriod_ = ms;
    return true;
}

std::string CSerialLink::PortName() const
{
    return "COM" + std::to_string(portNumber_);
}

bool CSerialLink::Open()
{
    if (state_ != LinkState::Closed)
        return true;
    if (connecting_) {
        openError_ = SerialOpenError::Connecting;
        return false;
    }
    devicePath_ = ports_.DevicePath(portNumber_);
    openError_ = SerialOpenError::NoSuchDevice;
    if (devicePath_.empty())
        return false;
    std::unique_ptr<ISerialDevice> device = ports_.CreateDeviceFor(devicePath_);
    openError_ = SerialOpenError::Failed;
    if (!device)
        return false;
    if (ports_.OpensSlowly(devicePath_)) {
        auto attempt = std::make_shared<Attempt>();
        attempt->device = std::move(device);
        const unsigned opening = ++opening_;
        ITimerService& timers = timers_;
        const bool started =
            timers_.RunInBackground([attempt, &timers, path = devicePath_, line = line_, input = inputQueue_,
                                     output = outputQueue_, weak = std::weak_ptr<CSerialLink*>(self_), opening] {
                attempt->opened = OpenDevice(*attempt->device, path, line, input, output, attempt->error);
                timers.PostToWindow([attempt, weak, opening] {
                    if (const std::shared_ptr<CSerialLink*> alive = weak.lock())
                        (*alive)->Opened(attempt, opening);
                });
            });
        if (started) {
            connecting_ = true;
            openError_ = SerialOpenError::Connecting;
            return false;
        }
        device = std::move(attempt->device);
    }
    if (!OpenDevice(*device, devicePath_, line_, inputQueue_, outputQueue_, openError_))
        return false;
    Adopt(std::move(device));
    return true;
}

void CSerialLink::Opened(const std::shared_ptr<Attempt>& attempt, unsigned opening)
{
    // A Close or another Open since: the attempt's device closes with it.
    if (!connecting_ || opening != opening_)
        return;
    connecting_ = false;
    if (!attempt->opened) {
        openError_ = attempt->error;
        if (target_ != nullptr)
            target_->OnSerialOpened(*this, false);
        return;
    }
    Adopt(std::move(attempt->device));
    if (target_ != nullptr)
        target_->OnSerialOpened(*this, true);
}

void CSerialLink::Adopt(std::unique_ptr<ISerialDevice> device)
{
    {
        std::lock_guard lock(writeMutex_);
        device_ = std::move(device);
    }
    openError_ = SerialOpenError::None;
    lostReported_ = false;
    ++opening_;
    state_ = LinkState::Open;
}

bool CSerialLink::StartPolling()
{
    const LinkState state = state_;
    if (state == LinkState::Closed)
        return false;
    if (state == LinkState::Polling)
        return true;
    device_->Purge();
    noticeArmed_ = true;
    if (timers_.CanWatch()) {
        // The device wakes the watch when bytes come: nothing runs while the
        // line is quiet.
        ISerialDevice* device = device_.get();
        ITimerService::DeviceWatch watch;
        watch.descriptor = device->WaitHandle();
        watch.readable = [device] { return device->InputWaiting(); };
        watch.gone = [device] { return device->CheckGone(); };
        watch.lookEveryMs = static_cast<int>(pollPeriod_);
        // The window thread reads what comes; waiting in its own loop saves
        // a thread's wake and the hand-over on every reply.
        watch.onWindowThread = true;
        watch_ = timers_.StartWatch(watch, [this](ITimerService::WatchEvent event) { return OnWatch(event); });
        if (watch_ == 0)
            return false;
    } else {
        const auto period = static_cast<int>(pollPeriod_);
        pollTimer_ = timers_.StartPeriodic(period, [this] { PollTick(); });
        if (pollTimer_ == 0)
            return false;
    }
    state_ = LinkState::Polling;
    return true;
}

bool CSerialLink::StopPolling()
{
    const LinkState state = state_;
    if (state == LinkState::Closed)
        return false;
    if (state == LinkState::Stopped)
        return true;
    if (pollTimer_ != 0) {
        timers_.StopPeriodic(pollTimer_);
        pollTimer_ = 0;
    }
    if (const ITimerService::Handle watch = watch_.exchange(0); watch != 0)
        timers_.StopWatch(watch);
    device_->Drain();
    state_ = LinkState::Stopped;
    return true;
}

bool CSerialLink::Close()
{
    if (connecting_) {
        // Whatever the attempt brings is dropped on arrival.
        connecting_ = false;
        ++opening_;
    }
    if (state_ == LinkState::Closed)
        return true;
    StopPolling();
    bool closed = false;
    {
        std::lock_guard lock(writeMutex_);
        closed = device_->Close();
        // A port that failed to close (an adapter pulled out) is given up all
        // the same, so that a later Open can try again.
        device_.reset();
    }
    state_ = LinkState::Closed;
    return closed;
}

int CSerialLink::Read(std::uint8_t* buffer, int count)
{
    int read = 0;
    if (state_ != LinkState::Closed && buffer != nullptr && count > 0) {
        read = device_->Read(buffer, count);
        if (read > 0) {
            if (ILineObserver* observer = Observer())
                observer->OnBytesRead({buffer, static_cast<std::size_t>(read)});
        }
        if (read <= 0 && watch_ != 0 && device_->Vanished())
            ReportLost();
    }
    // Armed only after the read: armed before it, the watch would wake for
    // the very bytes being read and post a second notice for nothing.
    if (!noticeArmed_.exchange(true) && watch_ != 0)
        timers_.ArmWatch(watch_);
    return read > 0 ? read : 0;
}

int CSerialLink::Write(const std::uint8_t* buffer, int count)
{
    std::lock_guard lock(writeMutex_);
    if (!device_ || buffer == nullptr || count < 0)
        return -1;
    const int written = device_->Write(buffer, count);
    // Inside the lock, so the observer hears the writes in their order.
    if (written > 0) {
        if (ILineObserver* observer = Observer())
            observer->OnBytesWritten({buffer, static_cast<std::size_t>(written)});
    }
    // Without a poller nothing else would look before the next byte comes.
    if (written < 0 && watch_ != 0 && device_->Vanished())
        ReportLost();
    return written;
}

int CSerialLink::OutputWaiting()
{
    std::lock_guard lock(writeMutex_);
    return device_ ? device_->OutputWaiting() : -1;
}

bool CSerialLink::OnWatch(ITimerService::WatchEvent event)
{
    if (event == ITimerService::WatchEvent::Gone || device_->Vanished()) {
        ReportLost();
        return false;
    }
    if (timers_.OnWindowThread() && target_ != nullptr)
        return ReadInWatch();
    // Readable comes only while the notice is armed, but a read may have
    // taken the bytes meanwhile.
    std::uint32_t errors = 0;
    std::uint32_t pending = 0;
    if (!device_->QueryStatus(errors, pending)) {
        ReportLost();
        return false;
    }
    if (errors != 0)
        Post(WM_SERIAL_LINEERROR, errors);
    if (pending == 0)
        return true;
    noticeArmed_ = false;
    Post(WM_SERIAL_RXREADY, pending);
    return false;
}

bool CSerialLink::ReadInWatch()
{
    // Woken in the window thread's own loop: the target reads now. A notice
    // posted to this very thread would cost the loop a second pass, and the
    // count of waiting bytes a look the read makes anyway; the notice stays
    // armed throughout, so the reads re-arm nothing.
    const unsigned opening = opening_;
    target_->OnSerialRxReady(*this, 0);
    // The target may have closed or reopened the link meanwhile.
    if (opening != opening_ || state_ != LinkState::Polling || target_ == nullptr)
        return false;
    if (const std::uint32_t errors = device_->TakeLineErrors(); errors != 0) {
        target_->OnSerialLineError(*this, errors);
        if (opening != opening_ || state_ != LinkState::Polling)
            return false;
    }
    // A read that met the device's going rests the watch until the link
    // is closed.
    return !lostReported_;
}

void CSerialLink::PollTick()
{
    // Whichever thread met the loss first (a read, a write, the query), the
    // window hears of it here, disarmed notice or not.
    if (device_->Vanished()) {
        ReportLost();
        return;
    }
    if (!noticeArmed_)
        return;
    std::uint32_t errors = 0;
    std::uint32_t pending = 0;
    if (!device_->QueryStatus(errors, pending)) {
        if (device_->Vanished())
            ReportLost();
        return;
    }
    if (errors != 0)
        Post(WM_SERIAL_LINEERROR, errors);
    if (pending != 0) {
        noticeArmed_ = false;
        Post(WM_SERIAL_RXREADY, pending);
    }
}

void CSerialLink::ReportLost()
{
    if (!lostReported_.exchange(true))
        Post(WM_SERIAL_LINELOST, 0);
}

void CSerialLink::Post(std::uint32_t message, std::uint32_t value)
{
    timers_.PostToWindow([weak = std::weak_ptr<CSerialLink*>(self_), message, value, opening = opening_.load()] {
        const std::shared_ptr<CSerialLink*> alive = weak.lock();
        if (!alive)
            return;
        CSerialLink& link = **alive;
        if (link.target_ == nullptr || link.opening_ != opening)
            return;
        if (message == WM_SERIAL_RXREADY)
            link.target_->OnSerialRxReady(link, value);
        else if (message == WM_SERIAL_LINEERROR)
            link.target_->OnSerialLineError(link, value);
        else
            link.target_->OnSerialLineLost(link);
    });
}
