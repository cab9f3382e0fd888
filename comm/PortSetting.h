#pragma once

#include "platform/SettingsStore.h"

#include <string>

// The one stored setting: the number of the port the line is on (1 is
// COM1), section "Setup", key "SerialPort", 1 when missing. The editor
// reads it at start and writes it back; trx-ctl only reads it.
namespace portsetting {

inline constexpr const char* kSection = "Setup";
inline constexpr const char* kKey = "SerialPort";

inline int Read(const ISettingsStore& settings)
{
    return settings.GetInt(kSection, kKey, 1);
}

// Whether anyone chose a port: the editor stored one, or the device of the
// port read is written in section "Ports". A fresh machine has neither, and
// its COM1 (/dev/ttyS0) is nobody's choice.
inline bool IsConfigured(const ISettingsStore& settings)
{
    return settings.GetString(kSection, kKey).has_value() ||
           settings.GetString("Ports", "COM" + std::to_string(Read(settings))).has_value();
}

} // namespace portsetting
