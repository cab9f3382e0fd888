/*
 * Maps edit page controls to the parameters they show, and back, by searching one table. A row
 * covers a run of consecutive control ids, one for each band of its parameter, so the band is the
 * distance from the row's first id. The number of bands comes from the parameter's description,
 * not from the table.
 */
#include "panels/ParameterControls.h"

#include "panels/EditPanel.h"

namespace {

using E = CEditPanel;
using N = ParameterNotice;

// Both searches take the first match, so the id runs must not overlap and a parameter needs just
// one row.
constexpr ParameterControl kControls[] = {
    {ParameterId::CompOn, E::kIdCompOn, N::Clicked},
    {ParameterId::CompThreshold, E::kIdThreshold, N::Edited},
    {ParameterId::CompMode, E::kIdCompMode, N::Clicked},
    {ParameterId::EqBypass, E::kIdEqBypass, N::Special},
    {ParameterId::BandOn, E::kIdFirstBandOn, N::Clicked},
    {ParameterId::BandType, E::kIdFirstBandType, N::Clicked},
    {ParameterId::BandGain, E::kIdFirstBandGain, N::Edited},
    {ParameterId::BandFreq, E::kIdFirstBandFreq, N::Edited},
    {ParameterId::BandQ, E::kIdFirstBandQ, N::Edited},
    {ParameterId::DelayUnit, E::kIdDelayUnit, N::Clicked},
    {ParameterId::Delay, E::kIdDelay, N::Special},
    {ParameterId::XoverType, E::kIdXoverType, N::Special},
    {ParameterId::XoverFreq, E::kIdXoverFreq, N::Edited},
    {ParameterId::Level, E::kIdLevel, N::Edited},
    {ParameterId::LoudnessMode, E::kIdLoudnessMode, N::Clicked},
    {ParameterId::ReleaseTime, E::kIdReleaseTime, N::Special},
    {ParameterId::HighPassOn, E::kIdHighPassOn, N::Clicked},
    {ParameterId::LoudnessOn, E::kIdLoudnessOn, N::Clicked},
    {ParameterId::FeedbackOn, E::kIdFeedbackOn, N::Clicked},
    // USER, MONITOR and SIDE are one parameter; USER stands for it.
    {ParameterId::Preset, E::kIdUser, N::Special},
    {ParameterId::Group, E::kIdGroup, N::Special},
};

} // namespace

std::span<const ParameterControl> ParameterControls()
{
    return kControls;
}

std::optional<ControlParameter> ParameterOfControl(int id)
{
    for (const ParameterControl& c : kControls) {
        const ParameterDescription& d = Describe(c.parameter);
        // With 6 bands, ids first to first + 5 match, and first + 3 gives band 3. The result keeps
        // the description's address, so the description must outlive this call.
        if (id >= c.firstControl && id < c.firstControl + d.bands)
            return ControlParameter{&d, id - c.firstControl, c.notice};
    }
    return std::nullopt;
}

int ControlOfParameter(ParameterId parameter, int band)
{
    for (const ParameterControl& c : kControls) {
        // A parameter with a single band ignores the band argument; for the others the caller must
        // keep it below the band count.
        if (c.parameter == parameter)
            return c.firstControl + (Describe(parameter).bands > 1 ? band : 0);
    }
    return -1;
}
