#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One row of the line monitor: a frame, stray bytes or an event, in words.
struct MonitorRow {
    // Milliseconds since the monitor opened, and the wall clock then (ms
    // since 1970).
    std::int64_t timeMs = 0;
    std::int64_t wallClockMs = 0;
    enum class Way : std::uint8_t { None, Sent, Received } way = Way::None;
    // -1 when the row names none; 0x7F for every loudspeaker or any group.
    int device = -1;
    int group = -1;
    // "Settings value: EQ3 gain = +3 dB".
    std::string message;
    std::string hex;
    // Malformed frames, stray bytes, time-outs, the line's loss.
    bool marked = false;
    // What filters take it away: a status request, a status reply.
    bool polling = false;
    bool statusReply = false;
};

struct MonitorFilter {
    // -1 every device; else only that device's rows, rows for every
    // loudspeaker and rows that name no device.
    int device = -1;
    bool sent = true;
    bool received = true;
    bool hidePolling = false;
    bool hideStatusReplies = false;
};

// How the shown rows changed since the last Update: the oldest went and
// new ones came, or (reset) everything may differ.
struct MonitorUpdate {
    std::size_t removedFront = 0;
    std::size_t appended = 0;
    bool reset = false;
};

// The monitor as its window sees it. Every call on the window thread.
class ILineMonitorModel {
public:
    virtual ~ILineMonitorModel() = default;
    // Starts and stops hearing the line; rows stay until cleared.
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Takes in what the line brought since the last call.
    virtual MonitorUpdate Update() = 0;
    // The rows the filter lets through, oldest first.
    virtual std::size_t RowCount() const = 0;
    virtual const MonitorRow& Row(std::size_t index) const = 0;
    // Every row kept, whatever the filter, oldest first.
    virtual std::size_t AllRowCount() const = 0;
    virtual const MonitorRow& AllRow(std::size_t index) const = 0;
    virtual void SetFilter(const MonitorFilter& filter) = 0;
    virtual const MonitorFilter& Filter() const = 0;
    // While paused the shown rows stand still; what arrives is kept.
    virtual void SetPaused(bool paused) = 0;
    virtual bool IsPaused() const = 0;
    virtual void Clear() = 0;
    // The row as one line of text, as saved.
    virtual std::string TextLine(const MonitorRow& row) const = 0;
    virtual std::string WallClockText(const MonitorRow& row) const = 0;
};

// The monitor's window, beside the main window.
class ILineMonitorWindow {
public:
    virtual ~ILineMonitorWindow() = default;
    // Opens the window on `model`, or brings it to the front.
    virtual void Show(ILineMonitorModel& model) = 0;
    // The line it watches, for its title ("COM3 (/dev/ttyUSB1)").
    virtual void SetLineName(const std::string& /*line*/) {}
    virtual bool IsShown() const = 0;
    // Closes it and lets go of the model (the main window goes).
    virtual void Hide() = 0;
};
