#pragma once

#include "base/DeviceAddress.h"
#include "model/LoudspeakerSettings.h"
#include "model/Payloads.h"
#include "model/ProjectCompanion.h"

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
    int model = -1;   // its model code; -1 when not known
    friend bool operator==(const ProjectSendTarget&, const ProjectSendTarget&) = default;
};

// One settings block to send: record `record` of the project to the
// loudspeaker of slot `slot` (the same number when records go by row).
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
    std::vector<int> sentRecords;                        // the record each of `sent` got
    std::vector<int> recordsLeftOver;                    // records without a loudspeaker
    std::vector<int> recordsRefused;                     // matched, but for the other crossover kind
    std::vector<ProjectSendTarget> loudspeakersLeftOver; // loudspeakers without a record
    bool complete = false;                               // every block went out
    friend bool operator==(const ProjectSendOutcome&, const ProjectSendOutcome&) = default;
};

// How a record found its loudspeaker: by row (a project without
// companion), by the device ID it was saved from, or by its name where
// that ID is not on the line.
enum class ProjectMatchHow { None, Row, Id, Name };

struct ProjectMatch {
    int record = 0;
    int slot = -1; // -1: no loudspeaker
    ProjectMatchHow how = ProjectMatchHow::None;
    // The record was saved from a model of the other crossover kind.
    bool wrongKind = false;
    friend bool operator==(const ProjectMatch&, const ProjectMatch&) = default;
};

// One match per record, in record order. Without companion record k goes
// to slot k; with one, by ID first, then by name among the loudspeakers no
// record claimed by ID, never by row.
std::vector<ProjectMatch> MatchProjectRecords(std::size_t records, const ProjectCompanion* companion,
                                              const std::vector<ProjectSendTarget>& loudspeakers);

// What LOAD says of each record that found its loudspeaker but was saved
// from a model of the other crossover kind; none when every one fits.
std::string CrossoverKindText(const std::vector<ProjectMatch>& matches, const ProjectCompanion& companion,
                              const std::vector<ProjectSendTarget>& loudspeakers);

// Whether model codes `a` and `b` have crossovers of the same kind (both
// low-pass or both high-pass); true when either is not known.
bool SameCrossoverKind(int a, int b);

// How many settings differ between two records and the main ones by name:
// "level", "EQ bands 2, 5", "delay", "crossover".
struct SettingsChanges {
    int count = 0;
    std::vector<std::string> main;
};
SettingsChanges CompareSettings(const LoudspeakerSettings& held, const LoudspeakerSettings& wanted);

// A row of the table before a send, in words.
struct ProjectSendRow {
    int record = 0;
    std::string savedFrom;   // "ID 2, Top L, model 1"; empty without companion
    std::string loudspeaker; // "ID 2 (Top L) model 1"; empty: none
    std::string how;         // "by ID", "by name", "by row"
    std::string changes;     // "3 settings change (level, EQ band 2)"; empty when not known
    bool wrongKind = false;  // saved from a model of the other crossover kind
    bool refused = false;    // and not overridden: not sent
};

struct ProjectSendOptions {
    const ProjectCompanion* companion = nullptr; // none: by row
    std::vector<int> overridden;                 // records sent despite the other crossover kind
    // What each slot's loudspeaker holds now, by slot; may be short, and a
    // slot not known is none: its record goes as a whole block.
    std::vector<std::optional<LoudspeakerSettings>> held;
};

// Sends a project to the loudspeakers found: each record that found its
// loudspeaker goes to it as one whole settings block. A step at a time, so
// that the caller can pace it and show its progress; no line, no window.
class CProjectSend {
public:
    CProjectSend(std::span<const LoudspeakerSettings> records, std::vector<ProjectSendTarget> loudspeakers,
                 ProjectSendOptions options = {});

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

    // The table shown before a send: one line per record and the
    // loudspeaker it goes to, then the loudspeakers without a record.
    std::vector<std::string> Table() const;
    // The same, a row per record, for a table dialog; the loudspeakers
    // without a record are the outcome's.
    std::vector<ProjectSendRow> Rows() const;
    const std::vector<ProjectMatch>& Matches() const { return matches_; }
    const LoudspeakerSettings& RecordSettings(int record) const
    {
        return recordSettings_[static_cast<std::size_t>(record)];
    }
    // What the loudspeaker of `slot` holds, when known.
    const LoudspeakerSettings* Held(int slot) const;

    // Sends every block through `send` (false stops the send there), calling
    // `progress` with the blocks done and the total after each.
    static ProjectSendOutcome Run(std::span<const LoudspeakerSettings> records,
                                  std::vector<ProjectSendTarget> loudspeakers,
                                  const std::function<bool(const ProjectSendBlock&)>& send,
                                  const std::function<void(int done, int total)>& progress = {},
                                  ProjectSendOptions options = {});

private:
    void OfferOtherKind();
    bool Refused(const ProjectMatch& match) const;
    const ProjectSendTarget* TargetOf(int slot) const;

    std::size_t records_ = 0;
    std::vector<LoudspeakerSettings> recordSettings_;
    ProjectSendOptions options_;
    std::optional<ProjectCompanion> companion_;
    std::vector<ProjectMatch> matches_;
    std::vector<ProjectSendTarget> loudspeakers_;
    std::vector<ProjectSendBlock> blocks_;
    std::size_t next_ = 0;
};

// The message after a send: which loudspeakers got which record, which
// records and loudspeakers were left over, and whether it stopped early.
std::string ProjectSendResultText(const ProjectSendOutcome& outcome);

// A loudspeaker as the texts name it: "ID 2" or "ID 2 (NAME)".
std::string ProjectSendTargetText(const ProjectSendTarget& target);
