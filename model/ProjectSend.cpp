/*
 * Decides which loudspeaker each project record goes to, hands out the settings blocks one at a
 * time, and words the plan and the result for the user. The constructor does all the deciding: it
 * sorts the loudspeakers by slot, matches the records, then builds the blocks. After that just the
 * index of the next block moves, so the table, the rows and the question can be asked for before
 * anything is sent. Outcome combines the fixed matches with that index, and ProjectSendResultText
 * turns it into a message.
 */
#include "model/ProjectSend.h"

#include "model/Parameters.h"

#include <algorithm>
#include <utility>

namespace {

// The callers pass the verb along with the noun where it has to agree: 1 gives "1 setting
// changes", 0 or 3 gives "3 settings change" with its own number.
std::string Counted(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Records are held from 0 and shown from 1, so {0, 2} reads "records 1, 3". An empty list would
// leave a bare "records ", which is why the callers test for it first.
std::string RecordList(const std::vector<int>& records)
{
    std::string text = records.size() == 1 ? "record " : "records ";
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0)
            text += ", ";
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

// A negative model is not known and counts as the same kind, so a record without a model is not
// refused for want of it. Two known models differ in kind when kFirstLowPassModel lies between
// them, itself on the low-pass side.
bool SameCrossoverKind(int a, int b)
{
    if (a < 0 || b < 0)
        return true;
    return (a >= kFirstLowPassModel) == (b >= kFirstLowPassModel);
}

std::string CrossoverKindText(const std::vector<ProjectMatch>& matches, const ProjectCompanion& companion,
                              const std::vector<ProjectSendTarget>& loudspeakers)
{
    const auto kind = [](int model) { return model >= kFirstLowPassModel ? "a low-pass" : "a high-pass"; };
    std::string text;
    for (const ProjectMatch& match : matches) {
        const auto k = static_cast<std::size_t>(match.record);
        // A match is marked as the wrong kind only when both models are known, so with the
        // companion the matches were made from, `kind` below is not asked about -1.
        if (!match.wrongKind || k >= companion.records.size())
            continue;
        const auto target = std::find_if(loudspeakers.begin(), loudspeakers.end(),
                                         [&](const ProjectSendTarget& t) { return t.slot == match.slot; });
        if (target == loudspeakers.end())
            continue;
        const int saved = companion.records[k].model;
        text += "Record " + std::to_string(k + 1) + " was saved from a model " + std::to_string(saved) +
                " loudspeaker, whose crossover is " + kind(saved) + "; " + ProjectSendTargetText(*target) +
                " is a model " + std::to_string(target->model) + ", whose crossover is " + kind(target->model) +
                ". The record is kept apart and not given to it.\n";
    }
    if (!text.empty())
        text += "\nSend Project to Loudspeakers sends such a record only where you override it.";
    return text;
}

// Without a companion, record i goes to the loudspeaker in slot i. With one, records go by ID and
// then by name, and there is no fall back to rows: a record that neither finds stays unmatched,
// with a negative slot. Here a loudspeaker is given to one record at most, and where several would
// fit, the first in the list gets it, so the order of `loudspeakers` matters.
std::vector<ProjectMatch> MatchProjectRecords(std::size_t records, const ProjectCompanion* companion,
                                              const std::vector<ProjectSendTarget>& loudspeakers)
{
    std::vector<ProjectMatch> matches(records);
    for (std::size_t k = 0; k < records; ++k)
        matches[k].record = static_cast<int>(k);
    std::vector<bool> taken(loudspeakers.size(), false);
    const auto take = [&](std::size_t k, std::size_t t, ProjectMatchHow how) {
        taken[t] = true;
        matches[k].slot = loudspeakers[t].slot;
        matches[k].how = how;
    };
    if (!companion) {
        for (std::size_t t = 0; t < loudspeakers.size(); ++t) {
            const int slot = loudspeakers[t].slot;
            if (slot >= 0 && static_cast<std::size_t>(slot) < records &&
                matches[static_cast<std::size_t>(slot)].slot < 0)
                take(static_cast<std::size_t>(slot), t, ProjectMatchHow::Row);
        }
        return matches;
    }
    // The companion may list fewer records than the project holds; those past its end have nothing
    // to be found by and stay unmatched.
    const auto saved = [&](std::size_t k) -> const CompanionRecord* {
        return k < companion->records.size() ? &companion->records[k] : nullptr;
    };
    // The ID pass runs over all records before any name is looked at, so a name can't take a
    // loudspeaker that a later record knows by ID. If record 1 has the name "Left" and no ID, and
    // record 2 has ID 5, the loudspeaker with ID 5 goes to record 2 even when it is called "Left".
    for (std::size_t k = 0; k < records; ++k) {
        const CompanionRecord* from = saved(k);
        if (!from || from->id < 0)
            continue;
        for (std::size_t t = 0; t < loudspeakers.size(); ++t) {
            if (!taken[t] && loudspeakers[t].to.device == from->id) {
                take(k, t, ProjectMatchHow::Id);
                break;
            }
        }
    }
    // Names are tried for the records still unmatched and among the loudspeakers still free. This
    // finds a loudspeaker whose ID has changed but whose name has not.
    for (std::size_t k = 0; k < records; ++k) {
        const CompanionRecord* from = saved(k);
        if (!from || from->name.empty() || matches[k].slot >= 0)
            continue;
        for (std::size_t t = 0; t < loudspeakers.size(); ++t) {
            if (!taken[t] && loudspeakers[t].name == from->name) {
                take(k, t, ProjectMatchHow::Name);
                break;
            }
        }
    }
    // The kind is judged after the matching and does not undo it: a record of the other kind keeps
    // its slot and is marked, so that the user can be shown the pair and may override it.
    for (ProjectMatch& match : matches) {
        const CompanionRecord* from = saved(static_cast<std::size_t>(match.record));
        if (match.slot < 0 || !from)
            continue;
        for (const ProjectSendTarget& target : loudspeakers) {
            if (target.slot == match.slot)
                match.wrongKind = !SameCrossoverKind(from->model, target.model);
        }
    }
    return matches;
}

// `count` is the number of single fields that differ, while `main` names just the parts worth
// reading out, so the two need not agree. With gain and frequency of band 2 and the compressor
// switch changed, `count` is 3 and `main` holds "EQ band 2" alone.
SettingsChanges CompareSettings(const LoudspeakerSettings& held, const LoudspeakerSettings& wanted)
{
    SettingsChanges changes;
    // Passes its argument back so that a condition can count a difference and test it in one go.
    const auto count = [&](bool differs) {
        if (differs)
            ++changes.count;
        return differs;
    };
    if (count(held.level != wanted.level))
        changes.main.push_back("level");
    std::string bands;
    for (std::size_t b = 0; b < LoudspeakerSettings::kBands; ++b) {
        const EqBand& h = held.band[b];
        const EqBand& w = wanted.band[b];
        // Comparing the count before and after the five fields lists a band once however many of
        // them differ.
        const int before = changes.count;
        count(h.on != w.on);
        count(h.type != w.type);
        count(h.gain != w.gain);
        count(h.freq != w.freq);
        count(h.q != w.q);
        if (changes.count != before)
            bands += (bands.empty() ? "" : ", ") + std::to_string(b + 1);
    }
    // A comma is there only when two or more bands are listed, so it settles the plural: "EQ band
    // 2", but "EQ bands 1, 3".
    if (!bands.empty())
        changes.main.push_back((bands.find(',') == std::string::npos ? "EQ band " : "EQ bands ") + bands);
    // The single | is needed: || would skip the second call when the first is true, and a change
    // of both value and unit would count as 1 instead of 2.
    if (count(held.delay != wanted.delay) | count(held.delayUnit != wanted.delayUnit))
        changes.main.push_back("delay");
    if (count(held.xoverType != wanted.xoverType) | count(held.xoverFreq != wanted.xoverFreq))
        changes.main.push_back("crossover");
    // These raise the count but are not named, so `count` can be above 0 with `main` empty.
    count(held.compOn != wanted.compOn);
    count(held.compThreshold != wanted.compThreshold);
    count(held.compMode != wanted.compMode);
    count(held.eqBypass != wanted.eqBypass);
    count(held.loudnessMode != wanted.loudnessMode);
    count(held.releaseTime != wanted.releaseTime);
    return changes;
}

CProjectSend::CProjectSend(std::span<const LoudspeakerSettings> records, std::vector<ProjectSendTarget> loudspeakers,
                           ProjectSendOptions options)
    : records_(records.size()), recordSettings_(records.begin(), records.end()), options_(std::move(options)),
      loudspeakers_(std::move(loudspeakers))
{
    if (options_.companion)
        companion_ = *options_.companion;
    // The caller's companion may not outlive this send.
    options_.companion = nullptr;
    // Sorted before matching, so that of two loudspeakers with the same ID or name the one in the
    // lower slot is taken first, and the blocks come out in slot order.
    std::sort(loudspeakers_.begin(), loudspeakers_.end(),
              [](const ProjectSendTarget& a, const ProjectSendTarget& b) { return a.slot < b.slot; });
    matches_ = MatchProjectRecords(records_, companion_ ? &*companion_ : nullptr, loudspeakers_);
    // Has to follow the matching, as it looks at the records left over, and come before the
    // blocks, as an overridden record it places must get one.
    OfferOtherKind();
    for (const ProjectSendTarget& target : loudspeakers_) {
        // A record of the other crossover kind the user overrode takes the
        // loudspeaker's place from the one that holds it.
        const bool overriddenHere = std::any_of(matches_.begin(), matches_.end(), [&](const ProjectMatch& m) {
            return m.slot == target.slot && m.wrongKind && !Refused(m);
        });
        for (const ProjectMatch& match : matches_) {
            // Two matches may name the same slot. If records 1 and 5 both point at slot 0 and
            // record 5 is of the other kind, record 1 is sent while 5 is refused; once 5 is
            // overridden, record 1 is passed over and 5 is sent.
            if (match.slot != target.slot || Refused(match) || (overriddenHere && !match.wrongKind))
                continue;
            // The payload is made here, while the caller's `records` are at hand; the later steps
            // use the finished block and the copy in `recordSettings_`.
            blocks_.push_back({match.record, target.slot, target.to,
                               SettingsToPayload(records[static_cast<std::size_t>(match.record)])});
        }
    }
}

void CProjectSend::OfferOtherKind()
{
    if (!companion_)
        return;
    // LOAD keeps a record of the other crossover kind apart from the
    // loudspeaker it was saved from, which keeps its own record: the table
    // still shows it for that loudspeaker, refused unless overridden.
    for (ProjectMatch& match : matches_) {
        const auto k = static_cast<std::size_t>(match.record);
        // A record with an ID can be left over although its loudspeaker is present, when an
        // earlier record took that ID. Matches made by name or ID are left as they are.
        if (match.slot >= 0 || k >= companion_->records.size() || companion_->records[k].id < 0)
            continue;
        const CompanionRecord& from = companion_->records[k];
        // Whether the loudspeaker is already taken is not asked on purpose: the record joins the
        // one that holds it. From here on a slot can occur in more than one match.
        for (const ProjectSendTarget& target : loudspeakers_) {
            if (target.to.device == from.id && !SameCrossoverKind(from.model, target.model)) {
                match.slot = target.slot;
                match.how = ProjectMatchHow::Id;
                match.wrongKind = true;
                break;
            }
        }
    }
}

// `overridden` holds record indexes from 0, not slots, so an override stays with the record
// wherever it was matched. A match of the right kind is never refused.
bool CProjectSend::Refused(const ProjectMatch& match) const
{
    return match.wrongKind &&
           std::find(options_.overridden.begin(), options_.overridden.end(), match.record) == options_.overridden.end();
}

const ProjectSendTarget* CProjectSend::TargetOf(int slot) const
{
    const auto it = std::find_if(loudspeakers_.begin(), loudspeakers_.end(),
                                 [&](const ProjectSendTarget& t) { return t.slot == slot; });
    return it == loudspeakers_.end() ? nullptr : &*it;
}

// `held` is indexed by slot and may be shorter than the system or have gaps. Null means that the
// present settings are not known, and the table and rows then leave out the count of changes.
const LoudspeakerSettings* CProjectSend::Held(int slot) const
{
    if (slot < 0 || static_cast<std::size_t>(slot) >= options_.held.size())
        return nullptr;
    const auto& held = options_.held[static_cast<std::size_t>(slot)];
    return held ? &*held : nullptr;
}

// With no blocks there is nothing to wait for, hence 100, which also avoids dividing by zero.
// Multiplying first keeps the fraction: 1 of 3 gives 33, and rounding down keeps 100 for the end.
int CProjectSend::Percent() const
{
    return blocks_.empty() ? 100 : static_cast<int>(next_ * 100 / blocks_.size());
}

// The index moves as the block is handed out, so Outcome lists it as sent from then on, whatever
// the caller does with it. Run moves the index itself, after the send has succeeded.
std::optional<ProjectSendBlock> CProjectSend::Next()
{
    if (Finished())
        return std::nullopt;
    return blocks_[next_++];
}

ProjectSendOutcome CProjectSend::Outcome() const
{
    ProjectSendOutcome outcome;
    // A refused record still names its slot, so its loudspeaker is not listed as left over; the
    // record appears under `recordsRefused` instead.
    for (const ProjectSendTarget& target : loudspeakers_) {
        if (std::none_of(matches_.begin(), matches_.end(),
                         [&](const ProjectMatch& m) { return m.slot == target.slot; }))
            outcome.loudspeakersLeftOver.push_back(target);
    }
    for (const ProjectMatch& match : matches_) {
        if (match.slot < 0)
            outcome.recordsLeftOver.push_back(match.record);
        else if (Refused(match))
            outcome.recordsRefused.push_back(match.record);
    }
    // The blocks before the index are the ones sent. TargetOf can't return null here, because each
    // block took its slot from `loudspeakers_`. `sent` and `sentRecords` are filled in step, so
    // entry i of one belongs to entry i of the other.
    for (std::size_t i = 0; i < next_; ++i) {
        outcome.sent.push_back(*TargetOf(blocks_[i].slot));
        outcome.sentRecords.push_back(blocks_[i].record);
    }
    outcome.complete = Finished();
    return outcome;
}

// Gives one entry for each record, then one for each loudspeaker without a record. An entry may
// read "record 1 (ID 3, Left, model 2) -> ID 3 (Left) model 2, by ID: 2 settings change (level,
// delay)".
std::vector<std::string> CProjectSend::Table() const
{
    std::vector<std::string> lines;
    for (const ProjectMatch& match : matches_) {
        const auto k = static_cast<std::size_t>(match.record);
        std::string line = "record " + std::to_string(k + 1);
        if (companion_ && k < companion_->records.size()) {
            const CompanionRecord& from = companion_->records[k];
            line += " (";
            line += from.id >= 0 ? "ID " + std::to_string(from.id) : std::string("no ID");
            if (!from.name.empty())
                line += ", " + from.name;
            if (from.model >= 0)
                line += ", model " + std::to_string(from.model);
            line += ")";
        }
        const ProjectSendTarget* target = match.slot >= 0 ? TargetOf(match.slot) : nullptr;
        if (!target) {
            lines.push_back(line + ": no loudspeaker, not sent");
            continue;
        }
        line += " -> " + ProjectSendTargetText(*target);
        if (target->model >= 0)
            line += " model " + std::to_string(target->model);
        if (match.how == ProjectMatchHow::Id)
            line += ", by ID";
        else if (match.how == ProjectMatchHow::Name)
            line += ", by name";
        else
            line += ", by row";
        if (const LoudspeakerSettings* held = Held(match.slot)) {
            const SettingsChanges changes = CompareSettings(*held, recordSettings_[k]);
            line += ": " + Counted(static_cast<std::size_t>(changes.count), "setting changes", "settings change");
            for (std::size_t i = 0; i < changes.main.size(); ++i)
                line += (i == 0 ? " (" : ", ") + changes.main[i];
            if (!changes.main.empty())
                line += ")";
        }
        // The remark is part of the same entry after a line break, so one entry can cover two
        // lines on the screen.
        if (match.wrongKind)
            line += Refused(match) ? "\nERROR: the other crossover kind, not sent"
                                   : "\nthe other crossover kind, sent as asked";
        lines.push_back(line);
    }
    // The left-over lists come from the matches alone, so Outcome can be asked for them before the
    // first block is sent.
    for (const ProjectSendTarget& target : Outcome().loudspeakersLeftOver)
        lines.push_back(ProjectSendTargetText(target) + ": no record, settings kept");
    return lines;
}

// Holds the facts of Table in separate fields, so wording changed in one has to be changed in the
// other. Loudspeakers without a record get no row here.
std::vector<ProjectSendRow> CProjectSend::Rows() const
{
    std::vector<ProjectSendRow> rows;
    for (const ProjectMatch& match : matches_) {
        const auto k = static_cast<std::size_t>(match.record);
        ProjectSendRow row;
        row.record = match.record;
        if (companion_ && k < companion_->records.size()) {
            const CompanionRecord& from = companion_->records[k];
            row.savedFrom = from.id >= 0 ? "ID " + std::to_string(from.id) : std::string("no ID");
            if (!from.name.empty())
                row.savedFrom += ", " + from.name;
            if (from.model >= 0)
                row.savedFrom += ", model " + std::to_string(from.model);
        }
        const ProjectSendTarget* target = match.slot >= 0 ? TargetOf(match.slot) : nullptr;
        // A record without a loudspeaker still gets its row, so row i stays record i; the fields
        // set in this block keep their defaults.
        if (target) {
            row.loudspeaker = ProjectSendTargetText(*target);
            if (target->model >= 0)
                row.loudspeaker += " model " + std::to_string(target->model);
            row.how = match.how == ProjectMatchHow::Id     ? "by ID"
                      : match.how == ProjectMatchHow::Name ? "by name"
                                                           : "by row";
            if (const LoudspeakerSettings* held = Held(match.slot)) {
                const SettingsChanges changes = CompareSettings(*held, recordSettings_[k]);
                row.changes = Counted(static_cast<std::size_t>(changes.count), "setting changes", "settings change");
                for (std::size_t i = 0; i < changes.main.size(); ++i)
                    row.changes += (i == 0 ? " (" : ", ") + changes.main[i];
                if (!changes.main.empty())
                    row.changes += ")";
            }
            row.wrongKind = match.wrongKind;
            row.refused = Refused(match);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string CProjectSend::Question() const
{
    // With a companion the table already names the records and loudspeakers left over. Without one
    // the rule by rows is told in a sentence, and just the exceptions are listed after it.
    if (companion_) {
        std::string text = "Send " + Counted(records_, "record", "records") + " of the Project to " +
                           Counted(loudspeakers_.size(), "loudspeaker", "loudspeakers") +
                           "?\n\nEach record goes to the loudspeaker it was saved from:";
        for (const std::string& line : Table())
            text += "\n" + line;
        return text;
    }
    std::string text = "Send " + Counted(records_, "record", "records") + " of the Project to " +
                       Counted(loudspeakers_.size(), "loudspeaker", "loudspeakers") + "?\n\n" +
                       "Record 1 goes to the loudspeaker in row 1, record 2 to the one in row 2, and so on; "
                       "each loudspeaker's settings are replaced.";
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
                                     const std::function<void(int done, int total)>& progress,
                                     ProjectSendOptions options)
{
    CProjectSend run(records, std::move(loudspeakers), std::move(options));
    while (!run.Finished()) {
        // The index moves only once `send` has returned true, so a block that failed is not
        // reported as sent. If the third of four fails, the outcome lists two as sent, and
        // `progress` has been called twice. `progress` may be empty, `send` may not.
        const std::size_t before = run.next_;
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
    if (outcome.sent.empty()) {
        text = "No loudspeaker got a record.";
    } else {
        text = "Sent to " + Counted(outcome.sent.size(), "loudspeaker", "loudspeakers") + ":";
        for (std::size_t i = 0; i < outcome.sent.size(); ++i) {
            // An outcome that carries no record numbers is read as sent by rows, where the record
            // has the number of the slot.
            const int record = i < outcome.sentRecords.size() ? outcome.sentRecords[i] : outcome.sent[i].slot;
            text += "\nrecord " + std::to_string(record + 1) + " to " + ProjectSendTargetText(outcome.sent[i]);
        }
    }
    // The lines below are added whether or not anything was sent, so a send that stopped early
    // still accounts for the records and loudspeakers that were never going to take part.
    if (!outcome.complete)
        text += "\nThe send stopped before every loudspeaker had its record.";
    if (!outcome.recordsLeftOver.empty())
        text += "\nLeft over, no loudspeaker: " + RecordList(outcome.recordsLeftOver) + ".";
    if (!outcome.recordsRefused.empty())
        text += "\nNot sent, the other crossover kind: " + RecordList(outcome.recordsRefused) + ".";
    if (!outcome.loudspeakersLeftOver.empty())
        text += "\nLeft over, no record (settings kept): " + TargetList(outcome.loudspeakersLeftOver) + ".";
    return text;
}
