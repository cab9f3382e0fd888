#pragma once

#include "platform/SerialDevice.h"

#include <cstdint>
#include <span>
#include <vector>

// Telnet (RFC 854, 855) with the COM port control option (RFC 2217) as the
// client end of a serial device server: the option negotiation and line
// settings to send first, IAC doubled in what goes out, and every command
// and sub-negotiation taken out of what comes in, also where one is split
// between two reads. The codec never waits for the server: the settings go
// out with the request for the option, and the server's confirmations are
// read and dropped. Plain logic; the caller moves the bytes.
class CRfc2217Codec {
public:
    static constexpr std::uint8_t kIac = 255;
    static constexpr std::uint8_t kDont = 254;
    static constexpr std::uint8_t kDo = 253;
    static constexpr std::uint8_t kWont = 252;
    static constexpr std::uint8_t kWill = 251;
    static constexpr std::uint8_t kSb = 250;
    static constexpr std::uint8_t kSe = 240;
    static constexpr std::uint8_t kBinary = 0;
    static constexpr std::uint8_t kSuppressGoAhead = 3;
    static constexpr std::uint8_t kComPortOption = 44;
    // Client-to-server COM port commands; the server answers each plus 100.
    static constexpr std::uint8_t kSignature = 0;
    static constexpr std::uint8_t kSetBaudRate = 1;
    static constexpr std::uint8_t kSetDataSize = 2;
    static constexpr std::uint8_t kSetParity = 3;
    static constexpr std::uint8_t kSetStopSize = 4;
    static constexpr std::uint8_t kSetControl = 5;
    static constexpr std::uint8_t kServerOffset = 100;

    // What the client says when the connection is made: it will do binary
    // transmission, suppress go-ahead and COM port control, and asks the
    // server for the first two.
    std::vector<std::uint8_t> Start();
    // The line's speed, data bits, parity and stop bits and no flow
    // control, sent right after the start without waiting for an answer.
    std::vector<std::uint8_t> Settings(const LineSettings& settings) const;

    // Appends `data` to `out` as it goes on the wire.
    void Encode(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) const;
    // Takes received bytes: the line's data is appended to `data`, the
    // answers the server's requests need to `reply`.
    void Decode(std::span<const std::uint8_t> received, std::vector<std::uint8_t>& data,
                std::vector<std::uint8_t>& reply);

    // The server answered the request for COM port control with DONT (or
    // said WONT to it): it passes the bytes but sets nothing on the line.
    bool ComPortRefused() const { return comPortRefused_; }
    // The server agreed to COM port control.
    bool ComPortAccepted() const { return us_[kComPortOption] == Side::Yes; }

private:
    enum class Side : std::uint8_t { No, Asked, Yes };
    enum class State : std::uint8_t { Data, Iac, Option, Sub, SubIac, Cr };

    void OnOption(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& reply);
    void OnSubnegotiation(std::vector<std::uint8_t>& reply);
    static bool WeDo(std::uint8_t option);
    static bool TheyMay(std::uint8_t option);
    static void Command(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& out);
    static void Sub(std::uint8_t command, std::span<const std::uint8_t> value, std::vector<std::uint8_t>& out);

    // Our side and the server's side of each option.
    Side us_[256] = {};
    Side them_[256] = {};
    State state_ = State::Data;
    // The state a CR was met in, to take the NUL that follows it while the
    // server sends without binary transmission.
    std::uint8_t verb_ = 0;
    std::vector<std::uint8_t> sub_;
    bool comPortRefused_ = false;
};
