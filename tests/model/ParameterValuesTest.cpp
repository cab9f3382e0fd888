/*
 * Checks the conversion between record values and the text a user reads or types. ValueText and
 * ValueNumber read a field of a record, Choices lists the values allowed for a band, and Parse
 * turns text into either a record value or a problem message. The first test runs these as a full
 * circle over the whole parameter table; the others fix exact wordings, accepted spellings and
 * refusals. The record is an input to Parse as well, because its model and delay unit decide what
 * is allowed and which unit is meant.
 */
#include "model/ParameterValues.h"

#include "model/ValueTables.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Model 0 has the high pass crossover and model 4 the low pass one. Delay unit 1 is metres, the
// default the tests below rely on.
LoudspeakerData Loudspeaker(int model = 0, int delayUnit = 1)
{
    LoudspeakerData d;
    d.model = static_cast<std::uint8_t>(model);
    d.settings.delayUnit = static_cast<std::uint8_t>(delayUnit);
    return d;
}

// Drops the band that the name carries: "eq1.gain" and "eq3.gain" give the same description, so
// callers pass the zero-based band separately. The name must exist, as the lookup result is
// dereferenced unchecked.
const ParameterDescription& Named(const char* name)
{
    return *FindParameter(name)->description;
}

// Every value a record may hold prints as a text that parses back to it,
// for every parameter and band, every delay unit and both crossover kinds.
TEST(ParameterValues, EveryAllowedValueReadsBackFromItsText)
{
    for (const int model : {0, 4}) {
        for (int unit = 0; unit < kDelayUnitCount; ++unit) {
            // One record serves all parameters of this model and unit, and keeps the last value
            // written for each. Later parameters are therefore tested against a record at the far
            // end of its choices, not a default one.
            LoudspeakerData d = Loudspeaker(model, unit);
            for (const ParameterDescription& p : ParameterDescriptions()) {
                for (int band = 0; band < p.bands; ++band) {
                    const auto choices = paramvalues::Choices(p, band, d);
                    ASSERT_FALSE(choices.empty()) << p.Name(band);
                    for (const paramvalues::Choice& c : choices) {
                        EXPECT_GE(c.record, p.minimum) << p.Name(band);
                        EXPECT_LE(c.record, p.maximum) << p.Name(band);
                        EXPECT_TRUE(p.Offers(band, d, c.record)) << p.Name(band) << " " << c.record;
                        // ValueText takes its value from the record, so the choice has to be
                        // stored before its text can be asked for.
                        p.write(d, static_cast<std::size_t>(band), c.record);
                        const std::string text = paramvalues::ValueText(p, band, d);
                        const auto parsed = paramvalues::Parse(p, band, d, text);
                        // The text is parsed against the same record that printed it. A failure
                        // ends the test here, before the empty result is dereferenced.
                        ASSERT_TRUE(parsed.record) << p.Name(band) << " \"" << text << "\": " << parsed.problem;
                        EXPECT_EQ(*parsed.record, c.record) << p.Name(band) << " \"" << text << "\"";
                    }
                }
            }
        }
    }
}

TEST(ParameterValues, TextsAreInTheUnitsTheEditorShows)
{
    LoudspeakerData d = Loudspeaker();
    // Gain is stored with 18 as 0 dB, so 21 reads as +3 dB, while the untouched band 0 reads as 0
    // dB.
    d.settings.band[2].gain = 21;
    d.settings.xoverFreq = 30;
    d.settings.delay = DelayStoredFromShown(4, 1);
    d.settings.level = 31;
    d.settings.compThreshold = 6;
    d.settings.band[0].q = 46;
    // Zero is no duration here but the special setting shown as "infinite".
    d.settings.releaseTime = 0;
    d.settings.band[1].type = 2;
    EXPECT_EQ(paramvalues::ValueText(Named("eq3.gain"), 2, d), "+3 dB");
    EXPECT_EQ(paramvalues::ValueText(Named("eq1.gain"), 0, d), "0 dB");
    EXPECT_EQ(paramvalues::ValueText(Named("xover.freq"), 0, d), "110 Hz");
    EXPECT_EQ(paramvalues::ValueText(Named("delay"), 0, d), "4 m");
    EXPECT_EQ(paramvalues::ValueText(Named("level"), 0, d), std::to_string(LevelDb(31)) + " dB");
    EXPECT_EQ(paramvalues::ValueText(Named("comp.thresh"), 0, d), "-6 dB");
    EXPECT_EQ(paramvalues::ValueText(Named("eq1.q"), 0, d), "0.95");
    EXPECT_EQ(paramvalues::ValueText(Named("release"), 0, d), "infinite");
    EXPECT_EQ(paramvalues::ValueText(Named("eq2.type"), 1, d), "parametric");
    // A type its band cannot be given still reads as what it is.
    d.settings.band[0].type = 4;
    EXPECT_EQ(paramvalues::ValueText(Named("eq1.type"), 0, d), "high cut");
    // ValueNumber gives the number without its unit. A parameter whose values are words, such as a
    // type, has none and yields nullopt.
    EXPECT_EQ(paramvalues::ValueNumber(Named("eq3.gain"), 2, d), 3.0);
    EXPECT_EQ(paramvalues::ValueNumber(Named("eq2.type"), 1, d), std::nullopt);
}

TEST(ParameterValues, TypedValuesTakeUnitsCaseAndSpellings)
{
    // The record is in metres, yet "12 ms" and "40ft" are accepted: a typed unit overrides the
    // record's own, and a bare number would take the record's.
    const LoudspeakerData d = Loudspeaker();
    struct Case {
        const char* parameter;
        const char* typed;
        int record;
    };
    // The records of 0 for "eq3.freq" and "delay" are placeholders, replaced in the loop by values
    // from the tables and the delay conversion.
    const Case cases[] = {
        {"eq3.gain", "+3", 21},         {"eq3.gain", "3 dB", 21},
        {"eq3.gain", "-12dB", 6},       {"eq3.gain", "3.0", 21},
        {"eq3.freq", "1k", 0},          {"eq3.freq", "1000 Hz", 0},
        {"xover.freq", "110", 30},      {"delay", "5m", 0},
        {"delay", "12 ms", 0},          {"delay", "40ft", 0},
        {"eq6.type", "High-Shelve", 3}, {"eq1.type", "low_cut", 0},
        {"comp.mode", "HARD", 3},       {"comp.on", "on", 1},
        {"release", "Infinite", 0},     {"release", "30", 30},
        {"preset", "monitor", 2},       {"level", "-3", 3},
    };
    for (const Case& c : cases) {
        const NamedParameter n = *FindParameter(c.parameter);
        const auto parsed = paramvalues::Parse(*n.description, n.band, d, c.typed);
        ASSERT_TRUE(parsed.record) << c.parameter << "=" << c.typed << ": " << parsed.problem;
        int expected = c.record;
        if (std::string(c.parameter) == "eq3.freq") {
            // Stays at -1 if the table has no 1000 Hz entry, which no parsed record should equal,
            // so the test fails instead of passing by chance.
            expected = -1;
            for (int i = 0; i < kFrequencyCount; ++i) {
                if (FrequencyHz(i) == 1000)
                    expected = i;
            }
        } else if (std::string(c.parameter) == "delay") {
            const std::string t = c.typed;
            // Finds the unit from the suffix: "ms" is 0, "ft" is 2 and anything else metres, 1.
            // std::stoi stops at the first non-digit, so "40ft" becomes 40 in unit 2.
            const int unit = t.find("ms") != std::string::npos ? 0 : (t.find("ft") != std::string::npos ? 2 : 1);
            expected = DelayStoredFromShown(std::stoi(t), unit);
        }
        EXPECT_EQ(*parsed.record, expected) << c.parameter << "=" << c.typed;
    }
}

TEST(ParameterValues, RefusalsNameTheRangeOrTheNearestAllowedValues)
{
    // Model 4 has the shorter list of crossover types, under which "resonant-12" is refused.
    const LoudspeakerData d = Loudspeaker(4);
    struct Case {
        const char* parameter;
        const char* typed;
        const char* problem;
    };
    // Refusals come in three kinds: outside the range, between two steps, and not understood. The
    // second names both neighbours, so 2.5 dB gives +2 dB and +3 dB. An unknown unit such as
    // "4.5s" is answered with the unit of the record, here m.
    const Case cases[] = {
        {"eq3.gain", "+13", "13 dB is out of range: -12 to +12 dB"},
        {"eq3.gain", "2.5", "2.5 dB lies between steps: the nearest allowed values are +2 dB and +3 dB"},
        {"xover.freq", "79", "79 Hz is out of range: 80 to 140 Hz"},
        {"delay", "4.5m", "4.5 m lies between steps: the nearest allowed values are 4 m and 5 m"},
        {"delay", "4.5s", "\"4.5s\": the unit is m"},
        {"eq1.q", "0.97", "0.97 lies between steps: the nearest allowed values are 0.95 and 1"},
        {"release", "20", "20 min lies between steps: the nearest allowed values are 10 min and 30 min"},
        {"release", "90", "90 min is out of range: 1 to 60 min, or infinite"},
        {"comp.mode", "loud", "\"loud\" is not one of soft, normal, hard"},
        {"eq3.gain", "loud", "\"loud\" is not a number"},
        {"xover.type", "resonant-12", "\"resonant-12\" is not one of first-order"},
        {"comp.on", "2", "\"2\" is not one of off, on"},
        {"eq1.type", "high cut", "\"high cut\" is not one of low cut, low shelve, parametric"},
        {"eq6.type", "low-shelve", "\"low-shelve\" is not one of parametric, high shelve, high cut"},
        {"eq3.type", "low cut", "\"low cut\" is not one of parametric"},
    };
    for (const Case& c : cases) {
        const NamedParameter n = *FindParameter(c.parameter);
        const auto parsed = paramvalues::Parse(*n.description, n.band, d, c.typed);
        EXPECT_FALSE(parsed.record) << c.parameter << "=" << c.typed;
        // Looks for the expected words anywhere in the message, so a row may give just its
        // beginning, as the crossover type row does with the first entry of its list.
        EXPECT_NE(parsed.problem.find(c.problem), std::string::npos)
            << c.parameter << "=" << c.typed << ": " << parsed.problem;
    }
}

} // namespace
