/*
 * Records edits as undo steps holding each changed slot's record before and after, and keeps a
 * second set of sound settings per slot for A/B. Begin names an edit, and End compares the records
 * with the baseline and pushes one step. Undo and Redo only move a position and return the step
 * for the caller to apply; the baseline stays as it was, so it must be set again afterwards or the
 * next End records the undo as an edit.
 */
#include "model/EditHistory.h"

#include <algorithm>

void CEditHistory::Push(EditStep step)
{
    // A new edit drops the undone steps: of five with two undone, three stay.
    steps_.erase(steps_.end() - static_cast<std::ptrdiff_t>(undone_), steps_.end());
    undone_ = 0;
    steps_.push_back(std::move(step));
    if (steps_.size() > kCapacity)
        steps_.pop_front();
}

const EditStep* CEditHistory::Undo()
{
    if (!CanUndo())
        return nullptr;
    ++undone_;
    return &steps_[steps_.size() - undone_];
}

const EditStep* CEditHistory::Redo()
{
    if (!CanRedo())
        return nullptr;
    // Fetched before the count drops: with one of five undone this is index 4, afterwards it would
    // be 5, past the end.
    const EditStep* step = &steps_[steps_.size() - undone_];
    --undone_;
    return step;
}

void CEditHistory::Clear()
{
    steps_.clear();
    undone_ = 0;
    recording_.clear();
}

void CEditHistory::SetBaseline(Records records)
{
    baseline_ = std::move(records);
    recording_.clear();
}

void CEditHistory::Begin(const std::string& name)
{
    if (recording_.empty())
        recording_ = name.empty() ? std::string("Edit") : name;
}

bool CEditHistory::End(const Records& now, const std::vector<bool>& setB)
{
    if (recording_.empty())
        return false;
    EditStep step{recording_, {}};
    for (std::size_t i = 0; i < now.size() && i < baseline_.size(); ++i) {
        if (SameEditablePart(now[i], baseline_[i]))
            continue;
        step.changes.push_back({static_cast<int>(i), i < setB.size() && setB[i], baseline_[i], now[i]});
    }
    // Done even without a change, so that the recording ends and differences outside the editable
    // part are taken over.
    SetBaseline(now);
    if (step.changes.empty())
        return false;
    Push(std::move(step));
    return true;
}

std::size_t CCompareSets::Index(int slot)
{
    return static_cast<std::size_t>(std::clamp(slot, 0, kMaxLoudspeakers - 1));
}

CompareSet CompareSet::Of(const LoudspeakerData& data)
{
    return {data.settings, data.info.highPassOn, data.info.loudnessOn, data.info.feedbackOn};
}

void CompareSet::ApplyTo(LoudspeakerData& data) const
{
    data.settings = settings;
    data.info.highPassOn = highPassOn;
    data.info.loudnessOn = loudnessOn;
    data.info.feedbackOn = feedbackOn;
}

void CCompareSets::Reset(int slot, const LoudspeakerData& live)
{
    other_[Index(slot)] = CompareSet::Of(live);
    hearingB_[Index(slot)] = false;
}

void CCompareSets::Swap(int slot, LoudspeakerData& live)
{
    // Copied first, as the next line overwrites it; a second swap restores both sets.
    const CompareSet heard = other_[Index(slot)];
    other_[Index(slot)] = CompareSet::Of(live);
    heard.ApplyTo(live);
    hearingB_[Index(slot)] = !hearingB_[Index(slot)];
}

std::string CEditHistory::UndoName() const
{
    return CanUndo() ? steps_[steps_.size() - undone_ - 1].name : std::string();
}

std::string CEditHistory::RedoName() const
{
    return CanRedo() ? steps_[steps_.size() - undone_].name : std::string();
}

namespace {

// The information fields the user edits.
struct EditableInfo {
    std::array<char, LoudspeakerInfo::kNameSize> name;
    std::uint8_t group, highPassOn, loudnessOn, feedbackOn, preset;

    explicit EditableInfo(const LoudspeakerInfo& i)
        : name(i.name), group(i.group), highPassOn(i.highPassOn), loudnessOn(i.loudnessOn), feedbackOn(i.feedbackOn),
          preset(i.preset)
    {
    }
    friend bool operator==(const EditableInfo&, const EditableInfo&) = default;
};

} // namespace

bool SameEditablePart(const LoudspeakerData& a, const LoudspeakerData& b)
{
    return a.settings == b.settings && EditableInfo(a.info) == EditableInfo(b.info);
}

// Copies the same fields that SameEditablePart compares; a field added to one belongs in both.
void TakeEditablePart(LoudspeakerData& to, const LoudspeakerData& from)
{
    to.settings = from.settings;
    to.info.name = from.info.name;
    to.info.group = from.info.group;
    to.info.highPassOn = from.info.highPassOn;
    to.info.loudnessOn = from.info.loudnessOn;
    to.info.feedbackOn = from.info.feedbackOn;
    to.info.preset = from.info.preset;
}
