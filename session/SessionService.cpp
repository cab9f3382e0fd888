/*
 * Serves the editor's session to peers as lines of JSON over a socket that belongs to the serial
 * line held. Received bytes are gathered into messages for each peer, queued and taken one at a
 * time; a message becomes a CRequest, which checks its fields, acts on the session and gives the
 * reply's body, while a thrown Refusal becomes an error reply with an exit code. Waiting scans,
 * sends and transfers answer later, from listener calls or callbacks. Changes in the session go
 * out as notices to the peers that asked to monitor. A failed write removes its peer, so peers are
 * found again by number instead of being held across a write.
 */
#include "session/SessionService.h"

#include "base/WholeNumber.h"
#include "model/FileReason.h"
#include "model/ParameterDescriptions.h"
#include "model/ParameterValues.h"
#include "model/ProjectFile.h"
#include "model/SettingTexts.h"
#include "model/TransferImage.h"
#include "model/ValueTables.h"
#include "model/dsp/EqModel.h"
#include "session/ProjectTable.h"
#include "session/SystemSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <numbers>
#include <utility>

// Keys keep their order: a reply reads as trx-ctl prints it.
using json = nlohmann::ordered_json;

namespace {

// A request refused: what the peer is told and the exit code it carries.
struct Refusal {
    // One of CSessionService's codes: kUsage for a malformed request, kRefused for a value or file
    // turned down, kNoAnswer when the line or a loudspeaker is not ready, kElsewhere for what this
    // service does not do.
    int exit;
    std::string text;
};

// The loudspeakers a request names, as trx-ctl's TARGET does: an ID alone,
// or a group or all, which LINK reaches.
struct Target {
    // True for a group or all, even when that is one loudspeaker: Act then turns LINK on and edits
    // one lead per group.
    bool linked = false;
    // Slots, not IDs, in ascending order. Resolve throws sooner than return this empty, so callers
    // take front() without a test.
    std::vector<int> members;
    // How replies name the target: "all", "group 3" or "ID 5 (Left)".
    std::string text;
};

// An indent of -1 puts the whole value on one line, and line breaks inside strings are escaped, so
// the newline Write adds is the only one in a message. The default error handler would throw on
// invalid UTF-8.
std::string Dump(const json& value)
{
    // A name the line garbled stays readable and the text valid UTF-8.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// An ID given as a number or as its text.
std::optional<int> IdOf(const json& value)
{
    if (value.is_number_integer()) {
        // Read as long long so that the range test sees the whole number: 4294967297 narrowed
        // first to a 32-bit int would be 1 and pass for an ID.
        const auto n = value.get<long long>();
        if (n >= 0 && n <= 15)
            return static_cast<int>(n);
        return std::nullopt;
    }
    // Null, which callers pass for a missing key, is no string and gives nullopt, as does a
    // fraction such as 3.5.
    return value.is_string() ? WholeNumber(value.get<std::string>(), 0, 15) : std::nullopt;
}

// "ID 3 (Left)", or plain "ID 3" when the record holds no name.
std::string DeviceText(const CLoudspeakerSystem& system, int slot)
{
    const std::string name = system.Record(slot).info.Name();
    const std::string id = "ID " + std::to_string(system.DeviceId(slot));
    return name.empty() ? id : id + " (" + name + ")";
}

// The smaller of the two counts bounds every slot loop here, so neither is overrun.
int FoundCount(const CLoudspeakerSystem& system)
{
    return std::min(system.GetFound(), system.GetCount());
}

// The rate the equaliser and crossover are designed at.
constexpr double kDesignRateHz = 48000.0;

// Indexed by the mode's number, so the order of the words matters.
constexpr const char* kModes[] = {"playing", "muted", "soloed"};

const char* ModeText(const LoudspeakerData& d)
{
    // A mode outside 0 to 2 is told as the nearer end, which keeps the index inside the table.
    return kModes[std::clamp(static_cast<int>(d.mode), 0, 2)];
}

// Which of the A/B sets a loudspeaker plays.
const char* SetText(const CSystemSession& session, int slot)
{
    return session.CompareSets().HearingB(slot) ? "B" : "A";
}

// A loudspeaker's last status as the scan reply and the status notice tell it.
json StatusMembers(const std::optional<line::StatusReply>& status, int model)
{
    constexpr const char* kLamps[] = {"green", "yellow", "red"};
    // Without a status the same keys are there as null, so a scan reply keeps its shape and the
    // first reading differs from none when OnStatus compares the two.
    if (!status)
        return {{"temperature", nullptr}, {"temperatureLamp", nullptr}, {"protection", nullptr}};
    return {{"temperature", status->temperature},
            {"temperatureLamp", kLamps[std::clamp(TemperatureLamp(status->temperature, model), 0, 2)]},
            {"protection", status->protection != 0}};
}

// A parameter with a number gives it as value, with its unit; one without gives its text as value
// and no unit. The record is needed besides the parameter because the unit and the text can depend
// on other settings in it.
json ParameterValue(const ParameterDescription& p, int band, const LoudspeakerData& d)
{
    json value = json::object();
    if (const auto number = paramvalues::ValueNumber(p, band, d)) {
        value["value"] = *number;
        value["unit"] = paramvalues::Unit(p, d);
    } else {
        value["value"] = paramvalues::ValueText(p, band, d);
    }
    value["text"] = paramvalues::ValueText(p, band, d);
    return value;
}

// What one request does with the session; every call on the window thread.
class CRequest {
public:
    // Keeps references to the session and the message, so it must not outlive either. Take makes
    // one on the stack for each request.
    CRequest(CSystemSession& session, const json& message) : session_(session), system_(session.System()), m_(message)
    {
    }

    json Get();
    json Set();
    json Name();
    json Group();
    // Mute and solo share this: mute takes a "target" of one or many, solo takes a single "id".
    json ModeKey(bool solo);
    json Store();
    json Curve();
    json Compare();
    json Save();
    // The project's records, read from its file, for a send.
    std::vector<LoudspeakerSettings> SendRecords();
    // A dump or firmware image, read and checked whole, for its loudspeaker.
    IPeerTransfers::Request TransferRequest(bool firmware);
    // The records (from 0) a send gives even a model of the other crossover kind.
    std::vector<int> Overridden() const;
    // The scene named, from the companion of the file named, recalled.
    json RecallScene();

private:
    // The file named: an absolute path, since the editor's folder is not the client's.
    std::string File() const;
    // The loudspeakers the scan found are there to act on.
    void NeedLoudspeakers() const;
    // Reads the loudspeakers named under `key`. Throws a Refusal during a scan, when none was
    // found and when none matches. With singleOnly an ID alone will do: "all" and "group:N" are
    // then refused as no ID.
    Target Resolve(const char* key, bool singleOnly) const;
    // Runs `act` for each group of the target in turn (each loudspeaker of
    // an ID, the first standing for its group otherwise) as one undo step;
    // the current loudspeaker and LINK are as they were afterwards.
    void Act(const std::string& step, const Target& target, const std::function<void(int slot)>& act);

    CSystemSession& session_;
    CLoudspeakerSystem& system_;
    // Const, so operator[] neither adds a missing key nor copes with one: ask contains() before
    // reading a member.
    const json& m_;
};

Target CRequest::Resolve(const char* key, bool singleOnly) const
{
    // Slots and groups are read from the scan's result, so no target is resolved while a scan is
    // under way.
    if (session_.IsScanning())
        throw Refusal{CSessionService::kNoAnswer, "the editor is scanning the line; ask again when the scan has ended"};
    const int found = FoundCount(system_);
    if (found == 0)
        throw Refusal{CSessionService::kNoAnswer,
                      "no loudspeaker answered the editor's scan: press SCAN in the editor"};
    // The conditional yields a temporary in both cases, and binding it to the reference keeps it
    // alive to the end of the method. A missing key becomes null.
    const json& given = m_.contains(key) ? m_[key] : json();
    Target target;
    // A numeric ID leaves this empty, so it passes both tests below and reaches IdOf.
    const std::string text = given.is_string() ? given.get<std::string>() : std::string();
    if (!singleOnly && text == "all") {
        target.linked = true;
        for (int i = 0; i < found; ++i)
            target.members.push_back(i);
        target.text = "all";
        return target;
    }
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. "group:3" leaves "3" for the number.
    if (!singleOnly && text.rfind("group:", 0) == 0) {
        const auto group = WholeNumber(text.substr(6), 0, 16);
        if (!group)
            throw Refusal{CSessionService::kUsage, "\"" + text + "\": a group is a number from 0 to 16"};
        target.linked = true;
        for (int i = 0; i < found; ++i) {
            if (system_.Record(i).info.group == *group)
                target.members.push_back(i);
        }
        target.text = "group " + std::to_string(*group);
        if (target.members.empty())
            throw Refusal{CSessionService::kNoAnswer,
                          "no loudspeaker of group " + std::to_string(*group) + " answered"};
        return target;
    }
    const auto id = IdOf(given);
    if (!id)
        throw Refusal{CSessionService::kUsage,
                      singleOnly ? std::string(key) + " is no loudspeaker ID: a number from 0 to 15"
                                 : std::string(key) + " is no TARGET: an ID from 0 to 15, group:N or all"};
    // The ID is the loudspeaker's own number, the slot its place in the table. A slot below 0, or
    // not below the found count, is refused as one that did not answer.
    const int slot = system_.SlotOfDevice(*id);
    if (slot < 0 || slot >= found)
        throw Refusal{CSessionService::kNoAnswer, "no loudspeaker with ID " + std::to_string(*id) + " answered"};
    target.members.push_back(slot);
    target.text = DeviceText(system_, slot);
    return target;
}

void CRequest::Act(const std::string& step, const Target& target, const std::function<void(int slot)>& act)
{
    // One lead for each group when linked: slots 0, 1 and 2 in groups 1, 2 and 1 give the leads 0
    // and 1, and LINK carries what is done on slot 0 to slot 2. Acting on slot 2 as well would do
    // it twice.
    std::vector<int> leads;
    if (target.linked) {
        for (const int slot : target.members) {
            const int group = system_.Record(slot).info.group;
            if (std::none_of(leads.begin(), leads.end(), [&](int s) { return system_.Record(s).info.group == group; }))
                leads.push_back(slot);
        }
    } else {
        leads = target.members;
    }
    // What the person at the screen had selected is noted before anything moves, to be put back
    // below.
    const int current = system_.GetCurrent();
    const int group = system_.GetCurrentGroup();
    const bool link = system_.IsLinkOn();
    // A step of the person at the screen ends where it stands: this one is
    // a step of its own.
    session_.EndGesture();
    // An ID alone needs LINK off, or the edit would reach the rest of its group; a group or all
    // needs it on.
    if (link != target.linked)
        session_.SetLink(target.linked);
    for (const int slot : leads) {
        // The session's edits name no slot: they go to the current loudspeaker, so it is selected,
        // and its group made current, before `act` runs.
        session_.Select(slot);
        system_.SetCurrentGroup(system_.Record(slot).info.group);
        // Begun under the same name for each lead, with the one end after the loop.
        session_.BeginGesture(step);
        // The selection and LINK are put back only after this loop, so callers do all their
        // refusing before they call Act; a Refusal thrown in here would skip that.
        act(slot);
    }
    session_.EndGesture();
    if (link != target.linked)
        session_.SetLink(link);
    // The same order as for a lead: the loudspeaker first, then the group its record holds now
    // rather than the number noted above.
    if (current >= 0) {
        session_.Select(current);
        // Its group may be the one just changed.
        system_.SetCurrentGroup(system_.Record(current).info.group);
    } else {
        // No loudspeaker was current before, so there is none to select again and the noted group
        // is used.
        system_.SetCurrentGroup(group);
    }
}

json CRequest::Get()
{
    std::vector<NamedParameter> asked;
    if (m_.contains("parameters")) {
        if (!m_["parameters"].is_array())
            throw Refusal{CSessionService::kUsage, "parameters is a list of names"};
        for (const json& name : m_["parameters"]) {
            const auto found = name.is_string() ? FindParameter(name.get<std::string>()) : std::nullopt;
            if (!found)
                throw Refusal{CSessionService::kRefused,
                              "unknown parameter " + (name.is_string() ? name.get<std::string>() : Dump(name))};
            asked.push_back(*found);
        }
    }
    const Target target = Resolve("target", false);
    // No list, or an empty one, asks for everything: a description with 3 bands adds three
    // entries, for bands 0, 1 and 2.
    if (asked.empty()) {
        for (const ParameterDescription& p : ParameterDescriptions()) {
            for (int band = 0; band < p.bands; ++band)
                asked.push_back({&p, band});
        }
    }
    json loudspeakers = json::array();
    for (const int slot : target.members) {
        const LoudspeakerData& d = system_.Record(slot);
        json settings = json::object();
        // Keyed by the name with its band, so a parameter asked for twice appears once.
        for (const NamedParameter& n : asked)
            settings[n.description->Name(n.band)] = ParameterValue(*n.description, n.band, d);
        loudspeakers.push_back({{"id", system_.DeviceId(slot)},
                                {"group", d.info.group},
                                {"name", d.info.Name()},
                                {"set", SetText(session_, slot)},
                                {"settings", settings}});
    }
    return {{"loudspeakers", loudspeakers}};
}

json CRequest::Set()
{
    // One value after parsing: `value` is the form the record and the session's Edit take, `text`
    // is what the reply shows for it.
    struct Edit {
        NamedParameter parameter;
        int value = 0;
        std::string text;
    };
    if (!m_.contains("values") || !m_["values"].is_array() || m_["values"].empty())
        throw Refusal{CSessionService::kUsage, "values is a list of {\"parameter\", \"value\"}"};
    // The values stay as text in this pass, which checks only shape and names; parsing needs the
    // record of a loudspeaker, and the target is not resolved yet.
    std::vector<std::pair<NamedParameter, std::string>> given;
    for (const json& v : m_["values"]) {
        if (!v.is_object() || !v.contains("parameter") || !v["parameter"].is_string() || !v.contains("value"))
            throw Refusal{CSessionService::kUsage, "values is a list of {\"parameter\", \"value\"}"};
        const std::string name = v["parameter"].get<std::string>();
        const auto found = FindParameter(name);
        if (!found)
            throw Refusal{CSessionService::kRefused, "unknown parameter " + name};
        if (found->description->carrier == Carrier::None)
            throw Refusal{CSessionService::kRefused,
                          name + " travels with the band gains, not on its own: set eqN.on instead"};
        // Act picks its leads and LINK its reach by the group number, so a group cannot change in
        // the middle of a linked edit.
        if (found->description->carrier == Carrier::Group)
            throw Refusal{CSessionService::kRefused, "a group is set one loudspeaker at a time: the group request"};
        const json& value = v["value"];
        // A number is turned back into text, -3.5 into "-3.5", so numbers and strings go through
        // the same Parse.
        given.emplace_back(*found, value.is_string() ? value.get<std::string>() : Dump(value));
    }
    const Target target = Resolve("target", false);
    // Every value is understood before anything changes, for the first
    // loudspeaker of the target: its delay unit and model decide.
    std::vector<Edit> edits;
    // A copy of the record, not the record itself. Each parsed value is written into it, so a
    // value later in the list is read against those before it.
    LoudspeakerData lead = system_.Record(target.members.front());
    for (const auto& [n, text] : given) {
        const paramvalues::Parsed parsed = paramvalues::Parse(*n.description, n.band, lead, text);
        // A refusal here leaves the session as it was, even for the last value of a long list,
        // since only the copy has been written.
        if (!parsed.record)
            throw Refusal{CSessionService::kRefused, n.description->Name(n.band) + ": " + parsed.problem};
        n.description->write(lead, static_cast<std::size_t>(n.band), *parsed.record);
        edits.push_back({n, *parsed.record, paramvalues::ValueText(*n.description, n.band, lead)});
    }
    // The list of values was refused if empty, so there is a first edit. One edit names the undo
    // step after its parameter; several share the name "Edits".
    const ParameterDescription& first = *edits.front().parameter.description;
    const std::string step = edits.size() == 1 ? first.StepName(edits.front().parameter.band) : "Edits";
    // One flag for each edit. A single lead that cannot send it now clears it, so true means that
    // every lead could.
    std::vector<bool> sent(edits.size(), true);
    Act(step, target, [&](int slot) {
        for (std::size_t e = 0; e < edits.size(); ++e) {
            const ParameterDescription& p = *edits[e].parameter.description;
            const int band = edits[e].parameter.band;
            // The value parsed for the first member goes to every lead as it is, without parsing
            // again. SentNow is asked after the edit, so it judges the record with the new value
            // in it.
            session_.Edit(p.id, band, edits[e].value);
            // A band that is not heard keeps 0 dB on the loudspeaker until it is.
            if (!p.SentNow(system_.Record(slot), band))
                sent[e] = false;
        }
    });
    json set = json::array();
    // Read after Act: the number in the reply is what the session now holds, while the text was
    // made from the copy.
    const LoudspeakerData& now = system_.Record(target.members.front());
    for (std::size_t e = 0; e < edits.size(); ++e) {
        const ParameterDescription& p = *edits[e].parameter.description;
        const int band = edits[e].parameter.band;
        json item = {{"parameter", p.Name(band)}, {"text", edits[e].text}};
        if (const auto v = paramvalues::ValueNumber(p, band, now))
            item["value"] = *v;
        // vector<bool> hands out a proxy, not a bool; the cast gives JSON a plain true or false.
        item["sent"] = static_cast<bool>(sent[e]);
        set.push_back(item);
    }
    return {{"target", target.text}, {"set", set}};
}

json CRequest::Name()
{
    if (!m_.contains("name") || !m_["name"].is_string())
        throw Refusal{CSessionService::kUsage, "name is the loudspeaker's new name"};
    const std::string name = m_["name"].get<std::string>();
    // The loudspeaker holds 16 printable ASCII characters; anything else
    // would come back as something else.
    if (name.size() > LoudspeakerInfo::kNameSize)
        throw Refusal{CSessionService::kRefused,
                      "a name has 16 characters at most; \"" + name + "\" has " + std::to_string(name.size())};
    // The bytes of a UTF-8 letter such as é are negative where char is signed and above 0x7E where
    // it is not, so both bounds together refuse them on either kind of platform.
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }))
        throw Refusal{CSessionService::kRefused,
                      "a name holds letters, digits, spaces and ASCII punctuation only: \"" + name + "\""};
    const Target target = Resolve("id", true);
    // Act has made the loudspeaker current before this runs, so the slot it passes is not needed.
    Act("Name", target, [&](int) { session_.SetName(name); });
    return {{"id", system_.DeviceId(target.members.front())}, {"name", name}};
}

json CRequest::Group()
{
    const ParameterDescription& g = Describe(ParameterId::Group);
    const json& given = m_.contains("group") ? m_["group"] : json();
    // Compared as long long before it is narrowed to int below. Unlike an ID, a group given as
    // text, "3", is not taken here.
    if (!given.is_number_integer() || given.get<long long>() < g.minimum || given.get<long long>() > g.maximum)
        throw Refusal{CSessionService::kRefused,
                      "the group is a number from " + std::to_string(g.minimum) + " to " + std::to_string(g.maximum)};
    const int group = given.get<int>();
    const Target target = Resolve("id", true);
    const int slot = target.members.front();
    Act(g.StepName(0), target, [&](int) { session_.SetGroup(group); });
    return {{"id", system_.DeviceId(slot)}, {"group", group}};
}

json CRequest::ModeKey(bool solo)
{
    if (!m_.contains("on") || !m_["on"].is_boolean())
        throw Refusal{CSessionService::kUsage, std::string(solo ? "solo" : "mute") + " takes \"on\": true or false"};
    const bool on = m_["on"].get<bool>();
    const Target target = Resolve(solo ? "id" : "target", solo);
    const int wanted = solo ? kModeSoloed : kModeMuted;
    using Key = CLoudspeakerSystem::ModeKey;
    // A key press toggles: it is pressed only where the mode is not yet the one asked for.
    for (const int slot : target.members) {
        // Asked to mute, a muted loudspeaker is left alone and a playing one pressed. Asked to
        // unmute, a muted one is pressed, while a soloed one is left alone, since it is not muted.
        // Each mode is read at its turn, after the presses before it.
        if ((system_.Record(slot).mode == wanted) != on)
            session_.PressModeKey(solo ? Key::Solo : Key::Mute, slot);
    }
    // All loudspeakers found are listed, not the target alone, so a press that also changes
    // another one's mode shows in the reply.
    json loudspeakers = json::array();
    for (int i = 0; i < FoundCount(system_); ++i)
        loudspeakers.push_back({{"id", system_.DeviceId(i)},
                                {"name", system_.Record(i).info.Name()},
                                {"mode", ModeText(system_.Record(i))}});
    return {{"loudspeakers", loudspeakers}};
}

json CRequest::Store()
{
    const Target target = Resolve("target", false);
    // Runs once for each lead; with LINK on, that stands for the lead's whole group.
    Act("Store", target, [&](int) { session_.StorePreset(); });
    return {{"stored", target.text}};
}

json CRequest::Curve()
{
    const Target target = Resolve("id", true);
    const LoudspeakerData& d = system_.Record(target.members.front());
    // The equaliser as the edit page's graph draws it, from the same design.
    CEqModel model;
    // The order matters: a band's values are set before its response is computed, and all bands
    // are done before the sum is taken.
    for (int k = 0; k < CEqModel::kBands; ++k) {
        const EqBand& b = d.settings.band[static_cast<std::size_t>(k)];
        const auto band = static_cast<std::uint8_t>(k);
        model.SetBand(band, b.type, b.gain, b.freq, b.q);
        model.ComputeBandResponse(band);
        // A band that is not heard, by its own switch or by the bypass, is disabled so that the
        // sum leaves it out.
        model.SetBandEnabled(band, BandIsHeard(b.on, d.settings.eqBypass) ? 1 : 0);
    }
    std::array<double, CEqModel::kGridPoints> sums{};
    model.SummedResponses(sums);
    const std::array<float, 10> x = CSystemSession::CrossoverCoefficients(d);
    // Two decimals, 3.14159 becoming 3.14. JSON has no infinity or NaN, so such a value is told as
    // 0.
    const auto rounded = [](double v) { return std::isfinite(v) ? std::round(v * 100.0) / 100.0 : 0.0; };
    json frequencies = json::array();
    json eq = json::array();
    json total = json::array();
    for (int i = 0; i < CEqModel::kGridPoints; ++i) {
        const double w = static_cast<double>(model.GridOmega(i));
        // With w in radians per sample, this is the delay of one sample on the unit circle, and
        // its square the delay of two.
        const std::complex<double> z1 = std::polar(1.0, -w);
        const std::complex<double> z2 = z1 * z1;
        double crossover = 0.0;
        // Each section sent as b2, b1, b0, a2, a1; its feedback is added.
        for (std::size_t s = 0; s < 2; ++s) {
            // Five coefficients to a section: for the second section, s = 1, c(2) is x[7], its b0.
            const auto c = [&](std::size_t k) { return static_cast<double>(x[5 * s + k]); };
            // The response of one second-order section at w. Because the feedback is added, a1 and
            // a2 carry the opposite sign to the textbook denominator, hence 1 minus both terms.
            const std::complex<double> h = (c(2) + c(1) * z1 + c(0) * z2) / (1.0 - c(4) * z1 - c(3) * z2);
            // Sections in series multiply, so their decibels add up. The floor of 1e-12 keeps the
            // logarithm finite where the response is zero: a section counts for -240 dB at the
            // lowest.
            crossover += 20.0 * std::log10(std::max(std::abs(h), 1e-12));
        }
        // The summed response is in twice the gain's dB.
        const double db = sums[static_cast<std::size_t>(i)] / 2.0;
        // Radians per sample turned into hertz: w equal to pi gives 24000, half the design rate.
        frequencies.push_back(rounded(w * kDesignRateHz / (2.0 * std::numbers::pi)));
        eq.push_back(rounded(db));
        total.push_back(rounded(db + crossover));
    }
    return {
        {"id", system_.DeviceId(target.members.front())}, {"frequencies", frequencies}, {"eq", eq}, {"total", total}};
}

json CRequest::Compare()
{
    const std::string set = m_.contains("set") && m_["set"].is_string() ? m_["set"].get<std::string>() : "";
    if (set != "A" && set != "B")
        throw Refusal{CSessionService::kUsage, "set is \"A\" or \"B\""};
    const Target target = Resolve("id", true);
    const int slot = target.members.front();
    // CompareAB switches from one set to the other, so it is called only when the set heard is not
    // the one asked for. Asking for B twice changes nothing the second time.
    if (session_.CompareSets().HearingB(slot) != (set == "B")) {
        // As the A/B key does, on the loudspeaker named.
        const int current = system_.GetCurrent();
        session_.Select(slot);
        session_.CompareAB();
        if (current >= 0)
            session_.Select(current);
    }
    return {{"id", system_.DeviceId(slot)}, {"set", SetText(session_, slot)}};
}

std::string CRequest::File() const
{
    const std::string file = m_.contains("file") && m_["file"].is_string() ? m_["file"].get<std::string>() : "";
    // Emptiness is tested first because front() needs at least one character.
    if (file.empty() || file.front() != '/')
        throw Refusal{CSessionService::kUsage, "file is the absolute path of the project"};
    return file;
}

void CRequest::NeedLoudspeakers() const
{
    if (session_.IsScanning())
        throw Refusal{CSessionService::kNoAnswer, "the editor is scanning the line; ask again when the scan has ended"};
    if (FoundCount(system_) == 0)
        throw Refusal{CSessionService::kNoAnswer,
                      "no loudspeaker answered the editor's scan: press SCAN in the editor"};
}

IPeerTransfers::Request CRequest::TransferRequest(bool firmware)
{
    // Resolve is not used here: it refuses an ID the scan did not find, and a firmware image may
    // go to just such an ID.
    const auto id = IdOf(m_.contains("id") ? m_["id"] : json());
    if (!id)
        throw Refusal{CSessionService::kUsage, "id is no loudspeaker ID: a number from 0 to 15"};
    // Stays 0 when no wait is given, and for a dump, where the member is not looked at. Otherwise
    // seconds become milliseconds: 60 gives 60000.
    std::int64_t waitMs = 0;
    if (firmware && m_.contains("wait")) {
        const json& wait = m_["wait"];
        if (!wait.is_number_integer() || wait.get<long long>() < 1 || wait.get<long long>() > 3600)
            throw Refusal{CSessionService::kUsage, "wait is a number of seconds from 1 to 3600"};
        waitMs = wait.get<std::int64_t>() * 1000;
    }
    const std::string path = m_.contains("file") && m_["file"].is_string() ? m_["file"].get<std::string>() : "";
    if (path.empty() || path.front() != '/')
        throw Refusal{CSessionService::kUsage, "file is the absolute path of the image"};
    if (session_.IsScanning())
        throw Refusal{CSessionService::kNoAnswer, "the editor is scanning the line; ask again when the scan has ended"};
    if (!session_.CanSendProject())
        throw Refusal{CSessionService::kNoAnswer,
                      "the editor is sending a project or reading the loudspeakers back; ask again when it has ended"};
    if (session_.Line().IsLineLost())
        throw Refusal{CSessionService::kNoAnswer, "the line is lost: the image can be sent once it is back"};
    // A loudspeaker in its loader answers no scan: a firmware image goes to
    // the ID alone, as from the menu.
    const int slot = system_.SlotOfDevice(*id);
    if (!firmware && !session_.IsFoundByScan(*id))
        throw Refusal{CSessionService::kNoAnswer, "no loudspeaker with ID " + std::to_string(*id) + " answered"};
    // Checked as the menu checks it, before anything is sent.
    TransferImage image = firmware ? LoadFirmwareImage(path) : LoadDumpImage(path);
    // The image is judged before a request is built, so StartTransfer is handed only an image that
    // loaded without a problem.
    if (image.problem != ImageProblem::None) {
        std::string text = ImageProblemText(image, path);
        if (image.problem == ImageProblem::OpenFailed)
            text += " " + FileDetail(path, FileFailureReason(path, FileAccess::Read, image.error));
        // Line breaks in these texts become spaces, so the peer has the refusal as one line to
        // print.
        std::replace(text.begin(), text.end(), '\n', ' ');
        throw Refusal{CSessionService::kRefused, text};
    }
    IPeerTransfers::Request request;
    request.firmware = firmware;
    request.device = static_cast<std::uint8_t>(*id);
    // A loudspeaker that is not among those found has no record to take a group from; 0 is passed
    // for it.
    request.group = slot >= 0 && slot < FoundCount(system_) ? system_.Record(slot).info.group : std::uint8_t{0};
    request.file = std::filesystem::path(path).filename().string();
    // The bytes are moved out, so `image` must not be read after this.
    request.image = std::move(image.bytes);
    request.promptWaitMs = waitMs;
    return request;
}

json CRequest::Save()
{
    const std::string path = File();
    NeedLoudspeakers();
    const std::vector<LoudspeakerSettings> members = system_.ProjectMembers();
    std::error_code error;
    // As the window saves: the loudspeakers the records are from, and the scenes.
    ProjectCompanion companion = system_.MembersCompanion();
    companion.scenes = session_.Scenes().List();
    if (SaveProjectFile(path, members, companion, error) != FileResult::Ok)
        throw Refusal{CSessionService::kRefused,
                      "cannot write " + FileDetail(path, FileFailureReason(path, FileAccess::Write, error))};
    return {{"file", path}, {"records", members.size()}};
}

std::vector<LoudspeakerSettings> CRequest::SendRecords()
{
    const std::string path = File();
    NeedLoudspeakers();
    // The line and the session are asked before the file is read, so a send that cannot start now
    // is refused without touching the file.
    if (session_.Line().IsLineLost())
        throw Refusal{CSessionService::kNoAnswer, "the line is lost: the project can be sent once it is back"};
    if (!session_.CanSendProject())
        throw Refusal{CSessionService::kNoAnswer,
                      "the editor is sending a project or reading the loudspeakers back; ask again when it has ended"};
    std::error_code error;
    ProjectContents project = LoadProjectFile(path, error);
    if (project.result == FileResult::OpenFailed)
        throw Refusal{CSessionService::kRefused,
                      "cannot read " + FileDetail(path, FileFailureReason(path, FileAccess::Read, error))};
    // A file that loads but holds no record is refused as well, so the caller always has at least
    // one to send.
    if (project.result != FileResult::Ok || project.records.empty())
        throw Refusal{CSessionService::kRefused,
                      path + " is not a project: its length is not a whole number of 44-byte records"};
    // A member of a local variable is not moved by a plain return; without std::move the records
    // would be copied.
    return std::move(project.records);
}

std::vector<int> CRequest::Overridden() const
{
    std::vector<int> records;
    if (!m_.contains("override"))
        return records;
    if (!m_["override"].is_array())
        throw Refusal{CSessionService::kUsage, "override is a list of record numbers from 0"};
    for (const json& r : m_["override"]) {
        // Tested as long long, then narrowed. The bound is the most loudspeakers there can be, not
        // the length of the project named, and a number given twice is kept twice.
        if (!r.is_number_integer() || r.get<long long>() < 0 || r.get<long long>() >= kMaxLoudspeakers)
            throw Refusal{CSessionService::kUsage, "override is a list of record numbers from 0"};
        records.push_back(static_cast<int>(r.get<long long>()));
    }
    return records;
}

json CRequest::RecallScene()
{
    const std::string path = File();
    const std::string name = m_.contains("name") && m_["name"].is_string() ? m_["name"].get<std::string>() : "";
    NeedLoudspeakers();
    if (session_.Line().IsLineLost())
        throw Refusal{CSessionService::kNoAnswer, "the line is lost: the scene can be recalled once it is back"};
    const CompanionContents companion = LoadCompanionFile(path);
    // A companion with a problem ends a recall, since the scene comes from it; a send goes on
    // without it and tells the problem in its reply.
    if (!companion.problem.empty())
        throw Refusal{CSessionService::kRefused, companion.problem};
    const Scene* scene = nullptr;
    // The loop runs to the end, so of two scenes with the same name the later one is taken. The
    // pointer leads into `companion`, which has to live until the reply is built.
    for (const Scene& s : companion.companion.scenes) {
        if (s.name == name)
            scene = &s;
    }
    if (scene == nullptr)
        throw Refusal{CSessionService::kRefused, "no scene named \"" + name + "\" in " + CompanionPath(path)};
    const auto recall = session_.RecallScene(*scene);
    if (!recall)
        throw Refusal{CSessionService::kNoAnswer,
                      "the editor is scanning, sending a project or reading the loudspeakers back; ask again when "
                      "it has ended"};
    json changed = json::array();
    // The session tells slots; the peer knows loudspeakers by ID.
    for (const int slot : recall->changed)
        changed.push_back(system_.DeviceId(slot));
    return {{"scene", scene->name}, {"changed", changed}, {"leftOver", recall->leftOver}};
}

json SendOutcome(const ProjectSendOutcome& outcome, const std::string& why)
{
    json sent = json::array();
    for (std::size_t i = 0; i < outcome.sent.size(); ++i) {
        const ProjectSendTarget& t = outcome.sent[i];
        // sent and sentRecords run in parallel: entry i of one belongs to entry i of the other.
        // Where sentRecords is shorter, the target's slot is told as the record.
        sent.push_back(
            {{"id", t.to.device}, {"record", i < outcome.sentRecords.size() ? outcome.sentRecords[i] : t.slot}});
    }
    json loudspeakersLeftOver = json::array();
    for (const ProjectSendTarget& t : outcome.loudspeakersLeftOver)
        loudspeakersLeftOver.push_back(t.to.device);
    json body = {{"sent", sent},
                 {"recordsLeftOver", outcome.recordsLeftOver},
                 {"recordsRefused", outcome.recordsRefused},
                 {"loudspeakersLeftOver", loudspeakersLeftOver},
                 {"complete", outcome.complete},
                 {"text", ProjectSendResultText(outcome)}};
    // The member is there only when the send gave a reason for stopping; a peer tests for the key,
    // not for an empty text.
    if (!why.empty())
        body["stopped"] = why;
    return body;
}

json Reply(const std::string& request, const json& seq, const json& body)
{
    json reply = {{"reply", request}};
    // Returned just as it was given, of whatever JSON type, so a peer can match replies to
    // requests. Without one the member is left out.
    if (!seq.is_null())
        reply["seq"] = seq;
    // update() overwrites members of the same name, so a body must not have a key "reply" or "seq"
    // of its own.
    reply.update(body);
    return reply;
}

// Time of day, for stamping frames. It jumps when the clock is set, so the peers' time limits are
// measured with the timer service's NowMs instead.
std::int64_t WallClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

CSessionService::CSessionService(CSystemSession& session, ITimerService& timers, ILocalSockets& sockets, Peers peers)
    : session_(session), timers_(timers), sockets_(sockets), kind_(peers)
{
    // Follow otherwise runs on line events; this one call covers a line that was already open when
    // the service was made.
    session_.AddListener(this);
    Follow();
}

CSessionService::~CSessionService()
{
    // No longer listening, the service gets no notices while Stop takes the peers and the monitor
    // down.
    session_.RemoveListener(this);
    Stop();
}

// Empty while no socket is open.
std::string CSessionService::Path() const
{
    return server_ ? server_->Path() : std::string();
}

void CSessionService::Follow()
{
    const CLineController& controller = session_.Line();
    const CSerialLink& link = controller.Link();
    // A line that went away is still the editor's while it tries to bring
    // it back.
    const bool held = link.State() != LinkState::Closed || link.IsConnecting() || controller.IsLineLost();
    const std::string line = held ? link.DevicePath() : std::string();
    if (line.empty()) {
        Stop();
        problem_.clear();
        return;
    }
    // The same line is still served, so its peers keep their connections. After a failed Listen
    // there is no server, and the next event tries again.
    if (server_ && line == line_)
        return;
    Stop();
    const std::string path = sockets_.PathFor(line);
    if (path.empty()) {
        problem_ = "there is no private folder for the session socket";
        return;
    }
    problem_.clear();
    server_ = sockets_.Listen(path, problem_);
    if (!server_)
        return;
    // Noted only once the socket is open, so it names the line that is really served.
    line_ = line;
    // The handlers capture this. The server is owned here and is gone after Stop, which the
    // destructor runs.
    server_->SetEvents({[this](int peer) { OnConnected(peer); },
                        [this](int peer, std::string_view bytes) { OnReceived(peer, bytes); },
                        [this](int peer) { OnClosed(peer); }});
}

void CSessionService::Stop()
{
    if (checks_ != 0)
        timers_.StopWindowTimer(checks_);
    checks_ = 0;
    // The peers go first: the call below then finds nobody watching and closes the monitor.
    peers_.clear();
    StopMonitorIfUnwatched();
    server_.reset();
    line_.clear();
}

std::string CSessionService::PortText() const
{
    const CSerialLink& link = session_.Line().Link();
    return link.DevicePath().empty() ? link.PortName() : link.PortName() + " (" + link.DevicePath() + ")";
}

// ---------------------------------------------------------------- peers

void CSessionService::OnConnected(int peer)
{
    // The index makes the peer's entry. For a local peer the time noted here also starts the wait
    // for its first message.
    peers_[peer].lastMs = timers_.NowMs();
    // A remote's transport looks after its own peers: only what waits for
    // the editor to be idle needs the checks.
    if (kind_ == Peers::Local)
        StartChecks();
    Write(peer, Dump({{"notice", "hello"},
                      {"program", "trx-editor"},
                      {"version", kVersion},
                      {"port", PortText()},
                      {"line", session_.Line().IsLineLost() ? "lost" : "up"},
                      {"loudspeakers", FoundCount(session_.System())}}));
}

void CSessionService::OnClosed(int peer)
{
    peers_.erase(peer);
    StopMonitorIfUnwatched();
}

void CSessionService::Drop(int peer)
{
    // The connection is closed before the entry goes. Callers that walk peers_ collect the numbers
    // first, because this erases from the map.
    if (server_)
        server_->Drop(peer);
    peers_.erase(peer);
    StopMonitorIfUnwatched();
}

void CSessionService::OnReceived(int peer, std::string_view bytes)
{
    while (!bytes.empty()) {
        // Looked up again on every round: taking the last message may have dropped the peer, and
        // the bytes after it are then left unread.
        const auto it = peers_.find(peer);
        if (it == peers_.end())
            return;
        Peer& p = it->second;
        const std::size_t end = bytes.find('\n');
        // Without a newline `end` is npos and the piece is all that is left. Bytes that hold one
        // message, a newline and the start of a second complete the first and leave the rest
        // pending.
        const std::string_view piece = bytes.substr(0, end);
        // Tested before appending, so pending never grows past the limit, however the message is
        // split over reads.
        if (p.pending.size() + piece.size() > kMaxMessageBytes) {
            Drop(peer);
            return;
        }
        // -1 means no message has begun. The time is set by the first bytes and not renewed by
        // later ones, so a peer that trickles a message still runs into the limit in CheckPeers.
        if (p.begunMs < 0 && !piece.empty())
            p.begunMs = timers_.NowMs();
        p.pending.append(piece);
        if (end == std::string_view::npos)
            return;
        bytes.remove_prefix(end + 1);
        std::string message = std::exchange(p.pending, {});
        p.begunMs = -1;
        p.lastMs = timers_.NowMs();
        // An empty line also counts as speaking and renews the idle time, though it is not queued
        // below.
        p.spoke = true;
        if (!message.empty() && message.back() == '\r')
            message.pop_back();
        if (message.empty())
            continue;
        p.held.push_back(std::move(message));
        // This may erase the peer, so `p` must not be used after it.
        TakeHeld(peer);
    }
}

void CSessionService::TakeHeld(int peer)
{
    for (;;) {
        const auto it = peers_.find(peer);
        if (it == peers_.end() || it->second.held.empty())
            return;
        // Asked again before each message, since the one before may have opened a transfer. An
        // unset busy_ means never busy.
        if (busy_ && busy_()) {
            // A transfer would start whenever the dialog closes, long after
            // it was asked for: refused at once instead.
            const json m = json::parse(it->second.held.front(), nullptr, false);
            const std::string request = m.is_object() ? m.value("request", "") : std::string();
            if (request != "dump" && request != "firmware") {
                // The message stays at the front of the queue, and the checks try it again until
                // the editor is free.
                StartChecks();
                return;
            }
            it->second.held.pop_front();
            Write(peer, Dump(Reply(request, m.contains("seq") ? m["seq"] : json(),
                                   {{"error", "the editor has a dialog or a transfer open; ask again once it is "
                                              "closed"},
                                    {"exit", kNoAnswer}})));
            continue;
        }
        // Moved out and popped before it is taken, because Take may erase the peer and its queue
        // with it.
        const std::string message = std::move(it->second.held.front());
        it->second.held.pop_front();
        Take(peer, message);
    }
}

void CSessionService::StartChecks()
{
    // 0 means that no timer runs, so calling this again does not start a second one.
    if (checks_ == 0)
        checks_ = timers_.StartWindowTimer(250, [this] { CheckPeers(); });
}

void CSessionService::CheckPeers()
{
    const std::int64_t now = timers_.NowMs();
    std::vector<int> silent;
    for (const auto& [id, p] : peers_) {
        // Late: not one complete line within kPeerMs of connecting.
        const bool late = !p.spoke && now - p.lastMs >= kPeerMs;
        // Stuck: a message was begun and its newline has not come within kPeerMs.
        const bool stuck = p.begunMs >= 0 && now - p.begunMs >= kPeerMs;
        // Idle: silent for kIdleMs with nothing owed to it. A peer that monitors, or waits for a
        // scan, a send, a transfer or a held message, may be silent for as long as it likes.
        const bool idle = !p.watching && !p.sending && !p.transferring && p.scans.empty() && p.held.empty() &&
                          now - p.lastMs >= kIdleMs;
        if (kind_ == Peers::Local && (late || stuck || idle))
            silent.push_back(id);
    }
    // Dropped in a second pass, since erasing inside the loop above would invalidate its iterator.
    for (const int id : silent)
        Drop(id);
    std::vector<int> holding;
    for (const auto& [id, p] : peers_) {
        if (!p.held.empty())
            holding.push_back(id);
    }
    for (const int id : holding)
        TakeHeld(id);
    // Nothing to look after: the editor's loop is left alone.
    const bool waiting =
        std::any_of(peers_.begin(), peers_.end(), [](const auto& e) { return !e.second.held.empty(); });
    // With local peers the timer runs as long as there is one, for the time limits; with remote
    // ones only while a message is held.
    if ((peers_.empty() || (kind_ == Peers::Remote && !waiting)) && checks_ != 0) {
        timers_.StopWindowTimer(checks_);
        checks_ = 0;
    }
}

void CSessionService::Write(int peer, const std::string& text)
{
    // The newline ends the message for the reader. A failed write takes the peer out of peers_, so
    // no caller may keep a reference or iterator to a peer across this call.
    if (!server_ || !server_->Write(peer, text + "\n")) {
        peers_.erase(peer);
        StopMonitorIfUnwatched();
    }
}

void CSessionService::Broadcast(const std::string& text)
{
    // Numbers are collected first because a failed write erases from peers_.
    std::vector<int> watching;
    for (const auto& [id, p] : peers_) {
        if (p.watching)
            watching.push_back(id);
    }
    for (const int id : watching)
        Write(id, text);
}

void CSessionService::Notice(const std::string& text)
{
    if (std::any_of(peers_.begin(), peers_.end(), [](const auto& entry) { return entry.second.watching; }))
        Broadcast(text);
}

// ---------------------------------------------------------------- requests

void CSessionService::Take(int peer, const std::string& message)
{
    // The last argument makes parse return a discarded value for bad text instead of throwing.
    const json m = json::parse(message, nullptr, false);
    if (m.is_discarded() || !m.is_object() || !m.contains("request") || !m["request"].is_string()) {
        // Whoever does not speak the protocol is told once and let go.
        Write(peer, Dump({{"reply", nullptr}, {"error", "not a request of this protocol"}, {"exit", kUsage}}));
        Drop(peer);
        return;
    }
    const std::string request = m["request"].get<std::string>();
    const json seq = m.contains("seq") ? m["seq"] : json();
    try {
        CRequest r(session_, m);
        json body;
        if (request == "get") {
            body = r.Get();
        } else if (request == "set") {
            body = r.Set();
        } else if (request == "name") {
            body = r.Name();
        } else if (request == "group") {
            body = r.Group();
        } else if (request == "mute" || request == "solo") {
            body = r.ModeKey(request == "solo");
        } else if (request == "store") {
            body = r.Store();
        } else if (request == "scan") {
            // The editor's scan answers: the one running, else the last.
            if (session_.IsScanning()) {
                // OnScanEnded answers these, one reply for each entry. The seq is kept as JSON
                // text, empty when none was given.
                peers_[peer].scans.push_back(seq.is_null() ? std::string() : Dump(seq));
                return;
            }
            Write(peer, ScanReply(seq.is_null() ? std::string() : Dump(seq)));
            return;
        } else if (request == "monitor") {
            // No request clears this again: a peer watches until it is gone.
            peers_[peer].watching = true;
            // A remote follows the records, not the line's frames.
            if (kind_ == Peers::Local)
                StartMonitor();
            body = {{"port", PortText()}};
        } else if (request == "curve") {
            body = r.Curve();
        } else if (request == "compare") {
            body = r.Compare();
        } else if (kind_ == Peers::Remote && (request == "save" || request == "send" || request == "diff" ||
                                              request == "scene" || request == "dump" || request == "firmware")) {
            throw Refusal{kElsewhere, "a remote never touches files, dumps or firmware: " + request +
                                          " from the editor's File menu or with trx-ctl"};
        } else if (request == "save") {
            body = r.Save();
        } else if (request == "scene") {
            body = r.RecallScene();
        } else if (request == "send" || request == "diff") {
            // SendRecords has refused a request whose "file" is missing or no string, so reading
            // that member as a string below cannot throw.
            std::vector<LoudspeakerSettings> records = r.SendRecords();
            // Matched by the loudspeakers the records were saved from, as the window's send.
            const CompanionContents companion = LoadCompanionFile(m["file"].get<std::string>());
            // Null unless the companion was read. It points into `companion`, which therefore has
            // to outlive the calls it is passed to.
            const ProjectCompanion* known = companion.state == CompanionState::Read ? &companion.companion : nullptr;
            std::vector<int> overridden = r.Overridden();
            const bool dryRun = m.contains("dryRun") && m["dryRun"].is_boolean() && m["dryRun"].get<bool>();
            // A diff and a dry run give the same plan and table and send nothing; the reply
            // carries the name of the request made.
            if (request == "diff" || dryRun) {
                const CProjectSend plan = session_.PlanProjectFor(records, known, overridden);
                body = ProjectTableJson(plan, session_.System(), records, known, overridden);
                body["table"] = plan.Table();
                if (!companion.problem.empty())
                    body["companionProblem"] = companion.problem;
                Write(peer, Dump(Reply(request, seq, body)));
                return;
            }
            // Set before the send starts, so an outcome that came at once would clear it and not
            // be overwritten. Until then it keeps the idle check from dropping the peer.
            peers_[peer].sending = true;
            // Answered when the last block is out, or the send stopped.
            const bool started = session_.SendProjectFor(
                std::move(records),
                [this, alive = std::weak_ptr<int>(alive_), peer, seq,
                 problem = companion.problem](const ProjectSendOutcome& outcome, const std::string& why) {
                    // The callback can outlast the service; alive_ goes with it, and the expired
                    // pointer says that `this` may no longer be used.
                    if (alive.expired())
                        return;
                    // The asker may have left while the blocks went out; the outcome is then told
                    // to nobody.
                    const auto it = peers_.find(peer);
                    if (it == peers_.end())
                        return;
                    it->second.sending = false;
                    it->second.lastMs = timers_.NowMs();
                    json told = SendOutcome(outcome, why);
                    if (!problem.empty())
                        told["companionProblem"] = problem;
                    Write(peer, Dump(Reply("send", seq, told)));
                },
                known, std::move(overridden));
            // No outcome is to be expected, so the mark is taken back, and the refusal caught
            // below is the one reply.
            if (!started) {
                peers_[peer].sending = false;
                throw Refusal{kNoAnswer, "the editor could not start the send"};
            }
            return;
        } else if (request == "dump" || request == "firmware") {
            // Transfers are an optional part; without it both requests are refused before the
            // image is read.
            if (!transfers_)
                throw Refusal{kElsewhere, "the editor holding " + PortText() + " sends " + request +
                                              " images from its File menu only"};
            StartTransfer(peer, request, seq, r.TransferRequest(request == "firmware"));
            return;
        } else {
            throw Refusal{kUsage, "unknown request \"" + request + "\""};
        }
        // Reached by the requests that fill `body` at once. A scan, send, diff, dump or firmware
        // request has returned before this.
        Write(peer, Dump(Reply(request, seq, body)));
    } catch (const Refusal& refusal) {
        Write(peer, Dump(Reply(request, seq, {{"error", refusal.text}, {"exit", refusal.exit}})));
    }
}

void CSessionService::StartTransfer(int peer, const std::string& request, const nlohmann::ordered_json& seq,
                                    IPeerTransfers::Request transfer)
{
    // Read before `transfer` is moved from below; the callbacks keep these copies.
    const int device = transfer.device;
    const std::string kind = request;
    // The asker hears the blocks as they go, and so does whoever monitors.
    const auto progress = [this, alive = std::weak_ptr<int>(alive_), peer, device, kind](int done, int total,
                                                                                         int percent) {
        if (alive.expired())
            return;
        const std::string notice = Dump({{"notice", "transfer"},
                                         {"id", device},
                                         {"kind", kind},
                                         {"done", done},
                                         {"total", total},
                                         {"percent", percent}});
        const auto it = peers_.find(peer);
        // An asker that also monitors gets the notice through Notice below, so it is left out here
        // and does not hear each block twice.
        if (it != peers_.end() && !it->second.watching)
            Write(peer, notice);
        Notice(notice);
    };
    const auto ended = [this, alive = std::weak_ptr<int>(alive_), peer, device, kind,
                        seq](const IPeerTransfers::Result& result) {
        if (alive.expired())
            return;
        const auto it = peers_.find(peer);
        if (it == peers_.end())
            return;
        it->second.transferring = false;
        it->second.lastMs = timers_.NowMs();
        json body = {{"id", device},
                     {"sent", result.done},
                     {"blocks", result.total},
                     {"complete", result.complete},
                     {"text", result.text}};
        if (!result.stopped.empty())
            body["stopped"] = result.stopped;
        Write(peer, Dump(Reply(kind, seq, body)));
    };
    // Set before the start for the same reason as a send's mark, and cleared by `ended` or by the
    // refusal below.
    peers_[peer].transferring = true;
    // An empty text means the transfer has started and `ended` will answer; any other text is the
    // reason it did not, told at once.
    const std::string why = transfers_->StartTransferFor(std::move(transfer), progress, ended);
    if (why.empty())
        return;
    peers_[peer].transferring = false;
    Write(peer, Dump(Reply(request, seq, {{"error", why}, {"exit", kNoAnswer}})));
}

std::string CSessionService::ScanReply(const std::string& seq) const
{
    const CLoudspeakerSystem& system = session_.System();
    json loudspeakers = json::array();
    for (int i = 0; i < FoundCount(system); ++i) {
        const LoudspeakerData& d = system.Record(i);
        const std::string modelName = ModelName(d.model);
        json l = {{"id", system.DeviceId(i)},
                  {"group", d.info.group},
                  {"name", d.info.Name()},
                  {"model", d.model},
                  {"modelName", modelName.empty() ? json() : json(modelName)},
                  {"release", ShownReleaseText(d.status)},
                  {"muted", d.mode == kModeMuted},
                  {"mode", ModeText(d)}};
        // status_ is indexed by slot, as the records are. A loudspeaker with no status yet gets
        // the three members as null.
        l.update(StatusMembers(status_[static_cast<std::size_t>(i)], d.model));
        l["answering"] = system.IsAnswering(i);
        loudspeakers.push_back(l);
    }
    json reply = {{"reply", "scan"}};
    // The seq was kept as JSON text, so parsing it gives the peer back its number or string in the
    // type it sent.
    if (!seq.empty())
        reply["seq"] = json::parse(seq, nullptr, false);
    reply["port"] = PortText();
    reply["loudspeakers"] = loudspeakers;
    return Dump(reply);
}

// ---------------------------------------------------------------- the line's frames

void CSessionService::StartMonitor()
{
    // One monitor serves all who watch; a second watcher joins the one that runs.
    if (monitor_)
        return;
    CLineController& line = session_.Line();
    monitor_ = std::make_unique<CLineMonitor>(
        timers_,
        [this, &line](ILineObserver* observer) {
            // tap_ is the observer now on the line. It is taken off before another goes on, and a
            // null observer leaves the line with none.
            if (tap_ != nullptr)
                line.RemoveObserver(tap_);
            tap_ = observer;
            if (tap_ != nullptr)
                line.AddObserver(tap_);
        },
        linedecode::ValueTexts{SettingValueText}, WallClockMs);
    monitor_->Open();
    // Frames go out in batches, by this timer, rather than as each one passes on the line.
    frames_ = timers_.StartWindowTimer(kFramesEveryMs, [this] { SendFrames(); });
}

void CSessionService::StopMonitorIfUnwatched()
{
    // Called after a peer's entry is erased, so it looks only at those left and keeps the monitor
    // as long as one of them watches.
    if (!monitor_ || std::any_of(peers_.begin(), peers_.end(), [](const auto& e) { return e.second.watching; }))
        return;
    if (frames_ != 0)
        timers_.StopWindowTimer(frames_);
    frames_ = 0;
    // Closed before it is destroyed, so its observer can come off the line while it still exists.
    monitor_->Close();
    monitor_.reset();
}

void CSessionService::SendFrames()
{
    if (!monitor_)
        return;
    static constexpr const char* kWays[] = {"", "sent", "received"};
    const MonitorUpdate update = monitor_->Update();
    const std::size_t count = monitor_->RowCount();
    // All rows become text before the first is written: a write that fails may close the monitor,
    // and the rows would go with it.
    std::vector<std::string> rows;
    // The new rows are the last ones: of 5 rows with 2 appended, those at 3 and 4. The min keeps
    // the subtraction from wrapping when more were appended than are still held.
    for (std::size_t i = count - std::min(update.appended, count); i < count; ++i) {
        const MonitorRow& row = monitor_->Row(i);
        rows.push_back(Dump({{"notice", "frame"},
                             {"timeMs", row.timeMs},
                             {"wallClockMs", row.wallClockMs},
                             {"way", kWays[static_cast<int>(row.way)]},
                             {"device", row.device < 0 ? json() : json(row.device)},
                             {"group", row.group < 0 ? json() : json(row.group)},
                             {"message", row.message},
                             {"hex", row.hex},
                             {"marked", row.marked},
                             {"text", monitor_->TextLine(row)}}));
    }
    // What went out is not kept: the window's own monitor keeps its rows.
    monitor_->Clear();
    for (const std::string& row : rows) {
        // A failed write that removes the last watcher also closes the monitor; the rows left then
        // have nobody to go to.
        Broadcast(row);
        if (!monitor_)
            return;
    }
}

// ---------------------------------------------------------------- notices

void CSessionService::OnParameterChanged(int slot, ParameterId parameter, int band)
{
    const CLoudspeakerSystem& system = session_.System();
    // With no peers the notice is not even built, which matters while a control is dragged and
    // changes come quickly.
    if (!CLoudspeakerSystem::IsSlot(slot) || peers_.empty())
        return;
    const ParameterDescription& p = Describe(parameter);
    json notice = {{"notice", "parameter"}, {"id", system.DeviceId(slot)}, {"parameter", p.Name(band)}};
    notice.update(ParameterValue(p, band, system.Record(slot)));
    Notice(Dump(notice));
}

void CSessionService::OnRecordChanged(int slot)
{
    // Tells only that the record changed, not what is in it; a peer reads the settings with a get.
    if (CLoudspeakerSystem::IsSlot(slot) && !peers_.empty())
        Notice(Dump({{"notice", "loudspeaker"}, {"id", session_.System().DeviceId(slot)}, {"change", "record"}}));
}

void CSessionService::OnModeChanged(int slot)
{
    if (!CLoudspeakerSystem::IsSlot(slot) || peers_.empty())
        return;
    const CLoudspeakerSystem& system = session_.System();
    Notice(Dump({{"notice", "loudspeaker"},
                 {"id", system.DeviceId(slot)},
                 {"change", "mode"},
                 {"mode", ModeText(system.Record(slot))}}));
}

void CSessionService::OnAnsweringChanged(int slot)
{
    if (!CLoudspeakerSystem::IsSlot(slot) || peers_.empty())
        return;
    const CLoudspeakerSystem& system = session_.System();
    Notice(Dump({{"notice", "loudspeaker"},
                 {"id", system.DeviceId(slot)},
                 {"change", "answering"},
                 {"answering", !system.IsShownOffline(slot)}}));
}

void CSessionService::OnMembersChanged()
{
    // The readings are kept by slot, and a slot may now stand for another loudspeaker. Cleared
    // even without peers, since a later scan reply reads them.
    status_.fill(std::nullopt);
    if (!peers_.empty())
        Notice(Dump({{"notice", "members"}, {"loudspeakers", FoundCount(session_.System())}}));
}

void CSessionService::OnMemberAdded(int slot)
{
    if (CLoudspeakerSystem::IsSlot(slot) && !peers_.empty())
        Notice(Dump({{"notice", "loudspeaker"}, {"id", session_.System().DeviceId(slot)}, {"change", "added"}}));
}

void CSessionService::OnScanEnded()
{
    // The waiting seqs are taken out of the peers before anything is written, as a write may erase
    // an entry. Emptying the lists also makes sure each is answered once.
    std::vector<std::pair<int, std::vector<std::string>>> waiting;
    for (auto& [id, p] : peers_) {
        if (!p.scans.empty())
            waiting.emplace_back(id, std::exchange(p.scans, {}));
    }
    for (const auto& [id, seqs] : waiting) {
        for (const std::string& seq : seqs)
            Write(id, ScanReply(seq));
    }
    if (!peers_.empty())
        Notice(Dump({{"notice", "scan"}, {"loudspeakers", FoundCount(session_.System())}}));
}

void CSessionService::OnStatus(int slot, const line::StatusReply& reply)
{
    if (!CLoudspeakerSystem::IsSlot(slot))
        return;
    const int model = session_.System().Record(slot).model;
    auto& last = status_[static_cast<std::size_t>(slot)];
    // The readings are compared in the form a peer sees, so a change in the reply that shows in
    // none of the three members is not told. The first reading after a scan differs from the nulls
    // and is.
    json members = StatusMembers(reply, model);
    // Told only when a reading changes: a quiet line's polling adds nothing.
    const bool changed = members != StatusMembers(last, model);
    // Kept after the comparison, which needs the old reading, and whether or not a peer is there
    // to hear of it.
    last = reply;
    if (changed && !peers_.empty()) {
        json notice = {{"notice", "status"}, {"id", session_.System().DeviceId(slot)}};
        notice.update(members);
        Notice(Dump(notice));
    }
}

void CSessionService::OnLineEvent(int event)
{
    static constexpr const char* kEvents[] = {"scan cut",  "lost",           "back",
                                              "connected", "connect failed", "settings refused"};
    // An event number outside the table is not told, but Follow still runs for it. The notice goes
    // out first because Follow may close the socket and forget the peers who should hear it.
    if (event >= 0 && event < static_cast<int>(std::size(kEvents)) && !peers_.empty())
        Notice(Dump({{"notice", "line"}, {"event", kEvents[event]}, {"port", PortText()}}));
    Follow();
}
