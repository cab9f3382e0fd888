// The system session without any window: two listeners stand for the edit
// page and for a second client (trx-ctl, a remote), and the simulated
// loudspeakers answer on the other end of the fake line.
#include "comm/Messages.h"
#include "model/Payloads.h"
#include "SimulatedSession.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Frames = std::vector<Bytes>;

// Every notice, in words.
struct Recorder final : ISessionListener {
    // In the order of arrival, which tests compare as a whole list or by its first and last entry.
    std::vector<std::string> heard;
    // Answers come with every poll: kept apart.
    std::vector<int> answered;
    void OnParameterChanged(int slot, ParameterId parameter, int band) override
    {
        heard.push_back("param " + std::to_string(slot) + " " + Describe(parameter).Name(band));
    }
    void OnRecordChanged(int slot) override { heard.push_back("record " + std::to_string(slot)); }
    void OnModeChanged(int slot) override { heard.push_back("mode " + std::to_string(slot)); }
    void OnAnsweringChanged(int slot) override { answered.push_back(slot); }
    void OnMembersChanged() override { heard.push_back("members"); }
    void OnMemberAdded(int slot) override { heard.push_back("added " + std::to_string(slot)); }
    void OnScanEnded() override { heard.push_back("scan ended"); }
    void OnLineEvent(int event) override { heard.push_back("line " + std::to_string(event)); }
    // An exact match of the whole text, so "record 1" is not found in "record 10".
    bool Heard(const std::string& what) const { return std::find(heard.begin(), heard.end(), what) != heard.end(); }
};

// Both listeners hang on one session and have to hear the same, whichever of them an edit stands
// for.
struct SystemSessionTest : ::testing::Test, SimulatedSession {
    Recorder page;
    Recorder remote;
    std::vector<std::vector<std::string>> scanHeard;

    void SetUp() override
    {
        session.AddListener(&page);
        session.AddListener(&remote);
        ASSERT_TRUE(ConnectAndScan());
        ASSERT_EQ(System().GetCount(), 3);
        // Copied before Forget clears both lists, as the scan runs here in SetUp and its notices
        // would otherwise be lost to the test that checks them.
        scanHeard = {page.heard, remote.heard};
        Forget();
    }
    void TearDown() override { session.RemoveListener(&remote); }

    CLoudspeakerSystem& System() { return session.System(); }
    LoudspeakerData& Record(int i) { return System().Record(i); }
    void Forget()
    {
        page.heard.clear();
        remote.heard.clear();
        page.answered.clear();
        remote.answered.clear();
        // Called for its effect alone: it takes the frames sent so far, so the next Sent() returns
        // only later ones.
        Sent();
    }
};

TEST_F(SystemSessionTest, TheScanToldEveryListenerOfEachMember)
{
    // Only the first and last notices have a fixed place; the members between them may come in any
    // order.
    for (const std::vector<std::string>& heard : scanHeard) {
        EXPECT_EQ(heard.front(), "members");
        for (const char* added : {"added 0", "added 1", "added 2"})
            EXPECT_NE(std::find(heard.begin(), heard.end(), added), heard.end()) << added;
        EXPECT_EQ(heard.back(), "scan ended");
    }
    EXPECT_EQ(System().GetCurrent(), 2) << "the last one found is current";
}

TEST_F(SystemSessionTest, AnEditFromEitherClientIsInTheRecordAtOnceGoesOutOnceAndEveryoneHearsIt)
{
    struct Case {
        bool link;
        DeviceAddress to;
        std::vector<int> reached;
    };
    // With LINK off the edit goes to ID 0 and reaches slot 0. With it on, the one frame to 0x7F in
    // group 0 reaches slots 0 and 1. Slot 2 is in neither list and has to stay at 18.
    const Case cases[] = {{false, {0, 0}, {0}}, {true, {0x7F, 0}, {0, 1}}};
    int gain = 24;
    for (const Case& c : cases) {
        session.SetLink(c.link);
        session.Select(0);
        for (Recorder* client : {&page, &remote}) {
            Forget();
            static_cast<void>(client); // either client calls the same session
            // A new value for each edit, 25 and 26 without LINK and 27 and 28 with it, so no edit
            // repeats what the record already holds.
            ++gain;
            ASSERT_TRUE(session.Edit(ParameterId::BandGain, 2, gain));
            // In the records before anything is on the line.
            for (int slot : {0, 1, 2}) {
                const bool reached = std::find(c.reached.begin(), c.reached.end(), slot) != c.reached.end();
                EXPECT_EQ(Record(slot).settings.band[2].gain, reached ? gain : 18) << slot << " link " << c.link;
            }
            for (const Recorder* r : {&page, &remote}) {
                std::vector<std::string> expected;
                for (int slot : c.reached)
                    expected.push_back("param " + std::to_string(slot) + " eq3.gain");
                // The whole list is compared, so a second notice for the same slot fails as much
                // as a missing one.
                EXPECT_EQ(r->heard, expected) << "link " << c.link;
            }
            // Asked for last, after the records and notices, to show that neither waits for the
            // line. One frame is expected even where two loudspeakers are reached.
            EXPECT_EQ(Sent(), (Frames{messages::SettingsValueSet(c.to, kParamBandGain + 8,
                                                                 static_cast<std::uint16_t>(gain))}));
        }
    }
}

TEST_F(SystemSessionTest, ALinkedGainReachesEachLoudspeakerAsItsOwnBandHearsIt)
{
    // The gain of band 3 for one loudspeaker of group 0, to tell it from a message to the group as
    // a whole.
    const auto gain = [](std::uint8_t id, int value) {
        return messages::SettingsValueSet({id, 0}, kParamBandGain + 8, static_cast<std::uint16_t>(value));
    };
    // Band 3 off on loudspeaker 1 alone: it plays 0 dB.
    session.Select(1);
    session.Edit(ParameterId::BandOn, 2, 0);
    session.Select(0);
    session.SetLink(true);
    Forget();
    ASSERT_TRUE(session.Edit(ParameterId::BandGain, 2, 27));
    EXPECT_EQ(Record(1).settings.band[2].gain, 27) << "its record takes it for when the band is on";
    EXPECT_EQ(Sent(), (Frames{gain(0, 27)})) << "loudspeaker 1 keeps 0 dB";

    // Both off, loudspeaker 1 with a gain of its own; switched on for the group,
    // each plays its own gain.
    session.SetLink(false);
    session.Edit(ParameterId::BandOn, 2, 0);
    session.Select(1);
    session.Edit(ParameterId::BandGain, 2, 20);
    session.Select(0);
    session.SetLink(true);
    Forget();
    ASSERT_TRUE(session.Edit(ParameterId::BandOn, 2, 1));
    // The gains differ, so one message to the group would give one of them the wrong value. Each
    // gets its own: 27 to ID 0 and 20 to ID 1.
    EXPECT_EQ(Sent(), (Frames{gain(0, 27), gain(1, 20)}));

    // Where every member hears the same, one message for the group.
    ASSERT_TRUE(session.Edit(ParameterId::BandGain, 2, 25));
    EXPECT_EQ(Sent(), (Frames{messages::SettingsValueSet({0x7F, 0}, kParamBandGain + 8, 25)}));
    EXPECT_EQ(sim.Find(1)->settings[kParamBandGain + 8], 25);
}

TEST_F(SystemSessionTest, WhatABandCannotBeIsRefusedAndNothingIsSent)
{
    session.Select(0);
    struct Case {
        int band;
        int type;
        bool taken;
    };
    // Band 1 offers low cut to parametric, band 6 parametric to high cut,
    // the others parametric alone.
    const Case cases[] = {{0, 4, false}, {0, 0, true}, {5, 0, false}, {5, 4, true}, {2, 0, false}, {2, 2, true}};
    // The same type can be right for one band and wrong for another: 4 is refused for index 0 and
    // taken for index 5. A refused edit must leave no trace in the record, on the line or with the
    // listeners.
    for (const Case& c : cases) {
        Forget();
        const LoudspeakerSettings before = Record(0).settings;
        EXPECT_EQ(session.Edit(ParameterId::BandType, c.band, c.type), c.taken) << c.band << " " << c.type;
        if (c.taken) {
            EXPECT_EQ(Record(0).settings.band[static_cast<std::size_t>(c.band)].type, c.type);
            EXPECT_EQ(Sent().size(), 1u);
        } else {
            EXPECT_EQ(Record(0).settings, before);
            EXPECT_TRUE(Sent().empty());
            EXPECT_TRUE(page.heard.empty());
        }
    }
}

TEST_F(SystemSessionTest, ARepliedBlockAfterALostLineGoesIntoTheRecordAndReachesEveryone)
{
    // The loudspeaker changed meanwhile (another console, its own panel).
    sim.Find(1)->settings[kParamLevel] = 40;
    line.Unplug();
    timers.Advance(100);
    line.Plug();
    // 2900 ms in all, by which time the line is back, the loudspeakers have been asked again and
    // the answer of ID 1 is in its record.
    timers.Advance(1000 + 3 * 300 + 1000);
    EXPECT_EQ(Record(1).settings.level, 40);
    for (const Recorder* r : {&page, &remote}) {
        EXPECT_TRUE(r->Heard("line " + std::to_string(CSystemSession::kLineLost)));
        EXPECT_TRUE(r->Heard("line " + std::to_string(CSystemSession::kLineBack)));
        EXPECT_TRUE(r->Heard("record 1"));
    }
}

TEST_F(SystemSessionTest, AMemberThatFallsSilentIsShownOfflineAndBackToEveryone)
{
    sim.Find(2)->silent = true;
    // One missed answer is not enough to be shown offline, so 4000 ms pass with the loudspeaker
    // silent.
    timers.Advance(20 * 200);
    EXPECT_TRUE(System().IsShownOffline(2));
    for (const Recorder* r : {&page, &remote})
        EXPECT_NE(std::find(r->answered.begin(), r->answered.end(), 2), r->answered.end());
    // Clears the notices of going offline, so that the one found below can only be that of coming
    // back.
    Forget();
    sim.Find(2)->silent = false;
    timers.Advance(20 * 200);
    EXPECT_FALSE(System().IsShownOffline(2));
    EXPECT_TRUE(System().IsAnswering(2));
    EXPECT_NE(std::find(remote.answered.begin(), remote.answered.end(), 2), remote.answered.end());
}

TEST_F(SystemSessionTest, UndoAndRedoPutTheRecordBackAndSendWhatChanged)
{
    session.Select(0);
    session.TakeBaseline();
    session.BeginGesture("Band 3 Gain");
    session.Edit(ParameterId::BandGain, 2, 27);
    session.EndGesture();
    // Drops the frame and notices of the edit itself, so what follows comes from the undo: the one
    // value that changed, not the whole block.
    Forget();

    ASSERT_NE(session.Undo(), nullptr);
    EXPECT_EQ(Record(0).settings.band[2].gain, 18);
    EXPECT_EQ(Sent(), (Frames{messages::SettingsValueSet({0, 0}, kParamBandGain + 8, 18)}));
    EXPECT_TRUE(remote.Heard("record 0"));

    ASSERT_NE(session.Redo(), nullptr);
    EXPECT_EQ(Record(0).settings.band[2].gain, 27);
    EXPECT_EQ(Sent(), (Frames{messages::SettingsValueSet({0, 0}, kParamBandGain + 8, 27)}));
    // Nothing is left to redo, and a null pointer says so.
    EXPECT_EQ(session.Redo(), nullptr);
}

TEST_F(SystemSessionTest, UndoOfAStepMadeInAWhileBIsHeardSwitchesToAFirst)
{
    session.Select(0);
    session.TakeBaseline();
    // B holds a level of its own.
    session.CompareAB();
    session.BeginGesture("Level");
    session.Edit(ParameterId::Level, 0, 30);
    session.EndGesture();
    session.CompareAB();
    // A step in A, then B heard again.
    session.BeginGesture("Band 3 Gain");
    session.Edit(ParameterId::BandGain, 2, 27);
    session.EndGesture();
    session.CompareAB();
    ASSERT_TRUE(session.CompareSets().HearingB(0));
    const int levelA = Describe(ParameterId::Level).neutral < 0 ? LoudspeakerSettings::Default().level : 0;
    Forget();

    ASSERT_NE(session.Undo(), nullptr);
    EXPECT_FALSE(session.CompareSets().HearingB(0)) << "the loudspeaker plays A again";
    EXPECT_EQ(Record(0).settings.band[2].gain, 18) << "A's step is undone";
    EXPECT_EQ(Record(0).settings.level, levelA);
    EXPECT_EQ(session.CompareSets().Other(0).level, 30) << "B keeps its own level";
    // From B as it played to A as it is now: the level alone.
    EXPECT_EQ(Sent(), (Frames{messages::SettingsValueSet({0, 0}, kParamLevel, static_cast<std::uint16_t>(levelA))}));
    EXPECT_TRUE(page.Heard("record 0"));
}

TEST_F(SystemSessionTest, CopyPasteAndResetGoIntoTheRecordAndOutAsAWholeBlock)
{
    session.Select(0);
    // Makes loudspeaker 0 differ from loudspeaker 1, so that the paste has something to bring
    // across.
    session.Edit(ParameterId::BandGain, 2, 27);
    session.CopySettings();
    session.Select(1);
    Forget();
    session.PasteSettings();
    EXPECT_EQ(Record(1).settings, Record(0).settings);
    EXPECT_EQ(Sent(), (Frames{messages::SettingsBlockSet({1, 0}, SettingsToPayload(Record(1).settings))}));
    // One notice for the whole record, not one for each parameter the block carries.
    EXPECT_EQ(remote.heard, (std::vector<std::string>{"record 1"}));

    Forget();
    session.ResetSettings();
    EXPECT_EQ(Record(1).settings, LoudspeakerSettings::Default());
    EXPECT_EQ(Sent(), (Frames{messages::SettingsBlockSet({1, 0}, SettingsToPayload(LoudspeakerSettings::Default()))}));
    EXPECT_EQ(page.heard, (std::vector<std::string>{"record 1"}));
}

TEST_F(SystemSessionTest, AProjectLoadedReplacesTheMembersForEveryoneAndWaitsToBeSent)
{
    session.Select(0);
    session.TakeBaseline();
    // Leaves a step that could be undone, so the check below shows that loading clears the
    // history.
    session.BeginGesture("Level");
    session.Edit(ParameterId::Level, 0, 30);
    session.EndGesture();
    ProjectContents project;
    project.result = FileResult::Ok;
    LoudspeakerSettings quiet = LoudspeakerSettings::Default();
    quiet.level = 50;
    // Two records for three members, so the count has to drop to 2.
    project.records = {quiet, quiet};
    Forget();

    EXPECT_TRUE(session.TakeProject(project));
    EXPECT_EQ(System().GetCount(), 2);
    EXPECT_EQ(Record(1).settings.level, 50);
    EXPECT_EQ(System().DeviceId(1), 1) << "each slot keeps the ID it answers to";
    EXPECT_FALSE(session.History().CanUndo());
    EXPECT_TRUE(session.Sync().EditedSinceAnswer(0)) << "the loudspeakers have not had these records";
    EXPECT_TRUE(page.Heard("members"));
    EXPECT_TRUE(remote.Heard("members"));
    EXPECT_TRUE(Sent().empty()) << "nothing is sent until asked";
}

} // namespace
