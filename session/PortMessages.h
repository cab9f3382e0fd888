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

// The same for someone at a shell: the cause on the first line (for a
// network line that was never reached "could not connect to HOST:PORT:
// reason"), then a remedy worded for --port and the settings file, not the
// window's dialogs. Nothing tries the line again. `port` is the line as the
// user named it (the device itself when it equals `device`); `heard`: a
// loudspeaker answered before the line went away.
std::string CommandLineProblemText(const std::string& port, const std::string& device, SerialOpenError reason,
                                   bool lost, bool heard);

} // namespace portmessages
