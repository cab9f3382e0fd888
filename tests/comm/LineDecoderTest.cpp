/*
 * Pins down the wording and the classification that the line decoder gives to frames, loader bytes
 * and line events. Most frames come from the program's own builders and go through DecodeFrame
 * with a direction, since the same bytes can be proper when sent and wrong when received. The
 * result carries a text, a kind, a mark, a device and a group, and the tables compare these.
 * Decoding needs no earlier traffic except for the lamp colours, which depend on a Context that
 * Learn has filled from identify replies beforehand.
 */
#include "comm/LineDecoder.h"

#include "comm/DumpMessages.h"
#include "comm/Frames.h"
#include "comm/Messages.h"
#include "model/SettingTexts.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using linedecode::Direction;
using linedecode::Kind;

// The wording of the values is handed to the decoder from outside, so the texts expected below
// depend on SettingValueText as well.
const linedecode::ValueTexts kTexts{SettingValueText};
constexpr messages::Address kTo{2, 0};

Bytes Device(Bytes header, Bytes data)
{
    return frames::BuildDeviceFrame(header, data);
}

// A status reply from `device`: temperature, protection, meter, the two
// compressor inputs and the feedback remover's filters.
Bytes Status(std::uint8_t device, std::uint8_t temperature, std::uint8_t protection, std::uint8_t meter)
{
    // The last two bytes mark the filters in use bit by bit. 0x05 has two bits set, which is why
    // the texts say 2 feedback filters.
    return Device({device, 0x00, 0x03, 0x01, 0x01, 0x01}, {0, temperature, protection, meter, 70, 40, 0x00, 0x05});
}

struct Case {
    const char* what;
    Bytes frame;
    Direction way;
    std::string text;
    Kind kind;
    // Not the same as a malformed frame: a received cancel is marked although it is a proper
    // transfer message.
    bool marked;
    // The id the frame carries. -1 in group stands for a frame without one, such as an identity
    // reply or a dump packet.
    int device;
    int group;
};

TEST(LineDecoderTest, NamesEveryMessageOfBothDirectionsWithItsFields)
{
    // The rest stays zero. The block's text names just three values, so only their places are
    // filled in.
    std::array<std::uint8_t, messages::kSettingsPayloadLength> settings{};
    settings[0] = 1;
    // The delay is stored low group first: 0x67 + 0x0A * 128 = 103 + 1280 = 1383 samples. The 28.8
    // ms in the text correspond to 48 samples per millisecond.
    settings[28] = 0x67;
    settings[29] = 0x0A;
    settings[33] = 31;
    // The zero after "Top" ends the name. Further on stand the number, the group, the mute flag
    // and the preset, in the order in which the text lists them.
    std::array<std::uint8_t, messages::kInfoPayloadLength> info{};
    info[0] = 'T';
    info[1] = 'o';
    info[2] = 'p';
    info[16] = 2;
    info[17] = 3;
    info[18] = 1;
    info[23] = 2;
    // Ten numbers make two sections of five, which the text sums up as two filter sections without
    // listing them.
    const std::array<float, messages::kCrossoverCoefficients> coefficients{0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
    // The same payload is used for the block that is sent and for this reply. The two texts differ
    // only in the word reply, so both ways must read the same places.
    const Bytes settingsReply = Device({2, 0, 0x03, 0x01, 0x02, 0x12}, Bytes(settings.begin(), settings.end()));
    const Bytes infoReply = Device({2, 0, 0x03, 0x01, 0x01, 0x12}, Bytes(info.begin(), info.end()));
    // A universal frame, with family 0x7E instead of 0x31. It has no checksum before the end byte,
    // and the four bytes there are the version.
    const Bytes identity{0xF0, 0x7E, 0x02, 0x06, 0x02, 0x31, 0x00, 0x01, 0x00, 0x02, 0x01, 0x02, 0x03, 0x04, 0xF7};
    // 112 bytes are 16 groups of seven, and a group travels as eight seven-bit bytes. That makes
    // 128, and nine bytes of framing bring the packet to 137.
    const Bytes packet = dump::DataPacket(1, 12, Bytes(112, 0x41));

    // The equalizer's parameters lie in fours from 3 on: type, gain, frequency, Q. So 12 = 3 + 2 *
    // 4 + 1 is the gain of EQ3, and 26 = 3 + 5 * 4 + 3 the Q of EQ6. Gains are stored 18 higher
    // than they are shown: 21 reads +3 dB and 6 reads -12 dB.
    const Case cases[] = {
        // What the editor sends.
        {"editor online", frames::BuildEditorOnline(true), Direction::Sent, "Editor online: online", Kind::Message,
         false, 0x7F, 0x7F},
        {"editor offline", frames::BuildEditorOnline(false), Direction::Sent, "Editor online: offline", Kind::Message,
         false, 0x7F, 0x7F},
        {"identify probe", frames::BuildIdentifyProbe(5), Direction::Sent, "Identify probe", Kind::Message, false, 5,
         0x7F},
        {"status request", messages::StatusRequest(kTo), Direction::Sent, "Status request", Kind::StatusRequest, false,
         2, 0},
        {"gain", messages::SettingsValueSet(kTo, 12, 21), Direction::Sent, "Settings value: EQ3 gain = +3 dB",
         Kind::Message, false, 2, 0},
        {"cut", messages::SettingsValueSet({0x7F, 3}, 4, 6), Direction::Sent, "Settings value: EQ1 gain = -12 dB",
         Kind::Message, false, 0x7F, 3},
        {"frequency", messages::SettingsValueSet(kTo, 9, 72), Direction::Sent, "Settings value: EQ2 freq = 1000 Hz",
         Kind::Message, false, 2, 0},
        {"Q", messages::SettingsValueSet(kTo, 26, 25), Direction::Sent, "Settings value: EQ6 Q = 4.0", Kind::Message,
         false, 2, 0},
        {"type", messages::SettingsValueSet(kTo, 3, 1), Direction::Sent, "Settings value: EQ1 type = low shelve",
         Kind::Message, false, 2, 0},
        {"delay", messages::SettingsValueSet(kTo, 28, 1383), Direction::Sent,
         "Settings value: DELAY = 1383 samples (28.8 ms)", Kind::Message, false, 2, 0},
        {"level", messages::SettingsValueSet(kTo, 33, 54), Direction::Sent, "Settings value: MASTER LEVEL = -120 dB",
         Kind::Message, false, 2, 0},
        {"threshold", messages::SettingsValueSet(kTo, 1, 6), Direction::Sent,
         "Settings value: MULTICOMP threshold = -6 dB", Kind::Message, false, 2, 0},
        {"compressor mode", messages::SettingsValueSet(kTo, 2, 2), Direction::Sent,
         "Settings value: MULTICOMP mode = normal", Kind::Message, false, 2, 0},
        {"loudness", messages::SettingsValueSet(kTo, 34, 0), Direction::Sent,
         "Settings value: DYN LOUDNESS mode = soft", Kind::Message, false, 2, 0},
        {"release", messages::SettingsValueSet(kTo, 35, 0), Direction::Sent,
         "Settings value: ANTIFEEDBACK release = INF.", Kind::Message, false, 2, 0},
        {"delay unit", messages::SettingsValueSet(kTo, 27, 2), Direction::Sent, "Settings value: DELAY unit = feet",
         Kind::Message, false, 2, 0},
        {"crossover", messages::CrossoverFilterSet(kTo, 32, 20, coefficients), Direction::Sent,
         "Crossover filter: HI PASS freq = 100 Hz, two filter sections", Kind::Message, false, 2, 0},
        {"info value", messages::InfoValueSet(kTo, 21, 1), Direction::Sent, "Info value: DYN LOUDNESS = on",
         Kind::Message, false, 2, 0},
        {"preset", messages::InfoValueSet(kTo, 23, 3), Direction::Sent, "Info value: preset = SIDE", Kind::Message,
         false, 2, 0},
        {"group", messages::GroupSet(kTo, 4), Direction::Sent, "Group set: group = 4", Kind::Message, false, 2, 0},
        {"mute all", messages::MuteSet({0x7F, 0x7F}, true), Direction::Sent, "Mute: muted", Kind::Message, false, 0x7F,
         0x7F},
        {"filters clear", messages::FiltersClear(kTo), Direction::Sent, "Feedback filters clear", Kind::Message, false,
         2, 0},
        {"name", messages::NameSet(kTo, "Stage L"), Direction::Sent, "Name: \"Stage L\"", Kind::Message, false, 2, 0},
        {"store settings", messages::StoreCommand(kTo, 0x02, 1), Direction::Sent,
         "Store: settings into the user preset", Kind::Message, false, 2, 0},
        {"store info", messages::StoreCommand(kTo, 0x01, 1), Direction::Sent, "Store: information into the user preset",
         Kind::Message, false, 2, 0},
        {"settings block", messages::SettingsBlockSet(kTo, settings), Direction::Sent,
         "Settings block: MASTER LEVEL = -32 dB, DELAY = 1383 samples (28.8 ms), MULTICOMP = on", Kind::Message, false,
         2, 0},
        {"info block", messages::InfoBlockSet(kTo, info), Direction::Sent,
         "Info block: \"Top\", number 2, group 3, muted, preset = MONITOR", Kind::Message, false, 2, 0},
        {"attention", dump::Attention(1, 0), Direction::Sent, "Dump attention", Kind::Transfer, false, 1, 0},
        {"dump header", dump::Header(1, {'A', 'F', 'D', ' '}, 300), Direction::Sent,
         "Dump header: tag \"AFD \", 300 bytes", Kind::Transfer, false, 1, -1},
        {"dump packet", packet, Direction::Sent, "Dump packet: 12, 137 bytes", Kind::Transfer, false, 1, -1},
        {"EOF", dump::EndOfFile(1), Direction::Sent, "EOF: packet 0", Kind::Transfer, false, 1, -1},
        {"cancel sent", dump::Cancel(1), Direction::Sent, "Cancel", Kind::Transfer, false, 1, -1},
        // What the loudspeakers answer.
        {"status", Status(2, 70, 0, 40), Direction::Received,
         "Status: temp 70, no protection, meter 40, comp 70/40, 2 feedback filters", Kind::StatusReply, false, 2, 0},
        {"status, protection", Status(3, 20, 1, 0), Direction::Received,
         "Status: temp 20, protection 1, meter 0, comp 70/40, 2 feedback filters", Kind::StatusReply, false, 3, 0},
        {"identify reply", Device({2, 0x7F, 0x02, 0x01, 0x0F, 0x04}, {}), Direction::Received,
         "Identify reply: ID 2, model 2", Kind::Message, false, 2, 0x7F},
        {"settings block reply", settingsReply, Direction::Received,
         "Settings block reply: MASTER LEVEL = -32 dB, DELAY = 1383 samples (28.8 ms), MULTICOMP = on", Kind::Message,
         false, 2, 0},
        {"info block reply", infoReply, Direction::Received,
         "Info block reply: \"Top\", number 2, group 3, muted, preset = MONITOR", Kind::Message, false, 2, 0},
        {"acknowledge", Device({1, 0, 0x03, 0x01, 0x00, 0x00}, {}), Direction::Received, "Acknowledge", Kind::Transfer,
         false, 1, 0},
        {"notice", Device({1, 0, 0x03, 0x01, 0x7F, 0x05}, {9}), Direction::Received, "Device notice", Kind::Message,
         false, 1, 0},
        {"identity reply", identity, Direction::Received, "Identity reply: ID 2, version 01 02 03 04", Kind::Message,
         false, 2, -1},
        {"ACK",
         {0xF0, 0x7E, 0x01, 0x7F, 0x0C, 0xF7},
         Direction::Received,
         "ACK: packet 12",
         Kind::Transfer,
         false,
         1,
         -1},
        {"NAK",
         {0xF0, 0x7E, 0x01, 0x7E, 0x0C, 0xF7},
         Direction::Received,
         "NAK: packet 12",
         Kind::Transfer,
         false,
         1,
         -1},
        {"cancel received",
         {0xF0, 0x7E, 0x01, 0x7D, 0x05, 0xF7},
         Direction::Received,
         "Cancel: code 5: The id of the receiver is not correct",
         Kind::Transfer,
         true,
         1,
         -1},
    };
    for (const Case& c : cases) {
        // No context is passed, so the status texts in this table carry no lamp colour.
        const linedecode::Decoded d = linedecode::DecodeFrame(c.frame, c.way, kTexts);
        EXPECT_EQ(linedecode::Text(d), c.text) << c.what;
        EXPECT_EQ(d.kind, c.kind) << c.what;
        EXPECT_EQ(d.marked, c.marked) << c.what;
        EXPECT_EQ(d.device, c.device) << c.what;
        EXPECT_EQ(d.group, c.group) << c.what;
    }
}

TEST(LineDecoderTest, MarksWhatTheEditorWouldDrop)
{
    Bytes badChecksum = messages::SettingsValueSet(kTo, 12, 21);
    // Flips one bit of the checksum, the last byte but one. The message itself stays readable, so
    // its name can still appear in the text.
    badChecksum[badChecksum.size() - 2] ^= 0x01;
    // Undoes the flip to get the right checksum back. The expected text is then built from both
    // values instead of having them typed in.
    const std::uint8_t good = badChecksum[badChecksum.size() - 2] ^ 0x01;
    char expected[96];
    std::snprintf(expected, sizeof expected, "Bad checksum: Settings value, checksum 0x%02X, should be 0x%02X",
                  good ^ 0x01, good);
    Bytes badPacket = dump::DataPacket(1, 3, Bytes(10, 0x01));
    // Here another bit is flipped, and the frame is a dump packet, whose checksum is tested as
    // well.
    badPacket[badPacket.size() - 2] ^= 0x10;
    // Three data bytes give 2 + 6 + 3 + 2 = 13, where a status with its eight needs 18. Device
    // adds a correct checksum, so the length is the only thing wrong.
    const Bytes shortStatus = Device({2, 0, 0x03, 0x01, 0x01, 0x01}, {0, 70, 0});
    // Byte for byte the request that the table of proper messages accepts as sent. Coming in from
    // the line it counts as an echo, so the direction alone makes it malformed.
    const Bytes echoed = messages::StatusRequest(kTo);

    // An empty text means that the wording is not compared, while the mark and the kind still are.
    const struct {
        const char* what;
        Bytes frame;
        Direction way;
        std::string text;
    } cases[] = {
        {"checksum", badChecksum, Direction::Sent, expected},
        {"short status reply", shortStatus, Direction::Received,
         "Wrong length: Status of 13 bytes, should be at least 18"},
        {"long settings value", Device({2, 0, 0x03, 0x01, 0x02, 0x00}, {12, 21, 0, 0, 0}), Direction::Sent,
         "Wrong length: Settings value of 15 bytes, should be 14"},
        {"unknown page", Device({2, 0, 0x03, 0x01, 0x05, 0x00}, {1}), Direction::Received,
         "Unknown page: page 0x05, item 0x00"},
        {"unknown item", Device({2, 0, 0x03, 0x01, 0x01, 0x44}, {1}), Direction::Received,
         "Unknown item: page 0x01, item 0x44"},
        {"echoed request", echoed, Direction::Received, "Echoed request: Status request"},
        {"unknown family", {0xF0, 0x41, 0x10, 0x00, 0xF7}, Direction::Received, "Unknown frame: family 0x41"},
        {"unknown universal",
         {0xF0, 0x7E, 0x01, 0x33, 0x00, 0xF7},
         Direction::Received,
         "Unknown message: universal sub-ID 0x33"},
        {"dump packet checksum", badPacket, Direction::Sent, ""},
        {"too short", {0xF0, 0x31, 0x02, 0xF7}, Direction::Received, "Wrong length: a device message of 4 bytes"},
        {"no item",
         {0xF0, 0x31, 0x02, 0x00, 0x03, 0x01, 0x01, 0x33, 0xF7},
         Direction::Received,
         "Wrong length: page 0x01 without an item"},
        {"unknown page, no item",
         {0xF0, 0x31, 0x02, 0x00, 0x03, 0x01, 0x33, 0x01, 0xF7},
         Direction::Received,
         "Unknown page: page 0x33"},
    };
    for (const auto& c : cases) {
        const linedecode::Decoded d = linedecode::DecodeFrame(c.frame, c.way, kTexts);
        EXPECT_TRUE(d.marked) << c.what;
        // Whatever the reason, the kind changes to Malformed, so the kind alone no longer tells a
        // damaged status reply from a damaged setting. The text has to say which it was.
        EXPECT_EQ(d.kind, Kind::Malformed) << c.what;
        if (!c.text.empty()) {
            EXPECT_EQ(linedecode::Text(d), c.text) << c.what;
        }
    }
    EXPECT_EQ(linedecode::Text(linedecode::DecodeStray(Bytes{0x12, 0x34, 0x56})),
              "Stray bytes: 3 bytes outside any frame");
    // The flag picks the reason given in the text: false stands for a frame cut short by the start
    // of another.
    EXPECT_EQ(linedecode::Text(linedecode::DecodeBroken(Bytes{0xF0, 0x31, 0x02}, false)),
              "Broken frame: 3 bytes, cut short by a new frame");
    EXPECT_TRUE(linedecode::DecodeStray(Bytes{0x12}).marked);
}

TEST(LineDecoderTest, StatusLampsFollowTheModelOfTheIdentifyReply)
{
    linedecode::Context context;
    // In an identify reply the third header byte is the model, so this makes loudspeaker 2 a model
    // 1. Loudspeaker 3 is introduced as a model 2 further down.
    linedecode::Learn(Device({2, 0x7F, 0x01, 0x01, 0x0F, 0x04}, {}), Direction::Received, context);
    // The context is captured by reference, so what Learn adds later counts for the calls after
    // it.
    const auto fields = [&context](std::uint8_t device, std::uint8_t temperature) {
        return linedecode::DecodeFrame(Status(device, temperature, 0, 40), Direction::Received, kTexts, context).fields;
    };
    // Model 1 reads its own scale: 70 is yellow there, green for the others.
    EXPECT_EQ(fields(2, 70), "temp 70 (yellow), no protection, meter 40, comp 70/40, 2 feedback filters");
    linedecode::Learn(Device({3, 0x7F, 0x02, 0x01, 0x0F, 0x04}, {}), Direction::Received, context);
    EXPECT_EQ(fields(3, 70), "temp 70 (green), no protection, meter 40, comp 70/40, 2 feedback filters");
    // The colours run against the number: on this model 70 is green and 20 is red, so a low
    // reading is the one to worry about.
    EXPECT_EQ(fields(3, 20), "temp 20 (red), no protection, meter 40, comp 70/40, 2 feedback filters");
    EXPECT_EQ(fields(4, 20), "temp 20, no protection, meter 40, comp 70/40, 2 feedback filters")
        << "a loudspeaker that did not identify itself has no lamp colour";
}

TEST(LineDecoderTest, LoaderBytesAndEvents)
{
    // A block is the byte 0x3E, the offset with its high byte first, 128 data bytes and a
    // checksum: 3 + 128 + 1 = 132 bytes.
    Bytes block{0x3E, 0x01, 0x00};
    block.insert(block.end(), 128, 0x01);
    // The checksum is a sum over the data alone: 128 times 0x01 is 0x80. Counting the offset
    // 0x0100 in would give 0x81, the very value that the bad block carries. An XOR, as used for
    // the device frames, would give 0.
    block.push_back(0x80);
    Bytes badBlock = block;
    badBlock.back() = 0x81;
    // What the third number of an event means depends on its kind: milliseconds for a time-out,
    // loudspeakers found for a scan, bytes for the start of a transfer and the outcome for its
    // end. A scan belongs to no single loudspeaker and has -1 as its device.
    const struct {
        const char* what;
        linedecode::Decoded decoded;
        std::string text;
        bool marked;
    } cases[] = {
        {"block", linedecode::DecodeLoaderWrite(block), "Loader block: offset 0x0100, 132 bytes", false},
        {"block checksum", linedecode::DecodeLoaderWrite(badBlock),
         "Bad checksum: loader block at 0x0100, checksum 0x81, should be 0x80", true},
        {"memory", linedecode::DecodeLoaderWrite(Bytes{0x00}), "Loader memory: memory 0", false},
        {"end", linedecode::DecodeLoaderWrite(Bytes{0x04}), "Loader end", false},
        {"ready", linedecode::DecodeLoaderByte(0x3C), "Loader ready", false},
        {"received", linedecode::DecodeLoaderByte(0x06), "Block received", false},
        {"wrong", linedecode::DecodeLoaderByte(0x15), "Block wrong", true},
        {"verify", linedecode::DecodeLoaderByte(0x18), "Verify failed", true},
        {"memory not selected", linedecode::DecodeLoaderByte(0x1B), "No memory selected", true},
        {"noise", linedecode::DecodeLoaderByte(0x41), "Loader byte: 0x41, not an answer of the loader", true},
        {"time-out", linedecode::DecodeEvent({LineEventKind::ReplyTimeout, 2, 105}),
         "Time-out: no reply from 2 after 105 ms", true},
        {"lost", linedecode::DecodeEvent({LineEventKind::LineLost}), "LINE LOST", true},
        {"back", linedecode::DecodeEvent({LineEventKind::LineBack}), "LINE BACK", false},
        {"scan", linedecode::DecodeEvent({LineEventKind::ScanStarted}), "Scan started", false},
        {"scan end", linedecode::DecodeEvent({LineEventKind::ScanEnded, -1, 3}), "Scan ended: 3 loudspeakers found",
         false},
        {"scan empty", linedecode::DecodeEvent({LineEventKind::ScanEnded, -1, 0}), "Scan ended: no loudspeaker found",
         false},
        {"transfer", linedecode::DecodeEvent({LineEventKind::TransferStarted, 1, 300, TransferKindCode::Firmware}),
         "Transfer started: firmware, 300 bytes", false},
        {"transfer end", linedecode::DecodeEvent({LineEventKind::TransferEnded, 1, 1, TransferKindCode::Dump}),
         "Transfer ended: dump, cancelled", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linedecode::Text(c.decoded), c.text) << c.what;
        // The mark follows the outcome rather than the kind of event: a cancelled transfer is
        // marked, while a scan that found nothing is not.
        EXPECT_EQ(c.decoded.marked, c.marked) << c.what;
    }
}

TEST(LineDecoderTest, HexSumsUpWhatIsLong)
{
    EXPECT_EQ(linedecode::Hex(Bytes{0xF0, 0x0A, 0xF7}), "F0 0A F7");
    // The limit applies to the bytes written out, and the count in brackets is that of the whole
    // input, so a shortened line still tells the true length.
    EXPECT_EQ(linedecode::Hex(Bytes(137, 0x41), 4), "41 41 41 41 ... (137 bytes)");
    // Empty input gives an empty text, without a count.
    EXPECT_EQ(linedecode::Hex(Bytes{}), "");
}

} // namespace
