/*
 * Checks the panel that manages up to sixteen loudspeakers: adding and clearing members, choosing
 * the current one, linking groups, and moving settings through the clipboard, projects and
 * presets. The sixteen loudspeaker controls exist from the start; Add makes the next one a member
 * by putting it among the panel's children. A control keeps settings, info and data apart, and
 * several tests check which of these an operation replaces. MakeSystem builds the members, and the
 * results are read from icon values, records or the notices that the owner collects.
 */
#include "panels/SystemPanel.h"

#include "RecordingOwner.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class SystemPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel.Create(&owner, nullptr, skin::kSystemPanelRect, 10);
        panel.Open(); // on screen: its repaints reach the owner
    }

    // A system of `groups.size()` members with these groups.
    void MakeSystem(const std::vector<int>& groups)
    {
        // Emptied first, so that Add starts again at loudspeaker 0 and index i below is the one
        // just added.
        panel.Clear();
        for (std::size_t i = 0; i < groups.size(); ++i) {
            ASSERT_TRUE(panel.Add());
            panel.GetLoudspeaker(static_cast<int>(i)).Info().group = static_cast<std::uint8_t>(groups[i]);
        }
    }

    // In these values 0 is unmarked, 1 is the current loudspeaker and 2 is another member of its
    // group, marked while LINK is on.
    std::vector<float> Icons() const
    {
        std::vector<float> values;
        for (int i = 0; i < panel.GetCount(); ++i)
            values.push_back(panel.GetLoudspeaker(i).GetValue());
        return values;
    }

    // Shown means being a child of the panel; the controls are compared by address.
    bool IsShown(int i) const
    {
        const auto& children = panel.GetChildren();
        return std::find(children.begin(), children.end(), &panel.GetLoudspeaker(i)) != children.end();
    }

    // Changes the button alone. The icon marks stay as they are until another loudspeaker is
    // selected or MarkLinkSwitched is called.
    void SetLink(bool on) { panel.LinkButton().UpdateValue(on ? 1.0f : 0.0f); }

    RecordingOwner owner;
    // The panel is built on this object, so it has to be declared before the panel and destroyed
    // after it.
    CLoudspeakerSystem system;
    CSystemPanel panel{system};
};

TEST_F(SystemPanelTest, BuiltWithTheEditPageChosenAndNoMember)
{
    // Choosing the page raises its notice, so the main window opens the edit page.
    EXPECT_EQ(owner.Brief(), (std::vector<std::string>{"value 99"}));
    EXPECT_EQ(panel.PageSelector().GetValue(), 2.0f);
    EXPECT_EQ(panel.GetCount(), 0);
    EXPECT_EQ(panel.GetCurrent(), -1);
    for (int i = 0; i < kMaxLoudspeakers; ++i) {
        EXPECT_EQ(panel.GetLoudspeaker(i).Info().number, i);
        EXPECT_EQ(panel.GetLoudspeaker(i).GetId(), 100 + i);
        EXPECT_FALSE(IsShown(i));
    }
    const Rect icon5 = panel.GetLoudspeaker(5).GetRect();
    // One column of 49 and one row of 64 on from (25, 236), which fits sixteen icons in a 4 × 4
    // grid.
    EXPECT_EQ(icon5.left, 25 + 49);
    EXPECT_EQ(icon5.top, 236 + 64);
    EXPECT_EQ(panel.FindControl(kIdLink), &panel.LinkButton());
    // Found by its id although no member has been added, so the search does not depend on the
    // control being shown.
    EXPECT_EQ(panel.FindControl(107), &panel.GetLoudspeaker(7));
}

TEST_F(SystemPanelTest, AddStopsAtSixteen)
{
    for (int i = 0; i < kMaxLoudspeakers; ++i) {
        EXPECT_TRUE(panel.Add());
        EXPECT_TRUE(IsShown(i));
        EXPECT_EQ(panel.GetCount(), i + 1);
    }
    const auto children = panel.GetChildren().size();
    EXPECT_FALSE(panel.Add());
    EXPECT_EQ(panel.GetCount(), kMaxLoudspeakers);
    EXPECT_EQ(panel.GetChildren().size(), children);
}

TEST_F(SystemPanelTest, SelectWithoutLink)
{
    MakeSystem({1, 1, 2, 1});
    // Loudspeakers 1 and 3 are in the same group as 0, but with LINK off they stay unmarked.
    panel.Select(0);
    EXPECT_EQ(Icons(), (std::vector<float>{1, 0, 0, 0}));
    panel.Select(3);
    EXPECT_EQ(Icons(), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(panel.GetCurrent(), 3);
    EXPECT_EQ(panel.GetCurrentGroup(), 1);
    EXPECT_EQ(panel.GetCurrentLoudspeaker(), &panel.GetLoudspeaker(3));
}

TEST_F(SystemPanelTest, SelectWithLinkMarksTheGroup)
{
    MakeSystem({1, 1, 2, 1});
    panel.Select(0);
    SetLink(true);
    panel.Select(1);
    EXPECT_EQ(Icons(), (std::vector<float>{2, 1, 0, 2}));
    panel.Select(2);
    EXPECT_EQ(Icons(), (std::vector<float>{0, 0, 1, 0}));
    EXPECT_EQ(panel.GetCurrentGroup(), 2);

    // Selecting the current one again changes nothing, LINK switched or not.
    panel.Select(1);
    SetLink(false);
    owner.events.clear();
    panel.Select(1);
    EXPECT_EQ(Icons(), (std::vector<float>{2, 1, 0, 2}));
    EXPECT_TRUE(owner.Brief().empty());

    // Switching LINK off clears the marks of the current group.
    panel.MarkLinkSwitched(4);
    EXPECT_EQ(Icons(), (std::vector<float>{0, 1, 0, 0}));
    SetLink(true);
    panel.MarkLinkSwitched(4);
    EXPECT_EQ(Icons(), (std::vector<float>{2, 1, 0, 2}));

    // The current loudspeaker moves to group 2 while linked.
    panel.GetLoudspeaker(1).Info().group = 2;
    // The group was written straight into the record, so the panel is now given the new group and
    // told to mark again: 0 and 3 lose their marks and 2 gains one.
    panel.SetCurrentGroup(2);
    panel.MarkGroup(4);
    EXPECT_EQ(Icons(), (std::vector<float>{0, 1, 2, 0}));
}

TEST_F(SystemPanelTest, ClearEmptiesTheSystem)
{
    MakeSystem({0, 0, 0});
    panel.Select(2);
    // The mode shows in three places, the record, the icon's badge and the solo count; each is set
    // here because Clear has to reset them all.
    panel.GetLoudspeaker(1).Data().mode = kModeSoloed;
    panel.SetShownMode(1, kModeSoloed);
    panel.SetSoloCount(1);

    panel.Clear();
    EXPECT_EQ(panel.GetCount(), 0);
    EXPECT_EQ(panel.GetCurrent(), -1);
    EXPECT_EQ(panel.GetSoloCount(), 0);
    EXPECT_EQ(panel.GetCurrentLoudspeaker(), nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(IsShown(i));
        EXPECT_EQ(panel.GetLoudspeaker(i).Data().mode, kModePlaying);
    }
    // Icons come back clean: no stale current mark, no stale badge.
    panel.Add();
    panel.Add();
    panel.Add();
    panel.Select(0);
    EXPECT_EQ(Icons(), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(panel.GetLoudspeaker(1).GetShownMode(), kModePlaying);
}

TEST_F(SystemPanelTest, ClipboardAndReset)
{
    MakeSystem({0, 0});
    panel.Select(0);
    panel.GetLoudspeaker(0).Settings().level = 20;
    const auto before = panel.GetLoudspeaker(0).Settings();
    panel.Select(1);
    panel.PasteSettings(); // before any copy: nothing
    EXPECT_EQ(panel.GetLoudspeaker(1).Settings(), LoudspeakerSettings::Default());

    panel.Select(0);
    panel.CopySettings();
    panel.GetLoudspeaker(0).Settings().level = 30; // the clipboard is a copy
    panel.Select(1);
    panel.PasteSettings();
    EXPECT_EQ(panel.GetLoudspeaker(1).Settings(), before);

    // The name belongs to the info record, which a reset of the settings leaves alone.
    panel.GetLoudspeaker(1).Info().SetName("Keep me");
    panel.ResetSettings();
    EXPECT_EQ(panel.GetLoudspeaker(1).Settings(), LoudspeakerSettings::Default());
    EXPECT_EQ(panel.GetLoudspeaker(1).Info().Name(), "Keep me");
}

TEST_F(SystemPanelTest, ProjectReplacesSettingsOnly)
{
    MakeSystem({4, 5});
    panel.GetLoudspeaker(0).Info().SetName("Left");
    panel.GetLoudspeaker(1).Info().SetName("Right");
    panel.SetModel(1, 6);

    LoudspeakerSettings a;
    a.level = 3;
    LoudspeakerSettings b;
    b.delay = 999;
    // Replaces just the settings: names, groups and models survive, and the first member becomes
    // current.
    ASSERT_TRUE(panel.TakeProject({FileResult::Ok, {a, b}}));
    EXPECT_EQ(panel.GetCount(), 2);
    EXPECT_EQ(panel.GetCurrent(), 0);
    EXPECT_EQ(panel.GetLoudspeaker(0).Settings(), a);
    EXPECT_EQ(panel.GetLoudspeaker(1).Settings(), b);
    EXPECT_EQ(panel.GetLoudspeaker(0).Info().Name(), "Left");
    EXPECT_EQ(panel.GetLoudspeaker(1).Info().group, 5);
    EXPECT_EQ(panel.GetLoudspeaker(1).Data().model, 6);
    EXPECT_EQ(panel.ProjectMembers(), (std::vector<LoudspeakerSettings>{a, b}));
}

TEST_F(SystemPanelTest, ProjectEdgeCases)
{
    MakeSystem({0, 0, 0});
    panel.Select(1);
    EXPECT_TRUE(panel.TakeProject({FileResult::Ok, {}}));
    EXPECT_EQ(panel.GetCount(), 0);
    EXPECT_EQ(panel.GetCurrent(), 0); // current although no member

    // A format error is reported as false, yet the two members that came with it are taken over
    // and none of them is current.
    EXPECT_FALSE(panel.TakeProject({FileResult::FormatError, {LoudspeakerSettings{}, LoudspeakerSettings{}}}));
    EXPECT_EQ(panel.GetCount(), 2);
    EXPECT_EQ(panel.GetCurrent(), -1);

    // One more than the panel can hold: the first sixteen count as a success and the last is
    // dropped.
    EXPECT_TRUE(panel.TakeProject({FileResult::Ok, std::vector<LoudspeakerSettings>(17)}));
    EXPECT_EQ(panel.GetCount(), 16);
}

TEST_F(SystemPanelTest, PresetFromFiveIntoTwo)
{
    MakeSystem({0, 0, 1, 0, 0, 3});
    auto& five = panel.GetLoudspeaker(5);
    five.Info().SetName("Delay tower");
    five.Settings().delay = 4321;
    five.Data().mode = kModeMuted;
    // Name, delay, mode, status and model all differ from a fresh loudspeaker, so the import shows
    // whether it carries each of them.
    five.Data().status = {1, 2, 3, 4};
    panel.SetModel(5, 4);
    panel.Select(5);
    const auto exported = panel.ExportPreset();
    ASSERT_TRUE(exported.has_value());
    EXPECT_EQ(exported->id, 105);
    EXPECT_EQ(exported->value, kIconCurrent);
    EXPECT_EQ(exported->info.number, 5);

    const Rect iconBefore = panel.GetLoudspeaker(2).GetRect();
    panel.Select(2);
    // Going through the bytes checks the stored form as well. The import lands in the current
    // loudspeaker, 2, which keeps its own number, id and place although the record says 5 and 105.
    ASSERT_TRUE(panel.ImportPreset(PresetRecord::Read(exported->Bytes())));
    const auto& two = panel.GetLoudspeaker(2);
    EXPECT_EQ(two.Info().number, 2);
    EXPECT_EQ(two.Info().Name(), "Delay tower");
    EXPECT_EQ(two.Info().group, 3);
    EXPECT_EQ(two.Settings(), five.Settings());
    EXPECT_EQ(two.Data().model, 4);
    EXPECT_EQ(two.Data().mode, kModeMuted);
    EXPECT_EQ(two.Data().status, five.Data().status);
    EXPECT_EQ(two.GetId(), 102);
    EXPECT_EQ(two.GetRect(), iconBefore);
    EXPECT_EQ(two.GetImage(), five.GetImage());
    // Loudspeaker 2 was in group 1, so the panel's current group has to follow the imported one.
    EXPECT_EQ(panel.GetCurrentGroup(), 3);

    panel.Clear();
    // Export and import both work on the current loudspeaker, and after Clear there is none.
    EXPECT_FALSE(panel.ExportPreset().has_value());
    EXPECT_FALSE(panel.ImportPreset(*exported));
}

TEST_F(SystemPanelTest, IconNotices)
{
    MakeSystem({0, 0, 0, 0});
    const auto& icon = panel.GetLoudspeaker(3);
    const int x = icon.GetLeft() + 10;
    const int y = icon.GetTop() + 10;
    owner.events.clear();
    panel.OnLButtonDown(1, x, y);
    panel.OnLButtonUp(0, x, y);
    EXPECT_EQ(owner.Brief(), (std::vector<std::string>{"down 103", "up 103", "click 103"}));

    owner.events.clear();
    // Two calls with the same mode follow, and only the first may repaint, hence one more than
    // this count.
    const std::size_t repaints = owner.repaints.size();
    panel.SetShownMode(3, kModeMuted);
    panel.SetShownMode(3, kModeMuted);
    EXPECT_EQ(panel.GetLoudspeaker(3).GetShownMode(), kModeMuted);
    EXPECT_EQ(owner.repaints.size(), repaints + 1);
}

TEST_F(SystemPanelTest, UnknownModelGetsTheGenericPicture)
{
    // No member has been added here: SetModel works on the controls whether or not they are shown.
    panel.SetModel(0, 3);
    CSkinImage* generic = panel.GetLoudspeaker(0).GetImage();
    EXPECT_EQ(generic, panel.GetLoudspeaker(1).GetImage()); // models 0 and 3 share a picture
    panel.SetModel(0, 200);
    // The unknown number is stored as given; only the picture falls back to the generic one.
    EXPECT_EQ(panel.GetLoudspeaker(0).Data().model, 200);
    EXPECT_EQ(panel.GetLoudspeaker(0).GetImage(), generic);
    panel.SetModel(0, 7);
    EXPECT_NE(panel.GetLoudspeaker(0).GetImage(), generic);
}

} // namespace
