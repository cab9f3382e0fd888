#pragma once

#include "base/DeviceAddress.h"
#include "model/LoudspeakerSettings.h"
#include "model/Payloads.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A loudspeaker found on the line, in the slot the scan gave it.
struct ProjectSendTarget {
    int slot = 0;
    DeviceAddress to; // its device ID and its own group
    std::string name; // as it reported it, for the texts
    friend bool operator==(const ProjectSendTarget&, const ProjectSendTarget&) = default;
};

// One settings block to send: record `record` of the project to the
// loudspeaker of slot `slot`, which is the same number.
struct ProjectSendBlock {
    int record = 0;
    int slot = 0;
    DeviceAddress to;
    SettingsPayload payload{};
    friend bool operator==(const ProjectSendBlock&, const ProjectSendBlock&) = default;
};

// Which loudspeakers got a record and what was left over on either side.
struct ProjectSendOutcome {
    std::vector<ProjectSendTarget> sent;                 // in slot order
    std::vector<int> recordsLeftOver;                    // records without a loudspeaker
    std::vector<ProjectSendTarget> loudspeakersLeftOver; // loudspeakers without a record
    bool complete = false;                               // every block went out
    friend bool operator==(const ProjectSendOutcome&, const ProjectSendOutcome&) = default;
};

// Sends a project to the loudspeakers found: record k goes to the
// loudspeaker in slot k as one whole settings block. A step at a time, so
// that the caller can pace it and show its progress; no line, no window.
class CProjectSend {
public:
    CProjectSend(std::span<const LoudspeakerSettings> records, std::vector<ProjectSendTarget> loudspeakers);

    // Blocks to send (records that have a loudspeaker), and sent so far.
    int Total() const { return static_cast<int>(blocks_.size()); }
    int Done() const { return static_cast<int>(next_); }
    bool Finished() const { return next_ >= blocks_.size(); }
    // 0..100.
    int Percent() const;

    // The next block, and the step taken; none when every block is out.
    std::optional<ProjectSendBlock> Next();

    // What went out so far and what was left over.
    ProjectSendOutcome Outcome() const;

    // The question before the send: how many records go to how many
    // loudspeakers.
    std::string Question() const;

    // Sends every block through `send` (false stops the send there), calling
    // `progress` with the blocks done and the total after each.
    static ProjectSendOutcome Run(std::span<const LoudspeakerSettings> records,
                                  std::vector<ProjectSendTarget> loudspeakers,
                                  const std::function<bool(const ProjectSendBlock&)>& send,
                                  const std::function<void(int done, int total)>& progress = {});

private:
    std::size_t records_ = 0;
    std::vector<ProjectSendTarget> loudspeakers_;
    std::vector<ProjectSendBlock> blocks_;
    std::size_t next_ = 0;
};

// The message after a send: which loudspeakers got which record, which
// records and loudspeakers were left over, and whether it stopped early.
std::string ProjectSendResultText(const ProjectSendOutcome& outcome);

// A loudspeaker as the texts name it: "ID 2" or "ID 2 (NAME)".
std::string ProjectSendTargetText(const ProjectSendTarget& target);
