#pragma once

#include "platform/Platform.h"
#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeSerialPorts.h"
#include "platform/fake/FakeSettings.h"
#include "platform/fake/FakeTimers.h"
#include "platform/fake/FakeWindowHost.h"

#include <utility>

// Every service a main window needs, faked: the manual clock, scripted
// dialogs, in-memory settings, a window host and the serial ports. The main
// window is handed `platform` and shown in `host`.
struct FakePlatform {
    FakePlatform() = default;
    // The host in the pixels of an earlier host's screen (TakeScreen).
    explicit FakePlatform(Bitmap screen) : host(FakeWindowHost::kClient, std::move(screen)) {}

    FakeTimerService timers;
    FakeDialogs dialogs;
    FakeSettingsStore settings;
    FakeWindowHost host;
    FakeSerialPorts ports;
    Platform platform{&timers, &dialogs, &settings, &ports, nullptr};
};
