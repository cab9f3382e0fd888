/*
 * Turns the reason a serial port could not be opened into text for the user, with no state of its
 * own. StatusText gives a few words; ProblemText joins what happened and what to do about it,
 * built by Cause and Remedy. Whether the line was lost while in use or never opened changes both
 * halves, because a lost line is retried without the user.
 */
#include "app/PortMessages.h"

namespace portmessages {

namespace {

constexpr const char* kConfiguration = "Settings \u2192 Configuration...";

// Port "A" on "/dev/ttyUSB0" reads "A (/dev/ttyUSB0)"; without a device just "A".
std::string Named(const std::string& port, const std::string& device)
{
    return device.empty() ? port : port + " (" + device + ")";
}

std::string Cause(const std::string& named, const std::string& device, SerialOpenError reason)
{
    switch (reason) {
    case SerialOpenError::NoSuchDevice:
        return "The port " + named + " was not found.";
    case SerialOpenError::PermissionDenied:
        return "You have no permission to use the port " + named + ".";
    case SerialOpenError::InUse:
        return "The port " + named + " is in use by another program.";
    case SerialOpenError::NotSerial:
        return device + " is not a serial device.";
    // None shares the general sentence with Failed, so a call without a specific reason still
    // gives a full message.
    case SerialOpenError::None:
    case SerialOpenError::Failed:
        break;
    }
    return "The port " + named + " could not be set up.";
}

// Being lost changes the advice only for a missing or busy port; the other reasons need the user
// to act either way.
std::string Remedy(const std::string& port, SerialOpenError reason, bool lost)
{
    const std::string choose = std::string(kConfiguration);
    switch (reason) {
    // None is treated like a missing device here, unlike in Cause, so a lost line without a reason
    // gets the adapter advice.
    case SerialOpenError::None:
    case SerialOpenError::NoSuchDevice:
        if (lost)
            return "Check that the adapter is plugged in; the editor connects again by itself.";
        return "Check that the adapter is plugged in, or choose another port in " + choose + " and press OK.";
    case SerialOpenError::PermissionDenied:
        return "Join the dialout group (sudo adduser $USER dialout), then log out and log in again.";
    case SerialOpenError::InUse:
        if (lost)
            return "Close the other program; the editor connects again by itself.";
        return "Close the other program, then press OK in " + choose + " to connect.";
    case SerialOpenError::NotSerial:
        return "Choose a serial device for " + port + " in " + choose + " and press OK.";
    case SerialOpenError::Failed:
        break;
    }
    return "Choose another port in " + choose + " and press OK.";
}

} // namespace

std::string StatusText(const std::string& port, SerialOpenError reason)
{
    switch (reason) {
    case SerialOpenError::NoSuchDevice:
        return port + " not found";
    case SerialOpenError::PermissionDenied:
        return port + " no access";
    case SerialOpenError::InUse:
        return port + " in use";
    case SerialOpenError::NotSerial:
        return port + " not serial";
    case SerialOpenError::None:
    case SerialOpenError::Failed:
        break;
    }
    return port + " failed";
}

std::string ProblemText(const std::string& port, const std::string& device, SerialOpenError reason, bool lost)
{
    const std::string named = Named(port, device);
    std::string text;
    if (lost) {
        text = "The line on " + named + " was lost; the editor tries to open it again every second.";
        // For these two reasons the opening sentence already says enough, and the advice about the
        // adapter follows directly.
        if (reason != SerialOpenError::None && reason != SerialOpenError::NoSuchDevice)
            text += "\n\n" + Cause(named, device, reason);
    } else {
        text = Cause(named, device, reason);
    }
    return text + "\n\n" + Remedy(port, reason, lost);
}

} // namespace portmessages
