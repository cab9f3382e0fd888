/*
 * Records the line's traffic from whichever thread reports it and turns it into rows of text for a
 * window. The tap stamps and queues copies under its own lock; Update drains them, decodes them in
 * order into fresh_, and moves the new rows to the kept ones, or to the held ones during a pause.
 * Only the tap is locked, so the monitor's other state belongs to the one thread that calls Open,
 * Update, Close and the rest. Kept rows carry running numbers, and the filtered view is a list of
 * those numbers.
 */
#include "comm/LineMonitor.h"

#include "comm/FrameAssembler.h"
#include "comm/Frames.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

namespace {

std::int64_t SystemWallClock()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Past this many bytes a transfer's frames and blocks are summed up.
constexpr std::size_t kTransferHexBytes = 16;
constexpr std::size_t kFrameHexBytes = 64;

bool IsWholeFrame(std::span<const std::uint8_t> bytes)
{
    // The size test comes first because front() and back() need a byte to read. Only the two ends
    // are checked, not what lies between.
    return bytes.size() >= 2 && bytes.front() == frames::kStart && bytes.back() == frames::kEnd;
}

// Device 3 with group 2 gives "3/2", with group kAll "3/any" and with no group just "3".
std::string Address(const MonitorRow& row)
{
    if (row.device < 0)
        return {};
    std::string text = row.device == frames::kAll ? "all" : std::to_string(row.device);
    if (row.group >= 0)
        text += '/' + (row.group == frames::kAll ? std::string("any") : std::to_string(row.group));
    return text;
}

const char* WayText(MonitorRow::Way way)
{
    switch (way) {
    case MonitorRow::Way::Sent:
        return "sent";
    case MonitorRow::Way::Received:
        return "received";
    default:
        return "event";
    }
}

} // namespace

// ---------------------------------------------------------------- the tap

CLineTap::CLineTap(const ITimerService& timers, WallClock wallClock)
    : timers_(timers), wallClock_(wallClock ? std::move(wallClock) : WallClock(SystemWallClock))
{
}

// At the bound the new record is the one lost, so what waits stays an unbroken run from the oldest
// on.
void CLineTap::Push(Record record)
{
    record.timeMs = timers_.NowMs();
    record.wallClockMs = wallClock_();
    std::lock_guard lock(mutex_);
    if (pending_.size() >= kMaxPending) {
        ++dropped_;
        return;
    }
    pending_.push_back(std::move(record));
}

void CLineTap::OnBytesWritten(std::span<const std::uint8_t> bytes)
{
    Record record;
    record.what = What::Written;
    // The span is the caller's, and the record is read later on another call, so it needs its own
    // copy.
    record.bytes.assign(bytes.begin(), bytes.end());
    Push(std::move(record));
}

void CLineTap::OnBytesRead(std::span<const std::uint8_t> bytes)
{
    Record record;
    record.what = What::Read;
    record.bytes.assign(bytes.begin(), bytes.end());
    Push(std::move(record));
}

void CLineTap::OnLineEvent(const LineEvent& event)
{
    Record record;
    record.what = What::Event;
    record.event = event;
    Push(std::move(record));
}

std::size_t CLineTap::Drain(std::vector<Record>& out)
{
    // Old contents are freed before the lock is taken, and the swap under it moves no records, so
    // writers wait only briefly. The dropped count is reset under the same lock and thus belongs
    // to exactly this batch.
    out.clear();
    std::lock_guard lock(mutex_);
    out.swap(pending_);
    return std::exchange(dropped_, 0);
}

// ---------------------------------------------------------------- the monitor

CLineMonitor::CLineMonitor(const ITimerService& timers, Attach attach, linedecode::ValueTexts texts,
                           CLineTap::WallClock wallClock)
    : timers_(timers), attach_(std::move(attach)), texts_(std::move(texts)), tap_(timers, std::move(wallClock))
{
}

// The line must let go of the tap before the tap is destroyed along with this object.
CLineMonitor::~CLineMonitor()
{
    if (open_ && attach_)
        attach_(nullptr);
}

void CLineMonitor::Open()
{
    if (open_)
        return;
    // Set on the first opening only, so row times run on when the monitor is closed and opened
    // again. Opened at 5000, a record stamped 5250 shows as 250 ms.
    if (!originSet_) {
        originMs_ = timers_.NowMs();
        originSet_ = true;
    }
    open_ = true;
    // A write that met the tap just as it closed is no news now.
    std::vector<CLineTap::Record> stale;
    tap_.Drain(stale);
    if (attach_)
        attach_(&tap_);
}

void CLineMonitor::Close()
{
    if (!open_)
        return;
    // Detach first, so that nothing new arrives; Update must then run while open_ is still true,
    // or it would return without draining.
    if (attach_)
        attach_(nullptr);
    // What was on its way still counts; a frame half heard does not.
    Update();
    open_ = false;
    inFrame_ = false;
    frame_.clear();
    stray_.clear();
}

MonitorUpdate CLineMonitor::Update()
{
    MonitorUpdate update;
    if (!open_)
        return update;
    std::vector<CLineTap::Record> records;
    const std::size_t dropped = tap_.Drain(records);
    for (const CLineTap::Record& record : records)
        Take(record);
    // Stray bytes become a row at the end of each update, so a long run may be split over several.
    // A half-received frame stays in frame_ and goes on with the next update.
    FlushStray();
    // The tap drops the newest records, so this row belongs after those that were drained.
    if (dropped != 0) {
        linedecode::Decoded d;
        d.kind = linedecode::Kind::Event;
        d.name = "Not shown";
        d.fields = std::to_string(dropped) + " records: the monitor fell behind";
        d.marked = true;
        Add(d, {}, linedecode::Direction::None, timers_.NowMs(), records.empty() ? 0 : records.back().wallClockMs);
    }
    for (MonitorRow& row : fresh_) {
        if (paused_) {
            // The shown rows stand still; past the bound the oldest held row
            // makes way, and on resume the oldest shown ones do.
            held_.push_back(std::move(row));
            if (held_.size() > kMaxRows)
                held_.pop_front();
        } else {
            Keep(std::move(row), update);
        }
    }
    fresh_.clear();
    return update;
}

void CLineMonitor::Take(const CLineTap::Record& record)
{
    switch (record.what) {
    case CLineTap::What::Written:
        TakeWritten(record);
        return;
    case CLineTap::What::Read:
        TakeRead(record);
        return;
    case CLineTap::What::Event: {
        const LineEvent& event = record.event;
        // A firmware transfer changes how received bytes are read, so nothing gathered before may
        // run on across the switch. Flushing first also puts the stray row ahead of the event's.
        // Dumps travel in frames and leave this state alone.
        if (event.transfer == TransferKindCode::Firmware &&
            (event.kind == LineEventKind::TransferStarted || event.kind == LineEventKind::TransferEnded)) {
            FlushStray();
            inFrame_ = false;
            frame_.clear();
            loader_ = event.kind == LineEventKind::TransferStarted;
        }
        Add(linedecode::DecodeEvent(event), {}, linedecode::Direction::None, record.timeMs, record.wallClockMs);
        return;
    }
    }
}

void CLineMonitor::TakeWritten(const CLineTap::Record& record)
{
    // The editor writes one frame, or one loader item, at a time.
    const std::span<const std::uint8_t> bytes = record.bytes;
    const linedecode::Direction way = linedecode::Direction::Sent;
    if (IsWholeFrame(bytes))
        Add(linedecode::DecodeFrame(bytes, way, texts_, context_), bytes, way, record.timeMs, record.wallClockMs);
    else if (loader_) {
        for (const std::span<const std::uint8_t> item : linedecode::LoaderItems(bytes))
            Add(linedecode::DecodeLoaderWrite(item), item, way, record.timeMs, record.wallClockMs);
    } else if (!bytes.empty())
        Add(linedecode::DecodeStray(bytes), bytes, way, record.timeMs, record.wallClockMs);
}

// Works byte by byte, with its state kept between records, so a frame may arrive in pieces. 31 F0
// 32 F0 33 F7 gives a stray row 31, a broken frame F0 32 and the whole frame F0 33 F7.
void CLineMonitor::TakeRead(const CLineTap::Record& record)
{
    const linedecode::Direction way = linedecode::Direction::Received;
    for (const std::uint8_t b : record.bytes) {
        if (loader_) {
            Add(linedecode::DecodeLoaderByte(b), std::span(&b, 1), way, record.timeMs, record.wallClockMs);
            continue;
        }
        if (b == frames::kStart) {
            FlushStray();
            if (inFrame_)
                Add(linedecode::DecodeBroken(frame_, false), frame_, way, frameTime_, frameWall_);
            inFrame_ = true;
            frame_.assign(1, b);
            // A frame is dated by the record that held its start byte, not its end.
            frameTime_ = record.timeMs;
            frameWall_ = record.wallClockMs;
            continue;
        }
        if (inFrame_) {
            frame_.push_back(b);
            // The end byte is tested before the length, so a frame that ends exactly at
            // kBufferSize is still whole. After an overlong one, the remaining bytes count as
            // stray until the next start.
            if (b == frames::kEnd) {
                inFrame_ = false;
                // Learning comes before decoding, so this frame and later ones in the same batch
                // are already worded with the new model code.
                linedecode::Learn(frame_, way, context_);
                Add(linedecode::DecodeFrame(frame_, way, texts_, context_), frame_, way, frameTime_, frameWall_);
            } else if (frame_.size() >= CFrameAssembler::kBufferSize) {
                // The editor drops it too and waits for the next start.
                inFrame_ = false;
                Add(linedecode::DecodeBroken(frame_, true), frame_, way, frameTime_, frameWall_);
            }
            continue;
        }
        if (stray_.empty()) {
            strayTime_ = record.timeMs;
            strayWall_ = record.wallClockMs;
        }
        stray_.push_back(b);
    }
}

void CLineMonitor::FlushStray()
{
    if (stray_.empty())
        return;
    Add(linedecode::DecodeStray(stray_), stray_, linedecode::Direction::Received, strayTime_, strayWall_);
    stray_.clear();
}

// Only the hex text is kept from the bytes, so callers may reuse their buffers at once. The kind
// is reduced to two flags here, which lets Passes filter rows without decoding them again.
void CLineMonitor::Add(const linedecode::Decoded& decoded, std::span<const std::uint8_t> bytes,
                       linedecode::Direction way, std::int64_t timeMs, std::int64_t wallClockMs)
{
    MonitorRow row;
    row.timeMs = timeMs - originMs_;
    row.wallClockMs = wallClockMs;
    row.way = way == linedecode::Direction::Sent
                  ? MonitorRow::Way::Sent
                  : (way == linedecode::Direction::Received ? MonitorRow::Way::Received : MonitorRow::Way::None);
    row.device = decoded.device;
    row.group = decoded.group;
    row.message = linedecode::Text(decoded);
    row.hex = linedecode::Hex(bytes, decoded.kind == linedecode::Kind::Transfer ? kTransferHexBytes : kFrameHexBytes);
    row.marked = decoded.marked;
    row.polling = decoded.kind == linedecode::Kind::StatusRequest;
    row.statusReply = decoded.kind == linedecode::Kind::StatusReply;
    fresh_.push_back(std::move(row));
}

void CLineMonitor::Keep(MonitorRow row, MonitorUpdate& update)
{
    const bool passes = Passes(row);
    rows_.push_back(std::move(row));
    if (passes) {
        // With firstNumber_ 5 and three rows after the push, the new row is number 7. Dropping the
        // front row raises firstNumber_, so the numbers already in shown_ stay valid.
        shown_.push_back(firstNumber_ + rows_.size() - 1);
        ++update.appended;
    }
    if (rows_.size() <= kMaxRows)
        return;
    rows_.pop_front();
    ++firstNumber_;
    if (!shown_.empty() && shown_.front() < firstNumber_) {
        // Shown rows are the ones from before this update, then the new ones.
        if (shown_.size() > update.appended)
            ++update.removedFront;
        else
            --update.appended;
        shown_.pop_front();
    }
}

// The index must be below RowCount(); it is not checked.
const MonitorRow& CLineMonitor::Row(std::size_t index) const
{
    return rows_[static_cast<std::size_t>(shown_[index] - firstNumber_)];
}

bool CLineMonitor::Passes(const MonitorRow& row) const
{
    if (row.way == MonitorRow::Way::Sent && !filter_.sent)
        return false;
    if (row.way == MonitorRow::Way::Received && !filter_.received)
        return false;
    // With the filter on device 3, a row for device 5 is hidden, but rows that name no device or
    // are addressed to all still pass.
    if (filter_.device >= 0 && row.device >= 0 && row.device != filter_.device && row.device != frames::kAll)
        return false;
    if (filter_.hidePolling && row.polling)
        return false;
    return !(filter_.hideStatusReplies && row.statusReply);
}

// Held rows are not looked at; Keep tests them on resume against the filter then set.
void CLineMonitor::Refilter()
{
    shown_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (Passes(rows_[i]))
            shown_.push_back(firstNumber_ + i);
    }
}

void CLineMonitor::SetFilter(const MonitorFilter& filter)
{
    filter_ = filter;
    Refilter();
}

void CLineMonitor::SetPaused(bool paused)
{
    if (paused == paused_)
        return;
    paused_ = paused;
    if (paused_)
        return;
    // Held rows are older than anything still in the tap, so they join before the next Update.
    // Their counts go nowhere, so after a resume the row count must be read afresh.
    MonitorUpdate ignored;
    while (!held_.empty()) {
        Keep(std::move(held_.front()), ignored);
        held_.pop_front();
    }
}

void CLineMonitor::Clear()
{
    rows_.clear();
    shown_.clear();
    held_.clear();
    // Numbering may restart only because rows_ and shown_ are both empty. The time origin, the
    // learnt models and a half-received frame survive.
    firstNumber_ = 0;
}

std::string CLineMonitor::WallClockText(const MonitorRow& row) const
{
    const std::time_t seconds = static_cast<std::time_t>(row.wallClockMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    // The milliseconds go right after the n characters already written, padded to three digits:
    // 1005 ends in ".005".
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(row.wallClockMs % 1000));
    return text;
}

std::string CLineMonitor::TextLine(const MonitorRow& row) const
{
    char head[96];
    std::snprintf(head, sizeof head, "%10lld ms  %s  %-8s  %-7s  %s ", static_cast<long long>(row.timeMs),
                  WallClockText(row).c_str(), WayText(row.way), Address(row).c_str(), row.marked ? "!" : " ");
    // The message is joined outside the fixed buffer, so its length is not limited by head.
    std::string line = head + row.message;
    if (!row.hex.empty())
        line += "  [" + row.hex + ']';
    return line;
}

std::string CLineMonitor::Text() const
{
    std::string text;
    for (std::size_t i = 0; i < shown_.size(); ++i)
        text += TextLine(Row(i)) + '\n';
    return text;
}
