/*
 * Turns fitted equalizer bands into parameter edits and sends them through the session as one
 * gesture. Apply takes the ordered list from Edits, drops each edit that Holds finds already in
 * place, and passes the rest to the session. BandsOf goes the other way, reading a record into a
 * band set.
 */
#include "session/EqImport.h"

#include "session/SystemSession.h"

#include <algorithm>

namespace eqimport {

eqfit::BandSet BandsOf(const LoudspeakerData& d)
{
    eqfit::BandSet bands;
    for (std::size_t k = 0; k < bands.size(); ++k) {
        const EqBand& b = d.settings.band[k];
        // With eqBypass set, each band reads as off whatever its own switch says: on = 1 and
        // eqBypass = 1 gives false.
        bands[k] = {b.type, b.gain, b.freq, b.q, b.on != 0 && d.settings.eqBypass == 0};
    }
    return bands;
}

std::vector<BandEdit> Edits(const eqfit::BandSet& bands)
{
    std::vector<BandEdit> edits;
    for (int k = 0; k < eqfit::kBands; ++k) {
        const eqfit::BandSetting& b = bands[static_cast<std::size_t>(k)];
        if (b.on) {
            edits.push_back({ParameterId::BandType, k, b.type});
            // A parametric band in use yields five edits, a low or high cut three, an unused band
            // one.
            if (b.type != kEqLowCut && b.type != kEqHighCut)
                edits.push_back({ParameterId::BandGain, k, b.gain});
            edits.push_back({ParameterId::BandFreq, k, b.frequency});
            if (b.type == kEqParametric)
                edits.push_back({ParameterId::BandQ, k, b.q});
        }
        edits.push_back({ParameterId::BandOn, k, b.on ? 1 : 0});
    }
    return edits;
}

namespace {

// Whether every loudspeaker the edit reaches holds the value already: then
// it is not sent, as a control left where it was sends nothing.
bool Holds(const CLoudspeakerSystem& system, const BandEdit& e)
{
    const ParameterDescription& p = Describe(e.parameter);
    const int current = system.GetCurrent();
    const auto holds = [&](int slot) {
        return p.read(system.Record(slot), static_cast<std::size_t>(e.band)) == e.value;
    };
    if (!holds(current))
        return false;
    if (!system.IsLinkOn())
        return true;
    const int found = std::min(system.GetFound(), kMaxLoudspeakers);
    for (int j = 0; j < found; ++j) {
        if (system.Record(j).info.group == system.Record(current).info.group && !holds(j))
            return false;
    }
    return true;
}

} // namespace

bool Apply(CSystemSession& session, const eqfit::BandSet& bands, const char* stepName)
{
    if (!session.System().CurrentRecord())
        return false;
    bool taken = true;
    session.BeginGesture(stepName);
    for (const BandEdit& e : Edits(bands)) {
        if (!Holds(session.System(), e))
            taken = session.Edit(e.parameter, e.band, e.value) && taken;
    }
    session.EndGesture();
    return taken;
}

} // namespace eqimport
