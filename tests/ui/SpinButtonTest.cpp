/*
 * Drives a CSpinButton through its panel with presses and releases, and moves time on with the
 * owner's timers. A press steps the value at once, shows the frame for its half or limit, and
 * starts repeats unless the value is at that limit. Holding makes the repeats come faster and then
 * larger, until the limit or the release. The tests read the value, the frame shown, the notices
 * in the owner and the number of running timers.
 */
#include "ui/SpinButton.h"

#include "RecordingOwner.h"
#include "TestImages.h"
#include "platform/WindowHost.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// A 46 x 20 spin button at (10, 10) with the panel's hit ellipse 23 x 8.
struct SpinFixture : ::testing::Test {
    void SetUp() override
    {
        CreatePanel(panel, owner, Rect::FromSize(0, 0, 100, 100));
        AdoptStrip(strip, 5, 46, 20);
        // The control covers 10,10 to 56,30 with its centre at (33, 20). It steps by 1 and its
        // notices carry the number 3.
        spin.Create(&panel, &strip, 10, 10, 0, 23, 8, 1.0f, 3);
        panel.AddChild(&spin);
        // Drops what the setup itself recorded, so the tests count from zero.
        owner.Clear();
    }
    // The side of the centre column 33 decides the direction: 50 steps up, and 15 in PressLeft
    // steps down.
    void PressRight() { panel.OnLButtonDown(kMouseLeft, 10 + 40, 20); }
    void PressLeft() { panel.OnLButtonDown(kMouseLeft, 10 + 5, 20); }
    void Release() { panel.OnLButtonUp(0, 10 + 23, 20); }

    // The owner holds the timers and is declared first, so it is still there when the spin button
    // is destroyed.
    RecordingOwner owner;
    CPanel panel;
    CSkinImage strip;
    CSpinButton spin;
};

TEST_F(SpinFixture, HitsTheEllipseBorderIncluded)
{
    // Centre (33, 20).
    struct Case {
        int x, y;
        bool hit;
    };
    // A point hits when (dx/23)² + (dy/8)² is at most 1. (50, 25) gives about 0.55 + 0.39 and
    // hits; (50, 27) gives 0.55 + 0.77 and misses. (11, 11) is inside the rectangle but outside
    // the ellipse.
    const std::vector<Case> cases{
        {33, 20, true},  {56, 20, true}, {57, 20, false}, {10, 20, true}, {33, 28, true},
        {33, 29, false}, {33, 12, true}, {11, 11, false}, {50, 25, true}, {50, 27, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spin.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST_F(SpinFixture, PressStepsOnceAndShowsItsHalf)
{
    spin.SetValue(5.0f);
    owner.Clear();
    PressRight();
    EXPECT_EQ(spin.GetValue(), 6.0f);
    EXPECT_EQ(ShownFrame(spin), 3);
    EXPECT_EQ(owner.Notices(), (std::vector<std::string>{"value 3", "edited 3"}));
    EXPECT_EQ(owner.focus, &spin);
    Release();
    EXPECT_EQ(ShownFrame(spin), 1);
    EXPECT_FALSE(spin.IsRepeating());

    PressLeft();
    EXPECT_EQ(spin.GetValue(), 5.0f);
    EXPECT_EQ(ShownFrame(spin), 2);
}

TEST_F(SpinFixture, AtALimitThePressShowsTheLimitFrameAndStillReportsAnEdit)
{
    struct Case {
        float value;
        bool left;
        int frame;
    };
    // The default range is 0 to 100. Pressing outwards at either end changes no value, so there is
    // no "value" notice, just "edited".
    for (const Case c : std::vector<Case>{{0.0f, true, 4}, {100.0f, false, 5}}) {
        spin.SetValue(c.value);
        owner.Clear();
        c.left ? PressLeft() : PressRight();
        EXPECT_EQ(spin.GetValue(), c.value);
        EXPECT_EQ(ShownFrame(spin), c.frame);
        EXPECT_EQ(owner.Notices(), std::vector<std::string>{"edited 3"});
        // No repeats in the limit states.
        owner.timers.Advance(1000);
        EXPECT_EQ(owner.Count("edited"), 1);
        Release();
    }
}

TEST_F(SpinFixture, HoldingRepeatsWithShorteningDelaysAndDoublingSteps)
{
    PressRight();
    EXPECT_EQ(spin.GetValue(), 1.0f);
    // The value after each of these instants.
    struct Step {
        int atMs;
        float value;
    };
    // Ticks come every 30 ms. After the press, steps fall at 240, 360, 420 and 450 ms, the gaps
    // halving from 240 to 30, and then at each tick.
    const std::vector<Step> timeline{
        {210, 1.0f},   {240, 2.0f},  {330, 2.0f}, {360, 3.0f},  {390, 3.0f},
        {420, 4.0f},   {450, 5.0f},  {480, 6.0f}, {930, 21.0f}, // tick 31: the last step of 1
        {960, 23.0f},  {990, 25.0f},                            // steps of 2
        {1860, 83.0f},                                          // tick 62: the last step of 2
        {1890, 87.0f},                                          // steps of 4
    };
    int now = 0;
    for (const Step& s : timeline) {
        // Advance takes a duration, while the table holds times since the press.
        owner.timers.Advance(s.atMs - now);
        now = s.atMs;
        EXPECT_EQ(spin.GetValue(), s.value) << s.atMs << " ms";
    }
    owner.Clear();
    // Five ticks from 87 in steps of 4. The fourth is cut to 100, and the fifth changes nothing
    // but still reports an edit.
    owner.timers.Advance(150); // 91, 95, 99, 100, then the maximum frame
    EXPECT_EQ(spin.GetValue(), 100.0f);
    EXPECT_EQ(spin.GetPressState(), 5);
    EXPECT_EQ(owner.Count("value"), 4);
    EXPECT_EQ(owner.Count("edited"), 5); // one more at the limit, then none
    owner.timers.Advance(300);
    EXPECT_EQ(owner.Count("edited"), 5);

    Release();
    EXPECT_FALSE(spin.IsRepeating());
    // The step had grown to 4 while held; the release puts it back for the next press.
    EXPECT_EQ(spin.GetStep(), 1.0f);
    EXPECT_EQ(owner.timers.RunningCount(), 0);
}

TEST_F(SpinFixture, EveryStepRaisesAnEditedNotice)
{
    // The limit state of this press must not keep the next one, at 50, from repeating.
    PressLeft(); // at 0: frame 4, no repeats
    Release();
    spin.SetValue(50.0f);
    owner.Clear();
    PressLeft();
    owner.timers.Advance(450); // press, 240, 360, 420, 450
    EXPECT_EQ(spin.GetValue(), 45.0f);
    EXPECT_EQ(owner.Count("edited"), 5);
    EXPECT_EQ(owner.Count("value"), 5);
}

TEST_F(SpinFixture, DisabledWhileHeldStopsAtTheRelease)
{
    PressRight();
    spin.Disable();
    owner.timers.Advance(240);
    EXPECT_EQ(spin.GetValue(), 2.0f); // steps go on, only the edited notice is gated
    // The one notice is from the press, made before Disable.
    EXPECT_EQ(owner.Count("edited"), 1);
    // The release must still get through to a disabled control, or its timer would go on stepping.
    Release();
    EXPECT_FALSE(spin.IsRepeating());
    owner.timers.Advance(1000);
    EXPECT_EQ(spin.GetValue(), 2.0f);
    // Disabled, a press does nothing.
    PressRight();
    EXPECT_EQ(spin.GetValue(), 2.0f);
    EXPECT_FALSE(spin.IsRepeating());
}

TEST(SpinButton, DestroyedWhileHeldStopsItsTimer)
{
    RecordingOwner owner;
    CPanel panel;
    CreatePanel(panel, owner, Rect::FromSize(0, 0, 100, 100));
    CSkinImage strip;
    AdoptStrip(strip, 5, 46, 20);
    {
        CSpinButton spin;
        spin.Create(&panel, &strip, 0, 0, 0, 23, 8, 1.0f, 3);
        // Called on the control directly, because it was never added to the panel's children.
        spin.OnLButtonDown(kMouseLeft, 40, 10);
        EXPECT_EQ(owner.timers.RunningCount(), 1);
    }
    EXPECT_EQ(owner.timers.RunningCount(), 0);
    // A timer left behind would now call into the destroyed control.
    owner.timers.Advance(1000);
}

} // namespace
