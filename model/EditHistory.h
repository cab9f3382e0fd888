#pragma once

#include "model/LoudspeakerData.h"
#include "model/Parameters.h"

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// One loudspeaker's part of an edit: its record before and after, and which
// of its two settings sets (A or B) was heard while it was made.
struct EditChange {
    int slot = 0;
    bool setB = false;
    LoudspeakerData before;
    LoudspeakerData after;
};

// One user edit (a gesture from press to release, a click, a name or group
// change, RESET, PASTE, IMPORT) over every loudspeaker it changed.
struct EditStep {
    std::string name;
    std::vector<EditChange> changes;
};

// The undo history: steps in the order they were made, and how many of
// them are undone. A new step drops the undone ones; beyond the capacity
// the oldest goes.
//
// It also records the step being made: the records as they stood when the
// last step ended (the baseline) and, once an edit began, the step's name.
// When the gesture ends, every record that differs from the baseline is
// part of the step.
class CEditHistory {
public:
    static constexpr std::size_t kCapacity = 256;
    using Records = std::vector<LoudspeakerData>;

    // The records as they stand now, with no step being made.
    void SetBaseline(Records records);
    // An edit begins a step unless one is being made already.
    void Begin(const std::string& name);
    bool IsRecording() const { return !recording_.empty(); }
    // The gesture ended: the records now, and per record whether its B set
    // is heard. True when a step was added.
    bool End(const Records& now, const std::vector<bool>& setB);

    void Push(EditStep step);
    // The step to undo (or redo) now, moving past it; none when there is none.
    const EditStep* Undo();
    const EditStep* Redo();
    void Clear();

    bool CanUndo() const { return undone_ < steps_.size(); }
    bool CanRedo() const { return undone_ > 0; }
    // The name of the step Undo (or Redo) would take; empty when none.
    std::string UndoName() const;
    std::string RedoName() const;
    std::size_t Size() const { return steps_.size(); }

private:
    std::deque<EditStep> steps_;
    Records baseline_;
    std::string recording_;
    // Steps at the end of steps_ that are undone.
    std::size_t undone_ = 0;
};

// What A/B compare swaps: the settings record whole and the processing
// switches that live in the information (HI PASS, DYN LOUDNESS and
// ANTIFEEDBACK on). The name, group and preset stay the loudspeaker's.
struct CompareSet {
    LoudspeakerSettings settings;
    std::uint8_t highPassOn = 0;
    std::uint8_t loudnessOn = 0;
    std::uint8_t feedbackOn = 0;

    static CompareSet Of(const LoudspeakerData& data);
    void ApplyTo(LoudspeakerData& data) const;
    friend bool operator==(const CompareSet&, const CompareSet&) = default;
};

// Each loudspeaker's second set, B, beside the live one: which of the two is
// heard, and the one that is not.
class CCompareSets {
public:
    // B becomes a copy of the live set, and A is heard.
    void Reset(int slot, const LoudspeakerData& live);
    bool HearingB(int slot) const { return hearingB_[Index(slot)]; }
    // The set not heard now, and its settings record.
    const CompareSet& OtherSet(int slot) const { return other_[Index(slot)]; }
    const LoudspeakerSettings& Other(int slot) const { return OtherSet(slot).settings; }
    void SetOther(int slot, const CompareSet& set) { other_[Index(slot)] = set; }
    // The other set becomes heard: it goes into `live`, and what `live`
    // held becomes the other set.
    void Swap(int slot, LoudspeakerData& live);

private:
    static std::size_t Index(int slot);
    std::array<CompareSet, kMaxLoudspeakers> other_{};
    std::array<bool, kMaxLoudspeakers> hearingB_{};
};

// The parts of a record an edit changes: the settings and the information
// the user sets. The mode, the muted byte, the number and the loudspeaker's
// own bytes are not the history's: mute and solo are no edits.
bool SameEditablePart(const LoudspeakerData& a, const LoudspeakerData& b);
// Takes the editable part of `from` into `to`.
void TakeEditablePart(LoudspeakerData& to, const LoudspeakerData& from);
