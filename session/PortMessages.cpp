#include "session/PortMessages.h"

#include "platform/LineAddress.h"

namespace portmessages {

namespace {

constexpr const char* kConfiguration = "Settings \u2192 Configuration...";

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
    case SerialOpenError::BadAddress:
        return "The address of " + named + " is not one the editor can use.";
    case SerialOpenError::HostNotFound:
        return "The host of " + named + " was not found.";
    case SerialOpenError::Refused:
        return "The host of " + named + " refused the connection: no device server listens at that port.";
    case SerialOpenError::NoAnswer:
        return "The host of " + named + " did not answer within 3 seconds.";
    case SerialOpenError::Connecting:
        return "The editor is still connecting to " + named + ".";
    case SerialOpenError::None:
    case SerialOpenError::Failed:
        break;
    }
    return "The port " + named + " could not be set up.";
}

std::string Remedy(const std::string& port, const std::string& device, SerialOpenError reason, bool lost)
{
    const std::string choose = std::string(kConfiguration);
    const std::string again =
        lost ? "; the editor connects again by itself." : ", then press OK in " + choose + " to connect.";
    switch (reason) {
    case SerialOpenError::None:
    case SerialOpenError::NoSuchDevice:
        if (lineaddress::IsNetwork(device))
            return "Check that the device server runs and the network reaches it" + again;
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
    case SerialOpenError::BadAddress:
        return "Write it as socket://HOST:PORT or rfc2217://HOST:PORT (a port from 1 to 65535) in " + choose +
               " and press OK.";
    case SerialOpenError::HostNotFound:
        return "Check the host name (or write its IP address) and the network connection" + again;
    case SerialOpenError::Refused:
        return "Check that the device server runs and that the port number is the one it serves the line on" + again;
    case SerialOpenError::NoAnswer:
        return "Check that the device server is switched on and reachable (cable, network, firewall)" + again;
    case SerialOpenError::Connecting:
        return "Wait a moment and press SCAN again.";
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
    case SerialOpenError::BadAddress:
        return port + " bad address";
    case SerialOpenError::HostNotFound:
        return port + " no host";
    case SerialOpenError::Refused:
        return port + " refused";
    case SerialOpenError::NoAnswer:
        return port + " no answer";
    case SerialOpenError::Connecting:
        return port + " connecting";
    case SerialOpenError::None:
    case SerialOpenError::Failed:
        break;
    }
    return port + " failed";
}

std::string SettingsRefusedText(const std::string& port)
{
    return port + " no settings";
}

std::string ProblemText(const std::string& port, const std::string& device, SerialOpenError reason, bool lost)
{
    const std::string named = Named(port, device);
    std::string text;
    if (lost) {
        text = "The line on " + named + " was lost; the editor tries to open it again every second.";
        if (reason != SerialOpenError::None && reason != SerialOpenError::NoSuchDevice &&
            reason != SerialOpenError::Connecting)
            text += "\n\n" + Cause(named, device, reason);
    } else {
        text = Cause(named, device, reason);
    }
    return text + "\n\n" + Remedy(port, device, reason, lost);
}

} // namespace portmessages
