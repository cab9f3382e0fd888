// The table before a project goes to the loudspeakers, on the fake platform:
// what each row says, a record of the other crossover kind refused, then
// sent where the user overrode its row and nowhere else.
#include "SimulatedSession.h"
#include "comm/Messages.h"
#include "model/Parameters.h"
#include "model/Payloads.h"

#include <gtest/gtest.h>

namespace {

SimOptions ThreeTops()
{
    SimOptions options = SimulatedSession::ThreeLoudspeakers();
    options.models = {1, 1, 1};
    options.names = {"Left", "Right", "Centre"};
    return options;
}

struct ProjectSendingTest : ::testing::Test, SimulatedSession {
    ProjectSendingTest() : SimulatedSession(ThreeTops()) {}
    CProjectSending sending{timers, dialogs, session.Line(), {}};
    std::vector<LoudspeakerSettings> records;
    ProjectCompanion companion;

    void SetUp() override
    {
        ASSERT_TRUE(ConnectAndScan());
        session.StopPolling();
        Sent();
        // Each record its own level; the third saved from a subwoofer.
        records = session.System().ProjectMembers();
        for (std::size_t k = 0; k < records.size(); ++k)
            records[k].level = static_cast<std::uint8_t>(40 + k);
        companion.records = {{0, "Left", 0, 1, ""}, {1, "Right", 0, 1, ""}, {2, "Centre", 3, 4, ""}};
    }
    // Sends with the table answered by `overrides`; the frames to each ID.
    std::vector<std::vector<Bytes>> SendWith(std::vector<int> overrides)
    {
        dialogs.projectSendAnswers = {overrides};
        ProjectSendOptions options;
        options.companion = &companion;
        options.held = session.HeldSettings();
        EXPECT_TRUE(sending.Start(records, session.System().FoundLoudspeakersWithModels(), false, options));
        std::vector<std::vector<Bytes>> to(3);
        for (const Bytes& f : Sent(2000))
            if (f.size() > 8 && f[2] < 3 && f[6] == 0x02)
                to[f[2]].push_back(f);
        return to;
    }
    static Bytes Level(std::uint8_t id, std::uint8_t group, int level)
    {
        return messages::SettingsValueSet({id, group}, kParamLevel, static_cast<std::uint16_t>(level));
    }
};

TEST_F(ProjectSendingTest, TheOtherCrossoverKindIsAnErrorUntilItsRowIsOverridden)
{
    const SettingsPayload centre = sim.Find(2)->settings;
    const auto to = SendWith({});
    ASSERT_EQ(dialogs.projectSendTables.size(), 1U);
    const ProjectSendTable& table = dialogs.projectSendTables[0];
    EXPECT_EQ(table.caption, CProjectSending::kCaption);
    ASSERT_EQ(table.rows.size(), 3U);
    const ProjectSendTable::Row& sub = table.rows[2];
    EXPECT_EQ(sub.record, "3");
    EXPECT_EQ(sub.savedFrom, "ID 2, Centre, model 4");
    EXPECT_EQ(sub.loudspeaker, "ID 2 (Centre) model 1");
    EXPECT_EQ(sub.how, "by ID");
    EXPECT_EQ(sub.changes, "1 setting changes (level)");
    EXPECT_TRUE(sub.refused);
    EXPECT_FALSE(table.rows[0].refused);
    EXPECT_EQ(table.rows[0].loudspeaker, "ID 0 (Left) model 1");
    // Only each level, and nothing to the refused one.
    EXPECT_EQ(to[0], (std::vector<Bytes>{Level(0, 0, 40)}));
    EXPECT_EQ(to[1], (std::vector<Bytes>{Level(1, 0, 41)}));
    EXPECT_TRUE(to[2].empty());
    EXPECT_EQ(sim.Find(2)->settings, centre);
    EXPECT_NE(dialogs.messages.back().text.find("Not sent, the other crossover kind: record 3."), std::string::npos)
        << dialogs.messages.back().text;

    // Overridden for its row: it goes too.
    const auto again = SendWith({2});
    EXPECT_FALSE(dialogs.projectSendTables.back().rows[0].overridden);
    EXPECT_EQ(again[2], (std::vector<Bytes>{Level(2, 3, 42)}));
    EXPECT_EQ(dialogs.messages.back().text.find("Not sent"), std::string::npos) << dialogs.messages.back().text;
}

TEST_F(ProjectSendingTest, CancelledTableSendsNothing)
{
    dialogs.projectSendAnswers = {std::nullopt};
    ProjectSendOptions options;
    options.companion = &companion;
    EXPECT_FALSE(sending.Start(records, session.System().FoundLoudspeakersWithModels(), false, options));
    EXPECT_TRUE(Sent(2000).empty());
}

} // namespace
