#include "RecordingOwner.h"
#include "TestImages.h"
#include "platform/WindowHost.h"
#include "ui/HorizontalFader.h"
#include "ui/VerticalFader.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct VerticalFixture : ::testing::Test {
    void SetUp() override
    {
        CreatePanel(panel, owner, Rect::FromSize(0, 0, 200, 200));
        AdoptStrip(thumb, 1, 18, 23);
        fader.Create(&panel, &thumb, Rect::FromSize(10, 20, 18, 119), 0, Point{0, 0}, 4);
        panel.AddChild(&fader);
        fader.SetMaximum(36.0f);
        owner.Clear();
    }
    // Panel coordinates of a point of the fader.
    void Press(int y, unsigned flags = kMouseLeft) { panel.OnLButtonDown(flags, 15, 20 + y); }
    void Move(int y) { panel.OnMouseMove(kMouseLeft, 15, 20 + y); }

    RecordingOwner owner;
    CPanel panel;
    CSkinImage thumb;
    CVerticalFader fader;
};

TEST_F(VerticalFixture, GeometryAndStartAtTheBottom)
{
    EXPECT_EQ(fader.GetTravel(), 96);
    EXPECT_FLOAT_EQ(fader.GetUnitsPerPixel(), 0.375f);
    EXPECT_EQ(fader.GetThumbPos(), 96);
    // The thumb is drawn at the bottom end.
    EXPECT_EQ(ShownFrame(fader, 9, 96 + 11), 1);
    EXPECT_EQ(ShownFrame(fader, 9, 95), 0);
}

TEST_F(VerticalFixture, ValueSetsThumbPosition)
{
    struct Case {
        float value;
        int pos;
    };
    for (const Case c : std::vector<Case>{{36.0f, 0}, {18.0f, 48}, {0.0f, 96}, {27.75f, 22}, {50.0f, 0}}) {
        fader.SetValue(c.value);
        EXPECT_EQ(fader.GetThumbPos(), c.pos) << c.value;
    }
}

TEST_F(VerticalFixture, PressOffTheThumbMovesItsCentreThere)
{
    fader.SetValue(36.0f); // thumb spans 0..23
    owner.Clear();
    Press(33); // ten pixels below the thumb
    EXPECT_EQ(fader.GetThumbPos(), 22);
    EXPECT_EQ(fader.GetThumbPos() + 23 / 2, 33);
    EXPECT_FLOAT_EQ(fader.GetValue(), 36.0f - 22 * 0.375f);
    EXPECT_EQ(owner.Notices(), (std::vector<std::string>{"value 4", "edited 4"}));
}

TEST_F(VerticalFixture, PressOnTheThumbDoesNotMoveIt)
{
    fader.SetValue(18.0f); // thumb 48..71
    owner.Clear();
    for (const int y : {49, 60, 70}) {
        Press(y);
        EXPECT_EQ(fader.GetThumbPos(), 48) << y;
        EXPECT_EQ(fader.GetAnchor(), y);
        panel.OnLButtonUp(0, 15, 20 + y);
    }
    EXPECT_TRUE(owner.Notices().empty());
    // The thumb's edge is not on it: the centre jumps there.
    Press(48);
    EXPECT_EQ(fader.GetThumbPos(), 37);
}

TEST_F(VerticalFixture, DragStopsAtTheEndsAndTheAnchorMovesWithTheThumb)
{
    fader.SetValue(18.0f); // thumb 48..71
    Press(60);
    Move(0); // 60 pixels up, only 48 possible
    EXPECT_EQ(fader.GetThumbPos(), 0);
    EXPECT_EQ(fader.GetAnchor(), 12);
    EXPECT_EQ(fader.GetValue(), 36.0f);
    Move(13); // reversing acts at once
    EXPECT_EQ(fader.GetThumbPos(), 1);
    EXPECT_FLOAT_EQ(fader.GetValue(), 35.625f);
    Move(500);
    EXPECT_EQ(fader.GetThumbPos(), 96);
    EXPECT_EQ(fader.GetValue(), 0.0f);
    owner.Clear();
    Move(600);
    EXPECT_TRUE(owner.Notices().empty());
}

TEST_F(VerticalFixture, ShiftMovesTheThumbAPixelForEveryFiveAndHandsOverWithoutAJump)
{
    fader.SetValue(18.0f); // thumb 48..71, 0.375 units a pixel
    Press(60);
    owner.Clear();
    const auto move = [&](int y, unsigned flags) { panel.OnMouseMove(kMouseLeft | flags, 15, 20 + y); };
    move(50, kMouseShift); // ten pixels up: two of the thumb's
    EXPECT_EQ(fader.GetThumbPos(), 46);
    EXPECT_FLOAT_EQ(fader.GetValue(), 18.0f + 2 * 0.375f);
    move(47, kMouseShift); // three more wait for two
    EXPECT_EQ(fader.GetThumbPos(), 46);
    move(45, kMouseShift);
    EXPECT_EQ(fader.GetThumbPos(), 45);
    EXPECT_EQ(owner.Count("edited"), 2);
    // Shift let go: four pixels move the thumb four, from where it stands,
    // not to where the mouse would have taken it at the normal rate.
    move(41, 0);
    EXPECT_EQ(fader.GetThumbPos(), 41);
    EXPECT_FLOAT_EQ(fader.GetValue(), 36.0f - 41 * 0.375f);
    // And Shift again: down as up.
    move(51, kMouseShift);
    EXPECT_EQ(fader.GetThumbPos(), 43);
    move(53, 0);
    EXPECT_EQ(fader.GetThumbPos(), 45);
}

TEST_F(VerticalFixture, ShiftSlowsNeitherThePressOffTheThumbNorTheEnds)
{
    fader.SetValue(36.0f); // thumb spans 0..23
    Press(33, kMouseLeft | kMouseShift);
    EXPECT_EQ(fader.GetThumbPos(), 22);
    // At the top end a slowed drag stops, and going back acts at once.
    panel.OnMouseMove(kMouseLeft | kMouseShift, 15, 20 - 200);
    EXPECT_EQ(fader.GetThumbPos(), 0);
    EXPECT_EQ(fader.GetValue(), 36.0f);
    panel.OnMouseMove(kMouseLeft | kMouseShift, 15, 20 - 195);
    EXPECT_EQ(fader.GetThumbPos(), 1);
}

TEST_F(VerticalFixture, DisabledFollowsTheMouseButRaisesNoEditedNotice)
{
    fader.SetValue(36.0f);
    fader.Disable();
    owner.Clear();
    Press(33);
    Move(40);
    EXPECT_EQ(fader.GetThumbPos(), 29);
    EXPECT_EQ(owner.Count("value"), 2);
    EXPECT_EQ(owner.Count("edited"), 0);
}

TEST_F(VerticalFixture, PressOffsetShiftsThePressPoint)
{
    CVerticalFader shifted;
    shifted.Create(&panel, &thumb, Rect::FromSize(100, 20, 18, 119), 0, Point{0, -5}, 6);
    shifted.SetValue(100.0f);                 // thumb 0..23, default limits
    shifted.OnLButtonDown(kMouseLeft, 5, 27); // 22 after the offset: on the thumb
    EXPECT_EQ(shifted.GetThumbPos(), 0);
    EXPECT_EQ(shifted.GetAnchor(), 22);
}

TEST_F(VerticalFixture, LimitsMoveTheThumbOnlyWhenTheValueIsClamped)
{
    fader.SetValue(18.0f); // thumb 48
    fader.SetMaximum(72.0f);
    EXPECT_EQ(fader.GetThumbPos(), 48);
    EXPECT_FLOAT_EQ(fader.GetUnitsPerPixel(), 0.75f);
    fader.SetMaximum(10.0f);
    EXPECT_EQ(fader.GetValue(), 10.0f);
    EXPECT_EQ(fader.GetThumbPos(), 0);
    fader.SetMinimum(12.0f);
    EXPECT_EQ(fader.GetValue(), 12.0f);
}

TEST(HorizontalFader, StartsLeftAndMovesRightForMore)
{
    RecordingOwner owner;
    CPanel panel;
    CreatePanel(panel, owner, Rect::FromSize(0, 0, 200, 200));
    CSkinImage thumb;
    AdoptStrip(thumb, 1, 23, 18);
    CHorizontalFader fader;
    fader.Create(&panel, &thumb, Rect::FromSize(10, 10, 119, 18), 0, Point{}, 8);
    panel.AddChild(&fader);
    EXPECT_EQ(fader.GetTravel(), 96);
    EXPECT_EQ(fader.GetThumbPos(), 0);
    EXPECT_EQ(ShownFrame(fader, 11, 9), 1);
    fader.SetMaximum(36.0f);
    owner.Clear();

    panel.OnLButtonDown(kMouseLeft, 10 + 50, 15); // off the thumb: centre jumps to 50
    EXPECT_EQ(fader.GetThumbPos(), 39);
    EXPECT_FLOAT_EQ(fader.GetValue(), 39 * 0.375f);
    panel.OnMouseMove(kMouseLeft, 10 + 40, 15);
    EXPECT_EQ(fader.GetThumbPos(), 29);
    EXPECT_EQ(owner.Count("edited"), 2);
    fader.SetValue(36.0f);
    EXPECT_EQ(fader.GetThumbPos(), 96);
}

} // namespace
