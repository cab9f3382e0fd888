#pragma once

// A line controller on COM1 of the fake ports and the fake clock, for tests
// of what a feature sends; and members added to a system by device ID and
// group.
#include "comm/LineClient.h"
#include "comm/LineController.h"
#include "model/LoudspeakerSystem.h"
#include "platform/fake/FakeSerialPorts.h"
#include "platform/fake/FakeTimers.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

struct FakeLine {
    // Connected, with what the connection wrote taken away.
    bool Connect()
    {
        if (!line.Connect(1))
            return false;
        serial.TakeWritten();
        return true;
    }

    FakeTimerService timers;
    FakeSerialPorts ports;
    FakeSerialLine& serial = ports.Port(1);
    ILineClient client;
    CLineController line{timers, ports, client};
};

// Adds one member for each (device ID, group), all of them found.
inline bool AddFoundMembers(CLoudspeakerSystem& system, std::initializer_list<std::pair<int, int>> members)
{
    int slot = system.GetCount();
    for (const auto& [id, group] : members) {
        if (!system.Add())
            return false;
        system.SetDeviceId(slot, id);
        system.Record(slot).info.group = static_cast<std::uint8_t>(group);
        ++slot;
    }
    system.SetFound(slot);
    return true;
}
