/*
 * Pairs project records with loudspeakers by slot number and hands out one encoded settings block
 * per pair. The constructor fixes the list of blocks; after that only the position in it moves,
 * advanced by Next or by Run, and progress and outcome are worked out from that position. The
 * outcome feeds both the question asked before a send and the message shown after it.
 */
#include "model/ProjectSend.h"

#include <algorithm>
#include <utility>

namespace {

std::string Counted(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string RecordList(const std::vector<int>& records)
{
    std::string text = records.size() == 1 ? "record " : "records ";
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0)
            text += ", ";
        // Records count from 0 inside and from 1 in the texts: 0 and 2 read "records 1, 3".
        text += std::to_string(records[i] + 1);
    }
    return text;
}

std::string TargetList(const std::vector<ProjectSendTarget>& targets)
{
    std::string text;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += ProjectSendTargetText(targets[i]);
    }
    return text;
}

} // namespace

std::string ProjectSendTargetText(const ProjectSendTarget& target)
{
    std::string text = "ID " + std::to_string(target.to.device);
    if (!target.name.empty())
        text += " (" + target.name + ")";
    return text;
}

// The payloads are encoded here and only the number of records is kept, so the span need not
// outlive this call and later edits to the records do not reach the send.
CProjectSend::CProjectSend(std::span<const LoudspeakerSettings> records, std::vector<ProjectSendTarget> loudspeakers)
    : records_(records.size()), loudspeakers_(std::move(loudspeakers))
{
    // Blocks are built in this order, so they go out by ascending slot, and the outcome's
    // loudspeaker lists follow it too.
    std::sort(loudspeakers_.begin(), loudspeakers_.end(),
              [](const ProjectSendTarget& a, const ProjectSendTarget& b) { return a.slot < b.slot; });
    for (const ProjectSendTarget& target : loudspeakers_) {
        // Such a loudspeaker gets no block but stays in the list for Outcome to report. With three
        // records and slots 0, 2 and 5, blocks are made for 0 and 2, record index 1 is left over,
        // and so is the loudspeaker in slot 5.
        if (target.slot < 0 || static_cast<std::size_t>(target.slot) >= records.size())
            continue;
        const auto k = static_cast<std::size_t>(target.slot);
        blocks_.push_back({target.slot, target.slot, target.to, SettingsToPayload(records[k])});
    }
}

int CProjectSend::Percent() const
{
    // Nothing to send counts as finished, which also avoids a division by zero. The result rounds
    // down: 2 of 3 gives 66.
    return blocks_.empty() ? 100 : static_cast<int>(next_ * 100 / blocks_.size());
}

std::optional<ProjectSendBlock> CProjectSend::Next()
{
    if (Finished())
        return std::nullopt;
    // The block counts as sent from the moment it is handed out, whatever the caller then does
    // with it.
    return blocks_[next_++];
}

ProjectSendOutcome CProjectSend::Outcome() const
{
    ProjectSendOutcome outcome;
    std::vector<bool> hasLoudspeaker(records_, false);
    for (const ProjectSendTarget& target : loudspeakers_) {
        if (target.slot >= 0 && static_cast<std::size_t>(target.slot) < records_)
            hasLoudspeaker[static_cast<std::size_t>(target.slot)] = true;
        else
            outcome.loudspeakersLeftOver.push_back(target);
    }
    for (std::size_t k = 0; k < records_; ++k) {
        if (!hasLoudspeaker[k])
            outcome.recordsLeftOver.push_back(static_cast<int>(k));
    }
    for (std::size_t i = 0; i < next_; ++i) {
        // Every block was made from an entry of this list, so the search always finds one and the
        // result can be dereferenced.
        const auto match = std::find_if(loudspeakers_.begin(), loudspeakers_.end(),
                                        [&](const ProjectSendTarget& t) { return t.slot == blocks_[i].slot; });
        outcome.sent.push_back(*match);
    }
    // With no blocks at all this is true, so the result text then reports no early stop.
    outcome.complete = Finished();
    return outcome;
}

std::string CProjectSend::Question() const
{
    std::string text = "Send " + Counted(records_, "record", "records") + " of the Project to " +
                       Counted(loudspeakers_.size(), "loudspeaker", "loudspeakers") + "?\n\n" +
                       "Record 1 goes to the loudspeaker in row 1, record 2 to the one in row 2, and so on; "
                       "each loudspeaker's settings are replaced.";
    // The leftovers depend on the slots alone, not on how far the send has got, so they are
    // already final before the first block goes out.
    const ProjectSendOutcome left = Outcome();
    if (!left.recordsLeftOver.empty())
        text += "\n" + RecordList(left.recordsLeftOver) + ": no loudspeaker, not sent.";
    if (!left.loudspeakersLeftOver.empty())
        text += "\n" + TargetList(left.loudspeakersLeftOver) + ": no record, settings kept.";
    return text;
}

ProjectSendOutcome CProjectSend::Run(std::span<const LoudspeakerSettings> records,
                                     std::vector<ProjectSendTarget> loudspeakers,
                                     const std::function<bool(const ProjectSendBlock&)>& send,
                                     const std::function<void(int done, int total)>& progress)
{
    CProjectSend run(records, std::move(loudspeakers));
    while (!run.Finished()) {
        const std::size_t before = run.next_;
        // Looks at the block without using Next, so that a refused one is not counted: if the
        // second of three fails, the outcome lists one as sent and is not complete.
        if (!send(run.blocks_[before]))
            break;
        run.next_ = before + 1;
        if (progress)
            progress(run.Done(), run.Total());
    }
    return run.Outcome();
}

std::string ProjectSendResultText(const ProjectSendOutcome& outcome)
{
    std::string text;
    // Covers both a send that failed on its first block and one that had no matching pair; only
    // the first adds the line about stopping.
    if (outcome.sent.empty()) {
        text = "No loudspeaker got a record.";
    } else {
        text = "Sent to " + Counted(outcome.sent.size(), "loudspeaker", "loudspeakers") + ":";
        for (const ProjectSendTarget& target : outcome.sent)
            text += "\nrecord " + std::to_string(target.slot + 1) + " to " + ProjectSendTargetText(target);
    }
    if (!outcome.complete)
        text += "\nThe send stopped before every loudspeaker had its record.";
    if (!outcome.recordsLeftOver.empty())
        text += "\nLeft over, no loudspeaker: " + RecordList(outcome.recordsLeftOver) + ".";
    if (!outcome.loudspeakersLeftOver.empty())
        text += "\nLeft over, no record (settings kept): " + TargetList(outcome.loudspeakersLeftOver) + ".";
    return text;
}
