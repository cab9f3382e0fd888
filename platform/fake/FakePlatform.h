#pragma once

#include "platform/Platform.h"
#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeSerialPorts.h"
#include "platform/fake/FakeSettings.h"
#include "platform/fake/FakeTimers.h"
#include "platform/fake/FakeWindowHost.h"

// Every service a main window needs, faked: the manual clock, scripted
// dialogs, in-memory settings, a window host and the serial ports. The main
// window is handed `platform` and shown in `host`.
struct FakePlatform {
    FakeTimerService timers;
    FakeDialogs dialogs;
    FakeSettingsStore settings;
    FakeWindowHost host;
    FakeSerialPorts ports;
    Platform platform{&timers, &dialogs, &settings, &ports, nullptr};
};
