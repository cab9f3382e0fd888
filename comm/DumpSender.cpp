#include "comm/DumpSender.h"

#include "comm/FrameDispatcher.h"

#include <algorithm>
#include <utility>

namespace {

using D = CFrameDispatcher;

std::uint32_t ReadLength(std::span<const std::uint8_t> bytes)
{
    // Least significant byte first: 2C 01 00 00 reads as 300.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace

CDumpSender::CDumpSender(std::vector<std::uint8_t> image, std::uint8_t device, std::uint8_t group,
                         CFrameDispatcher& line, Writer write)
    : image_(std::move(image)), device_(device), group_(group), line_(line), write_(std::move(write)), partner_(device)
{
}

std::size_t CDumpSender::PacketCount(std::span<const std::uint8_t> image)
{
    std::size_t packets = 0;
    for (std::size_t at = 0; at + 8 <= image.size();) {
        const std::uint32_t length = ReadLength(image.subspan(at + 4, 4));
        packets += (length + dump::kPacketData - 1) / dump::kPacketData;
        at += 8 + static_cast<std::size_t>(length);
    }
    return packets;
}

void CDumpSender::Start(std::int64_t nowMs)
{
    state_ = State::NextChunk;
    chunkOffset_ = 0;
    gaveUp_ = false;
    answered_ = false;
    waitStart_ = nowMs;
    // A cancel left from an earlier dump would otherwise end this one on its first pass.
    line_.SetHandshake(D::kWaiting);
}

void CDumpSender::Send(const std::vector<std::uint8_t>& frame, State next, std::int64_t nowMs)
{
    // Cleared before the write: an answer can arrive on another thread while write_ still runs,
    // and clearing afterwards would wipe it out.
    line_.SetHandshake(D::kWaiting);
    write_(frame);
    state_ = next;
    waitStart_ = nowMs;
}

void CDumpSender::GiveUp()
{
    // Taken as a cancel on the next pass, without a message.
    gaveUp_ = true;
    line_.SetHandshake(D::kCancel);
}

CDumpSender::Pass CDumpSender::Await(std::uint8_t handshake, State next, std::int64_t nowMs)
{
    if (handshake == D::kAck) {
        state_ = next;
        return {};
    }
    // A NAK ends the dump here; WaitPacket handles its own before it calls Await.
    if (handshake != D::kWaiting) {
        GiveUp();
        return {};
    }
    const int timeoutMs = state_ == State::WaitEof ? kVerifyTimeoutMs : kAnswerTimeoutMs;
    if (nowMs - waitStart_ < timeoutMs)
        return {};
    // The loudspeaker is told, in case it still listens.
    write_(dump::Cancel(partner_));
    state_ = State::Idle;
    return {std::nullopt, Outcome{1, Ending::TimedOut, 0}};
}

CDumpSender::Pass CDumpSender::Step(std::int64_t nowMs)
{
    if (state_ == State::Idle)
        return {};
    const std::uint8_t handshake = line_.Handshake();
    if (handshake == D::kCancel) {
        state_ = State::Idle;
        if (gaveUp_)
            return {std::nullopt, Outcome{1, Ending::GaveUp, 0}};
        return {std::nullopt, Outcome{1, Ending::Cancelled, line_.CancelCode()}};
    }

    switch (state_) {
    case State::Idle:
        break;
    case State::NextChunk:
        if (chunkOffset_ >= image_.size()) {
            // Every chunk is sent: the loudspeaker takes the CANCEL as the end.
            write_(dump::Cancel(partner_));
            state_ = State::Done;
            break;
        }
        // A chunk is a four-byte tag, a four-byte length and the data: with a length of 300 at
        // offset 0, packets start at 8 and the next chunk at 308.
        std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(chunkOffset_), 4, tag_.begin());
        remaining_ = ReadLength(std::span(image_).subspan(chunkOffset_ + 4, 4));
        packetData_ = chunkOffset_ + 8;
        chunkOffset_ += 8 + static_cast<std::size_t>(remaining_);
        line_.SetHandshake(D::kWaiting);
        state_ = State::Attention;
        break;
    case State::Attention:
        Send(dump::Attention(device_, group_), State::WaitAttention, nowMs);
        break;
    case State::WaitAttention: {
        Pass pass = Await(handshake, State::Header, nowMs);
        // Await moves to Header only on an ACK. Each chunk asks for attention again, so answered_
        // keeps firstAnswer to the first chunk.
        if (state_ == State::Header) {
            partner_ = line_.Partner();
            pass.firstAnswer = !answered_;
            answered_ = true;
        }
        return pass;
    }
    case State::Header:
        packetNumber_ = 0;
        Send(dump::Header(partner_, tag_, remaining_), State::WaitHeader, nowMs);
        break;
    case State::WaitHeader:
        // An empty chunk has no packet: its EOF follows the header.
        return Await(handshake, remaining_ > 0 ? State::Packet : State::EndOfChunk, nowMs);
    case State::Packet:
        packetSize_ = std::min<std::size_t>(remaining_, dump::kPacketData);
        Send(dump::DataPacket(partner_, packetNumber_, std::span(image_).subspan(packetData_, packetSize_)),
             State::WaitPacket, nowMs);
        break;
    case State::WaitPacket: {
        // The packet's number, position and remaining count are still untouched, so the Packet
        // state builds the same packet again.
        if (handshake == D::kNak) {
            state_ = State::Packet;
            break;
        }
        if (handshake != D::kAck)
            return Await(handshake, State::WaitPacket, nowMs);
        // Taken before packetData_ moves on, so it gives the start of the acknowledged packet and
        // stays below 100: position 8 in a 400-byte image gives 2.
        const auto percent = static_cast<int>(static_cast<std::uint64_t>(packetData_) * 100 / image_.size());
        packetNumber_ = static_cast<std::uint8_t>((packetNumber_ + 1) & 0x7F);
        packetData_ += packetSize_;
        // The last packet may be short, and a plain unsigned subtraction would then wrap round to
        // a huge count.
        remaining_ = remaining_ <= dump::kPacketData ? 0 : remaining_ - static_cast<std::uint32_t>(dump::kPacketData);
        state_ = remaining_ > 0 ? State::Packet : State::EndOfChunk;
        return {percent, std::nullopt};
    }
    case State::EndOfChunk:
        Send(dump::EndOfFile(partner_), State::WaitEof, nowMs);
        break;
    case State::WaitEof:
        return Await(handshake, State::NextChunk, nowMs);
    case State::Done:
        state_ = State::Idle;
        return {std::nullopt, Outcome{0, Ending::Complete, 0}};
    }
    return {};
}
