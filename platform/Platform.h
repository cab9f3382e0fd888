#pragma once

#include "platform/Dialogs.h"
#include "platform/LineMonitorView.h"
#include "platform/Report.h"
#include "platform/SerialDevice.h"
#include "platform/SettingsStore.h"
#include "platform/Timers.h"
#include "platform/WindowHost.h"

// The services the program takes from the operating system, handed to the
// main window at construction. The host is set once the window exists.
struct Platform {
    ITimerService* timers = nullptr;
    IDialogs* dialogs = nullptr;
    ISettingsStore* settings = nullptr;
    ISerialPorts* serial = nullptr;
    IWindowHost* host = nullptr;
    // What the configuration dialog offers; none lists nothing.
    ISerialDeviceList* serialDevices = nullptr;
    // Writes File > Export Report...; none offers no report.
    IReportWriter* reports = nullptr;
    // The line monitor's window; none offers no monitor.
    ILineMonitorWindow* lineMonitor = nullptr;
};
