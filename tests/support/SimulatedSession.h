#pragma once

// A system session on the fake clock and the fake line, with the simulated
// loudspeakers answering at the other end, for tests of what the session
// does with no window.
#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeSerialPorts.h"
#include "platform/fake/FakeTimers.h"
#include "session/SystemSession.h"
#include "tools/linesim/LineSimulator.h"

#include <cstdint>
#include <span>
#include <vector>

struct SimulatedSession {
    using Bytes = std::vector<std::uint8_t>;
    static constexpr int kScanMs = 4800;

    // Three loudspeakers, IDs 0 to 2, the first two in group 0, the third in 3.
    static SimOptions ThreeLoudspeakers()
    {
        SimOptions options;
        options.count = 3;
        options.groups = {0, 0, 3};
        return options;
    }

    explicit SimulatedSession(const SimOptions& options = ThreeLoudspeakers()) : sim(options)
    {
        sim.SetOutput([this](std::span<const std::uint8_t> frame) { line.Send(frame); });
        line.SetResponder([this](std::span<const std::uint8_t> bytes) {
            written.insert(written.end(), bytes.begin(), bytes.end());
            sim.Feed(bytes);
        });
    }

    // Connected to COM1 and scanned; false when either failed.
    bool ConnectAndScan()
    {
        if (!session.Connect(1) || session.StartScan() != CSystemSession::ScanStart::Started)
            return false;
        timers.Advance(kScanMs);
        return session.System().GetCount() > 0;
    }

    static bool IsStatusRequest(const Bytes& f)
    {
        return f.size() == 10 && f[5] == 0x00 && f[6] == 0x01 && f[7] == 0x01;
    }

    // What went out once the pacer had `ms` for it, the polling's status
    // requests left out.
    std::vector<Bytes> Sent(int ms = 5 * 70)
    {
        timers.Advance(ms);
        std::vector<Bytes> frames;
        Bytes frame;
        for (const std::uint8_t b : written) {
            frame.push_back(b);
            if (b == 0xF7) {
                if (!IsStatusRequest(frame))
                    frames.push_back(frame);
                frame.clear();
            }
        }
        written.clear();
        return frames;
    }

    FakeTimerService timers;
    FakeSerialPorts ports;
    FakeDialogs dialogs;
    FakeSerialLine& line = ports.Port(1);
    CSystemSession session{timers, ports, dialogs};
    CLineSimulator sim;
    Bytes written;
};
