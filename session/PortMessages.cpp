/*
 * Turns a port name, its device and a SerialOpenError into the words a user reads, with no state
 * and no calls that must come first. StatusText gives a few words for a status line, ProblemText
 * the paragraphs of the window's message box, and CommandLineProblemText a cause line and a remedy
 * line for a shell. The latter two share Named for the port and Cause for the sentence that says
 * what went wrong. Remedy speaks of the window's dialogs, so the shell text words its own remedies
 * and borrows from it just for a missing permission.
 */
#include "session/PortMessages.h"

#include "platform/LineAddress.h"

#include <optional>

namespace portmessages {

namespace {

constexpr const char* kConfiguration = "Settings \u2192 Configuration...";

// Port "COM1" on device "/dev/ttyUSB0" reads "COM1 (/dev/ttyUSB0)"; with an empty device, or one
// equal to the port, it reads "COM1", so a name is not shown twice.
std::string Named(const std::string& port, const std::string& device)
{
    return device.empty() || device == port ? port : port + " (" + device + ")";
}

// Gives one full sentence without a line break, since the callers put their own separators after
// it: a blank line in the window, a single break at the shell. `named` comes ready from Named; the
// bare `device` is used just where the device itself is the wrong kind.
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
    // Neither value has a cause of its own to tell, so both leave the switch for the general
    // sentence below it. There is no default label, which lets a compiler warn when a new reason
    // is not handled here.
    case SerialOpenError::None:
    case SerialOpenError::Failed:
        break;
    }
    return "The port " + named + " could not be set up.";
}

// `lost` decides who acts next: a lost line is tried again by the editor, so the user mends the
// cause and waits, while a port that never opened needs OK pressed in the configuration dialog.
std::string Remedy(const std::string& port, const std::string& device, SerialOpenError reason, bool lost)
{
    const std::string choose = std::string(kConfiguration);
    // Begins with its own punctuation, so the sentences it is added to must end without a full
    // stop.
    const std::string again =
        lost ? "; the editor connects again by itself." : ", then press OK in " + choose + " to connect.";
    switch (reason) {
    // None belongs here because a line can be lost before a new try has given any reason; a
    // missing device or server is then the thing to check.
    case SerialOpenError::None:
    case SerialOpenError::NoSuchDevice:
        // A network line has no adapter to plug in, so it is sorted out first; `again` already
        // covers both the lost and the unopened case for it.
        if (lineaddress::IsNetwork(device))
            return "Check that the device server runs and the network reaches it" + again;
        if (lost)
            return "Check that the adapter is plugged in; the editor connects again by itself.";
        return "Check that the adapter is plugged in, or choose another port in " + choose + " and press OK.";
    // Names no dialog and ignores `lost`, which is what lets CommandLineProblemText use this text
    // as it is.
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

// Leaves the device out to keep the line short. None is worded like Failed, so a caller that
// passes no reason still gets "COM1 failed" rather than an empty text.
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

// Paragraphs are parted by blank lines. COM1 lost with InUse gives three: the line was lost, the
// port is in use by another program, close that program and the editor connects again. Not lost,
// it gives two, the cause and the remedy.
std::string ProblemText(const std::string& port, const std::string& device, SerialOpenError reason, bool lost)
{
    const std::string named = Named(port, device);
    std::string text;
    if (lost) {
        text = "The line on " + named + " was lost; the editor tries to open it again every second.";
        // These three add nothing to a lost line: None has no cause, a device that is gone is what
        // "lost" already says, and Connecting is the new try itself.
        if (reason != SerialOpenError::None && reason != SerialOpenError::NoSuchDevice &&
            reason != SerialOpenError::Connecting)
            text += "\n\n" + Cause(named, device, reason);
    } else {
        text = Cause(named, device, reason);
    }
    return text + "\n\n" + Remedy(port, device, reason, lost);
}

namespace {

// Starts in lower case because it follows "or " in the middle of a remedy.
constexpr const char* kOtherPort = "name another port with --port (COMn, a device, socket://HOST:PORT or "
                                   "rfc2217://HOST:PORT)";

// Why a network line was not reached, in the words of a connect failure.
std::string NetworkReason(SerialOpenError reason)
{
    switch (reason) {
    case SerialOpenError::HostNotFound:
        return "the host was not found";
    case SerialOpenError::Refused:
        return "the connection was refused (no device server listens at that port)";
    case SerialOpenError::NoAnswer:
        return "the host did not answer within 3 seconds";
    // CommandLineProblemText passes None here for a lost line, so this speaks of a connection that
    // was made and then dropped, not of one that failed.
    default:
        return "the device server closed the connection before the line carried anything";
    }
}

// Chooses by the same cases as NetworkReason, whose text stands on the line above this one; a
// reason added to one needs its match in the other.
std::string NetworkRemedy(SerialOpenError reason)
{
    switch (reason) {
    case SerialOpenError::HostNotFound:
        return "Check the host name (or write its IP address) and the network connection.";
    case SerialOpenError::Refused:
        return "Check that the device server runs and that the port number is the one it serves the line on.";
    case SerialOpenError::NoAnswer:
        return "Check that the device server is switched on and reachable (cable, network, firewall).";
    default:
        return "Check that the device server runs and can open its serial port (no other program holds it).";
    }
}

} // namespace

// Sorts the problem in a fixed order: a network line that was not reached, then a line that was
// lost, then a port that did not open. The first test must come first, because a lost network line
// that nobody answered on belongs to it too.
std::string CommandLineProblemText(const std::string& port, const std::string& device, SerialOpenError reason,
                                   bool lost, bool heard)
{
    const std::string named = Named(port, device);
    // Empty for a device that is not a network address, so `address` may be read only where
    // `network` is true.
    const std::optional<LineAddress> address = lineaddress::Parse(device);
    const bool network = address.has_value();
    // A server may accept the connection and drop it before a loudspeaker answers; with `lost` set
    // and `heard` not, that counts as never reached.
    const bool unreached = reason == SerialOpenError::HostNotFound || reason == SerialOpenError::Refused ||
                           reason == SerialOpenError::NoAnswer || (lost && !heard);
    if (network && unreached) {
        // An IPv6 host has colons of its own, so it is put in brackets to keep the port apart:
        // "::1" with port 4000 reads "[::1]:4000".
        const std::string host =
            address->host.find(':') != std::string::npos ? "[" + address->host + "]" : address->host;
        // For a lost line the reason is replaced by None, which picks the closed-connection texts
        // in both helpers.
        return "could not connect to " + host + ":" + std::to_string(address->port) + ": " +
               NetworkReason(lost ? SerialOpenError::None : reason) + "\n" +
               NetworkRemedy(lost ? SerialOpenError::None : reason);
    }
    // A lost local line comes here whether or not it was heard. The reason is not told, and the
    // user has to run the command again since nothing retries.
    if (lost) {
        const std::string where = network ? "Check that the device server runs and the network reaches it"
                                          : "Check that the adapter is plugged in";
        return "The line on " + named + " was lost.\n" + where + ", then run the command again.";
    }
    std::string remedy;
    switch (reason) {
    case SerialOpenError::None:
    case SerialOpenError::NoSuchDevice:
        remedy = "Check that the adapter is plugged in, or " + std::string(kOtherPort) + ".";
        break;
    case SerialOpenError::PermissionDenied:
        remedy = Remedy(port, device, reason, false);
        break;
    case SerialOpenError::InUse:
        remedy = "Close the other program, then run the command again.";
        break;
    case SerialOpenError::NotSerial:
        remedy =
            "Name a serial device with --port, or give " + port + " one in the [Ports] section of the settings file.";
        break;
    // Returns both lines itself, because the sentence Cause has for this reason speaks of the
    // editor.
    case SerialOpenError::BadAddress:
        return "The address " + named + " is not one trx-ctl can use.\n" +
               "Write it as socket://HOST:PORT or rfc2217://HOST:PORT (a port from 1 to 65535).";
    default:
        remedy = "Try again, or " + std::string(kOtherPort) + ".";
        break;
    }
    return Cause(named, device, reason) + "\n" + remedy;
}

} // namespace portmessages
