#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A line on the network: a serial device server that passes the bytes as
// they are (socket://HOST:PORT) or speaks Telnet with the COM port control
// option (rfc2217://HOST:PORT). Anything else names a device node.
struct LineAddress {
    enum class Kind { RawTcp, Rfc2217 };
    Kind kind = Kind::RawTcp;
    // A name, an IPv4 address or an IPv6 address without its brackets.
    std::string host;
    std::uint16_t port = 0;
};

namespace lineaddress {

inline constexpr const char* kRawScheme = "socket://";
inline constexpr const char* kRfc2217Scheme = "rfc2217://";

// Whether `path` is meant as a network address (it begins with one of the
// two schemes), well formed or not.
inline bool IsNetwork(const std::string& path)
{
    return path.rfind(kRawScheme, 0) == 0 || path.rfind(kRfc2217Scheme, 0) == 0;
}

// The address in `path`; none when it is no network address or not a well
// formed one (a host, a colon and a port 1..65535, nothing after it).
inline std::optional<LineAddress> Parse(const std::string& path)
{
    LineAddress address;
    std::string rest;
    if (path.rfind(kRawScheme, 0) == 0) {
        rest = path.substr(std::string(kRawScheme).size());
    } else if (path.rfind(kRfc2217Scheme, 0) == 0) {
        address.kind = LineAddress::Kind::Rfc2217;
        rest = path.substr(std::string(kRfc2217Scheme).size());
    } else {
        return std::nullopt;
    }
    std::string portText;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return std::nullopt;
        address.host = rest.substr(1, close - 1);
        portText = rest.substr(close + 2);
    } else {
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string::npos)
            return std::nullopt;
        address.host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
        // An IPv6 address needs its brackets, or its colons would be taken
        // for the port's.
        if (address.host.find(':') != std::string::npos)
            return std::nullopt;
    }
    if (address.host.empty() || portText.empty() || portText.size() > 5)
        return std::nullopt;
    for (const char c : address.host) {
        const bool fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '-' || c == '_' || c == ':' || c == '%';
        if (!fine)
            return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : portText) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535)
        return std::nullopt;
    address.port = static_cast<std::uint16_t>(value);
    return address;
}

} // namespace lineaddress
