/*
 * Checks the hit area, frame choice, mouse dragging and focus of a CKnob. Most tests send mouse
 * events through the panel in panel coordinates, so its routing to the knob is exercised as well,
 * and the recording owner shows which notices follow. A drag is a press, moves and a release;
 * moves are measured from the previous position, and the drag state must not leak into the next
 * press.
 */
#include "ui/Knob.h"

#include "RecordingOwner.h"
#include "TestImages.h"
#include "platform/WindowHost.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct KnobFixture : ::testing::Test {
    void SetUp() override
    {
        CreatePanel(panel, owner, Rect::FromSize(0, 0, 200, 200));
        AdoptStrip(strip, 64, 23, 23, 8);
        knob.Create(&panel, &strip, 10, 20, 0, 11, Point{1, 2}, 5);
        // The strip has 64 frames, so a range of 0 to 63 moves the picture about one frame per
        // unit and lets the drag tests count pixels as units.
        knob.SetMaximum(63.0f);
        panel.AddChild(&knob);
        owner.Clear();
    }
    RecordingOwner owner;
    CPanel panel;
    CSkinImage strip;
    CKnob knob;
};

TEST_F(KnobFixture, IsOneFrameAtItsPlace)
{
    EXPECT_EQ(knob.GetRect(), Rect::FromSize(10, 20, 23, 23));
}

TEST_F(KnobFixture, HitsOnlyStrictlyInsideTheCircle)
{
    // Centre (21, 31), radius 11.
    struct Case {
        int x, y;
        bool hit;
    };
    // The centre is half a frame in from the corner (10, 20). A distance equal to the radius is a
    // miss: (31, 31) is 10 away and hits, (32, 31) is 11 away and does not. On the slant, (28, 39)
    // gives 49 + 64 = 113, below 121, while (29, 39) gives 64 + 64 = 128.
    const std::vector<Case> cases{
        {21, 31, true}, {31, 31, true},  {32, 31, false}, {21, 20, false}, {10, 20, false},
        {28, 39, true}, {29, 39, false}, {11, 31, true},  {10, 31, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(knob.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST_F(KnobFixture, FrameFollowsTheValue)
{
    struct Case {
        float value;
        int frame;
    };
    // The rows fit value * 64 / 63 cut to a whole number, with 1 as the least: 31.5 gives 32, 2
    // gives 2.03 and so frame 2, and 0 is raised to frame 1. Values 0 and 1 therefore share the
    // first frame.
    for (const Case c : std::vector<Case>{{0.0f, 1}, {0.5f, 1}, {1.0f, 1}, {2.0f, 2}, {31.5f, 32}, {63.0f, 64}}) {
        knob.SetValue(c.value);
        EXPECT_EQ(knob.CurrentFrame(), c.frame) << c.value;
        EXPECT_EQ(ShownFrame(knob), c.frame) << c.value;
    }
}

TEST_F(KnobFixture, DragsOneUnitPerPixelOrOneUnitPerMoveInFineMode)
{
    struct Case {
        unsigned flags;
        int toY;
        float expected;
    };
    // With the right button also down, the distance no longer counts, just the direction: 10
    // pixels up give 31, not 40.
    const std::vector<Case> cases{
        {kMouseLeft, 20, 40.0f},               // 10 pixels up
        {kMouseLeft, 35, 25.0f},               // 5 pixels down
        {kMouseLeft | kMouseRight, 20, 31.0f}, // fine: one unit
        {kMouseLeft | kMouseRight, 40, 29.0f},
        {kMouseLeft | kMouseRight, 30, 30.0f}, // no movement
    };
    for (const Case& c : cases) {
        knob.SetValue(30.0f);
        panel.OnLButtonDown(kMouseLeft, 21, 30); // control y = 10
        // Cleared after the press, so the counts below cover the single move.
        owner.Clear();
        panel.OnMouseMove(c.flags, 21, c.toY);
        EXPECT_EQ(knob.GetValue(), c.expected) << c.flags << " " << c.toY;
        const int changes = c.expected != 30.0f ? 1 : 0;
        EXPECT_EQ(owner.Count("value"), changes);
        EXPECT_EQ(owner.Count("edited"), changes);
        // The move notice comes even when the value stays put, as in the row without movement.
        EXPECT_EQ(owner.Count("move"), 1);
        panel.OnLButtonUp(0, 21, c.toY);
    }
}

TEST_F(KnobFixture, ShiftSlowsTheDragToAFifthAndLettingGoGoesOnWithoutAJump)
{
    struct Move {
        int dy;         // pixels, up negative
        unsigned flags; // besides the left button
        float expected;
    };
    struct Case {
        const char* what;
        std::vector<Move> moves;
    };
    // With Shift, five pixels make one unit and the remainder waits for the next move. Going down
    // 7 gives one unit and keeps 2; 3 more complete the next five, so 30 goes to 29 and then 28.
    // Pixels moved before Shift was taken do not count towards the five.
    const std::vector<Case> cases{
        {"ten pixels in one move", {{-10, kMouseShift, 32.0f}}},
        {"one pixel at a time, the rest kept",
         {{-1, kMouseShift, 30.0f},
          {-1, kMouseShift, 30.0f},
          {-1, kMouseShift, 30.0f},
          {-1, kMouseShift, 30.0f},
          {-1, kMouseShift, 31.0f},
          {-1, kMouseShift, 31.0f}}},
        {"down as up", {{7, kMouseShift, 29.0f}, {3, kMouseShift, 28.0f}}},
        // Shift let go with 3 pixels waiting: the next pixels count in full
        // from where the knob is, the 3 are dropped.
        {"Shift let go", {{-8, kMouseShift, 31.0f}, {-2, 0, 33.0f}, {-1, 0, 34.0f}}},
        {"Shift taken mid-drag", {{-4, 0, 34.0f}, {-4, kMouseShift, 34.0f}, {-1, kMouseShift, 35.0f}}},
        // The right button's one unit a move stays as it was.
        {"right button and Shift", {{-10, kMouseShift | kMouseRight, 31.0f}}},
    };
    for (const Case& c : cases) {
        knob.SetValue(30.0f);
        int y = 30;
        panel.OnLButtonDown(kMouseLeft, 21, y);
        owner.Clear();
        int changes = 0;
        float last = 30.0f;
        for (const Move& m : c.moves) {
            y += m.dy;
            panel.OnMouseMove(kMouseLeft | m.flags, 21, y);
            EXPECT_EQ(knob.GetValue(), m.expected) << c.what << " at y " << y;
            // Counts the steps at which the table expects a new value. Moves that merely add to
            // the waiting pixels must not raise an edited notice, so the six single pixels allow
            // just one.
            changes += m.expected != last ? 1 : 0;
            last = m.expected;
        }
        EXPECT_EQ(owner.Count("edited"), changes) << c.what;
        panel.OnLButtonUp(0, 21, y);
    }
}

TEST_F(KnobFixture, AFreshPressStartsWithNothingLeftOfTheLastFineDrag)
{
    knob.SetValue(30.0f);
    panel.OnLButtonDown(kMouseLeft, 21, 30);
    panel.OnMouseMove(kMouseLeft | kMouseShift, 21, 26); // 4 of 5
    panel.OnLButtonUp(0, 21, 26);
    panel.OnLButtonDown(kMouseLeft, 21, 30);
    // One more pixel would complete five if the 4 from the first drag were still waiting, and the
    // value would be 31.
    panel.OnMouseMove(kMouseLeft | kMouseShift, 21, 29);
    EXPECT_EQ(knob.GetValue(), 30.0f);
}

TEST_F(KnobFixture, ConsecutiveMovesMeasureFromTheLastOne)
{
    panel.OnLButtonDown(kMouseLeft, 21, 30);
    panel.OnMouseMove(kMouseLeft, 21, 27);
    // From 30 to 27 is 3 units and from 27 to 25 is 2, together 5. Measuring each move from the
    // press point would give 3 + 5 = 8.
    panel.OnMouseMove(kMouseLeft, 21, 25);
    EXPECT_EQ(knob.GetValue(), 5.0f);
    EXPECT_EQ(owner.Count("edited"), 2);
}

TEST_F(KnobFixture, AtTheLimitFurtherDraggingRaisesNoNotice)
{
    knob.SetValue(63.0f);
    panel.OnLButtonDown(kMouseLeft, 21, 30);
    owner.Clear();
    panel.OnMouseMove(kMouseLeft, 21, 10);
    EXPECT_EQ(knob.GetValue(), 63.0f);
    EXPECT_EQ(owner.Notices(), std::vector<std::string>{});
}

TEST_F(KnobFixture, DisabledIgnoresTheMouseAndANewEnableStartsNoDrag)
{
    knob.Disable();
    panel.OnLButtonDown(kMouseLeft, 21, 30);
    panel.OnMouseMove(kMouseLeft, 21, 10);
    EXPECT_EQ(knob.GetValue(), 0.0f);
    EXPECT_TRUE(owner.Notices().empty());

    // Disabled in the middle of a drag: the release still ends it.
    knob.Enable();
    panel.OnLButtonDown(kMouseLeft, 21, 30);
    knob.Disable();
    panel.OnLButtonUp(0, 21, 30);
    knob.Enable();
    // If the disabled knob had missed the release, this move of 20 pixels up would still drag it
    // and raise the value to 20.
    panel.OnMouseMove(0, 21, 10);
    EXPECT_EQ(knob.GetValue(), 0.0f);
}

TEST_F(KnobFixture, PressTakesTheFocus)
{
    panel.OnLButtonDown(kMouseLeft, 21, 30);
    EXPECT_EQ(owner.focus, &knob);
    EXPECT_TRUE(knob.IsFocused());
}

TEST(Knob, EmptyRangeShowsTheFirstFrame)
{
    CSkinImage strip;
    AdoptStrip(strip, 4, 5, 5);
    CKnob knob;
    knob.Create(nullptr, &strip, 0, 0, 0, 2, Point{}, 1);
    // Minimum and maximum are now both 0, so scaling by the width of the range would divide by
    // zero. The first frame is the expected answer.
    knob.SetMaximum(0.0f);
    EXPECT_EQ(knob.CurrentFrame(), 1);
}

} // namespace
