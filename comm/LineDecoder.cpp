#include "comm/LineDecoder.h"

#include "base/FormatText.h"
#include "comm/DumpMessages.h"
#include "comm/Frames.h"

#include <algorithm>
#include <bit>
#include <string_view>

namespace linedecode {
namespace {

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
    return frames::kDeviceOverhead + data;
}

constexpr std::size_t kSettingsValueLength = WithData(4);
constexpr std::size_t kCrossoverLength = WithData(2 + 40);

constexpr std::uint8_t kLoaderBlock = 0x3E;
constexpr std::uint8_t kLoaderEnd = 0x04;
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
    case frames::kInfoGroup:
        return FormatText("group = %d", value);
    case frames::kInfoMuted:
        return value != 0 ? "muted" : "not muted";
    case frames::kInfoHighPass:
        return "HI PASS = " + OnOff(value);
    case frames::kInfoLoudness:
        return "DYN LOUDNESS = " + OnOff(value);
    case frames::kInfoFeedback:
        return "ANTIFEEDBACK = " + OnOff(value);
    case frames::kInfoPreset:
        return FormatText("preset = %s", std::string(PresetName(value)).c_str());
    default:
        return FormatText("info %d = %d", number, value);
    }
}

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
        name += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return '"' + name + '"';
}

// TEMP lamp colour of a status reading, as the device list shows it.
std::string_view TemperatureLamp(int model, int reading)
{
    const bool ownScale = model == 1;
    const int red = ownScale ? 62 : 26;
    const int green = ownScale ? 77 : 37;
    if (reading < red)
        return "red";
    return reading < green ? "yellow" : "green";
}

struct Layout {
    std::string name;
    std::size_t length = 0;
    // A reply may carry more than the editor reads.
    bool atLeast = false;
    Kind kind = Kind::Message;
};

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
    const std::uint8_t page = f[6];
    const std::uint8_t item = f[7];
    // Frames without an item (the identify probe and reply) have no data.
    const Bytes data = f.size() >= frames::kDeviceOverhead
                           ? f.subspan(frames::kDataPosition, f.size() - frames::kDeviceOverhead)
                           : Bytes{};
    if (page == frames::kPageSystem && item == frames::kItemOnline) {
        d.fields = data[0] != 0 ? "online" : "offline";
    } else if (page == frames::kPageSystem && item == frames::kItemValue) {
        // The dump's attention asks, the loudspeaker's acknowledge answers.
    } else if (page == frames::kPageDevice && item == frames::kItemStatus) {
        if (data.size() < 8)
            return;
        const int device = f[2];
        const int model = device < 16 ? context.models[device] : -1;
        d.fields = FormatText("temp %d", data[1]);
        if (model >= 0)
            d.fields += FormatText(" (%s)", std::string(TemperatureLamp(model, data[1])).c_str());
        d.fields += data[2] == 0 ? ", no protection" : FormatText(", protection %d", data[2]);
        d.fields += FormatText(", meter %d, comp %d/%d", data[3], data[4], data[5]);
        const int filters = std::popcount(static_cast<unsigned>(data[6] * 128 + data[7]));
        d.fields += ", " + Plural(filters, "feedback filter", "feedback filters");
    } else if (page == frames::kPageDevice && item == frames::kItemValue) {
        d.fields = InfoText(data[0], data[1]);
    } else if (page == frames::kPageProcessing && item == frames::kItemValue && f.size() == kSettingsValueLength) {
        d.fields = SettingText(texts, data[0], frames::Get16(&data[1]));
    } else if (page == frames::kPageProcessing && item == frames::kItemValue) {
        d.fields = SettingText(texts, data[0], data[1]) + ", two filter sections";
    } else if (page == frames::kPageDevice && item == frames::kItemName) {
        d.fields = NameOf(data);
    } else if (item == frames::kItemStore) {
        d.fields = FormatText("%s into %s", page == frames::kPageProcessing ? "settings" : "information",
                              data[0] == 1 ? "the user preset" : FormatText("memory %d", data[0]).c_str());
    } else if (page == frames::kPageDevice && item == frames::kItemBlock) {
        d.fields =
            NameOf(data.first(16)) +
            FormatText(", number %d, group %d, %s, ", data[16], data[17], data[18] != 0 ? "muted" : "not muted") +
            InfoText(frames::kInfoPreset, data[23]);
    } else if (page == frames::kPageProcessing && item == frames::kItemBlock) {
        d.fields = SettingText(texts, 33, data[33]) + ", " + SettingText(texts, 28, frames::Get16(&data[28])) + ", " +
                   SettingText(texts, 0, data[0]);
    } else if (page == frames::kPageIdentifyReply) {
        d.fields = FormatText("ID %d, model %d", f[2], f[4]);
    }
}

// Which message a device frame is by its header; empty name when the page
// or item is unknown.
Layout DeviceLayout(Bytes f, Direction direction)
{
    const std::uint8_t request = f[5];
    const std::uint8_t page = f[6];
    // The identify probe has no item: position 7 is its checksum.
    if (page == frames::kPageIdentifyRequest)
        return {"Identify probe", 9, false, Kind::Message};
    if (page == frames::kPageIdentifyReply)
        return {"Identify reply", 9, true, Kind::Message};
    if (page == frames::kPageNotice)
        return {"Device notice", 9, true, Kind::Message};
    if (f.size() < frames::kDeviceOverhead)
        return {};
    const std::uint8_t item = f[7];
    const bool reply = direction == Direction::Received;
    switch (page) {
    case frames::kPageSystem:
        if (item == frames::kItemOnline)
            return {"Editor online", WithData(1), false, Kind::Message};
        if (item == frames::kItemValue)
            return request == frames::kRequest ? Layout{"Dump attention", WithData(0), false, Kind::Transfer}
                                               : Layout{"Acknowledge", WithData(0), true, Kind::Transfer};
        return {};
    case frames::kPageDevice:
        switch (item) {
        case frames::kItemStatus:
            return request == frames::kRequest ? Layout{"Status request", WithData(0), false, Kind::StatusRequest}
                                               : Layout{"Status", WithData(8), true, Kind::StatusReply};
        case frames::kItemValue: {
            const int number = f.size() > frames::kDataPosition + 2 ? f[frames::kDataPosition] : -1;
            const char* name =
                number == frames::kInfoGroup ? "Group set" : (number == frames::kInfoMuted ? "Mute" : "Info value");
            return {name, WithData(2), false, Kind::Message};
        }
        case frames::kItemFiltersClear:
            return {"Feedback filters clear", WithData(2), false, Kind::Message};
        case frames::kItemName:
            return {"Name", WithData(16), false, Kind::Message};
        case frames::kItemStore:
            return {"Store", WithData(1), false, Kind::Message};
        case frames::kItemBlock:
            return {reply ? "Info block reply" : "Info block", WithData(26), reply, Kind::Message};
        default:
            return {};
        }
    case frames::kPageProcessing:
        switch (item) {
        case frames::kItemValue:
            return f.size() == kCrossoverLength ? Layout{"Crossover filter", kCrossoverLength, false, Kind::Message}
                                                : Layout{"Settings value", kSettingsValueLength, false, Kind::Message};
        case frames::kItemStore:
            return {"Store", WithData(1), false, Kind::Message};
        case frames::kItemBlock:
            // The editor sends two zero bytes after the payload.
            return reply ? Layout{"Settings block reply", WithData(36), true, Kind::Message}
                         : Layout{"Settings block", WithData(38), false, Kind::Message};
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
    d.device = f[2];
    d.group = f[3];
    if (f.size() < 9)
        return Marked(d, "Wrong length", FormatText("a device message of %zu bytes", f.size()));
    const Layout layout = DeviceLayout(f, direction);
    if (layout.name.empty()) {
        const bool knownPage =
            f[6] == frames::kPageSystem || f[6] == frames::kPageDevice || f[6] == frames::kPageProcessing;
        if (f.size() < frames::kDeviceOverhead)
            return knownPage ? Marked(d, "Wrong length", FormatText("page 0x%02X without an item", f[6]))
                             : Marked(d, "Unknown page", FormatText("page 0x%02X", f[6]));
        return Marked(d, knownPage ? "Unknown item" : "Unknown page",
                      FormatText("page 0x%02X, item 0x%02X", f[6], f[7]));
    }
    const std::uint8_t checksum = frames::Checksum(f.data(), f.size() - 2);
    if (checksum != f[f.size() - 2])
        return Marked(
            d, "Bad checksum",
            FormatText("%s, checksum 0x%02X, should be 0x%02X", layout.name.c_str(), f[f.size() - 2], checksum));
    if (layout.atLeast ? f.size() < layout.length : f.size() != layout.length)
        return Marked(d, "Wrong length",
                      FormatText("%s of %zu bytes, should be %s%zu", layout.name.c_str(), f.size(),
                                 layout.atLeast ? "at least " : "", layout.length));
    d.kind = layout.kind;
    d.name = layout.name;
    DescribeDevice(f, texts, context, d);
    // Only replies travel towards the editor: a request read back is an
    // echo, which the editor drops.
    if (direction == Direction::Received && f[5] != frames::kData)
        return Marked(d, "Echoed request", d.name);
    return d;
}

Decoded DecodeUniversal(Bytes f, Direction direction)
{
    Decoded d;
    d.kind = Kind::Transfer;
    d.device = f[2];
    if (f.size() < 5)
        return Marked(d, "Wrong length", FormatText("a universal message of %zu bytes", f.size()));
    const std::uint8_t sub = f[3];
    const std::uint8_t sub2 = f[4];
    auto fixed = [&](const char* name, std::size_t length) {
        d.name = name;
        if (f.size() < length)
            d = Marked(d, "Wrong length", FormatText("%s of %zu bytes, should be %zu", name, f.size(), length));
        return f.size() >= length;
    };
    switch (sub) {
    case 0x06:
        d.kind = Kind::Message;
        if (sub2 == 0x01) {
            d.name = "Identity request";
        } else if (sub2 == 0x02 && fixed("Identity reply", 15)) {
            d.fields = FormatText("ID %d, version %02X %02X %02X %02X", f[2], f[10], f[11], f[12], f[13]);
        } else if (sub2 != 0x02) {
            return Marked(d, "Unknown message", FormatText("general information 0x%02X", sub2));
        }
        return d;
    case dump::kSubFileDump:
        if (sub2 == dump::kDumpHeader && fixed("Dump header", 15)) {
            d.fields = FormatText("tag \"%c%c%c%c\", %u bytes", f[6], f[7], f[8], f[9], frames::Get28(&f[10]));
        } else if (sub2 == dump::kDataPacket && fixed("Dump packet", 9)) {
            const std::uint8_t checksum = frames::Checksum(f.data(), f.size() - 2);
            if (checksum != f[f.size() - 2])
                return Marked(
                    d, "Bad checksum",
                    FormatText("dump packet %d, checksum 0x%02X, should be 0x%02X", f[5], f[f.size() - 2], checksum));
            d.fields = FormatText("%d, %zu bytes", f[5], f.size());
        } else if (sub2 != dump::kDumpHeader && sub2 != dump::kDataPacket) {
            return Marked(d, "Unknown message", FormatText("file dump 0x%02X", sub2));
        }
        return d;
    case dump::kEof:
        if (fixed("EOF", 6))
            d.fields = FormatText("packet %d", sub2);
        return d;
    case dump::kCancel:
        if (fixed("Cancel", 6) && direction == Direction::Received) {
            d.fields = FormatText("code %d: %s", sub2, std::string(dump::ErrorText(sub2)).c_str());
            d.marked = true;
        }
        return d;
    case dump::kNak:
        if (fixed("NAK", 6))
            d.fields = FormatText("packet %d", sub2);
        return d;
    case dump::kAck:
        if (fixed("ACK", 6))
            d.fields = FormatText("packet %d", sub2);
        return d;
    default:
        return Marked(d, "Unknown message", FormatText("universal sub-ID 0x%02X", sub));
    }
}

} // namespace

Decoded DecodeFrame(Bytes frame, Direction direction, const ValueTexts& texts, const Context& context)
{
    if (frame.size() < 3 || frame.front() != frames::kStart || frame.back() != frames::kEnd)
        return DecodeBroken(frame, false);
    if (frame[1] == frames::kManufacturer)
        return DecodeDevice(frame, direction, texts, context);
    if (frame[1] == frames::kUniversal)
        return DecodeUniversal(frame, direction);
    return Marked({}, "Unknown frame", FormatText("family 0x%02X", frame[1]));
}

Decoded DecodeStray(Bytes bytes)
{
    return Marked({}, "Stray bytes",
                  Plural(static_cast<std::int64_t>(bytes.size()), "byte", "bytes") + " outside any frame");
}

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
        unsigned sum = 0;
        for (const std::uint8_t b : bytes.subspan(3, 128))
            sum += b;
        d.name = "Loader block";
        d.fields = FormatText("offset 0x%04X, %zu bytes", bytes[1] << 8 | bytes[2], bytes.size());
        if ((sum & 0xFF) != bytes.back())
            return Marked(d, "Bad checksum",
                          FormatText("loader block at 0x%04X, checksum 0x%02X, should be 0x%02X",
                                     bytes[1] << 8 | bytes[2], bytes.back(), sum & 0xFF));
        return d;
    }
    if (bytes.size() == 1) {
        d.name = bytes[0] == kLoaderEnd ? "Loader end" : "Loader memory";
        if (bytes[0] != kLoaderEnd)
            d.fields = FormatText("memory %d", bytes[0]);
        return d;
    }
    return Marked(d, "Loader bytes", Plural(static_cast<std::int64_t>(bytes.size()), "byte", "bytes"));
}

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

void Learn(Bytes frame, Direction direction, Context& context)
{
    if (direction != Direction::Received || frame.size() < 9 || frame[1] != frames::kManufacturer ||
        frame[6] != frames::kPageIdentifyReply || frame[2] >= 16)
        return;
    if (frames::Checksum(frame.data(), frame.size() - 2) == frame[frame.size() - 2])
        context.models[frame[2]] = frame[4];
}

std::string Hex(Bytes bytes, std::size_t limit)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    const std::size_t shown = std::min(bytes.size(), limit);
    text.reserve(shown * 3 + 24);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i != 0)
            text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    if (shown < bytes.size())
        text += FormatText(" ... (%zu bytes)", bytes.size());
    return text;
}

std::string Text(const Decoded& decoded)
{
    return decoded.fields.empty() ? decoded.name : decoded.name + ": " + decoded.fields;
}

} // namespace linedecode
