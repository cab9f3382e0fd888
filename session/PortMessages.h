#pragma once

#include "platform/SerialDevice.h"

#include <string>

// What the user is told when the port is not in use: a short first status
// line ("COM1 not found", the device on the second), and the message box
// SCAN shows, with the port, its device and what to do about it.
namespace portmessages {

std::string StatusText(const std::string& port, SerialOpenError reason);
// The first status line when a device server will not set the line up.
std::string SettingsRefusedText(const std::string& port);

// `lost`: the line was open and went away, and is being tried again.
std::string ProblemText(const std::string& port, const std::string& device, SerialOpenError reason, bool lost);

} // namespace portmessages
