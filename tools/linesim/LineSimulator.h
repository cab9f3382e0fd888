#pragma once

#include "tools/linesim/SimLoudspeaker.h"
#include "tools/linesim/SimOptions.h"
#include "tools/linesim/SimTransfers.h"

#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The device side of the line: loudspeakers that take the editor's frames,
// change their state and answer probes and status requests. It is driven
// byte by byte and by a clock its owner sets, so it runs the same on a
// pseudo-terminal and in a test.
class CLineSimulator {
public:
    enum class Direction { In, Out };
    using Output = std::function<void(std::span<const std::uint8_t>)>;
    using Logger = std::function<void(Direction, std::span<const std::uint8_t>, std::string_view note)>;

    explicit CLineSimulator(const SimOptions& options);

    void SetOutput(Output output) { output_ = std::move(output); }
    void SetLogger(Logger logger) { logger_ = std::move(logger); }
    // Milliseconds since the line started; status readings and the silent
    // pattern follow it.
    void SetTime(std::int64_t ms);
    // Switches the silent pattern on (its cycle starts now) or off (every
    // loudspeaker back on the line).
    void SwitchSilentPattern();
    bool SilentPatternOn() const { return patternOn_; }

    void Feed(std::uint8_t byte);
    void Feed(std::span<const std::uint8_t> bytes);
    // What is due at the time last set: the loader's prompt.
    void Tick() { transfers_.Tick(nowMs_); }

    SimLoudspeaker* Find(int id);
    const std::vector<SimLoudspeaker>& Loudspeakers() const { return speakers_; }
    bool EditorOnline() const { return editorOnline_; }

    // One line per loudspeaker: "id 2 settings 00 06 ... info 53 70 ...".
    std::string FormatState() const;

    // "in  F0 31 ... (note)": one log line without its timestamp.
    static std::string FormatFrame(Direction direction, std::span<const std::uint8_t> frame, std::string_view note);

private:
    static constexpr std::size_t kMaxFrame = 256;

    void HandleFrame(std::span<const std::uint8_t> frame);
    void HandleDevice(std::span<const std::uint8_t> frame);
    void HandleUniversal(std::span<const std::uint8_t> frame);
    void HandleRequest(std::span<const std::uint8_t> frame, SimLoudspeaker& speaker);
    void HandleData(std::span<const std::uint8_t> frame, SimLoudspeaker& speaker);
    void HandleSettingsValue(std::span<const std::uint8_t> data, SimLoudspeaker& speaker);
    void ApplyInfoValue(SimLoudspeaker& speaker, std::uint8_t number, std::uint8_t value);

    void AnswerProbe(const SimLoudspeaker& speaker);
    void AnswerStatus(SimLoudspeaker& speaker);
    void SendDevice(const SimLoudspeaker& speaker, std::uint8_t product, std::uint8_t page, std::uint8_t item,
                    std::span<const std::uint8_t> data);
    void Send(const SimLoudspeaker& speaker, std::vector<std::uint8_t> frame, bool checksummed);
    void Log(Direction direction, std::span<const std::uint8_t> frame, std::string_view note);
    bool Chance(int percent);
    void FollowSilentPattern();
    bool OffInPattern(std::size_t k) const;
    void PutOffLine(SimLoudspeaker& speaker, bool off);

    std::vector<SimLoudspeaker> speakers_;
    int dropPercent_;
    int corruptPercent_;
    std::mt19937 random_;
    Output output_;
    Logger logger_;
    std::int64_t nowMs_ = 0;
    bool editorOnline_ = false;
    int silentMs_;
    int silentEveryMs_;
    int silentStepMs_;
    bool patternOn_ = false;
    std::int64_t patternStartMs_ = 0;
    std::vector<std::uint8_t> frame_;
    bool inFrame_ = false;
    CSimTransfers transfers_;
};
