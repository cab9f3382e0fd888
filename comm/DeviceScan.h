#pragma once

#include <bitset>
#include <cstdint>

// Finds the loudspeakers on the line: probes the device IDs 0 to 15 one
// after another at the pace of a 50 ms tick, and tells which identify
// replies count. It writes nothing and draws nothing itself: each tick
// returns what the main window is to do, so the schedule is tested exactly.
//
// Every ID gets the same time whether a loudspeaker answers or not: the
// first probe goes out on the first tick, the second five ticks later and
// every further one six ticks after the one before; the scan completes six
// ticks after the probe for ID 15, about 4.8 s after it started. A scan
// of some IDs only probes those, each with the same time.
class CDeviceScan {
public:
    static constexpr int kTickMs = 50;
    static constexpr int kIds = 16;
    using Ids = std::bitset<kIds>;

    struct Step {
        enum class Kind { Wait, Probe, Completed };
        Kind kind = Kind::Wait;
        // Probe: the device ID to probe, and the SCAN key's new value (it
        // blinks once per probe).
        std::uint8_t id = 0;
        int blink = 0;
    };

    // Begins a scan of every ID, or of `ids` only; nobody has answered yet.
    void Start() { Start(Ids().set()); }
    void Start(Ids ids);
    // Ends a scan early (the window goes away); nothing more is probed.
    void Stop() { scanning_ = false; }
    Step Tick();

    // An identify reply from `device` arrived: true when it is the first from
    // that device during this scan and a place is left for it.
    bool TakeIdentify(int device);

    bool IsScanning() const { return scanning_; }
    int FoundCount() const { return static_cast<int>(found_.count()); }
    // `device` answered the last scan.
    bool IsFound(int device) const
    {
        return device >= 0 && device < kIds && found_.test(static_cast<std::size_t>(device));
    }

private:
    static constexpr std::uint8_t kTicksPerId = 5;

    bool scanning_ = false;
    bool awaiting_ = false;
    std::uint8_t nextId_ = 0;
    std::uint8_t waitTicks_ = 0;
    std::uint8_t probes_ = 0;
    Ids wanted_;
    Ids found_;
};
