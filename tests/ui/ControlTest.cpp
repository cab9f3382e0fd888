/*
 * Checks how a CControl stores and clamps its value, which changes it reports to its owner, and
 * how its layer orders it among a panel's children. The fixture puts a control with id 7 on a
 * panel, and a RecordingOwner collects the resulting notices and repaints. Tests clear the
 * recorder just before the step they measure, so the exact lists and counts that follow belong to
 * that step alone.
 */
#include "ui/Control.h"

#include "RecordingOwner.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct ControlFixture : ::testing::Test {
    void SetUp() override
    {
        // The panel is placed away from the window's origin so that panel and window coordinates
        // differ: the control's corner (10, 20) must come out as (100 + 10, 50 + 20) = (110, 70)
        // in a repaint.
        CreatePanel(panel, owner, Rect::FromSize(100, 50, 200, 100));
        control.Create(&panel, nullptr, Rect::FromSize(10, 20, 30, 40), 0, 7);
        owner.Clear();
    }
    // Declared first, so it is destroyed last, after the panel and control that are wired to it.
    RecordingOwner owner;
    CPanel panel;
    CControl control;
};

TEST_F(ControlFixture, SetValueClampsAndAlwaysNotifies)
{
    struct Case {
        float in;
        float stored;
    };
    // The last value is set twice on purpose: even an unchanged 42.5 must give a notice and a
    // repaint.
    for (const Case c : std::vector<Case>{{150.0f, 100.0f}, {-3.0f, 0.0f}, {42.5f, 42.5f}, {42.5f, 42.5f}}) {
        owner.Clear();
        control.SetValue(c.in);
        EXPECT_EQ(control.GetValue(), c.stored) << c.in;
        EXPECT_EQ(owner.Notices(), std::vector<std::string>{"value 7"}) << c.in;
        // The repaint is the control's rectangle in window coordinates.
        ASSERT_EQ(owner.repaints.size(), 1u);
        EXPECT_EQ(owner.repaints[0], Rect::FromSize(110, 70, 30, 40));
    }
}

TEST_F(ControlFixture, UpdateValueNotifiesOnlyRealChanges)
{
    control.SetValue(150.0f);
    owner.Clear();
    // The value stands at 100 after clamping 150, so neither 100 nor 500 changes it.
    EXPECT_FALSE(control.UpdateValue(100.0f));
    EXPECT_FALSE(control.UpdateValue(500.0f)); // clamps to the stored value
    EXPECT_TRUE(owner.Notices().empty());
    EXPECT_TRUE(owner.repaints.empty());
    EXPECT_TRUE(control.UpdateValue(99.0f));
    EXPECT_EQ(owner.Notices(), std::vector<std::string>{"value 7"});
}

TEST_F(ControlFixture, MovingALimitPastTheValueDragsItAlong)
{
    struct Case {
        float start;
        bool minimum;
        float limit;
        float expected;
        int notices;
    };
    // The last row puts the limit exactly on the value: 20 is still in range, so nothing moves and
    // no notice is due.
    const std::vector<Case> cases{
        {10.0f, true, 20.0f, 20.0f, 1},  {50.0f, false, 30.0f, 30.0f, 1}, {50.0f, true, 20.0f, 50.0f, 0},
        {50.0f, false, 80.0f, 50.0f, 0}, {20.0f, true, 20.0f, 20.0f, 0},
    };
    for (const Case& c : cases) {
        // A fresh control for each row keeps one row's limit from clamping the next row's start
        // value.
        CControl ctl;
        ctl.Create(&panel, nullptr, Rect{}, 0, 3);
        ctl.SetValue(c.start);
        owner.Clear();
        if (c.minimum)
            ctl.SetMinimum(c.limit);
        else
            ctl.SetMaximum(c.limit);
        EXPECT_EQ(ctl.GetValue(), c.expected) << c.start << " " << c.limit;
        EXPECT_EQ(owner.Count("value"), c.notices) << c.start << " " << c.limit;
    }
}

TEST_F(ControlFixture, LimitsAreNotComparedWithEachOther)
{
    // Maximum first, then minimum: with crossed limits the minimum wins.
    control.SetMaximum(10.0f);
    control.SetMinimum(20.0f);
    EXPECT_EQ(control.GetValue(), 20.0f);
    // 15 lies above the maximum and below the minimum. Applying the maximum first gives 10, then
    // the minimum lifts it to 20.
    control.SetValue(15.0f);
    EXPECT_EQ(control.GetValue(), 20.0f);
}

TEST_F(ControlFixture, NotANumberIsStoredAsTheMinimum)
{
    control.SetMinimum(5.0f);
    // NaN fails every ordered comparison, so a careless clamp would let it through. The minimum is
    // 5 so that the result cannot be mistaken for the initial 0.
    control.SetValue(std::nanf(""));
    EXPECT_EQ(control.GetValue(), 5.0f);
}

TEST(Control, WithoutOwnerStaysSilent)
{
    CControl control;
    control.SetValue(5.0f);
    control.NotifyClicked();
    control.Invalidate();
    control.RequestFocus();
    EXPECT_EQ(control.GetValue(), 5.0f);
}

TEST_F(ControlFixture, NoticesCarryTheIdAndArguments)
{
    control.NotifyClicked();
    control.NotifyMouseDown(1, 2, 3);
    control.NotifyMouseUp(0, 4, 5);
    control.NotifyMouseMove(2, 6, 7);
    EXPECT_EQ(owner.events, (std::vector<std::string>{"click 7", "down 7 1 2 3", "up 7 0 4 5", "move 7 2 6 7"}));
    control.SetId(9);
    control.NotifyValueChanged();
    EXPECT_EQ(owner.events.back(), "value 9");
}

TEST_F(ControlFixture, LayerChangeResortsAChildAndRepaintsOnlyOnChange)
{
    CControl other;
    other.Create(&panel, nullptr, Rect::FromSize(0, 0, 5, 5), 5, 8);
    panel.AddChild(&control);
    panel.AddChild(&other);
    ASSERT_EQ(panel.GetChildren(), (std::vector<CWidget*>{&control, &other}));
    owner.Clear();

    // Layer 9 passes the other child's 5, so the order must flip.
    control.SetLayer(9);
    EXPECT_EQ(panel.GetChildren(), (std::vector<CWidget*>{&other, &control}));
    EXPECT_EQ(owner.repaints.size(), 1u);

    owner.Clear();
    control.SetLayer(9);
    EXPECT_TRUE(owner.repaints.empty());
}

TEST_F(ControlFixture, LayerChangeOfAControlNotShownDoesNotAddIt)
{
    // Create gave the control its parent, but AddChild was never called; sorting by layer must not
    // insert it.
    control.SetLayer(3);
    EXPECT_TRUE(panel.GetChildren().empty());
}

} // namespace
