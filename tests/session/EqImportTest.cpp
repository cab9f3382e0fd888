// Fitted bands going into a loudspeaker as the user's own edits would.
#include "session/EqImport.h"

#include "SimulatedSession.h"
#include "model/dsp/FilterList.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The simulated line of three loudspeakers, scanned, the first one current.
struct Line : SimulatedSession {
    // The scan leaves the last loudspeaker found current, so the first has to be selected here.
    // The closing Sent() takes the frames of the scan away, so that the next call returns only
    // what a test caused.
    Line()
    {
        ConnectAndScan();
        session.Select(0);
        Sent();
    }
    // This hides the base's Sent, so the qualified name is needed to reach it: an unqualified call
    // with an argument would find only this one and not compile.
    std::vector<Bytes> Sent() { return SimulatedSession::Sent(5 * 200); }
};

eqfit::BandSet Fitted()
{
    const auto list = filterlist::Read("Filter 1: ON LS 6dB Fc 90 Hz Gain 4 dB\n"
                                       "Filter 2: ON PK Fc 63 Hz Gain -9 dB Q 5\n"
                                       "Filter 3: ON PK Fc 2500 Hz Gain -6 dB Q 2\n"
                                       "Filter 6: ON LP Fc 16000 Hz\n");
    return eqfit::Fit(*list.list).bands;
}

TEST(EqImportTest, AnImportIsOneUndoStepAndSendsWhatTheSameEditsByHandSend)
{
    const eqfit::BandSet bands = Fitted();
    auto imported = std::make_unique<Line>();
    // A copy, not a reference: Apply changes the record, and the undo below is checked against the
    // old bands.
    const auto before = imported->session.System().Record(0).settings.band;
    ASSERT_TRUE(eqimport::Apply(imported->session, bands));
    const std::vector<Bytes> frames = imported->Sent();
    // Compared by response, not setting by setting: a band that is off keeps its old values in the
    // record, so the two may differ where nothing is heard.
    EXPECT_EQ(eqfit::BandsResponse(eqimport::BandsOf(imported->session.System().Record(0))),
              eqfit::BandsResponse(bands));

    // By hand: one gesture for each value that differs, band by band.
    auto byHand = std::make_unique<Line>();
    for (const eqimport::BandEdit& e : eqimport::Edits(bands)) {
        const ParameterDescription& p = Describe(e.parameter);
        // Read afresh for each edit, so a value the record already holds makes no gesture, and
        // earlier edits of this loop count.
        if (p.read(byHand->session.System().Record(0), static_cast<std::size_t>(e.band)) == e.value)
            continue;
        byHand->session.BeginGesture(p.StepName(e.band));
        byHand->session.Edit(e.parameter, e.band, e.value);
        byHand->session.EndGesture();
    }
    EXPECT_FALSE(frames.empty());
    // Equal in number, content and order, so Edits must list the values in the order in which
    // Apply sends them.
    EXPECT_EQ(frames, byHand->Sent());

    ASSERT_TRUE(imported->session.History().CanUndo());
    const EditStep* step = imported->session.Undo();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(imported->session.System().Record(0).settings.band, before);
    EXPECT_FALSE(imported->session.History().CanUndo()) << "the whole import was one step";
}

TEST(EqImportTest, WithLinkTheGroupTakesTheBandsAndAnUnusedBandKeepsItsSettings)
{
    Line line;
    line.session.SetLink(true);
    eqfit::BandSet bands = Fitted();
    const EqBand kept = line.session.System().Record(0).settings.band[3];
    ASSERT_FALSE(bands[3].on);
    ASSERT_TRUE(eqimport::Apply(line.session, bands));
    // Slots 0 and 1 share a group, so LINK carries the bands to both although slot 0 alone is
    // selected.
    for (int slot : {0, 1})
        EXPECT_EQ(eqfit::BandsResponse(eqimport::BandsOf(line.session.System().Record(slot))),
                  eqfit::BandsResponse(bands))
            << slot;
    const EqBand after = line.session.System().Record(0).settings.band[3];
    EXPECT_EQ(after.on, 0);
    EXPECT_EQ(after.freq, kept.freq);
    EXPECT_EQ(after.gain, kept.gain);
    EXPECT_NE(eqfit::BandsResponse(eqimport::BandsOf(line.session.System().Record(2))), eqfit::BandsResponse(bands))
        << "group 3 is not linked";
}

} // namespace
