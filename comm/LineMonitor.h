#pragma once

#include "comm/LineDecoder.h"
#include "comm/LineObserver.h"
#include "platform/LineMonitorView.h"
#include "platform/Timers.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

// The line monitor's intake: what the link writes and reads and the line's
// events, stamped and queued as they happen, from any thread. A push copies
// the bytes and holds the lock only to append; nothing here waits for the
// window. At most kMaxPending records wait; past that the newest are
// counted and dropped, so a stalled window cannot grow the queue.
class CLineTap final : public ILineObserver {
public:
    static constexpr std::size_t kMaxPending = 100000;

    enum class What : std::uint8_t { Written, Read, Event };
    struct Record {
        What what = What::Event;
        std::int64_t timeMs = 0;
        std::int64_t wallClockMs = 0;
        std::vector<std::uint8_t> bytes;
        LineEvent event;
    };

    using WallClock = std::function<std::int64_t()>;
    explicit CLineTap(const ITimerService& timers, WallClock wallClock = {});

    void OnBytesWritten(std::span<const std::uint8_t> bytes) override;
    void OnBytesRead(std::span<const std::uint8_t> bytes) override;
    void OnLineEvent(const LineEvent& event) override;

    // Hands over what waits, oldest first, and how many were dropped.
    std::size_t Drain(std::vector<Record>& out);

private:
    void Push(Record record);

    const ITimerService& timers_;
    WallClock wallClock_;
    std::mutex mutex_;
    std::vector<Record> pending_;
    std::size_t dropped_ = 0;
};

// The line monitor's rows: every frame decoded, stray bytes and events, with
// filters, pause and a bound of kMaxRows (the oldest go first). It hears the
// line only while open: `attach` hands the tap to the line, or null.
class CLineMonitor final : public ILineMonitorModel {
public:
    static constexpr std::size_t kMaxRows = 100000;
    using Attach = std::function<void(ILineObserver*)>;

    CLineMonitor(const ITimerService& timers, Attach attach, linedecode::ValueTexts texts,
                 CLineTap::WallClock wallClock = {});
    ~CLineMonitor() override;
    CLineMonitor(const CLineMonitor&) = delete;
    CLineMonitor& operator=(const CLineMonitor&) = delete;

    void Open() override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    MonitorUpdate Update() override;
    std::size_t RowCount() const override { return shown_.size(); }
    const MonitorRow& Row(std::size_t index) const override;
    std::size_t AllRowCount() const override { return rows_.size(); }
    const MonitorRow& AllRow(std::size_t index) const override { return rows_[index]; }
    void SetFilter(const MonitorFilter& filter) override;
    const MonitorFilter& Filter() const override { return filter_; }
    void SetPaused(bool paused) override;
    bool IsPaused() const override { return paused_; }
    void Clear() override;
    std::string TextLine(const MonitorRow& row) const override;
    std::string WallClockText(const MonitorRow& row) const override;

    // Every row kept, filtered or not, and those waiting behind a pause.
    std::size_t KeptRows() const { return rows_.size() + held_.size(); }
    // The shown rows as text, one line each.
    std::string Text() const;
    // The tap the line writes into, for a caller that feeds it directly.
    CLineTap& Tap() { return tap_; }

private:
    void Take(const CLineTap::Record& record);
    void TakeWritten(const CLineTap::Record& record);
    void TakeRead(const CLineTap::Record& record);
    void FlushStray();
    void Add(const linedecode::Decoded& decoded, std::span<const std::uint8_t> bytes, linedecode::Direction way,
             std::int64_t timeMs, std::int64_t wallClockMs);
    // Puts a decoded row among the kept ones; counts what it adds to or
    // takes from the shown rows.
    void Keep(MonitorRow row, MonitorUpdate& update);
    bool Passes(const MonitorRow& row) const;
    void Refilter();

    const ITimerService& timers_;
    Attach attach_;
    linedecode::ValueTexts texts_;
    CLineTap tap_;
    bool open_ = false;
    bool paused_ = false;
    std::int64_t originMs_ = 0;
    bool originSet_ = false;
    MonitorFilter filter_;
    linedecode::Context context_;
    // A firmware transfer is running: the loader's raw bytes, not frames.
    bool loader_ = false;

    // Received bytes between frames and the frame being gathered.
    std::vector<std::uint8_t> stray_;
    std::int64_t strayTime_ = 0;
    std::int64_t strayWall_ = 0;
    std::vector<std::uint8_t> frame_;
    std::int64_t frameTime_ = 0;
    std::int64_t frameWall_ = 0;
    bool inFrame_ = false;
    std::size_t overlong_ = 0;

    // Rows kept, their running numbers from firstNumber_, and the numbers
    // of those the filter shows.
    std::deque<MonitorRow> rows_;
    std::uint64_t firstNumber_ = 0;
    std::deque<std::uint64_t> shown_;
    // Rows that arrived while paused.
    std::deque<MonitorRow> held_;
    // Built during Take; returned by Update.
    std::vector<MonitorRow> fresh_;
};
