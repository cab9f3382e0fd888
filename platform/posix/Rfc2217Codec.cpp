/*
 * Turns line data into a Telnet stream and back, with a state machine that takes one byte at a
 * time and keeps its place in members between calls. Start() comes first: it marks the options as
 * Asked, and OnOption() then takes the server's answer as an acknowledgement rather than a new
 * request. What is agreed feeds back into the data path, since the binary entries of us_ and them_
 * decide how Encode() and Decode() treat a CR. Output is appended to the caller's vectors, replies
 * apart from line data.
 */
#include "platform/posix/Rfc2217Codec.h"

namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kNul = 0x00;
// RFC 2217's codes: parity none, odd, even, mark, space; stop bits 1, 2, 1.5;
// SET-CONTROL 1, no flow control (outbound and both).
constexpr std::uint8_t kParityCodes[] = {1, 2, 3, 4, 5};
constexpr std::uint8_t kStopCodes[] = {1, 3, 2};
constexpr std::uint8_t kNoFlowControl = 1;
// Longer sub-negotiations are nobody's business here: the rest is dropped.
constexpr std::size_t kSubLimit = 256;
constexpr char kOurSignature[] = "trx-editor";

} // namespace

bool CRfc2217Codec::WeDo(std::uint8_t option)
{
    return option == kBinary || option == kSuppressGoAhead || option == kComPortOption;
}

// COM port control is absent here because the client is the one that performs it; a server
// offering it with WILL gets DONT.
bool CRfc2217Codec::TheyMay(std::uint8_t option)
{
    return option == kBinary || option == kSuppressGoAhead;
}

void CRfc2217Codec::Command(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& out)
{
    out.insert(out.end(), {kIac, verb, option});
}

void CRfc2217Codec::Sub(std::uint8_t command, std::span<const std::uint8_t> value, std::vector<std::uint8_t>& out)
{
    out.insert(out.end(), {kIac, kSb, kComPortOption, command});
    // A value byte of 255 is doubled, or the server would take it for the start of a command: a
    // rate of 65280 (0x0000FF00) goes out as 00 00 FF FF 00.
    for (const std::uint8_t b : value) {
        out.push_back(b);
        if (b == kIac)
            out.push_back(kIac);
    }
    out.insert(out.end(), {kIac, kSe});
}

std::vector<std::uint8_t> CRfc2217Codec::Start()
{
    std::vector<std::uint8_t> out;
    for (const std::uint8_t option : {kBinary, kSuppressGoAhead}) {
        Command(kWill, option, out);
        us_[option] = Side::Asked;
        Command(kDo, option, out);
        them_[option] = Side::Asked;
    }
    Command(kWill, kComPortOption, out);
    us_[kComPortOption] = Side::Asked;
    return out;
}

std::vector<std::uint8_t> CRfc2217Codec::Settings(const LineSettings& settings) const
{
    std::vector<std::uint8_t> out;
    const std::uint32_t rate = settings.baudRate;
    // High byte first, as the network order wants it: 115200 is 0x0001C200 and gives 00 01 C2 00.
    const std::uint8_t baud[] = {static_cast<std::uint8_t>(rate >> 24), static_cast<std::uint8_t>(rate >> 16),
                                 static_cast<std::uint8_t>(rate >> 8), static_cast<std::uint8_t>(rate)};
    Sub(kSetBaudRate, baud, out);
    const std::uint8_t size[] = {settings.dataBits};
    Sub(kSetDataSize, size, out);
    // A parity outside the table falls back to entry 0, which is none.
    const std::uint8_t parity[] = {kParityCodes[settings.parity <= 4 ? settings.parity : 0]};
    Sub(kSetParity, parity, out);
    // The codes are not in the order of the setting: 1 (one and a half stop bits) sends 3, and 2
    // (two) sends 2. Anything above 2 is sent as one stop bit.
    const std::uint8_t stop[] = {kStopCodes[settings.stopBits <= 2 ? settings.stopBits : 0]};
    Sub(kSetStopSize, stop, out);
    const std::uint8_t control[] = {kNoFlowControl};
    Sub(kSetControl, control, out);
    return out;
}

// An unanswered request counts as binary, so a CR goes out alone while us_ is Asked. Once the
// server has said DONT, 0D becomes 0D 00.
void CRfc2217Codec::Encode(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) const
{
    // Without binary transmission a bare CR is followed by NUL (RFC 854).
    const bool crNul = us_[kBinary] == Side::No;
    for (const std::uint8_t b : data) {
        out.push_back(b);
        if (b == kIac)
            out.push_back(kIac);
        else if (b == kCr && crNul)
            out.push_back(kNul);
    }
}

void CRfc2217Codec::Decode(std::span<const std::uint8_t> received, std::vector<std::uint8_t>& data,
                           std::vector<std::uint8_t>& reply)
{
    for (const std::uint8_t b : received) {
        switch (state_) {
        case State::Cr:
            // The CR itself was already passed on. Only a NUL right after it is swallowed; any
            // other byte is handled as plain data below, so an IAC or a second CR here keeps its
            // meaning.
            state_ = State::Data;
            if (b == kNul)
                break;
            [[fallthrough]];
        case State::Data:
            if (b == kIac) {
                state_ = State::Iac;
            } else {
                data.push_back(b);
                if (b == kCr && them_[kBinary] == Side::No)
                    state_ = State::Cr;
            }
            break;
        case State::Iac:
            // A doubled IAC is one data byte of 255, also when the first half ended the previous
            // read.
            if (b == kIac) {
                data.push_back(kIac);
                state_ = State::Data;
            } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                verb_ = b;
                state_ = State::Option;
            } else if (b == kSb) {
                sub_.clear();
                state_ = State::Sub;
            } else {
                // NOP, data mark, break, go ahead ...: nothing the line's
                // bytes hold.
                state_ = State::Data;
            }
            break;
        case State::Option:
            OnOption(verb_, b, reply);
            state_ = State::Data;
            break;
        case State::Sub:
            if (b == kIac)
                state_ = State::SubIac;
            else if (sub_.size() < kSubLimit)
                sub_.push_back(b);
            break;
        case State::SubIac:
            if (b == kIac) {
                // Past the limit bytes are dropped but the state stays, so the end of an overlong
                // sub-negotiation is still found and none of it leaks into the data.
                if (sub_.size() < kSubLimit)
                    sub_.push_back(kIac);
                state_ = State::Sub;
            } else if (b == kSe) {
                OnSubnegotiation(reply);
                state_ = State::Data;
            } else {
                // A command inside a sub-negotiation ends it (RFC 855 leaves
                // this open); what follows is read as data again.
                state_ = b == kSb ? State::Sub : State::Data;
                // Whatever was collected is discarded without being acted on.
                sub_.clear();
            }
            break;
        }
    }
}

void CRfc2217Codec::OnOption(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& reply)
{
    // Acknowledgements are never answered, so that two ends cannot talk
    // each other into a loop (RFC 854).
    switch (verb) {
    case kDo:
        if (!WeDo(option)) {
            Command(kWont, option, reply);
        } else if (us_[option] != Side::Yes) {
            // Asked means this DO answers our own WILL, so it is only noted. From No it is the
            // server's request and needs a WILL back.
            if (us_[option] == Side::No)
                Command(kWill, option, reply);
            us_[option] = Side::Yes;
        }
        break;
    case kDont:
        // Only an option in effect is acknowledged; a DONT to a pending request is itself the
        // answer.
        if (us_[option] == Side::Yes)
            Command(kWont, option, reply);
        // Tested before the state is overwritten below. Both a refused request and a later
        // withdrawal count as refusal.
        if (option == kComPortOption && us_[option] != Side::No)
            comPortRefused_ = true;
        us_[option] = Side::No;
        break;
    case kWill:
        if (!TheyMay(option)) {
            Command(kDont, option, reply);
        } else if (them_[option] != Side::Yes) {
            if (them_[option] == Side::No)
                Command(kDo, option, reply);
            them_[option] = Side::Yes;
        }
        break;
    case kWont:
        if (them_[option] == Side::Yes)
            Command(kDont, option, reply);
        them_[option] = Side::No;
        // A server that answers our WILL with WONT means no as well.
        if (option == kComPortOption && us_[option] == Side::Asked) {
            comPortRefused_ = true;
            us_[option] = Side::No;
        }
        break;
    default:
        break;
    }
}

void CRfc2217Codec::OnSubnegotiation(std::vector<std::uint8_t>& reply)
{
    // The server confirms every setting and may tell line and modem states;
    // none of it is waited for. It may ask who we are: a signature command
    // without text.
    if (sub_.size() == 2 && sub_[0] == kComPortOption && sub_[1] == kServerOffset + kSignature) {
        const auto* text = reinterpret_cast<const std::uint8_t*>(kOurSignature);
        // The size less one leaves out the terminating NUL, so 10 characters are sent, under the
        // client's command number without the server's offset.
        Sub(kSignature, std::span(text, sizeof kOurSignature - 1), reply);
    }
    sub_.clear();
}
