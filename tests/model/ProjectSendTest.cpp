/*
 * Pairs the records of a Project with loudspeakers by position and sends them one block at a time,
 * checking every stage. The table test builds both sides with two helpers, compares question and
 * total, then lets the static Run drive a whole send through callbacks that log blocks and
 * progress. The second test steps a send by hand with Next and then stops a Run early. The result
 * text is built from the outcome, so both are checked together.
 */
#include "model/ProjectSend.h"

#include <gtest/gtest.h>

namespace {

std::vector<LoudspeakerSettings> Records(int n)
{
    // Levels count up from 10, so record 0 holds 10 and record 1 holds 11. With the small counts
    // used here no two records share a payload, and a block built from the wrong record fails the
    // payload comparison.
    std::vector<LoudspeakerSettings> records(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        records[static_cast<std::size_t>(k)].level = static_cast<std::uint8_t>(10 + k);
    return records;
}

// Slot k answers to the given device IDs, each in group 3 and named after it.
std::vector<ProjectSendTarget> Found(std::vector<int> devices)
{
    std::vector<ProjectSendTarget> found;
    for (std::size_t k = 0; k < devices.size(); ++k)
        found.push_back({static_cast<int>(k), {static_cast<std::uint8_t>(devices[k]), 3}, "SPK" + std::to_string(k)});
    return found;
}

// One row of the table. sentSlots is the expected record and the expected slot at once, because
// the two must be equal. The index lists count from 0, while the texts number records and rows
// from 1.
struct Case {
    const char* what;
    int records;
    std::vector<int> devices;
    std::vector<int> sentSlots;
    std::vector<int> recordsLeft;
    std::vector<int> loudspeakersLeft;
    const char* question;
    const char* result;
};

TEST(ProjectSend, RecordKGoesToSlotKWhateverTheCounts)
{
    const Case cases[] = {
        {"as many",
         2,
         {0, 2},
         {0, 1},
         {},
         {},
         "Send 2 records of the Project to 2 loudspeakers?\n\nRecord 1 goes to the loudspeaker in row 1, record 2 to "
         "the one in row 2, and so on; each loudspeaker's settings are replaced.",
         "Sent to 2 loudspeakers:\nrecord 1 to ID 0 (SPK0)\nrecord 2 to ID 2 (SPK1)"},
        {"fewer loudspeakers",
         3,
         {5},
         {0},
         {1, 2},
         {},
         "Send 3 records of the Project to 1 loudspeaker?\n\nRecord 1 goes to the loudspeaker in row 1, record 2 to "
         "the one in row 2, and so on; each loudspeaker's settings are replaced.\nrecords 2, 3: no loudspeaker, not "
         "sent.",
         "Sent to 1 loudspeaker:\nrecord 1 to ID 5 (SPK0)\nLeft over, no loudspeaker: records 2, 3."},
        {"more loudspeakers",
         1,
         {5, 15, 7},
         {0},
         {},
         {1, 2},
         "Send 1 record of the Project to 3 loudspeakers?\n\nRecord 1 goes to the loudspeaker in row 1, record 2 to "
         "the one in row 2, and so on; each loudspeaker's settings are replaced.\nID 15 (SPK1), ID 7 (SPK2): no "
         "record, settings kept.",
         "Sent to 1 loudspeaker:\nrecord 1 to ID 5 (SPK0)\nLeft over, no record (settings kept): ID 15 (SPK1), ID 7 "
         "(SPK2)."},
        {"none found",
         2,
         {},
         {},
         {0, 1},
         {},
         "Send 2 records of the Project to 0 loudspeakers?\n\nRecord 1 goes to the loudspeaker in row 1, record 2 to "
         "the one in row 2, and so on; each loudspeaker's settings are replaced.\nrecords 1, 2: no loudspeaker, not "
         "sent.",
         "No loudspeaker got a record.\nLeft over, no loudspeaker: records 1, 2."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto records = Records(c.records);
        const auto found = Found(c.devices);
        CProjectSend send(records, found);
        EXPECT_EQ(send.Question(), c.question);
        // Total counts the pairs, which is the smaller of the two counts: 3 records and 1
        // loudspeaker give 1, 2 records and no loudspeaker give 0.
        EXPECT_EQ(send.Total(), static_cast<int>(c.sentSlots.size()));

        std::vector<ProjectSendBlock> blocks;
        std::vector<std::pair<int, int>> progress;
        const ProjectSendOutcome outcome = CProjectSend::Run(
            records, found,
            [&](const ProjectSendBlock& block) {
                blocks.push_back(block);
                return true;
            },
            [&](int done, int total) { progress.emplace_back(done, total); });

        ASSERT_EQ(blocks.size(), c.sentSlots.size());
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const int k = c.sentSlots[i];
            EXPECT_EQ(blocks[i].record, k);
            EXPECT_EQ(blocks[i].slot, k);
            EXPECT_EQ(blocks[i].to.device, c.devices[static_cast<std::size_t>(k)]);
            EXPECT_EQ(blocks[i].to.group, 3);
            EXPECT_EQ(blocks[i].payload, SettingsToPayload(records[static_cast<std::size_t>(k)]));
            // Progress counts from 1: two blocks give (1, 2) and then (2, 2), with no opening (0,
            // 2).
            EXPECT_EQ(progress[i], std::make_pair(static_cast<int>(i) + 1, static_cast<int>(blocks.size())));
        }
        // Leftovers on either side do not make a send incomplete. Even the row without
        // loudspeakers ends complete, with both records left over.
        EXPECT_TRUE(outcome.complete);
        EXPECT_EQ(outcome.recordsLeftOver, c.recordsLeft);
        ASSERT_EQ(outcome.loudspeakersLeftOver.size(), c.loudspeakersLeft.size());
        for (std::size_t i = 0; i < c.loudspeakersLeft.size(); ++i)
            EXPECT_EQ(outcome.loudspeakersLeftOver[i].slot, c.loudspeakersLeft[i]);
        EXPECT_EQ(ProjectSendResultText(outcome), c.result);
    }
}

TEST(ProjectSend, StepsAndAStoppedSend)
{
    const auto records = Records(3);
    CProjectSend send(records, Found({4, 1, 9}));
    EXPECT_EQ(send.Percent(), 0);
    // Next hands out a block and counts it as sent in the same step, so 1 of 3 gives 33 percent
    // with the fraction dropped.
    ASSERT_EQ(send.Next()->to.device, 4);
    EXPECT_EQ(send.Percent(), 33);
    EXPECT_FALSE(send.Outcome().complete);
    EXPECT_EQ(send.Outcome().sent.size(), 1U);

    // A sender that gives up on the second block leaves it and the rest unsent.
    int calls = 0;
    // ++calls < 2 is true for the first block and false for the second. calls then stays at 2,
    // which shows that the third block is not offered after a refusal. The progress callback may
    // be left out.
    const ProjectSendOutcome outcome =
        CProjectSend::Run(records, Found({4, 1, 9}), [&](const ProjectSendBlock&) { return ++calls < 2; });
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(outcome.complete);
    ASSERT_EQ(outcome.sent.size(), 1U);
    EXPECT_EQ(ProjectSendResultText(outcome),
              "Sent to 1 loudspeaker:\nrecord 1 to ID 4 (SPK0)\nThe send stopped before every loudspeaker had its "
              "record.");
}

} // namespace
