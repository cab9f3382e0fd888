/*
 * Checks the table of parameter descriptions: how entries are named, which message number, label
 * and undo step they give, how control and record values convert, and which values a band or model
 * accepts. An entry is reached by walking the table, by its ParameterId through Describe, or by
 * text through FindParameter, which yields a description together with a zero-based band. That
 * band is then handed back to the description's own functions. The tests share no state; those
 * that need a record build their own and change just the fields under test.
 */
#include "model/ParameterDescriptions.h"

#include "model/Payloads.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

TEST(ParameterDescriptions, EveryParameterHasOneStableNameThatFindsIt)
{
    std::set<std::string> names;
    int count = 0;
    for (const ParameterDescription& d : ParameterDescriptions()) {
        // A name belongs to a description and a band together, so both loops are needed to reach
        // every name.
        for (int k = 0; k < d.bands; ++k) {
            const std::string name = d.Name(k);
            EXPECT_TRUE(names.insert(name).second) << name << " twice";
            const auto found = FindParameter(name);
            ASSERT_TRUE(found) << name;
            // Compares addresses, not contents: the lookup must return the table's own entry, so
            // ParameterDescriptions() has to hand out the same objects on each call.
            EXPECT_EQ(found->description, &d) << name;
            EXPECT_EQ(found->band, k) << name;
            ++count;
        }
    }
    // The bands of all entries add up to 46. A new entry raises the sum by its number of bands, so
    // this figure has to follow the table.
    EXPECT_EQ(count, 16 + 5 * 6);
    // Band numbers in names start at 1 while the band index starts at 0: "eq3.gain" is band 2.
    // With six bands, 0 and 7 are the nearest numbers outside.
    EXPECT_FALSE(FindParameter("eq7.gain"));
    EXPECT_FALSE(FindParameter("eq0.gain"));
    EXPECT_FALSE(FindParameter(""));
}

TEST(ParameterDescriptions, DescribeTheMessageTheLabelAndTheUndoStep)
{
    const struct {
        const char* name;
        Carrier carrier;
        int number;
        const char* label;
        const char* step;
        bool followsLink;
    } cases[] = {
        {"eq3.gain", Carrier::Settings, 12, "MASTER EQ3 Gain:", "Band 3 Gain", true},
        {"eq1.on", Carrier::Settings, 4, "MASTER EQ1:", "Band 1 On", true},
        {"eq6.q", Carrier::Settings, 26, "MASTER EQ6 Q:", "Band 6 Q", true},
        {"eq2.type", Carrier::Settings, 7, "MASTER EQ2 Type:", "Band 2 Type", true},
        {"xover.freq", Carrier::Crossover, 32, "HI PASS Freq:", "High Pass Frequency", true},
        {"delay", Carrier::Settings, 28, "DELAY:", "Delay", true},
        {"level", Carrier::Settings, 33, "MASTER LEVEL:", "Level", true},
        {"comp.thresh", Carrier::Settings, 1, "MULTICOMP Thresh:", "Threshold", true},
        {"feedback.on", Carrier::Info, 22, "ANTIFEEDBACK:", "Feedback Remover", true},
        {"preset", Carrier::Info, 23, "USER:", "Preset", true},
        {"group", Carrier::Group, 17, "", "Group", false},
        {"eq.bypass", Carrier::None, 0, "MASTER EQ:", "Edit", false},
    };
    for (const auto& c : cases) {
        const auto p = FindParameter(c.name);
        // Stops the test on an unknown name, since the next lines dereference the result.
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(p->description->carrier, c.carrier) << c.name;
        EXPECT_EQ(p->description->Number(p->band), c.number) << c.name;
        EXPECT_EQ(p->description->StatusLabel(p->band), c.label) << c.name;
        EXPECT_EQ(p->description->StepName(p->band), c.step) << c.name;
        EXPECT_EQ(p->description->followsLink, c.followsLink) << c.name;
    }
}

TEST(ParameterDescriptions, ConvertBetweenControlAndRecord)
{
    // The same delay number means different records under different units, so two settings are
    // needed: unit 1 shows metres, unit 0 milliseconds.
    LoudspeakerSettings metres = LoudspeakerSettings::Default();
    metres.delayUnit = 1;
    LoudspeakerSettings ms = metres;
    ms.delayUnit = 0;
    const struct {
        ParameterId id;
        const LoudspeakerSettings& s;
        int control;
        int record;
    } cases[] = {
        {ParameterId::Level, metres, 54, 0},         // the fader's top is 0 dB
        {ParameterId::Level, metres, 0, 54},         // its bottom -120 dB
        {ParameterId::CompThreshold, metres, -6, 6}, // the record keeps it positive
        {ParameterId::Delay, metres, 10, 1383},      // ten metres
        {ParameterId::Delay, ms, 720, 34560},        // 720 ms
        {ParameterId::BandGain, metres, 24, 24},
    };
    // Each row is checked both ways, so the pair must convert without loss. Level is counted from
    // the other end, 54 - 54 = 0 and 54 - 0 = 54, and 720 ms at 48 steps per ms gives 34560.
    for (const auto& c : cases) {
        const ParameterDescription& p = Describe(c.id);
        EXPECT_EQ(p.toRecord(c.control, c.s), c.record) << p.name << " " << c.control;
        EXPECT_EQ(p.toControl(c.record, c.s), c.control) << p.name << " " << c.record;
    }
    // Record value 18 is a gain of 0 dB, so the allowed 6 to 30 covers -12 to +12 dB, and Clamp
    // moves values outside to the nearer end.
    EXPECT_EQ(Describe(ParameterId::BandGain).neutral, 18);
    EXPECT_EQ(Describe(ParameterId::CompThreshold).neutral, 0);
    EXPECT_EQ(Describe(ParameterId::BandGain).Clamp(40), 30);
    EXPECT_EQ(Describe(ParameterId::BandGain).Clamp(0), 6);
}

TEST(ParameterDescriptions, ReadAndWriteTheRecordsField)
{
    LoudspeakerData d;
    for (const ParameterDescription& p : ParameterDescriptions()) {
        for (int k = 0; k < p.bands; ++k) {
            const auto band = static_cast<std::size_t>(k);
            LoudspeakerData written = d;
            // Picks an end of the range that differs from the present value; writing the value
            // already held would make the "wrote nothing" check fail.
            const int value = p.read(d, band) == p.minimum ? p.maximum : p.minimum;
            p.write(written, band, value);
            EXPECT_EQ(p.read(written, band), value) << p.Name(k);
            EXPECT_NE(written, d) << p.Name(k) << " wrote nothing";
            // Nothing else of the record moved.
            p.write(written, band, p.read(d, band));
            // Putting the old value back must restore the whole record; a write that also touched
            // another field would leave a difference here.
            EXPECT_EQ(written, d) << p.Name(k);
        }
    }
}

TEST(ParameterDescriptions, ABandIsHeardOnlyWhileOnAndNotBypassed)
{
    const struct {
        int on;
        int bypass;
        bool heard;
    } cases[] = {{1, 0, true}, {0, 0, false}, {1, 1, false}, {0, 1, false}};
    // BandOn and BandGain both send a gain but treat a silent band differently, which is what the
    // checks below separate.
    const ParameterDescription& on = Describe(ParameterId::BandOn);
    for (const auto& c : cases) {
        EXPECT_EQ(BandIsHeard(c.on, c.bypass), c.heard);
        LoudspeakerData d;
        d.settings.band[2].gain = 25;
        d.settings.band[2].on = static_cast<std::uint8_t>(c.on);
        d.settings.eqBypass = static_cast<std::uint8_t>(c.bypass);
        // The ON key sends the gain as heard, as the whole block does.
        EXPECT_EQ(on.SentValue(d, 2), c.heard ? 25 : 18);
        // The single-parameter path and the path for whole settings must agree, or the loudspeaker
        // would end up with a different gain depending on how it was sent. A silent band sends 18,
        // which is 0 dB.
        EXPECT_EQ(on.SentValue(d, 2), BandGainSent(d.settings, 2));
        EXPECT_EQ(Describe(ParameterId::BandGain).SentValue(d, 2), 25);
        // An edit of the gain itself waits while the band is not heard; the
        // ON key always goes out.
        EXPECT_EQ(Describe(ParameterId::BandGain).SentNow(d, 2), c.heard ? std::optional<int>(25) : std::nullopt);
        EXPECT_EQ(on.SentNow(d, 2), on.SentValue(d, 2));
    }
}

// What a band or a model cannot be is refused by the description itself,
// not left to the page that shows it.
TEST(ParameterDescriptions, RangesDifferWhereBandsOrModelsDo)
{
    // A default record counts as a high pass model and model 4 as a low pass one; the crossover
    // types then run to 7 or just to 5.
    LoudspeakerData highPass;
    LoudspeakerData lowPass;
    lowPass.model = 4;
    const struct {
        const char* name;
        const LoudspeakerData& d;
        ValueRange range;
    } cases[] = {
        {"eq1.type", highPass, {kEqLowCut, kEqParametric}},
        {"eq2.type", highPass, {kEqParametric, kEqParametric}},
        {"eq5.type", lowPass, {kEqParametric, kEqParametric}},
        {"eq6.type", highPass, {kEqParametric, kEqHighCut}},
        {"xover.type", highPass, {0, 7}},
        {"xover.type", lowPass, {0, 5}},
        {"eq4.gain", lowPass, {6, 30}},
    };
    for (const auto& c : cases) {
        const NamedParameter n = *FindParameter(c.name);
        const ParameterDescription& p = *n.description;
        // Both ends must be offered and the values one step outside refused. Where minimum and
        // maximum are equal, as for the type of band 2, this leaves exactly one value.
        EXPECT_EQ(p.Range(n.band, c.d), c.range) << c.name;
        EXPECT_TRUE(p.Offers(n.band, c.d, c.range.minimum)) << c.name;
        EXPECT_TRUE(p.Offers(n.band, c.d, c.range.maximum)) << c.name;
        EXPECT_FALSE(p.Offers(n.band, c.d, c.range.minimum - 1)) << c.name;
        EXPECT_FALSE(p.Offers(n.band, c.d, c.range.maximum + 1)) << c.name;
    }
    // Some band takes every type; the record's own range spans them all.
    const ParameterDescription& type = Describe(ParameterId::BandType);
    // Without a particular band the range has to be the widest, although bands 2 to 5 take fewer
    // types than the first and last.
    EXPECT_EQ(type.Range(kAnyBand, highPass), (ValueRange{type.minimum, type.maximum}));
}

} // namespace
