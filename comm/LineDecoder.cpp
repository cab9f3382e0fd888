/*
 * Turns frames, loader bytes and line events into a Decoded: a kind, a name, a text of fields and
 * a mark for what deserves attention. DecodeFrame checks the framing and hands on by family byte;
 * for a device message DeviceLayout gives the name and expected length, DecodeDevice checks the
 * frame against them and DescribeDevice writes the fields. Loader traffic has no frames and goes
 * through functions of its own. The only memory between calls is the caller's Context: Learn
 * stores models from identify replies, and status messages read them to name the lamp colour.
 */
#include "comm/LineDecoder.h"

#include "base/FormatText.h"
#include "comm/DumpMessages.h"
#include "comm/Frames.h"

#include <algorithm>
#include <bit>
#include <string_view>

namespace linedecode {
namespace {

using namespace frames;
using Bytes = std::span<const std::uint8_t>;

std::string Plural(std::int64_t count, const char* one, const char* many)
{
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

std::string OnOff(int value)
{
    return value != 0 ? "on" : "off";
}

// Header and trailer of a device message with an item, plus `data` bytes.
constexpr std::size_t WithData(std::size_t data)
{
    return kDeviceOverhead + data;
}

// Four data bytes: the parameter number and a 16-bit value in three 7-bit groups.
constexpr std::size_t kSettingsValueLength = WithData(4);
// Shares page and item with the settings value, so the length alone tells them apart. The first
// two data bytes are the parameter and its value; the 40 after them are not printed.
constexpr std::size_t kCrossoverLength = WithData(2 + 40);

constexpr std::uint8_t kLoaderBlock = 0x3E;
constexpr std::uint8_t kLoaderEnd = 0x04;
// The 0x3E, two offset bytes, 128 data bytes and one sum byte.
constexpr std::size_t kLoaderBlockLength = 132;

std::string_view PresetName(int preset)
{
    switch (preset) {
    case 0:
        return "FACTORY";
    case 1:
        return "USER";
    case 2:
        return "MONITOR";
    case 3:
        return "SIDE";
    default:
        return "?";
    }
}

std::string InfoText(int number, int value)
{
    switch (number) {
    case kInfoGroup:
        return FormatText("group = %d", value);
    case kInfoMuted:
        return value != 0 ? "muted" : "not muted";
    case kInfoHighPass:
        return "HI PASS = " + OnOff(value);
    case kInfoLoudness:
        return "DYN LOUDNESS = " + OnOff(value);
    case kInfoFeedback:
        return "ANTIFEEDBACK = " + OnOff(value);
    case kInfoPreset:
        return FormatText("preset = %s", std::string(PresetName(value)).c_str());
    default:
        return FormatText("info %d = %d", number, value);
    }
}

// The caller may supply its own wording for settings; without it the raw numbers are shown, such
// as "parameter 3 = 40".
std::string SettingText(const ValueTexts& texts, int parameter, int value)
{
    if (texts.setting)
        return texts.setting(parameter, value);
    return FormatText("parameter %d = %d", parameter, value);
}

// A NUL-ended name of at most 16 characters, others shown as '?'.
std::string NameOf(Bytes bytes)
{
    std::string name;
    for (const std::uint8_t c : bytes) {
        if (c == 0)
            break;
        // Replacing unprintable bytes keeps control characters out of the text. The bytes 4B 31 00
        // 41 give "K1": what follows the NUL is ignored.
        name += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return '"' + name + '"';
}

// TEMP lamp colour of a status reading, as the device list shows it.
std::string_view TemperatureLamp(int model, int reading)
{
    // Lower readings give the more urgent colour, and model 1 has its own thresholds. A reading of
    // 30 is yellow on the other models (26 to 36) but red on model 1, where yellow runs from 62 to
    // 76. This is why no colour is given while the model is unknown.
    const bool ownScale = model == 1;
    const int red = ownScale ? 62 : 26;
    const int green = ownScale ? 77 : 37;
    if (reading < red)
        return "red";
    return reading < green ? "yellow" : "green";
}

struct Layout {
    // An empty name means the page or item is not known; DecodeDevice tests this before it uses
    // the other members.
    std::string name;
    // Length of the whole frame, from F0 to F7, not of its data alone.
    std::size_t length = 0;
    // A reply may carry more than the editor reads.
    bool atLeast = false;
    Kind kind = Kind::Message;
};

// Takes the Decoded by value and changes everything but its addressing, so a message found faulty
// late still shows the device and group read from it. Kind, name and fields set earlier are
// overwritten.
Decoded Marked(Decoded d, std::string name, std::string fields)
{
    d.kind = Kind::Malformed;
    d.marked = true;
    d.name = std::move(name);
    d.fields = std::move(fields);
    return d;
}

// Names and fields of a device message whose length fits its layout.
void DescribeDevice(Bytes f, const ValueTexts& texts, const Context& context, Decoded& d)
{
    const std::uint8_t page = f[kPagePosition];
    const std::uint8_t item = f[kItemPosition];
    // Frames without an item (the identify probe and reply) have no data.
    const Bytes data = f.size() >= kDeviceOverhead ? f.subspan(kDataPosition, f.size() - kDeviceOverhead) : Bytes{};
    if (page == kPageSystem && item == kItemOnline) {
        d.fields = data[0] != 0 ? "online" : "offline";
    } else if (page == kPageSystem && item == kItemValue) {
        // The dump's attention asks, the loudspeaker's acknowledge answers.
    } else if (page == kPageDevice && item == kItemStatus) {
        // A status request has the same page and item as the reply but no data, so it leaves here
        // with empty fields.
        if (data.size() < kStatusData)
            return;
        const int device = f[kDevicePosition];
        // The bound keeps the index inside the model table; a broadcast such as device 0x7F has no
        // model of its own. A negative model suppresses the lamp colour below.
        const int model = device < 16 ? context.models[device] : -1;
        const int temperature = data[kStatusTemperature];
        const int protection = data[kStatusProtection];
        d.fields = FormatText("temp %d", temperature);
        if (model >= 0)
            d.fields += FormatText(" (%s)", std::string(TemperatureLamp(model, temperature)).c_str());
        d.fields += protection == 0 ? ", no protection" : FormatText(", protection %d", protection);
        d.fields +=
            FormatText(", meter %d, comp %d/%d", data[kStatusMeter], data[kStatusCompLow], data[kStatusCompHigh]);
        // The active filters are single bits spread over two 7-bit bytes. With 03 and 41 the value
        // is 3 * 128 + 65 = 449, which has four bits set, hence four filters.
        const int filters = std::popcount(static_cast<unsigned>(data[kStatusFilters] * 128 + data[kStatusFilters + 1]));
        d.fields += ", " + Plural(filters, "feedback filter", "feedback filters");
    } else if (page == kPageDevice && item == kItemValue) {
        d.fields = InfoText(data[0], data[1]);
    } else if (page == kPageProcessing && item == kItemValue && f.size() == kSettingsValueLength) {
        // The value is read from three 7-bit groups, lowest first: 2C 02 00 is 44 + 2 * 128 = 300.
        d.fields = SettingText(texts, data[0], Get16(&data[1]));
    } else if (page == kPageProcessing && item == kItemValue) {
        d.fields = SettingText(texts, data[0], data[1]) + ", two filter sections";
    } else if (page == kPageDevice && item == kItemName) {
        d.fields = NameOf(data);
    } else if (item == kItemStore) {
        d.fields = FormatText("%s into %s", page == kPageProcessing ? "settings" : "information",
                              data[0] == 1 ? "the user preset" : FormatText("memory %d", data[0]).c_str());
    } else if (page == kPageDevice && item == kItemBlock) {
        d.fields = NameOf(data.subspan(kInfoName, kInfoNameLength)) +
                   FormatText(", number %d, group %d, %s, ", data[kInfoNumber], data[kInfoGroup],
                              data[kInfoMuted] != 0 ? "muted" : "not muted") +
                   InfoText(kInfoPreset, data[kInfoPreset]);
    } else if (page == kPageProcessing && item == kItemBlock) {
        // The settings constants serve both as parameter numbers for the text and as positions in
        // the block. The delay is a 16-bit value spread over three bytes, unlike the level and the
        // compressor switch, which take one each.
        d.fields = SettingText(texts, kSettingsLevel, data[kSettingsLevel]) + ", " +
                   SettingText(texts, kSettingsDelay, Get16(&data[kSettingsDelay])) + ", " +
                   SettingText(texts, kSettingsCompOn, data[kSettingsCompOn]);
    } else if (page == kPageIdentifyReply) {
        d.fields = FormatText("ID %d, model %d", f[kDevicePosition], f[kModelPosition]);
    }
}

// Which message a device frame is by its header; empty name when the page
// or item is unknown.
Layout DeviceLayout(Bytes f, Direction direction)
{
    const std::uint8_t request = f[kDirectionPosition];
    const std::uint8_t page = f[kPagePosition];
    // The identify probe has no item: its checksum stands in the item's place.
    if (page == kPageIdentifyRequest)
        return {"Identify probe", kNoItemLength, false, Kind::Message};
    if (page == kPageIdentifyReply)
        return {"Identify reply", kNoItemLength, true, Kind::Message};
    if (page == kPageNotice)
        return {"Device notice", kNoItemLength, true, Kind::Message};
    // The pages handled above have no item and must be tested before this. For the other pages a
    // frame this short has its checksum where the item would be, so it gets the empty layout
    // instead of a name based on the wrong byte.
    if (f.size() < kDeviceOverhead)
        return {};
    const std::uint8_t item = f[kItemPosition];
    const bool reply = direction == Direction::Received;
    switch (page) {
    case kPageSystem:
        if (item == kItemOnline)
            return {"Editor online", WithData(1), false, Kind::Message};
        // The direction byte inside the frame, not the direction of travel, separates the request
        // from its answer.
        if (item == kItemValue)
            return request == kRequest ? Layout{"Dump attention", WithData(0), false, Kind::Transfer}
                                       : Layout{"Acknowledge", WithData(0), true, Kind::Transfer};
        return {};
    case kPageDevice:
        switch (item) {
        case kItemStatus:
            return request == kRequest ? Layout{"Status request", WithData(0), false, Kind::StatusRequest}
                                       : Layout{"Status", WithData(kStatusData), true, Kind::StatusReply};
        case kItemValue: {
            // Two bytes, checksum and F7, follow the data, so only a longer frame has a number
            // here. Otherwise -1 selects the general name, and the length check in DecodeDevice
            // rejects the frame.
            const int number = f.size() > kDataPosition + 2 ? f[kDataPosition] : -1;
            const char* name = number == kInfoGroup ? "Group set" : (number == kInfoMuted ? "Mute" : "Info value");
            return {name, WithData(2), false, Kind::Message};
        }
        case kItemFiltersClear:
            return {"Feedback filters clear", WithData(2), false, Kind::Message};
        case kItemName:
            return {"Name", WithData(16), false, Kind::Message};
        case kItemStore:
            return {"Store", WithData(1), false, Kind::Message};
        case kItemBlock:
            // A block travelling to the loudspeaker must have the exact length; one coming from it
            // may be longer.
            return {reply ? "Info block reply" : "Info block", WithData(kInfoBlockData), reply, Kind::Message};
        default:
            return {};
        }
    case kPageProcessing:
        switch (item) {
        case kItemValue:
            // Each length other than the crossover's is taken for a settings value, so a damaged
            // frame of either sort is reported against the settings value's length.
            return f.size() == kCrossoverLength ? Layout{"Crossover filter", kCrossoverLength, false, Kind::Message}
                                                : Layout{"Settings value", kSettingsValueLength, false, Kind::Message};
        case kItemStore:
            return {"Store", WithData(1), false, Kind::Message};
        case kItemBlock:
            // Unlike the information block, the settings block has separate lengths for sending
            // and receiving.
            return reply ? Layout{"Settings block reply", WithData(kSettingsBlockData), true, Kind::Message}
                         : Layout{"Settings block", WithData(kSettingsBlockSent), false, Kind::Message};
        default:
            return {};
        }
    default:
        return {};
    }
}

Decoded DecodeDevice(Bytes f, Direction direction, const ValueTexts& texts, const Context& context)
{
    Decoded d;
    d.device = f[kDevicePosition];
    d.group = f[kGroupPosition];
    // DeviceLayout reads the direction and page without a check of its own, so frames too short
    // for them must stop here.
    if (f.size() < kNoItemLength)
        return Marked(d, "Wrong length", FormatText("a device message of %zu bytes", f.size()));
    const Layout layout = DeviceLayout(f, direction);
    if (layout.name.empty()) {
        const std::uint8_t page = f[kPagePosition];
        // Separates three faults: page 0x05 is unknown, page 0x02 with item 0x40 is a known page
        // with an unknown item, and page 0x01 in a frame too short for an item has the wrong
        // length.
        const bool knownPage = page == kPageSystem || page == kPageDevice || page == kPageProcessing;
        if (f.size() < kDeviceOverhead)
            return knownPage ? Marked(d, "Wrong length", FormatText("page 0x%02X without an item", page))
                             : Marked(d, "Unknown page", FormatText("page 0x%02X", page));
        return Marked(d, knownPage ? "Unknown item" : "Unknown page",
                      FormatText("page 0x%02X, item 0x%02X", page, f[kItemPosition]));
    }
    // The checksum is tested before the length, so a frame that fails both is reported as damaged
    // and not as a message of unexpected size. The sum covers the bytes from the family byte up to
    // the one before the checksum.
    const std::size_t sumAt = f.size() - kChecksumFromEnd;
    const std::uint8_t checksum = Checksum(f.data(), sumAt);
    if (checksum != f[sumAt])
        return Marked(d, "Bad checksum",
                      FormatText("%s, checksum 0x%02X, should be 0x%02X", layout.name.c_str(), f[sumAt], checksum));
    if (layout.atLeast ? f.size() < layout.length : f.size() != layout.length)
        return Marked(d, "Wrong length",
                      FormatText("%s of %zu bytes, should be %s%zu", layout.name.c_str(), f.size(),
                                 layout.atLeast ? "at least " : "", layout.length));
    d.kind = layout.kind;
    d.name = layout.name;
    // Needs the length check above, because the fields are read by fixed position. For an echoed
    // request the text written here is discarded: the mark below puts the message's name in its
    // place.
    DescribeDevice(f, texts, context, d);
    // Only replies travel towards the editor: a request read back is an
    // echo, which the editor drops.
    if (direction == Direction::Received && f[kDirectionPosition] != kData)
        return Marked(d, "Echoed request", d.name);
    return d;
}

Decoded DecodeUniversal(Bytes f, Direction direction)
{
    Decoded d;
    d.kind = Kind::Transfer;
    d.device = f[kDevicePosition];
    if (f.size() < 5)
        return Marked(d, "Wrong length", FormatText("a universal message of %zu bytes", f.size()));
    const std::uint8_t sub = f[kSubIdPosition];
    const std::uint8_t sub2 = f[kSubId2Position];
    // Sets the name and checks a minimum length; longer frames pass. On failure it has already
    // replaced d with the marked result, so callers skip their fields and return d as it is.
    auto fixed = [&](const char* name, std::size_t length) {
        d.name = name;
        if (f.size() < length)
            d = Marked(d, "Wrong length", FormatText("%s of %zu bytes, should be %zu", name, f.size(), length));
        return f.size() >= length;
    };
    switch (sub) {
    case 0x06:
        // Identity messages are ordinary traffic; the other sub-IDs keep the transfer kind set at
        // the start.
        d.kind = Kind::Message;
        if (sub2 == 0x01) {
            d.name = "Identity request";
        } else if (sub2 == 0x02 && fixed("Identity reply", kIdentityLength)) {
            // The four version bytes are printed as hexadecimal pairs in the order received, with
            // no conversion to a number.
            const Bytes version = f.subspan(kIdentityVersion, 4);
            d.fields = FormatText("ID %d, version %02X %02X %02X %02X", f[kDevicePosition], version[0], version[1],
                                  version[2], version[3]);
        } else if (sub2 != 0x02) {
            return Marked(d, "Unknown message", FormatText("general information 0x%02X", sub2));
        }
        return d;
    case dump::kSubFileDump:
        if (sub2 == dump::kDumpHeader && fixed("Dump header", kDumpHeaderLength)) {
            const Bytes tag = f.subspan(kDumpTag, 4);
            // The announced length comes in four 7-bit groups, lowest first: 10 02 00 00 is 16 + 2
            // * 128 = 272 bytes.
            d.fields = FormatText("tag \"%c%c%c%c\", %u bytes", tag[0], tag[1], tag[2], tag[3], Get28(&f[kDumpLength]));
        } else if (sub2 == dump::kDataPacket && fixed("Dump packet", kDumpPacketMinimum)) {
            // Of the universal messages only the data packet has its checksum compared here; the
            // header and the handshakes are checked for length alone.
            const std::size_t sumAt = f.size() - kChecksumFromEnd;
            const std::uint8_t checksum = Checksum(f.data(), sumAt);
            const int packet = f[kDumpPacketNumber];
            if (checksum != f[sumAt])
                return Marked(
                    d, "Bad checksum",
                    FormatText("dump packet %d, checksum 0x%02X, should be 0x%02X", packet, f[sumAt], checksum));
            // The size is that of the whole frame, so it exceeds the dump bytes the packet
            // carries.
            d.fields = FormatText("%d, %zu bytes", packet, f.size());
        } else if (sub2 != dump::kDumpHeader && sub2 != dump::kDataPacket) {
            return Marked(d, "Unknown message", FormatText("file dump 0x%02X", sub2));
        }
        return d;
    // In the handshakes the second sub-ID position holds a packet number instead of a message
    // type, so no value of it is unknown.
    case dump::kEof:
        if (fixed("EOF", kHandshakeLength))
            d.fields = FormatText("packet %d", sub2);
        return d;
    case dump::kCancel:
        // A cancel from the loudspeaker carries an error code and is marked; one sent by the
        // editor gets its name only.
        if (fixed("Cancel", kHandshakeLength) && direction == Direction::Received) {
            d.fields = FormatText("code %d: %s", sub2, std::string(dump::ErrorText(sub2)).c_str());
            d.marked = true;
        }
        return d;
    case dump::kNak:
        if (fixed("NAK", kHandshakeLength))
            d.fields = FormatText("packet %d", sub2);
        return d;
    case dump::kAck:
        if (fixed("ACK", kHandshakeLength))
            d.fields = FormatText("packet %d", sub2);
        return d;
    default:
        return Marked(d, "Unknown message", FormatText("universal sub-ID 0x%02X", sub));
    }
}

} // namespace

Decoded DecodeFrame(Bytes frame, Direction direction, const ValueTexts& texts, const Context& context)
{
    // Three bytes are the least that hold a family byte between F0 and F7. A sequence failing this
    // test is described by its byte count alone.
    if (frame.size() < 3 || frame.front() != kStart || frame.back() != kEnd)
        return DecodeBroken(frame, false);
    const std::uint8_t family = frame[kFamilyPosition];
    if (family == kManufacturer)
        return DecodeDevice(frame, direction, texts, context);
    if (family == kUniversal)
        return DecodeUniversal(frame, direction);
    return Marked({}, "Unknown frame", FormatText("family 0x%02X", family));
}

Decoded DecodeStray(Bytes bytes)
{
    return Marked({}, "Stray bytes",
                  Plural(static_cast<std::int64_t>(bytes.size()), "byte", "bytes") + " outside any frame");
}

// The caller says which fault it was, since only the number of bytes is looked at here.
Decoded DecodeBroken(Bytes bytes, bool overlong)
{
    const std::string count = Plural(static_cast<std::int64_t>(bytes.size()), "byte", "bytes");
    if (overlong)
        return Marked({}, "Overlong frame", count + " without an end, longer than any message");
    return Marked({}, "Broken frame", count + ", cut short by a new frame");
}

Decoded DecodeLoaderWrite(Bytes bytes)
{
    Decoded d;
    d.kind = Kind::Transfer;
    if (bytes.size() == kLoaderBlockLength && bytes[0] == kLoaderBlock) {
        // The loader's check is an additive sum modulo 256 over the 128 data bytes, not the XOR of
        // the framed messages, and it leaves out the 0x3E and the offset. Data of 128 times 0x03
        // adds up to 384 = 0x180, so the last byte must be 0x80.
        unsigned sum = 0;
        for (const std::uint8_t b : bytes.subspan(3, 128))
            sum += b;
        d.name = "Loader block";
        // The offset is sent high byte first in full 8-bit bytes: 01 80 is 0x0180.
        d.fields = FormatText("offset 0x%04X, %zu bytes", bytes[1] << 8 | bytes[2], bytes.size());
        if ((sum & 0xFF) != bytes.back())
            return Marked(d, "Bad checksum",
                          FormatText("loader block at 0x%04X, checksum 0x%02X, should be 0x%02X",
                                     bytes[1] << 8 | bytes[2], bytes.back(), sum & 0xFF));
        return d;
    }
    if (bytes.size() == 1) {
        // A single byte is either the end mark 0x04 or the number of the memory to select, so 4 is
        // never shown as a memory.
        d.name = bytes[0] == kLoaderEnd ? "Loader end" : "Loader memory";
        if (bytes[0] != kLoaderEnd)
            d.fields = FormatText("memory %d", bytes[0]);
        return d;
    }
    return Marked(d, "Loader bytes", Plural(static_cast<std::int64_t>(bytes.size()), "byte", "bytes"));
}

// Splits a write into pieces that DecodeLoaderWrite can name. A block is recognised only when it
// is exactly what remains, so a memory byte followed by a block gives two items. The items are
// views into the caller's bytes and must not outlive them; an empty write gives no items.
std::vector<Bytes> LoaderItems(Bytes bytes)
{
    std::vector<Bytes> items;
    while (!bytes.empty()) {
        const std::size_t n = bytes.size() == kLoaderBlockLength && bytes[0] == kLoaderBlock ? kLoaderBlockLength : 1;
        items.push_back(bytes.first(n));
        bytes = bytes.subspan(n);
    }
    return items;
}

Decoded DecodeLoaderByte(std::uint8_t byte)
{
    Decoded d;
    d.kind = Kind::Transfer;
    switch (byte) {
    case 0x3C:
        d.name = "Loader ready";
        return d;
    case 0x06:
        d.name = "Block received";
        return d;
    case 0x15:
        // The loader's refusals are valid answers, so they are marked but stay transfers; only a
        // byte outside its set becomes malformed.
        d.name = "Block wrong";
        d.marked = true;
        return d;
    case 0x18:
        d.name = "Verify failed";
        d.marked = true;
        return d;
    case 0x1B:
        d.name = "No memory selected";
        d.marked = true;
        return d;
    default:
        return Marked(d, "Loader byte", FormatText("0x%02X, not an answer of the loader", byte));
    }
}

// The meaning of event.value depends on the kind: milliseconds for a time-out, loudspeakers found
// for an ended scan, bytes for a started transfer, and for an ended one 0 when it completed.
Decoded DecodeEvent(const LineEvent& event)
{
    Decoded d;
    d.kind = Kind::Event;
    d.device = event.device;
    switch (event.kind) {
    case LineEventKind::ReplyTimeout:
        d.name = "Time-out";
        d.fields = FormatText("no reply from %d after %lld ms", event.device, static_cast<long long>(event.value));
        d.marked = true;
        break;
    case LineEventKind::LineLost:
        d.name = "LINE LOST";
        d.marked = true;
        break;
    case LineEventKind::LineBack:
        d.name = "LINE BACK";
        break;
    case LineEventKind::ScanStarted:
        d.name = "Scan started";
        break;
    case LineEventKind::ScanEnded:
        d.name = "Scan ended";
        // Zero gets its own sentence; one and several differ by the plural.
        d.fields = event.value == 0 ? std::string("no loudspeaker found")
                                    : Plural(event.value, "loudspeaker", "loudspeakers") + " found";
        break;
    case LineEventKind::TransferStarted:
        d.name = "Transfer started";
        d.fields =
            (event.transfer == TransferKindCode::Dump ? "dump, " : "firmware, ") + Plural(event.value, "byte", "bytes");
        break;
    case LineEventKind::TransferEnded:
        d.name = "Transfer ended";
        d.fields = (event.transfer == TransferKindCode::Dump ? "dump, " : "firmware, ") +
                   std::string(event.value == 0 ? "completed" : "cancelled");
        d.marked = event.value != 0;
        break;
    }
    return d;
}

// Call this for received frames beside DecodeFrame, which takes the context as const and cannot
// store a model. Only an identify reply from devices 0 to 15 counts, and its checksum must match,
// so a damaged reply cannot change the thresholds used for later status messages.
void Learn(Bytes frame, Direction direction, Context& context)
{
    if (direction != Direction::Received || frame.size() < kNoItemLength || frame[kFamilyPosition] != kManufacturer ||
        frame[kPagePosition] != kPageIdentifyReply || frame[kDevicePosition] >= 16)
        return;
    const std::size_t sumAt = frame.size() - kChecksumFromEnd;
    if (Checksum(frame.data(), sumAt) == frame[sumAt])
        context.models[frame[kDevicePosition]] = frame[kModelPosition];
}

std::string Hex(Bytes bytes, std::size_t limit)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    const std::size_t shown = std::min(bytes.size(), limit);
    // Three characters a byte, plus room for the note about the full length.
    text.reserve(shown * 3 + 24);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i != 0)
            text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    // The limit counts bytes, not characters, and the note gives the full count: F0 31 05 with a
    // limit of 2 becomes "F0 31 ... (3 bytes)".
    if (shown < bytes.size())
        text += FormatText(" ... (%zu bytes)", bytes.size());
    return text;
}

std::string Text(const Decoded& decoded)
{
    return decoded.fields.empty() ? decoded.name : decoded.name + ": " + decoded.fields;
}

} // namespace linedecode
