#pragma once

#include "platform/SettingsStore.h"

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

} // namespace portsetting
