/*
 * Plays the receiving side of two transfers, each a small state machine. In a dump OnAttention
 * chooses the partner, OnUniversal routes that partner's frames, and every chunk that OnEof
 * accepts is appended to dumpImage_. In the loader Tick prompts, TakeLoaderByte collects bytes
 * into blocks, and OnBlock checks them and copies them into flash_. Replies go through Answer and
 * share its one allowance, while the prompt goes straight to emit_. Both transfers write to the
 * same received file.
 */
#include "tools/linesim/SimTransfers.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

// kUniversal and kNak have the same value and differ only by position: the first is the byte after
// kStart, the second the sub-ID after the loudspeaker's ID.
constexpr std::uint8_t kStart = 0xF0;
constexpr std::uint8_t kEnd = 0xF7;
constexpr std::uint8_t kUniversal = 0x7E;
constexpr std::uint8_t kFileDump = 0x07;
constexpr std::uint8_t kEof = 0x7B;
constexpr std::uint8_t kCancel = 0x7D;
constexpr std::uint8_t kNak = 0x7E;
constexpr std::uint8_t kAck = 0x7F;

// The loader's bytes travel bare, without a frame. The first five are sent; kBlockStart and
// kLoaderEnd are received.
constexpr std::uint8_t kReady = 0x3C;
constexpr std::uint8_t kBlockOk = 0x06;
constexpr std::uint8_t kBlockWrong = 0x15;
constexpr std::uint8_t kVerifyFailed = 0x18;
constexpr std::uint8_t kNoMemory = 0x1B;
constexpr std::uint8_t kBlockStart = 0x3E;
constexpr std::uint8_t kLoaderEnd = 0x04;
constexpr std::size_t kBlockData = 128;
// The four extra bytes are the start byte at 0, the address at 1 and 2 with the high byte first,
// and the checksum at 131, behind the data at 3 to 130.
constexpr std::size_t kBlockSize = kBlockData + 4;

// The error codes a loudspeaker reports in its CANCEL.
constexpr std::uint8_t kWrongPacketNumber = 1;
constexpr std::uint8_t kThreeErrors = 2;
constexpr std::uint8_t kWrongSender = 4;
constexpr std::uint8_t kWrongType = 10;
constexpr std::uint8_t kWrongSize = 11;
constexpr std::uint8_t kCorrupted = 12;

std::uint8_t Xor(std::span<const std::uint8_t> bytes)
{
    std::uint8_t sum = 0;
    for (const std::uint8_t b : bytes)
        sum ^= b;
    return sum;
}

// Groups of a byte of top bits (bit 6 for the first) and up to seven bytes.
std::vector<std::uint8_t> Unpack(std::span<const std::uint8_t> encoded)
{
    std::vector<std::uint8_t> data;
    // The last group may be short: 10 encoded bytes are a full group and one of two bytes, giving
    // 7 + 1 = 8 data bytes.
    for (std::size_t group = 0; group < encoded.size(); group += 8) {
        const std::uint8_t tops = encoded[group];
        for (std::size_t i = 1; i < 8 && group + i < encoded.size(); ++i) {
            // With tops 0x41, bits 6 and 0 are set, so the first and the seventh byte of the group
            // get their top bit back: an encoded 0x05 in first place becomes 0x85.
            const bool top = ((tops >> (7 - i)) & 1) != 0;
            data.push_back(static_cast<std::uint8_t>((encoded[group + i] & 0x7F) | (top ? 0x80 : 0)));
        }
    }
    return data;
}

// Least significant byte first: 0x123 is written as 23 01 00 00.
void PutLength(std::vector<std::uint8_t>& out, std::uint32_t length)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
}

} // namespace

CSimTransfers::CSimTransfers(const SimOptions& options, Emit emit, Note note)
    : emit_(std::move(emit)), note_(std::move(note)), naks_(options.naks), cancelCode_(options.cancelCode),
      cancelAt_(options.cancelAt), verifyFailAt_(options.verifyFailAt), answersLeft_(options.stopAnsweringAfter),
      loaderId_(options.loader), receivedPath_(options.received)
{
    // Without a loader ID the state stays Off, and TakeLoaderByte then leaves every byte to the
    // caller.
    if (loaderId_ >= 0)
        loader_ = Loader::Waiting;
}

bool CSimTransfers::InLoader(int id) const
{
    return loader_ != Loader::Off && id == loaderId_;
}

// A negative allowance never runs out. With 2, two answers go out and the third is only noted.
// Callers change their state whether or not the answer was sent, so data is still taken in after
// the silence begins.
void CSimTransfers::Answer(std::vector<std::uint8_t> bytes, std::string_view note)
{
    if (answersLeft_ == 0) {
        note_("stopped answering: an answer is not sent");
        return;
    }
    if (answersLeft_ > 0)
        --answersLeft_;
    emit_(std::move(bytes), note);
}

void CSimTransfers::WriteReceived(std::span<const std::uint8_t> bytes) const
{
    if (receivedPath_.empty())
        return;
    // Whole or not at all, so a reader never sees half a file.
    const std::string temporary = receivedPath_ + ".part";
    {
        // The inner scope closes the stream, and so flushes it, before the rename puts the file in
        // place.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return;
    }
    std::rename(temporary.c_str(), receivedPath_.c_str());
}

// ---------------------------------------------------------------- dump

void CSimTransfers::OnAttention(std::uint8_t id, std::uint8_t group)
{
    // An attention may come at any time; it replaces the partner and abandons a chunk in progress,
    // so a new header is needed before data packets.
    partner_ = id;
    inChunk_ = false;
    errors_ = 0;
    // Acknowledge: a device message of page 0, item 0.
    std::vector<std::uint8_t> reply = {kStart, 0x31, id, group, 0x03, 0x01, 0x00, 0x00};
    // The checksum leaves out kStart. For ID 2 in group 1 it is 31 ^ 02 ^ 01 ^ 03 ^ 01 = 30 in
    // hex.
    reply.push_back(Xor(std::span(reply).subspan(1)));
    reply.push_back(kEnd);
    Answer(std::move(reply), "acknowledge");
}

void CSimTransfers::Handshake(std::uint8_t subId, std::uint8_t value, std::string_view note)
{
    Answer({kStart, kUniversal, static_cast<std::uint8_t>(partner_), subId, value, kEnd}, note);
}

void CSimTransfers::Cancel(std::uint8_t code, std::string_view why)
{
    note_(why);
    // This has to come before the reset, because Handshake puts partner_ into the frame.
    Handshake(kCancel, code, "cancel");
    partner_ = -1;
    inChunk_ = false;
    dumpImage_.clear();
}

bool CSimTransfers::OnUniversal(std::span<const std::uint8_t> frame)
{
    // Six bytes are the shortest frame handled, and this check is what lets OnHeader and OnPacket
    // read up to frame[5].
    if (partner_ < 0 || frame.size() < 6 || frame[2] != partner_)
        return false;
    if (frame[3] == kFileDump && frame[4] == 0x01) {
        OnHeader(frame);
    } else if (frame[3] == kFileDump && frame[4] == 0x02) {
        OnPacket(frame);
    } else if (frame[3] == kEof) {
        OnEof();
    } else if (frame[3] == kCancel) {
        // The editor ends the dump: every chunk is in, or it gave up.
        note_(inChunk_ ? "dump cancelled in a chunk" : "dump ended");
        partner_ = -1;
        inChunk_ = false;
        dumpImage_.clear();
    } else {
        return false;
    }
    return true;
}

void CSimTransfers::OnHeader(std::span<const std::uint8_t> frame)
{
    // Five leading bytes, the sender, four of tag, four of length and kEnd make 15.
    if (frame.size() != 15) {
        Cancel(kWrongType, "header of the wrong length");
        return;
    }
    if (frame[5] != 0x00) {
        Cancel(kWrongSender, "header from another sender");
        return;
    }
    tag_.assign(frame.begin() + 6, frame.begin() + 10);
    const bool known = std::equal(tag_.begin(), tag_.end(), "AFD ") || std::equal(tag_.begin(), tag_.end(), "AED ");
    if (!known) {
        Cancel(kWrongType, "unknown chunk tag");
        return;
    }
    length_ = 0;
    // Seven bits per byte, lowest first: 10 02 00 00 in hex is 16 + 2 * 128 = 272.
    for (int i = 0; i < 4; ++i)
        length_ |= static_cast<std::uint32_t>(frame[10 + static_cast<std::size_t>(i)] & 0x7F) << (7 * i);
    if (length_ > kMaxChunk) {
        Cancel(kWrongSize, "chunk too long");
        return;
    }
    inChunk_ = true;
    chunk_.clear();
    expectedPacket_ = 0;
    errors_ = 0;
    Handshake(kAck, 0x00, "header taken");
}

void CSimTransfers::OnPacket(std::span<const std::uint8_t> frame)
{
    // Counts every data packet over the object's life, repeats included, and is never reset. With
    // "--nak 2,3" the second packet is refused and so is its repeat, which arrives as number 3.
    const int seen = ++packetsSeen_;
    if (!inChunk_) {
        Cancel(kCorrupted, "data packet before a header");
        return;
    }
    if (cancelCode_ != 0 && seen == cancelAt_) {
        Cancel(static_cast<std::uint8_t>(cancelCode_), "cancel injected");
        return;
    }
    const std::uint8_t number = frame[5];
    if (number != expectedPacket_) {
        Cancel(kWrongPacketNumber, "packet number out of turn");
        return;
    }
    // F0 7E id 07 02 number count, at least one encoded byte, checksum, F7.
    const std::span<const std::uint8_t> encoded =
        frame.size() >= 10 ? frame.subspan(7, frame.size() - 9) : std::span<const std::uint8_t>{};
    // The count byte holds the number of encoded bytes less one: 8 encoded bytes come as count 7
    // in a frame of 17. The test for empty comes first, so a frame under 10 bytes is not read any
    // further. The checksum covers everything between kStart and itself.
    const bool intact = !encoded.empty() && frame[6] + 1u == encoded.size() &&
                        frame[frame.size() - 2] == Xor(frame.subspan(1, frame.size() - 3));
    const bool injected = std::find(naks_.begin(), naks_.end(), seen) != naks_.end();
    if (!intact || injected) {
        // Only damaged copies count towards the three; an injected NAK leaves errors_ alone.
        if (!intact && ++errors_ >= 3) {
            Cancel(kThreeErrors, "three bad copies of one packet");
            return;
        }
        Handshake(kNak, number, intact ? "nak injected" : "bad packet");
        return;
    }
    const std::vector<std::uint8_t> data = Unpack(encoded);
    // Checked before appending, so chunk_ never grows past the length in the header.
    if (chunk_.size() + data.size() > length_) {
        Cancel(kCorrupted, "more data than the header said");
        return;
    }
    chunk_.insert(chunk_.end(), data.begin(), data.end());
    errors_ = 0;
    // Packet numbers have seven bits, so 0 follows 127.
    expectedPacket_ = static_cast<std::uint8_t>((expectedPacket_ + 1) & 0x7F);
    Handshake(kAck, number, "packet taken");
}

void CSimTransfers::OnEof()
{
    if (!inChunk_ || chunk_.size() != length_) {
        Cancel(kCorrupted, "chunk ended short");
        return;
    }
    // Each chunk is stored as tag, four length bytes and data, so 300 bytes of data add 308. The
    // partner stays, and another header may follow.
    dumpImage_.insert(dumpImage_.end(), tag_.begin(), tag_.end());
    PutLength(dumpImage_, length_);
    dumpImage_.insert(dumpImage_.end(), chunk_.begin(), chunk_.end());
    inChunk_ = false;
    WriteReceived(dumpImage_);
    Handshake(kAck, 0x00, "chunk taken");
}

// ---------------------------------------------------------------- loader

void CSimTransfers::ResetLoader(Loader state)
{
    loader_ = state;
    block_.clear();
    memorySelected_ = false;
    // Zero lets the next Tick prompt at once instead of waiting out the interval.
    nextPromptMs_ = 0;
}

void CSimTransfers::Tick(std::int64_t nowMs)
{
    if (loader_ != Loader::Waiting || answersLeft_ == 0 || nowMs < nextPromptMs_)
        return;
    nextPromptMs_ = nowMs + kPromptMs;
    emit_({kReady}, "loader ready");
}

bool CSimTransfers::TakeLoaderByte(std::uint8_t byte, bool inFrame)
{
    if (loader_ == Loader::Off)
        return false;
    if (loader_ == Loader::Waiting) {
        // While waiting, bytes of a frame still belong to the parser; kStart is tested as well
        // because it opens one.
        if (inFrame || byte == kStart)
            return false;
        loader_ = Loader::Receiving;
        flash_.clear();
        // The memory selector comes first; a block straight away has none.
        memorySelected_ = byte != kBlockStart;
        // A selector is used up here. kBlockStart instead falls through and opens a block, which
        // OnBlock refuses once all 132 bytes are in.
        if (memorySelected_) {
            note_("memory selected");
            return true;
        }
    }
    // kLoaderEnd counts only between blocks; inside one 0x04 is ordinary data. Other stray bytes
    // between blocks are swallowed.
    if (block_.empty()) {
        if (byte == kLoaderEnd) {
            note_("firmware complete, the loader is left");
            ResetLoader(Loader::Off);
        } else if (byte == kBlockStart) {
            block_.push_back(byte);
        }
        return true;
    }
    block_.push_back(byte);
    if (block_.size() == kBlockSize)
        OnBlock();
    return true;
}

void CSimTransfers::OnBlock()
{
    const int seen = ++blocksSeen_;
    const std::vector<std::uint8_t> block = std::move(block_);
    // A moved-from vector need not be empty, and TakeLoaderByte relies on block_.empty() to
    // recognise the start of a block.
    block_.clear();
    if (!memorySelected_) {
        Answer({kNoMemory}, "no memory selected");
        ResetLoader(Loader::Waiting);
        return;
    }
    // The sum of the 128 data bytes modulo 256, without the address: all 0xFF gives 0x80.
    std::uint8_t sum = 0;
    for (std::size_t i = 3; i < 3 + kBlockData; ++i)
        sum = static_cast<std::uint8_t>(sum + block[i]);
    const bool injected = std::find(naks_.begin(), naks_.end(), seen) != naks_.end();
    if (sum != block.back() || injected) {
        Answer({kBlockWrong}, injected ? "block refused, injected" : "block with a bad checksum");
        return;
    }
    if (seen == verifyFailAt_) {
        Answer({kVerifyFailed}, "verification failed");
        ResetLoader(Loader::Waiting);
        return;
    }
    const std::size_t address = static_cast<std::size_t>(block[1]) << 8 | block[2];
    // Grows the image to the end of this block and fills gaps with 0xFF. Address bytes 01 80 mean
    // 384, so the image becomes at least 512 bytes long.
    if (flash_.size() < address + kBlockData)
        flash_.resize(address + kBlockData, 0xFF);
    std::copy(block.begin() + 3, block.begin() + 3 + kBlockData, flash_.begin() + static_cast<std::ptrdiff_t>(address));
    // Written before the answer, so the file is up to date when the answer arrives.
    WriteReceived(flash_);
    Answer({kBlockOk}, "block verified");
}
