/*
 * Checks the mapping between parameters and the edit page's controls in both directions. The first
 * test walks the whole description table and demands a round trip from parameter and band to
 * control id and back. The second pins chosen ids to their names and notices, and lists ids that
 * must map to nothing.
 */
#include "panels/ParameterControls.h"

#include "panels/EditPanel.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using E = CEditPanel;

TEST(ParameterControls, EveryDescribedParameterHasItsOwnControlsOnTheEditPage)
{
    std::set<int> controls;
    for (const ParameterDescription& p : ParameterDescriptions()) {
        for (int k = 0; k < p.bands; ++k) {
            const int id = ControlOfParameter(p.id, k);
            ASSERT_GE(id, 0) << p.Name(k);
            EXPECT_LT(id, E::kIdCount) << p.Name(k);
            // insert reports false for an id already in the set, so a shared control fails here.
            EXPECT_TRUE(controls.insert(id).second) << p.Name(k) << " shares control " << id;
            const auto shown = ParameterOfControl(id);
            ASSERT_TRUE(shown) << id;
            // Compares addresses: the lookup must lead to the table's own entry, not to an equal
            // copy.
            EXPECT_EQ(shown->description, &p) << id;
            EXPECT_EQ(shown->band, k) << id;
        }
    }
}

TEST(ParameterControls, TheEditPagesControlsShowTheirParameters)
{
    const struct {
        int id;
        const char* name;
        ParameterNotice notice;
    } cases[] = {
        {E::kIdFirstBandGain + 2, "eq3.gain", ParameterNotice::Edited},
        {E::kIdFirstBandOn + 5, "eq6.on", ParameterNotice::Clicked},
        {E::kIdFirstBandQ, "eq1.q", ParameterNotice::Edited},
        {E::kIdXoverFreq, "xover.freq", ParameterNotice::Edited},
        {E::kIdDelay, "delay", ParameterNotice::Special},
        {E::kIdHighPassOn, "xover.on", ParameterNotice::Clicked},
        {E::kIdUser, "preset", ParameterNotice::Special},
    };
    for (const auto& c : cases) {
        const auto shown = ParameterOfControl(c.id);
        // An assertion, because the lines below dereference the result.
        ASSERT_TRUE(shown) << c.name;
        EXPECT_EQ(shown->description->Name(shown->band), c.name);
        EXPECT_EQ(shown->notice, c.notice) << c.name;
    }
    // Lamps, displays and commands show no parameter.
    for (const int id : {E::kIdFirstMeterLamp, E::kIdDelayDisplay, E::kIdGroupDisplay, E::kIdFiltersClear, E::kIdMute,
                         E::kIdName, E::kIdCount})
        EXPECT_FALSE(ParameterOfControl(id)) << id;
}

} // namespace
