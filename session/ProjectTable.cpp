/*
 * Builds the JSON table of a planned send: one object for each match of the plan, then the device
 * IDs of the loudspeakers left without a record. It only reads the plan, the system and the
 * records, and sends nothing. `records` must be the ones the plan was made from, since a match's
 * record number indexes them.
 */
#include "session/ProjectTable.h"

#include <algorithm>

using Json = nlohmann::ordered_json;

Json ProjectTableJson(const CProjectSend& send, const CLoudspeakerSystem& system,
                      std::span<const LoudspeakerSettings> records, const ProjectCompanion* companion,
                      const std::vector<int>& overridden)
{
    Json out = Json::array();
    for (const ProjectMatch& m : send.Matches()) {
        const auto k = static_cast<std::size_t>(m.record);
        Json record{{"record", m.record}};
        if (companion && k < companion->records.size()) {
            const CompanionRecord& from = companion->records[k];
            // A negative ID or model means unknown and becomes null, so a reader cannot take -1
            // for a value.
            record["savedFrom"] = Json{{"id", from.id >= 0 ? Json(from.id) : Json(nullptr)},
                                       {"name", from.name},
                                       {"model", from.model >= 0 ? Json(from.model) : Json(nullptr)}};
        }
        // A record without a loudspeaker gets null here and none of the keys below.
        if (m.slot < 0) {
            record["loudspeaker"] = nullptr;
        } else {
            const LoudspeakerData& d = system.Record(m.slot);
            const LoudspeakerSettings* held = send.Held(m.slot);
            // Compares with what the plan says the loudspeaker holds, else with the system's own
            // record.
            const SettingsChanges changes = CompareSettings(held ? *held : d.settings, records[k]);
            // Indexed by the value of `how`, so the words must keep the order of that enumeration.
            static const char* const kHow[] = {"none", "row", "id", "name"};
            record["loudspeaker"] = Json{{"id", system.DeviceId(m.slot)}, {"name", d.info.Name()}, {"model", d.model}};
            record["by"] = kHow[static_cast<int>(m.how)];
            record["changes"] = changes.count;
            record["main"] = changes.main;
            record["otherCrossoverKind"] = m.wrongKind;
            record["sent"] =
                !m.wrongKind || std::find(overridden.begin(), overridden.end(), m.record) != overridden.end();
        }
        out.push_back(std::move(record));
    }
    Json left = Json::array();
    for (const ProjectSendTarget& t : send.Outcome().loudspeakersLeftOver)
        left.push_back(t.to.device);
    return Json{{"records", std::move(out)}, {"loudspeakersLeftOver", std::move(left)}};
}
