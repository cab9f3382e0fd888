/*
 * Presses and releases buttons through a CPanel whose owner records what reaches it, then checks
 * the value, the strip frame on show and the notices in order. Mouse positions are given in panel
 * coordinates, while the notices carry them relative to the control. ShownFrame counts from 1 and
 * gives 0 when nothing is drawn. The panel and the owner live in the fixture, so controls made
 * inside a loop have to be detached before they go.
 */
#include "RecordingOwner.h"
#include "TestImages.h"
#include "platform/WindowHost.h"
#include "ui/CycleButton.h"
#include "ui/Lamp.h"
#include "ui/PushButton.h"
#include "ui/SegmentSelector.h"
#include "ui/StateImage.h"
#include "ui/ToggleButton.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Notices = std::vector<std::string>;

// Buttons at (20, 10) of a panel; clicks in panel coordinates.
struct ButtonFixture : ::testing::Test {
    void SetUp() override
    {
        CreatePanel(panel, owner, Rect::FromSize(0, 0, 300, 100));
        AdoptStrip(strip, 6, 30, 20);
    }
    // The clear comes last, so notices and repaints from creating, presetting and adding the
    // control do not count. It leaves the owner's focus as it is.
    template <class T> void Attach(T& control)
    {
        panel.AddChild(&control);
        owner.Clear();
    }
    // The default point is (5, 5) inside a control at (20, 10). A release passes no flags, as the
    // button is up by then.
    void Press(int x = 25, int y = 15) { panel.OnLButtonDown(kMouseLeft, x, y); }
    void Release(int x = 25, int y = 15) { panel.OnLButtonUp(0, x, y); }
    static constexpr int kOutsideX = 200;

    RecordingOwner owner;
    CPanel panel;
    CSkinImage strip;
};

TEST_F(ButtonFixture, PushButtonStepsOnEveryReleaseAndWraps)
{
    struct Case {
        float start;
        bool inside;
        float after;
    };
    // 100 wraps to 0, and 4 becomes 5 whether the release is inside or outside the button.
    for (const Case c : std::vector<Case>{{100.0f, true, 0.0f}, {4.0f, true, 5.0f}, {4.0f, false, 5.0f}}) {
        CPushButton button;
        button.Create(&panel, &strip, 20, 10, 0, 3);
        button.SetValue(c.start);
        Attach(button);
        EXPECT_EQ(ShownFrame(button), 1);
        Press();
        EXPECT_EQ(ShownFrame(button), 2);
        Release(c.inside ? 25 : kOutsideX);
        EXPECT_EQ(button.GetValue(), c.after);
        EXPECT_EQ(owner.Notices(), (Notices{"value 3", "click 3"})) << c.start << " " << c.inside;
        EXPECT_EQ(ShownFrame(button), 1);
        EXPECT_EQ(owner.focus, &button);
        // The button ends with this pass of the loop while the panel lives on, so the panel must
        // drop it.
        panel.RemoveChild(&button);
        // The owner calls KillFocus on the old focus control when a new one takes over; left set,
        // this would point to a destroyed button.
        owner.focus = nullptr;
    }
}

TEST_F(ButtonFixture, ToggleFlipsOnAClickInsideOnly)
{
    CToggleButton toggle;
    toggle.Create(&panel, &strip, 20, 10, 0, 7);
    Attach(toggle);
    EXPECT_EQ(toggle.GetMaximum(), 1.0f);
    EXPECT_EQ(ShownFrame(toggle), 1);

    Press(22, 12);
    // Frame 3 is the pressed look of a toggle that is off; frames 1 and 2 are off and on.
    EXPECT_EQ(ShownFrame(toggle), 3);
    Release(kOutsideX, 12);
    EXPECT_EQ(toggle.GetValue(), 0.0f);
    EXPECT_FALSE(toggle.IsHeld());
    EXPECT_EQ(ShownFrame(toggle), 1);
    // Control coordinates: 22 - 20 = 2 and 12 - 10 = 2 on the press, 200 - 20 = 180 on the
    // release. No value or click follows a release outside.
    EXPECT_EQ(owner.Notices(), (Notices{"down 7 1 2 2", "up 7 0 180 2"}));

    owner.Clear();
    Press();
    Release();
    EXPECT_EQ(toggle.GetValue(), 1.0f);
    EXPECT_EQ(ShownFrame(toggle), 2);
    EXPECT_EQ(owner.Notices(), (Notices{"down 7 1 5 5", "up 7 0 5 5", "value 7", "click 7"}));

    Press();
    Release();
    EXPECT_EQ(toggle.GetValue(), 0.0f);
}

TEST_F(ButtonFixture, CycleAdvancesOnEveryReleaseClicksOnlyInside)
{
    struct Case {
        bool inside;
        Notices notices;
    };
    for (const Case& c : std::vector<Case>{{true, {"value 9", "click 9"}}, {false, {"value 9"}}}) {
        CCycleButton cycle;
        cycle.Create(&panel, &strip, 6, 20, 10, 0, 9);
        EXPECT_EQ(cycle.GetMaximum(), 5.0f);
        // Starts on the last of the six values, so a single step covers the wrap from 5 to 0.
        cycle.SetValue(5.0f);
        Attach(cycle);
        EXPECT_EQ(ShownFrame(cycle), 6);
        Press();
        EXPECT_EQ(ShownFrame(cycle), 6); // no pressed frame
        Release(c.inside ? 25 : kOutsideX);
        EXPECT_EQ(cycle.GetValue(), 0.0f);
        EXPECT_EQ(ShownFrame(cycle), 1);
        EXPECT_EQ(owner.Notices(), c.notices) << c.inside;
        panel.RemoveChild(&cycle);
        owner.focus = nullptr;
    }
}

TEST_F(ButtonFixture, DisabledButtonsIgnoreTheMouse)
{
    CPushButton push;
    push.Create(&panel, &strip, 20, 10, 0, 1);
    CToggleButton toggle;
    toggle.Create(&panel, &strip, 60, 10, 0, 2);
    CCycleButton cycle;
    cycle.Create(&panel, &strip, 3, 100, 10, 0, 3);
    for (CControl* c : std::vector<CControl*>{&push, &toggle, &cycle}) {
        panel.AddChild(c);
        c->Disable();
    }
    owner.Clear();
    // The controls start at x 20, 60 and 100, so each point lies 5 pixels inside one of them.
    for (const int x : {25, 65, 105}) {
        Press(x, 15);
        panel.OnMouseMove(0, x, 15);
        Release(x, 15);
    }
    EXPECT_TRUE(owner.Notices().empty());
    // Notices() leaves mouse moves out, so they are counted separately.
    EXPECT_EQ(owner.Count("move"), 0);
    EXPECT_EQ(push.GetValue() + toggle.GetValue() + cycle.GetValue(), 0.0f);
}

TEST_F(ButtonFixture, PushButtonDisabledWhileHeldShowsItsNormalFrameAgain)
{
    CPushButton push;
    push.Create(&panel, &strip, 20, 10, 0, 1);
    Attach(push);
    Press();
    // Disabled between press and release: the release must neither step the value nor leave the
    // button held.
    push.Disable();
    Release();
    EXPECT_FALSE(push.IsHeld());
    EXPECT_EQ(ShownFrame(push), 1);
    EXPECT_TRUE(owner.Notices().empty());
}

TEST_F(ButtonFixture, SegmentSelectorSelectsTheSegmentUnderThePress)
{
    CSkinImage segments;
    AdoptStrip(segments, 3, 100, 10);
    CSegmentSelector selector;
    selector.Create(&panel, &segments, 20, 10, 0, 4, 11);
    Attach(selector);
    EXPECT_EQ(selector.SegmentWidth(), 25);

    struct Case {
        int x;
        float value;
        int valueNotices;
    };
    // The cases share one selector, so their order matters. Position 74 lies in segment 74 / 25 +
    // 1 = 3; pressing it again changes nothing and sends no value notice. The last case leaves
    // segment 2 selected for the frame checks below.
    for (const Case c : std::vector<Case>{{74, 3.0f, 1}, {74, 3.0f, 0}, {99, 4.0f, 1}, {0, 1.0f, 1}, {25, 2.0f, 1}}) {
        owner.Clear();
        Press(20 + c.x, 15);
        Release(20 + c.x, 15);
        EXPECT_EQ(selector.GetValue(), c.value) << c.x;
        EXPECT_EQ(owner.Count("value"), c.valueNotices) << c.x;
        EXPECT_EQ(owner.Count("click"), 0);
    }
    // Segment 2 (x 25..49) comes from frame 3, the rest from frame 1.
    EXPECT_EQ(ShownFrame(selector, 24, 5), 1);
    EXPECT_EQ(ShownFrame(selector, 25, 5), 3);
    EXPECT_EQ(ShownFrame(selector, 49, 5), 3);
    EXPECT_EQ(ShownFrame(selector, 50, 5), 1);
    // Value 0 selects no segment, so the whole control comes from frame 1.
    selector.SetValue(0.0f);
    EXPECT_EQ(ShownFrame(selector, 30, 5), 1);
    // Pressing does not take the focus.
    EXPECT_EQ(owner.focus, nullptr);
}

TEST_F(ButtonFixture, SegmentWidthIsTheWholeQuotient)
{
    CSkinImage segments;
    AdoptStrip(segments, 3, 100, 10);
    CSegmentSelector selector;
    selector.Create(&panel, &segments, 20, 10, 0, 3, 11);
    Attach(selector);
    // 100 / 3 gives 33, so pixel 99 would count as a fourth segment, 99 / 33 + 1 = 4, and has to
    // be held to 3.
    EXPECT_EQ(selector.SegmentWidth(), 33);
    Press(20 + 99, 15); // the remainder pixel still selects the last segment
    EXPECT_EQ(selector.GetValue(), 3.0f);
}

TEST_F(ButtonFixture, StateImageShowsValuePlusOneAndTakesNoFocus)
{
    CStateImage state;
    state.Create(&panel, &strip, Rect::FromSize(20, 10, 30, 20), 0, 12);
    Attach(state);
    for (const int v : {0, 3, 5}) {
        state.SetValue(static_cast<float>(v));
        EXPECT_EQ(ShownFrame(state), v + 1);
    }
    state.SetValue(6.0f); // past the last frame: nothing drawn
    EXPECT_EQ(ShownFrame(state), 0);
    owner.Clear();
    Press();
    Release();
    EXPECT_EQ(owner.focus, nullptr);
    EXPECT_TRUE(owner.Notices().empty());
}

TEST_F(ButtonFixture, LampSwitchesWithoutNoticeAndShowsMoreFramesWithAHigherMaximum)
{
    CLamp lamp;
    lamp.Create(&panel, &strip, 20, 10, 0, 13);
    Attach(lamp);
    EXPECT_EQ(lamp.GetRect(), Rect::FromSize(20, 10, 30, 20));
    EXPECT_EQ(lamp.GetMaximum(), 1.0f);
    EXPECT_EQ(ShownFrame(lamp), 1);
    lamp.SwitchOn();
    EXPECT_EQ(lamp.GetValue(), 1.0f);
    EXPECT_EQ(ShownFrame(lamp), 2);
    lamp.SwitchOff();
    EXPECT_EQ(ShownFrame(lamp), 1);
    EXPECT_TRUE(owner.Notices().empty());
    // One repaint for each switch, on and off.
    EXPECT_EQ(owner.repaints.size(), 2u);

    // Cut to the maximum of 1, but still a change from 0, so it sends the first of the two value
    // notices counted below.
    lamp.SetValue(2.0f);
    EXPECT_EQ(lamp.GetValue(), 1.0f);
    lamp.SetMaximum(2.0f);
    lamp.SetValue(2.0f);
    EXPECT_EQ(ShownFrame(lamp), 3);
    EXPECT_EQ(owner.Count("value"), 2);
}

} // namespace
