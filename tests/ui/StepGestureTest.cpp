// The wheel and the arrow keys on the control under the pointer.
#include "ui/StepGesture.h"

#include "RecordingOwner.h"
#include "TestImages.h"
#include "platform/WindowHost.h"
#include "ui/Knob.h"
#include "ui/SpinButton.h"
#include "ui/ToggleButton.h"
#include "ui/VerticalFader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A panel at (100, 50) of the window with a knob (0..63), a gain fader
// (6..30 over 96 pixels), a spin button (0..16) and a toggle, which moves by
// no steps.
struct Steps : ::testing::Test {
    void SetUp() override
    {
        CreatePanel(panel, owner, Rect::FromSize(100, 50, 300, 200));
        AdoptStrip(knobStrip, 64, 23, 23, 8);
        knob.Create(&panel, &knobStrip, 10, 10, 0, 11, Point{}, 5);
        knob.SetMaximum(63.0f);
        knob.SetValue(30.0f);
        AdoptStrip(thumb, 1, 18, 23);
        fader.Create(&panel, &thumb, Rect::FromSize(60, 10, 18, 119), 0, Point{}, 4);
        fader.SetMinimum(6.0f);
        fader.SetMaximum(30.0f);
        fader.SetValue(12.0f);
        AdoptStrip(spinStrip, 5, 46, 20);
        spin.Create(&panel, &spinStrip, 100, 10, 0, 23, 8, 1.0f, 3);
        spin.SetMaximum(16.0f);
        spin.SetValue(5.0f);
        AdoptStrip(toggleStrip, 3, 28, 21);
        toggle.Create(&panel, &toggleStrip, 160, 10, 0, 7);
        for (CWidget* child : std::vector<CWidget*>{&knob, &fader, &spin, &toggle})
            panel.AddChild(child);
        owner.Clear();
    }
    // The window point at the middle of a control.
    static Point At(const CWidget& control)
    {
        const Rect r = control.GetRect();
        return {100 + (r.left + r.right) / 2, 50 + (r.top + r.bottom) / 2};
    }
    void Turn(const CWidget& control, int up, int right = 0)
    {
        const Point p = At(control);
        gesture.Wheel(p.x, p.y, up, right);
    }
    bool Key(const CWidget& control, unsigned key)
    {
        const Point p = At(control);
        gesture.PointerAt(p.x, p.y);
        return gesture.Key(key);
    }

    RecordingOwner owner;
    CPanel panel;
    CSkinImage knobStrip, thumb, spinStrip, toggleStrip;
    CKnob knob;
    CVerticalFader fader;
    CSpinButton spin;
    CToggleButton toggle;
    std::vector<CPanel*> panels{&panel};
    int runsEnded = 0;
    CStepGesture gesture{owner.timers, panels, [this] { ++runsEnded; }};
};

TEST_F(Steps, NotchesAndTheirPartsAddUpToWholeSteps)
{
    struct Delta {
        int up, right;
    };
    struct Case {
        const char* what;
        std::vector<Delta> turns;
        float expected;
    };
    const std::vector<Case> cases{
        {"one notch up", {{120, 0}}, 31.0f},
        {"one notch down", {{-120, 0}}, 29.0f},
        {"two notches in one event", {{240, 0}}, 32.0f},
        {"thirds of a notch", {{40, 0}, {40, 0}, {39, 0}}, 30.0f},
        {"thirds making a notch", {{40, 0}, {40, 0}, {40, 0}}, 31.0f},
        {"a notch and a half, twice", {{180, 0}, {180, 0}}, 33.0f},
        {"a turn back drops the rest", {{90, 0}, {-30, 0}, {-90, 0}}, 29.0f},
        {"tilted right", {{0, 120}}, 31.0f},
        {"tilted left", {{0, -120}}, 29.0f},
        {"the larger way counts", {{120, -30}, {-30, 240}}, 33.0f},
    };
    for (const Case& c : cases) {
        knob.SetValue(30.0f);
        gesture.EndRun();
        for (const Delta& t : c.turns)
            Turn(knob, t.up, t.right);
        EXPECT_EQ(knob.GetValue(), c.expected) << c.what;
    }
}

TEST_F(Steps, EachStepIsAnEditAsADragToItWouldBe)
{
    // Two notches at once show both steps and send the value they end on.
    Turn(knob, 240);
    EXPECT_EQ(owner.Notices(), (std::vector<std::string>{"value 5", "value 5", "edited 5"}));

    // At the limit the value stays and nothing is raised.
    knob.SetValue(62.0f);
    owner.Clear();
    Turn(knob, 360);
    EXPECT_EQ(knob.GetValue(), 63.0f);
    EXPECT_EQ(owner.Notices(), (std::vector<std::string>{"value 5", "edited 5"}));
    owner.Clear();
    Turn(knob, 120);
    EXPECT_TRUE(owner.Notices().empty());

    // A fader left between whole steps by a drag keeps its fraction, and
    // its thumb goes where the value says.
    fader.SetValue(12.25f);
    Turn(fader, 120);
    EXPECT_EQ(fader.GetValue(), 13.25f);
    EXPECT_EQ(fader.GetThumbPos(), 67);

    // A spin button steps by its increment and, unlike its press, raises
    // nothing at its limit.
    spin.SetStep(4.0f);
    Turn(spin, -120);
    EXPECT_EQ(spin.GetValue(), 1.0f);
    Turn(spin, -120);
    EXPECT_EQ(spin.GetValue(), 0.0f);
    owner.Clear();
    Turn(spin, -120);
    EXPECT_TRUE(owner.Notices().empty());
}

TEST_F(Steps, NothingMovesWhereNoControlThatStepsIsUnderThePointer)
{
    Turn(toggle, 120);
    // The knob's square but outside its circle, and beside the panel.
    gesture.Wheel(100 + 10, 50 + 10, 120, 0);
    gesture.Wheel(50, 50, 120, 0);
    EXPECT_TRUE(owner.Notices().empty());
    EXPECT_FALSE(gesture.IsRunning());
    EXPECT_EQ(owner.timers.RunningCount(), 0);
}

TEST_F(Steps, DisabledAndHeldControlsTakeNoStep)
{
    knob.Disable();
    Turn(knob, 120);
    EXPECT_EQ(knob.GetValue(), 30.0f);
    spin.Disable();
    Turn(spin, 120);
    EXPECT_EQ(spin.GetValue(), 5.0f);

    // The mouse holds the fader on its thumb: the drag owns it, and no
    // other control takes a notch or a key meanwhile.
    const Point p = At(fader);
    panel.OnLButtonDown(kMouseLeft, p.x - 100, fader.GetTop() + fader.GetThumbPos() + 11);
    owner.Clear();
    Turn(fader, 120);
    EXPECT_EQ(fader.GetValue(), 12.0f);
    knob.Enable();
    Turn(knob, 120);
    EXPECT_FALSE(Key(knob, kKeyUp));
    EXPECT_EQ(knob.GetValue(), 30.0f);
    EXPECT_TRUE(owner.Notices().empty());
    panel.OnLButtonUp(0, p.x - 100, p.y - 50);
    Turn(knob, 120);
    EXPECT_EQ(knob.GetValue(), 31.0f);
}

TEST_F(Steps, ARunEndsAfterAPauseOnAnotherControlOrWhenAnotherGestureBegins)
{
    Turn(knob, 120);
    owner.timers.Advance(400);
    Turn(knob, 120);
    owner.timers.Advance(499);
    EXPECT_EQ(runsEnded, 0);
    EXPECT_TRUE(gesture.IsRunning());
    owner.timers.Advance(1);
    EXPECT_EQ(runsEnded, 1);
    EXPECT_FALSE(gesture.IsRunning());
    EXPECT_EQ(owner.timers.RunningCount(), 0);

    Turn(knob, 120);
    Turn(fader, 120);
    EXPECT_EQ(runsEnded, 2);
    gesture.EndRun();
    gesture.EndRun();
    EXPECT_EQ(runsEnded, 3);

    // What was left of a notch goes with the run.
    knob.SetValue(30.0f);
    Turn(knob, 60);
    owner.timers.Advance(500);
    Turn(knob, 60);
    EXPECT_EQ(knob.GetValue(), 30.0f);
    // And with a move to another control and back.
    Turn(fader, 60);
    Turn(knob, 60);
    EXPECT_EQ(knob.GetValue(), 30.0f);

    // Stopped, it says nothing and leaves no timer.
    ASSERT_TRUE(gesture.IsRunning());
    const int ended = runsEnded;
    gesture.Stop();
    EXPECT_EQ(runsEnded, ended);
    EXPECT_EQ(owner.timers.RunningCount(), 0);
}

TEST_F(Steps, ArrowAndPageKeysStepTheControlUnderThePointer)
{
    struct Case {
        unsigned key;
        float expected;
    };
    for (const Case c : std::vector<Case>{{kKeyUp, 31.0f},
                                          {kKeyRight, 31.0f},
                                          {kKeyDown, 29.0f},
                                          {kKeyLeft, 29.0f},
                                          {kKeyPageUp, 40.0f},
                                          {kKeyPageDown, 20.0f}}) {
        knob.SetValue(30.0f);
        EXPECT_TRUE(Key(knob, c.key)) << c.key;
        EXPECT_EQ(knob.GetValue(), c.expected) << c.key;
    }
    // Ten steps stop at the limit, each shown as a step and edited once.
    knob.SetValue(58.0f);
    owner.Clear();
    EXPECT_TRUE(Key(knob, kKeyPageUp));
    EXPECT_EQ(knob.GetValue(), 63.0f);
    EXPECT_EQ(owner.Count("value"), 5);
    EXPECT_EQ(owner.Count("edited"), 1);
    // Taken at the limit too, so the key goes nowhere else.
    EXPECT_TRUE(Key(knob, kKeyUp));

    EXPECT_FALSE(Key(knob, kKeyReturn));
    EXPECT_FALSE(Key(toggle, kKeyUp));
    gesture.PointerLeft();
    EXPECT_FALSE(gesture.Key(kKeyUp));
    EXPECT_EQ(CStepGesture::StepsOfKey('A'), 0);
}

TEST_F(Steps, AKeyEndsARunOfNotches)
{
    Turn(knob, 120);
    Key(fader, kKeyUp);
    EXPECT_EQ(runsEnded, 1);
    EXPECT_EQ(fader.GetValue(), 13.0f);
}

} // namespace
