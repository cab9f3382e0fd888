#include "tools/linesim/LineSimulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr std::uint8_t kStart = 0xF0;
constexpr std::uint8_t kEnd = 0xF7;
constexpr std::uint8_t kManufacturer = 0x31;
constexpr std::uint8_t kUniversal = 0x7E;
constexpr std::uint8_t kAll = 0x7F;
constexpr std::uint8_t kProduct = 0x03;
constexpr std::uint8_t kData = 0x01;
constexpr std::uint8_t kRequest = 0x00;
constexpr std::size_t kFirstData = 8;
// The protection trips on the rare peaks that go beyond clipping.
constexpr int kProtectLevel = 104;

// Model codes of IDs 0, 1, 2 ... when none are given: high-pass and
// low-pass models mixed.
constexpr std::uint8_t kDefaultModels[] = {0, 1, 4, 2, 5, 3, 6, 7};

// Parameters in payload order with their power-on values.
constexpr std::array<std::uint8_t, SimLoudspeaker::kSettingsSize> kDefaultSettings = {
    0, 6,  2,                       // compressor on, threshold, mode
    1, 18, 8,  25, 2,  18, 30,  25, // bands 1 and 2: type, gain, frequency, Q
    2, 18, 51, 25, 2,  18, 72,  25, // bands 3 and 4
    2, 18, 93, 25, 3,  18, 115, 25, // bands 5 and 6
    1, 0,  0,  0,                   // delay unit, delay in three groups
    0, 0,  0,  1,  10,              // crossover type and frequency, level, loudness, release
};

std::uint8_t Checksum(std::span<const std::uint8_t> bytes, std::size_t count)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 1; i < count; ++i)
        sum ^= bytes[i];
    return sum;
}

// A frame for one device ID is that loudspeaker's whatever its group byte
// says (a group change carries the old group); the group byte picks among
// the loudspeakers only in a frame for every device.
bool Addressed(const SimLoudspeaker& speaker, std::uint8_t device, std::uint8_t group)
{
    if (device != kAll)
        return device == speaker.id;
    return group == kAll || group == speaker.Group();
}

SimLoudspeaker MakeLoudspeaker(const SimOptions& options, std::size_t index, int id)
{
    SimLoudspeaker speaker;
    speaker.id = static_cast<std::uint8_t>(id);
    speaker.model = index < options.models.size() ? static_cast<std::uint8_t>(options.models[index])
                                                  : kDefaultModels[static_cast<std::size_t>(id) % 8];
    const std::string name = index < options.names.size() ? options.names[index] : "Speaker " + std::to_string(id + 1);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 16), speaker.info.begin());
    speaker.info[16] = speaker.id;
    speaker.info[SimLoudspeaker::kGroup] =
        index < options.groups.size() ? static_cast<std::uint8_t>(options.groups[index]) : 0;
    speaker.info[20] = 1; // crossover filter on
    speaker.info[21] = 1; // loudness on
    speaker.info[SimLoudspeaker::kFeedbackOn] = 1;
    speaker.settings = kDefaultSettings;
    if (index < options.levels.size())
        speaker.settings[33] = static_cast<std::uint8_t>(options.levels[index]);
    speaker.silent = options.silent.count(id) != 0;
    return speaker;
}

} // namespace

CLineSimulator::CLineSimulator(const SimOptions& options)
    : dropPercent_(options.dropPercent), corruptPercent_(options.corruptPercent), random_(options.seed),
      silentMs_(options.silentMs), silentEveryMs_(options.silentEveryMs), silentStepMs_(options.silentStepMs),
      transfers_(
          options,
          [this](std::vector<std::uint8_t> bytes, std::string_view note) {
              Log(Direction::Out, bytes, note);
              if (output_)
                  output_(bytes);
          },
          [this](std::string_view note) { Log(Direction::In, {}, note); })
{
    const std::vector<int> ids = options.Ids();
    for (std::size_t i = 0; i < ids.size(); ++i)
        speakers_.push_back(MakeLoudspeaker(options, i, ids[i]));
}

void CLineSimulator::SetTime(std::int64_t ms)
{
    nowMs_ = ms;
    FollowSilentPattern();
}

void CLineSimulator::SwitchSilentPattern()
{
    patternOn_ = !patternOn_;
    patternStartMs_ = nowMs_;
    Log(Direction::Out, {}, patternOn_ ? "silent pattern on" : "silent pattern off");
    for (std::size_t k = 0; k < speakers_.size(); ++k)
        PutOffLine(speakers_[k], patternOn_ && OffInPattern(k));
}

bool CLineSimulator::OffInPattern(std::size_t k) const
{
    if (silentEveryMs_ <= 0)
        return true;
    const std::int64_t into = nowMs_ - patternStartMs_ - static_cast<std::int64_t>(k) * silentStepMs_;
    const std::int64_t phase = ((into % silentEveryMs_) + silentEveryMs_) % silentEveryMs_;
    // The k-th one's first turn is k steps in, not before the start.
    return into >= 0 && phase < silentMs_;
}

void CLineSimulator::PutOffLine(SimLoudspeaker& speaker, bool off)
{
    if (off == speaker.offLine)
        return;
    speaker.offLine = off;
    Log(Direction::Out, {}, "id " + std::to_string(speaker.id) + (off ? " off the line" : " back on the line"));
}

void CLineSimulator::FollowSilentPattern()
{
    // Without the pattern a loudspeaker stays where it was put.
    if (!patternOn_)
        return;
    for (std::size_t k = 0; k < speakers_.size(); ++k)
        PutOffLine(speakers_[k], OffInPattern(k));
}

SimLoudspeaker* CLineSimulator::Find(int id)
{
    for (SimLoudspeaker& speaker : speakers_) {
        if (speaker.id == id)
            return &speaker;
    }
    return nullptr;
}

void CLineSimulator::Feed(std::span<const std::uint8_t> bytes)
{
    for (const std::uint8_t byte : bytes)
        Feed(byte);
}

void CLineSimulator::Feed(std::uint8_t byte)
{
    // A loader takes raw bytes, not frames.
    if (transfers_.TakeLoaderByte(byte, inFrame_))
        return;
    if (byte == kStart) {
        frame_.clear();
        inFrame_ = true;
    }
    if (!inFrame_)
        return;
    if (frame_.size() == kMaxFrame) {
        Log(Direction::In, frame_, "too long, dropped");
        frame_.clear();
        inFrame_ = false;
        return;
    }
    frame_.push_back(byte);
    if (byte != kEnd)
        return;
    inFrame_ = false;
    const std::vector<std::uint8_t> frame = std::move(frame_);
    frame_.clear();
    HandleFrame(frame);
}

void CLineSimulator::HandleFrame(std::span<const std::uint8_t> frame)
{
    if (frame.size() >= 3 && frame[1] == kManufacturer) {
        HandleDevice(frame);
        return;
    }
    if (frame.size() >= 5 && frame[1] == kUniversal) {
        Log(Direction::In, frame, "");
        HandleUniversal(frame);
        return;
    }
    Log(Direction::In, frame, "not for us");
}

void CLineSimulator::HandleDevice(std::span<const std::uint8_t> frame)
{
    const std::size_t sumAt = frame.size() - 2;
    if (frame.size() < 9 || frame[sumAt] != Checksum(frame, sumAt)) {
        Log(Direction::In, frame, "bad checksum, ignored");
        return;
    }
    Log(Direction::In, frame, "");
    const std::uint8_t device = frame[2];
    const std::uint8_t group = frame[3];
    if (frame[6] == 0x00 && frame.size() >= 11 && frame[7] == 0x20) {
        editorOnline_ = frame[kFirstData] != 0;
        return;
    }
    for (SimLoudspeaker& speaker : speakers_) {
        if (speaker.offLine || !Addressed(speaker, device, group))
            continue;
        if (frame[5] == kRequest)
            HandleRequest(frame, speaker);
        else if (frame[5] == kData)
            HandleData(frame, speaker);
    }
}

void CLineSimulator::HandleRequest(std::span<const std::uint8_t> frame, SimLoudspeaker& speaker)
{
    // Only a loudspeaker named by its own ID answers, so that replies never collide.
    if (frame[2] != speaker.id)
        return;
    if (frame[6] == 0x00 && frame.size() >= 10 && frame[7] == 0x00) {
        // The attention before a dump.
        if (speaker.silent || transfers_.InLoader(speaker.id))
            Log(Direction::Out, {}, "attention not answered");
        else
            transfers_.OnAttention(speaker.id, speaker.Group());
        return;
    }
    if (frame[6] == 0x0E)
        AnswerProbe(speaker);
    else if (frame[6] == 0x01 && frame.size() >= 10 && frame[7] == 0x01)
        AnswerStatus(speaker);
}

void CLineSimulator::HandleData(std::span<const std::uint8_t> frame, SimLoudspeaker& speaker)
{
    if (frame.size() < 10)
        return;
    const std::uint8_t page = frame[6];
    const std::uint8_t item = frame[7];
    const std::span<const std::uint8_t> data = frame.subspan(kFirstData, frame.size() - kFirstData - 2);
    if (item == 0x11 && !data.empty()) {
        if (page == 0x02)
            speaker.storedSettings[data[0]] = speaker.settings;
        else if (page == 0x01)
            speaker.storedInfo[data[0]] = speaker.info;
        return;
    }
    if (page == 0x02) {
        if (item == 0x00)
            HandleSettingsValue(data, speaker);
        else if (item == 0x12 && data.size() >= SimLoudspeaker::kSettingsSize)
            std::copy_n(data.begin(), SimLoudspeaker::kSettingsSize, speaker.settings.begin());
        return;
    }
    if (page != 0x01)
        return;
    if (item == 0x00 && data.size() >= 2)
        ApplyInfoValue(speaker, data[0], data[1]);
    else if (item == 0x02)
        speaker.feedbackMask = 0;
    else if (item == 0x03 && data.size() >= 16)
        std::copy_n(data.begin(), 16, speaker.info.begin());
    else if (item == 0x12 && data.size() >= SimLoudspeaker::kInfoSize)
        std::copy_n(data.begin(), SimLoudspeaker::kInfoSize, speaker.info.begin());
}

void CLineSimulator::HandleSettingsValue(std::span<const std::uint8_t> data, SimLoudspeaker& speaker)
{
    if (data.empty() || data[0] >= SimLoudspeaker::kSettingsSize)
        return;
    const std::uint8_t parameter = data[0];
    // The crossover carries its value in one byte and then the two sections.
    if (data.size() >= 42) {
        speaker.settings[parameter] = data[1];
        std::copy_n(data.begin() + 2, speaker.crossover.size(), speaker.crossover.begin());
        return;
    }
    if (data.size() < 4)
        return;
    if (parameter == SimLoudspeaker::kDelay) {
        std::copy_n(data.begin() + 1, 3, speaker.settings.begin() + SimLoudspeaker::kDelay);
        return;
    }
    const int value = (data[2] & 0x7F) << 7 | (data[1] & 0x7F);
    speaker.settings[parameter] = static_cast<std::uint8_t>(std::min(value, 0x7F));
}

void CLineSimulator::ApplyInfoValue(SimLoudspeaker& speaker, std::uint8_t number, std::uint8_t value)
{
    if (number >= SimLoudspeaker::kInfoSize)
        return;
    speaker.info[number] = value;
    if (number == SimLoudspeaker::kFeedbackOn && value == 0)
        speaker.feedbackMask = 0;
}

void CLineSimulator::HandleUniversal(std::span<const std::uint8_t> frame)
{
    if (transfers_.OnUniversal(frame))
        return;
    // Identity request: F0 7E device 06 01 F7.
    if (frame[3] != 0x06 || frame[4] != 0x01)
        return;
    for (const SimLoudspeaker& speaker : speakers_) {
        if (speaker.offLine || (frame[2] != kAll && frame[2] != speaker.id))
            continue;
        std::vector<std::uint8_t> reply = {kStart,        kUniversal, speaker.id, 0x06, 0x02, kManufacturer, 0x10, 0x00,
                                           speaker.model, 0x00,       0x01,       0x02, 0x00, speaker.model, kEnd};
        Send(speaker, std::move(reply), false);
    }
}

void CLineSimulator::AnswerProbe(const SimLoudspeaker& speaker)
{
    SendDevice(speaker, kProduct, 0x01, 0x12, speaker.info);
    SendDevice(speaker, kProduct, 0x02, 0x12, speaker.settings);
    SendDevice(speaker, speaker.model, 0x0F, 0x04, {});
}

void CLineSimulator::AnswerStatus(SimLoudspeaker& speaker)
{
    const double t = static_cast<double>(nowMs_);
    const double phase = speaker.id * 0.7;
    // The temperature reading wanders through the whole scale within a
    // minute, low readings (red) included; model 1 reads on its own scale.
    const bool ownScale = speaker.model == 1;
    const double base = ownScale ? 72.0 : 33.0;
    const double swing = ownScale ? 16.0 : 12.0;
    const double reading = base + swing * std::sin(2.0 * std::numbers::pi * t / 60000.0 + phase);
    const auto temperature = static_cast<std::uint8_t>(std::clamp(std::lround(reading), 0L, 127L));
    // The protection trips only at the very bottom of the swing.
    const bool overheated = ownScale ? temperature < 59 : temperature < 23;

    // Programme level: a slow envelope with some noise, lower with the level
    // attenuation, nothing while muted.
    int level = 0;
    if (!speaker.Muted()) {
        const double envelope = 45.0 + 35.0 * std::fabs(std::sin(2.0 * std::numbers::pi * t / 4000.0 + phase));
        const int noise = std::uniform_int_distribution<int>(0, 25)(random_);
        level = std::clamp(static_cast<int>(envelope) + noise - speaker.settings[33], 0, 110);
    }
    // The compressor bytes fall below 66 while it works.
    const bool compressorOn = speaker.settings[0] != 0;
    const int drive = level + 2 * speaker.settings[1];
    const int jitter = std::uniform_int_distribution<int>(0, 15)(random_);
    const auto compLow = static_cast<std::uint8_t>(compressorOn && drive > 85 ? 40 + jitter : 100 + jitter);
    const auto compHigh = static_cast<std::uint8_t>(compressorOn && drive > 95 ? 45 + jitter : 105 + jitter);

    // The feedback remover catches another frequency now and then.
    if (speaker.info[SimLoudspeaker::kFeedbackOn] == 0) {
        speaker.feedbackMask = 0;
    } else if (nowMs_ - speaker.lastFeedbackMs >= 6000 && speaker.feedbackMask != 0x0FFF) {
        speaker.lastFeedbackMs = nowMs_;
        int bit = std::uniform_int_distribution<int>(0, 11)(random_);
        while ((speaker.feedbackMask & (1u << bit)) != 0)
            bit = (bit + 1) % 12;
        speaker.feedbackMask = static_cast<std::uint16_t>(speaker.feedbackMask | (1u << bit));
    }

    const std::uint8_t data[] = {
        0x00,
        static_cast<std::uint8_t>(temperature & 0x7F),
        static_cast<std::uint8_t>(overheated || level >= kProtectLevel ? 1 : 0),
        static_cast<std::uint8_t>(level),
        compLow,
        compHigh,
        static_cast<std::uint8_t>((speaker.feedbackMask >> 7) & 0x7F),
        static_cast<std::uint8_t>(speaker.feedbackMask & 0x7F),
    };
    SendDevice(speaker, kProduct, 0x01, 0x01, data);
}

void CLineSimulator::SendDevice(const SimLoudspeaker& speaker, std::uint8_t product, std::uint8_t page,
                                std::uint8_t item, std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> frame = {kStart, kManufacturer, speaker.id, speaker.Group(), product, kData, page, item};
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(Checksum(frame, frame.size()));
    frame.push_back(kEnd);
    Send(speaker, std::move(frame), true);
}

void CLineSimulator::Send(const SimLoudspeaker& speaker, std::vector<std::uint8_t> frame, bool checksummed)
{
    if (speaker.silent || speaker.offLine) {
        Log(Direction::Out, frame, speaker.silent ? "silent, not sent" : "off the line, not sent");
        return;
    }
    if (transfers_.InLoader(speaker.id)) {
        Log(Direction::Out, frame, "in its loader, not sent");
        return;
    }
    if (Chance(dropPercent_)) {
        Log(Direction::Out, frame, "dropped");
        return;
    }
    std::string_view note;
    if (checksummed && Chance(corruptPercent_)) {
        // Still a 7-bit byte, so the frame stays a frame.
        frame[frame.size() - 2] ^= 0x01;
        note = "checksum corrupted";
    }
    Log(Direction::Out, frame, note);
    if (output_)
        output_(frame);
}

bool CLineSimulator::Chance(int percent)
{
    if (percent <= 0)
        return false;
    return std::uniform_int_distribution<int>(0, 99)(random_) < percent;
}

void CLineSimulator::Log(Direction direction, std::span<const std::uint8_t> frame, std::string_view note)
{
    if (logger_)
        logger_(direction, frame, note);
}

std::string CLineSimulator::FormatState() const
{
    std::string text;
    char hex[4];
    const auto bytes = [&](std::span<const std::uint8_t> values) {
        for (const std::uint8_t b : values) {
            std::snprintf(hex, sizeof hex, " %02X", b);
            text += hex;
        }
    };
    for (const SimLoudspeaker& speaker : speakers_) {
        text += "id " + std::to_string(speaker.id) + " settings";
        bytes(speaker.settings);
        text += " info";
        bytes(speaker.info);
        text += '\n';
    }
    return text;
}

std::string CLineSimulator::FormatFrame(Direction direction, std::span<const std::uint8_t> frame, std::string_view note)
{
    std::string line = direction == Direction::In ? "in " : "out";
    char hex[4];
    for (const std::uint8_t byte : frame) {
        std::snprintf(hex, sizeof hex, " %02X", byte);
        line += hex;
    }
    if (!note.empty()) {
        line += " (";
        line += note;
        line += ')';
    }
    return line;
}
