/*
 * Runs edits through a sender on a fake line and compares the bytes that come out with the encoded
 * message expected. The fixture selects a member with ID 2 in group 3, so an unlinked edit is
 * addressed {2, 3} and a linked one {0x7F, 3}. Name, group and information block keep the member's
 * own address even with LINK on. The tests also cover a repeated value and a system with no
 * current loudspeaker.
 */
#include "session/EditSender.h"

#include "FakeLine.h"
#include "model/Payloads.h"

#include <gtest/gtest.h>
#include <vector>

// Where an edit's messages go, without a window.

namespace {

using Bytes = std::vector<std::uint8_t>;

class EditSenderTest : public ::testing::Test, protected FakeLine {
protected:
    void SetUp() override
    {
        // Three members on IDs 2, 6 and 7 of groups 3, 3 and 1; the first is current.
        ASSERT_TRUE(AddFoundMembers(system, {{2, 3}, {6, 3}, {7, 1}}));
        system.Select(0);
        ASSERT_TRUE(Connect());
    }

    // Moves the fake clock on by 10 before taking the bytes, so that output waiting on a timer is
    // included. Taking empties the buffer: a call returns only what came since the one before.
    Bytes Sent()
    {
        timers.Advance(10);
        return serial.TakeWritten();
    }

    CLoudspeakerSystem system;
    CEditSender sender{line, system};
};

TEST_F(EditSenderTest, EditsGoToTheCurrentLoudspeakerOrWithLinkToItsGroup)
{
    const struct {
        const char* what;
        bool link;
        void (*send)(CEditSender&);
        line::Message message;
    } cases[] = {
        {"a settings value", false, [](CEditSender& s) { s.SettingsValue(12, 24); },
         line::SettingsValueSet{{2, 3}, 12, 24}},
        {"a settings value, linked", true, [](CEditSender& s) { s.SettingsValue(12, 25); },
         line::SettingsValueSet{{0x7F, 3}, 12, 25}},
        {"an information byte, linked", true, [](CEditSender& s) { s.InfoValue(22, 1); },
         line::InfoValueSet{{0x7F, 3}, 22, 1}},
        {"the preset, linked", true, [](CEditSender& s) { s.Preset(2); }, line::InfoValueSet{{0x7F, 3}, 23, 2}},
        {"filters clear, linked", true, [](CEditSender& s) { s.FiltersClear(); }, line::FiltersClear{{0x7F, 3}}},
        {"the name, alone whatever LINK says", true, [](CEditSender& s) { s.Name("MID"); },
         line::NameSet{{2, 3}, "MID"}},
        {"the group, alone", true, [](CEditSender& s) { s.Group(4); }, line::GroupSet{{2, 3}, 4}},
        {"the information block, alone", true, [](CEditSender& s) { s.InfoBlock(); }, line::InfoBlockSet{{2, 3}, {}}},
    };
    for (const auto& c : cases) {
        system.SetLink(c.link);
        c.send(sender);
        line::Message expected = c.message;
        // The table leaves this payload empty because it depends on the current record; it is
        // filled in here before encoding.
        if (auto* block = std::get_if<line::InfoBlockSet>(&expected))
            block->payload = InfoToPayload(system.Record(0).info);
        EXPECT_EQ(Sent(), line::Encode(expected)) << c.what;
    }
    system.SetLink(true);
    sender.SettingsBlock();
    EXPECT_EQ(Sent(), line::Encode(line::SettingsBlockSet{{0x7F, 3}, SettingsToPayload(system.Record(0).settings)}));
}

TEST_F(EditSenderTest, ASingleValueThatRepeatsGoesOutAgainOnlyAfterAnythingElse)
{
    sender.SettingsValue(33, 5);
    EXPECT_FALSE(Sent().empty());
    sender.SettingsValue(33, 5);
    EXPECT_TRUE(Sent().empty()) << "the loudspeaker has it";
    // The preset may change every value: the same level goes out again.
    sender.Preset(1);
    // Drops the preset's own message, so that the comparison below sees the level alone.
    Sent();
    sender.SettingsValue(33, 5);
    EXPECT_EQ(Sent(), line::Encode(line::SettingsValueSet{{2, 3}, 33, 5}));
}

TEST_F(EditSenderTest, NothingGoesOutWithoutACurrentLoudspeaker)
{
    // The line stays connected, so the silence below comes from having no current loudspeaker.
    system.Clear();
    sender.SettingsValue(12, 24);
    sender.InfoValue(22, 1);
    sender.Preset(1);
    sender.FiltersClear();
    sender.Name("X");
    sender.Group(2);
    sender.SettingsBlock();
    sender.InfoBlock();
    sender.Crossover(32, 10, {});
    EXPECT_TRUE(Sent().empty());
}

} // namespace
