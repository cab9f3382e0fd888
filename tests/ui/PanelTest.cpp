/*
 * Drives a panel the way a main window would and checks how it orders its children, routes the
 * mouse, paints, repaints and passes on focus. Probe controls write each call they receive into
 * one log shared by the test, while the recording owner collects repaint rectangles, open panels
 * and focus. The tests clear log or owner after the setup steps, so the expected lists hold only
 * the step being tested. Mouse calls take panel coordinates and arrive at a child relative to its
 * own corner; drawing clips and repaint rectangles are in window coordinates.
 */
#include "RecordingOwner.h"
#include "platform/WindowHost.h"
#include "ui/Control.h"
#include "ui/SkinImage.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A control that logs what the panel hands it, and paints its rectangle.
class Probe : public CControl {
public:
    // The log is kept by reference: it must outlive the probe, and probes given the same log show
    // their calls in one common order.
    Probe(std::vector<std::string>& log, std::string name, Colour colour = Rgb(0, 0, 0))
        : log_(log), name_(std::move(name)), colour_(colour)
    {
    }
    // The clip arrives in panel coordinates, already cut to the control's rectangle, so filling it
    // never paints outside the control.
    void Draw(DrawContext& dc, const Rect& clip) override
    {
        log_.push_back(name_ + " draw " + Text(clip));
        dc.FillRect(clip, colour_);
    }
    void SetFocus() override
    {
        CControl::SetFocus();
        log_.push_back(name_ + " setfocus");
    }
    void OnMouseMove(unsigned f, int x, int y) override { Log("move", f, x, y); }
    void OnLButtonDown(unsigned f, int x, int y) override
    {
        // The base class runs first because it keeps the held state that IsHeld reports.
        CControl::OnLButtonDown(f, x, y);
        Log("ldown", f, x, y);
    }
    void OnLButtonUp(unsigned f, int x, int y) override
    {
        // Logged only after the base class returns, so "lup" before "click" in a test shows that
        // the click comes after the release has been handled, not from within it.
        CControl::OnLButtonUp(f, x, y);
        Log("lup", f, x, y);
    }
    void OnRButtonDown(unsigned f, int x, int y) override { Log("rdown", f, x, y); }
    void OnRButtonUp(unsigned f, int x, int y) override { Log("rup", f, x, y); }
    void OnClick() override { log_.push_back(name_ + " click"); }

    static std::string Text(const Rect& r)
    {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }

private:
    void Log(const char* what, unsigned f, int x, int y)
    {
        log_.push_back(name_ + " " + what + " " + std::to_string(f) + " " + std::to_string(x) + " " +
                       std::to_string(y));
    }
    std::vector<std::string>& log_;
    std::string name_;
    Colour colour_;
};

struct PanelFixture : ::testing::Test {
    void SetUp() override { CreatePanel(panel, owner, Rect::FromSize(100, 200, 60, 40)); }
    // The layer is set by Create, before AddChild, which sorts by it. A failed ASSERT here ends
    // only this helper, not the test that called it.
    void Add(Probe& p, const Rect& r, int layer)
    {
        p.Create(&panel, nullptr, r, layer, 0);
        ASSERT_TRUE(panel.AddChild(&p));
    }
    // Declared before the panel, so it is destroyed after it; the panel is given a pointer to it
    // in Create.
    RecordingOwner owner;
    CPanel panel;
    std::vector<std::string> log;
};

TEST_F(PanelFixture, ChildrenAscendByLayerLaterAddedFirstAmongEquals)
{
    Probe a(log, "a"), b(log, "b"), c(log, "c"), d(log, "d");
    Add(a, Rect::FromSize(0, 0, 10, 10), 2);
    Add(b, Rect::FromSize(0, 0, 10, 10), 1);
    Add(c, Rect::FromSize(0, 0, 10, 10), 2);
    Add(d, Rect::FromSize(0, 0, 10, 10), 3);
    // Layers are b 1, a and c 2, d 3; c was added after a and so stands in front of it.
    EXPECT_EQ(panel.GetChildren(), (std::vector<CWidget*>{&b, &c, &a, &d}));

    // A second add of the same child is refused and must not move it ahead of c either.
    EXPECT_FALSE(panel.AddChild(&a));
    EXPECT_EQ(panel.GetChildren(), (std::vector<CWidget*>{&b, &c, &a, &d}));

    Probe stranger(log, "s");
    EXPECT_FALSE(panel.RemoveChild(&stranger));
    EXPECT_TRUE(panel.RemoveChild(&c));
    EXPECT_FALSE(panel.RemoveChild(&c));
    EXPECT_EQ(panel.GetChildren(), (std::vector<CWidget*>{&b, &a, &d}));
}

TEST_F(PanelFixture, EqualLayersLaterAddedWinsHitAndIsDrawnUnderneath)
{
    Probe first(log, "first", Rgb(255, 0, 0)), later(log, "later", Rgb(0, 255, 0));
    Add(first, Rect::FromSize(5, 5, 10, 10), 0);
    Add(later, Rect::FromSize(5, 5, 10, 10), 0);

    // Both controls cover the point and the front of the list, the later one, takes it: (6,7) less
    // its corner (5,5) gives 1 2, after the flags value 1.
    panel.OnLButtonDown(kMouseLeft, 6, 7);
    EXPECT_EQ(log.back(), "later ldown 1 1 2");
    EXPECT_TRUE(later.IsHeld());
    EXPECT_FALSE(first.IsHeld());

    log.clear();
    Bitmap window(200, 300);
    DrawContext dc(window);
    panel.Draw(dc, panel.GetRect());
    EXPECT_EQ(log, (std::vector<std::string>{"later draw 5,5,15,15", "first draw 5,5,15,15"}));
    // Window (110,210) is panel (10,10), inside both controls; the list is painted from the front,
    // so the first one ends on top.
    EXPECT_EQ(window.Pixel(110, 210), Rgb(255, 0, 0));
}

TEST_F(PanelFixture, PressFocusesUnlessAlreadyFocusedAndHoldsThePanel)
{
    Probe p(log, "p");
    Add(p, Rect::FromSize(10, 10, 20, 20), 0);

    panel.OnLButtonDown(kMouseLeft, 1, 1); // no child there
    EXPECT_TRUE(panel.IsHeld());
    EXPECT_TRUE(log.empty());

    panel.OnLButtonDown(kMouseLeft, 12, 13);
    EXPECT_EQ(log, (std::vector<std::string>{"p setfocus", "p ldown 1 2 3"}));

    // Set directly, past SetFocusControl, so that the panel finds p already focused and the right
    // press logs no "setfocus".
    owner.focus = &p;
    log.clear();
    panel.OnRButtonDown(kMouseRight, 12, 13);
    EXPECT_EQ(log, (std::vector<std::string>{"p rdown 2 2 3"}));
}

TEST_F(PanelFixture, ReleaseGoesToEveryHeldChildClickOnlyInside)
{
    struct Case {
        int x;
        int y;
        std::vector<std::string> expected;
    };
    // Release points are in panel coordinates, the control's corner being (10,10): (45,35) arrives
    // as 35 25 and (-20,90) as -30 80. Only (15,15) lies within the control's 10 to 30, so only it
    // clicks.
    const std::vector<Case> cases{
        {15, 15, {"p lup 0 5 5", "p click"}},
        {45, 35, {"p lup 0 35 25"}},   // outside the control, still inside the panel
        {-20, 90, {"p lup 0 -30 80"}}, // outside the panel, delivered through the capture
    };
    for (const Case& c : cases) {
        CPanel fresh;
        CreatePanel(fresh, owner, Rect::FromSize(100, 200, 60, 40));
        Probe p(log, "p");
        p.Create(&fresh, nullptr, Rect::FromSize(10, 10, 20, 20), 0, 0);
        fresh.AddChild(&p);
        fresh.OnLButtonDown(kMouseLeft, 12, 12);
        log.clear();
        fresh.OnLButtonUp(0, c.x, c.y);
        EXPECT_EQ(log, c.expected) << c.x << "," << c.y;
        EXPECT_FALSE(p.IsHeld());
        EXPECT_FALSE(fresh.IsHeld());
    }
}

TEST_F(PanelFixture, MovesWhileHeldGoOnlyToTheHeldChild)
{
    Probe a(log, "a"), b(log, "b");
    Add(a, Rect::FromSize(0, 0, 10, 10), 0);
    Add(b, Rect::FromSize(20, 0, 10, 10), 1);

    panel.OnMouseMove(0, 25, 5); // hover
    EXPECT_EQ(log, (std::vector<std::string>{"b move 0 5 5"}));

    panel.OnLButtonDown(kMouseLeft, 5, 5);
    log.clear();
    // The held child's corner is the panel's own, so it gets the panel coordinates unchanged, even
    // far outside its 10 by 10 pixels.
    panel.OnMouseMove(kMouseLeft, 25, 5); // over b, but a is held
    panel.OnMouseMove(kMouseLeft, 50, 50);
    EXPECT_EQ(log, (std::vector<std::string>{"a move 1 25 5", "a move 1 50 50"}));

    panel.OnLButtonUp(0, 50, 50);
    log.clear();
    // The point is over b, which got the hover move above; the button flag with no held child is
    // what keeps the move from it.
    panel.OnMouseMove(kMouseLeft, 25, 5); // button down elsewhere: nothing held here
    EXPECT_TRUE(log.empty());
}

TEST_F(PanelFixture, RightButtonNeitherHoldsNorReleasesUnheld)
{
    Probe p(log, "p");
    Add(p, Rect::FromSize(0, 0, 10, 10), 0);
    panel.OnRButtonDown(kMouseRight, 5, 5);
    EXPECT_FALSE(p.IsHeld());
    EXPECT_FALSE(panel.IsHeld());
    log.clear();
    panel.OnRButtonUp(0, 5, 5);
    EXPECT_TRUE(log.empty());

    panel.OnLButtonDown(kMouseLeft, 5, 5);
    log.clear();
    // The left press still holds p, so this right release is delivered; the flags value 1 is the
    // left button, still down.
    panel.OnRButtonUp(kMouseLeft, 6, 6);
    EXPECT_EQ(log, (std::vector<std::string>{"p rup 1 6 6"}));
}

TEST_F(PanelFixture, DrawingIsLimitedToTheClipAndGoesThroughTheSurface)
{
    Bitmap art(60, 40, Rgb(10, 20, 30));
    CSkinImage background;
    ASSERT_TRUE(background.Adopt(art, 0, 0));
    panel.SetBackground(&background);
    Probe p(log, "p", Rgb(200, 0, 0));
    Add(p, Rect::FromSize(10, 10, 20, 20), 0);

    Bitmap window(200, 300, Rgb(1, 1, 1));
    DrawContext dc(window);
    const Rect clip = Rect::FromSize(115, 205, 10, 10); // window coordinates
    panel.Draw(dc, clip);

    // The clip is 15 to 25 across and 5 to 15 down in panel coordinates; the control starts at 10
    // down, which leaves 15,10,25,15.
    EXPECT_EQ(log, (std::vector<std::string>{"p draw 15,10,25,15"}));
    EXPECT_EQ(window.Pixel(115, 205), Rgb(10, 20, 30)); // background above the control
    EXPECT_EQ(window.Pixel(120, 212), Rgb(200, 0, 0));
    EXPECT_EQ(window.Pixel(124, 214), Rgb(200, 0, 0));
    // The first four points lie one pixel beyond each side of the clip, whose right and bottom
    // edges are exclusive; the last is inside the panel but not in the clip.
    for (const Point outside : {Point{114, 212}, Point{125, 212}, Point{120, 204}, Point{120, 215}, Point{130, 220}})
        EXPECT_EQ(window.Pixel(outside.x, outside.y), Rgb(1, 1, 1)) << outside.x << "," << outside.y;
    EXPECT_EQ(panel.GetSurface().Pixel(20, 12), Rgb(200, 0, 0));
}

TEST_F(PanelFixture, ClipReachingBeyondThePanelPaintsOnlyThePanel)
{
    Bitmap window(200, 300, Rgb(1, 1, 1));
    DrawContext dc(window);
    panel.Draw(dc, Rect{0, 0, 200, 300});
    EXPECT_EQ(window.Pixel(99, 210), Rgb(1, 1, 1));
    EXPECT_EQ(window.Pixel(160, 210), Rgb(1, 1, 1));
    EXPECT_EQ(window.Pixel(100, 200), Rgb(0, 0, 0)); // the empty surface
}

// Drawn in place, straight into the target, a panel leaves what the copy
// through its surface leaves: whole, and cut by the target's right or bottom
// edge, where its children reach past that edge too.
TEST_F(PanelFixture, DrawingInPlaceLeavesWhatTheSurfaceDoesWhereverTheTargetEnds)
{
    Bitmap art(60, 40, Rgb(10, 20, 30));
    CSkinImage background;
    ASSERT_TRUE(background.Adopt(art, 0, 0));
    panel.SetBackground(&background);
    Probe p(log, "p", Rgb(200, 0, 0));
    // Reaches the panel's right and bottom edges, covering 120 to 160 by 215 to 240 in the window,
    // so each of the smaller targets cuts through it.
    Add(p, Rect::FromSize(20, 15, 40, 25), 0);
    for (const Size target : {Size{200, 300}, Size{130, 300}, Size{200, 220}, Size{125, 225}}) {
        SCOPED_TRACE(std::to_string(target.cx) + "x" + std::to_string(target.cy));
        // Starts 5 and 3 pixels inside the panel and runs past the end of every target, so the
        // target's edge does the cutting.
        const Rect clip = Rect::FromSize(105, 203, 200, 200);
        Bitmap copied(target.cx, target.cy, Rgb(1, 1, 1));
        Bitmap inPlace = copied;
        {
            DrawContext dc(copied);
            panel.Draw(dc, clip);
        }
        {
            DrawContext dc(inPlace);
            panel.DrawInPlace(dc, clip);
        }
        // ASSERT stops at the first differing pixel instead of reporting thousands.
        for (int y = 0; y < target.cy; ++y) {
            for (int x = 0; x < target.cx; ++x)
                ASSERT_EQ(inPlace.Pixel(x, y), copied.Pixel(x, y)) << x << "," << y;
        }
        // Panel (25,18) is inside the control. Only the 125 wide target has no column 125, and
        // there the read gives kNoColour.
        EXPECT_EQ(inPlace.Pixel(125, 218), target.cx > 125 && target.cy > 218 ? Rgb(200, 0, 0) : kNoColour);
    }
}

TEST_F(PanelFixture, OpenAndCloseRepaintOnlyWhenTheListChanges)
{
    panel.Close(); // the fixture's panel starts on screen
    owner.Clear();
    panel.Open();
    panel.Open();
    EXPECT_TRUE(panel.IsAttached());
    EXPECT_EQ(owner.panels, std::vector<CPanel*>{&panel});
    EXPECT_EQ(owner.repaints, std::vector<Rect>{panel.GetRect()});

    owner.Clear();
    panel.Close();
    panel.Close();
    EXPECT_FALSE(panel.IsAttached());
    EXPECT_TRUE(owner.panels.empty());
    EXPECT_EQ(owner.repaints, std::vector<Rect>{panel.GetRect()});
}

TEST_F(PanelFixture, APanelOffScreenAsksForNoRepaintUntilItOpensWhole)
{
    CControl control;
    // Created with the panel as parent but never added as a child: its repaint requests go through
    // the parent all the same.
    control.Create(&panel, nullptr, Rect::FromSize(10, 20, 30, 10), 0, 7);
    panel.Close(); // a page not shown
    owner.Clear();
    control.SetValue(0.5f);
    panel.SetLayer(3);
    EXPECT_TRUE(owner.repaints.empty());
    EXPECT_FLOAT_EQ(control.GetValue(), 0.5f);

    panel.Open();
    EXPECT_EQ(owner.repaints, std::vector<Rect>{panel.GetRect()});
    owner.Clear();
    control.SetValue(0.25f);
    // Only the control's own rectangle, moved by the panel's corner: 100 + 10 and 200 + 20.
    EXPECT_EQ(owner.repaints, std::vector<Rect>{Rect::FromSize(110, 220, 30, 10)});
}

TEST_F(PanelFixture, LayerChangeResortsAndRepaints)
{
    // The fixture created the panel on layer 0, so this changes nothing and must not resort.
    panel.SetLayer(0);
    EXPECT_TRUE(owner.resorted.empty());
    panel.SetLayer(4);
    EXPECT_EQ(owner.resorted, std::vector<CPanel*>{&panel});
    EXPECT_EQ(owner.repaints, std::vector<Rect>{panel.GetRect()});
}

TEST_F(PanelFixture, FocusRequestReachesTheWindowAndTakesFocusFromThePrevious)
{
    Probe a(log, "a"), b(log, "b");
    Add(a, Rect::FromSize(0, 0, 10, 10), 0);
    Add(b, Rect::FromSize(20, 0, 10, 10), 0);
    a.SetFocus();
    // Makes a the owner's focus control; without this the owner would have no previous control to
    // call KillFocus on when b asks.
    a.RequestFocus();
    b.SetFocus();
    b.RequestFocus();
    EXPECT_EQ(owner.focus, &b);
    EXPECT_FALSE(a.IsFocused());
    EXPECT_TRUE(b.IsFocused());
}

// Builds its controls in the three creation steps, in order.
class StepPanel : public CPanel {
public:
    std::vector<std::string> steps;
    void CreateControls() override { steps.push_back("create"); }
    void InitControls() override { steps.push_back("init"); }
    void AttachControls() override { steps.push_back("attach"); }
};

TEST(Panel, CreateRunsTheThreeStepsWithTheSurfaceOfThePanelsSize)
{
    RecordingOwner owner;
    StepPanel panel;
    // Width and height differ, so a surface with the two swapped would fail; the last argument is
    // the layer.
    panel.Create(&owner, nullptr, Rect::FromSize(4, 5, 33, 17), 2);
    EXPECT_EQ(panel.steps, (std::vector<std::string>{"create", "init", "attach"}));
    EXPECT_EQ(panel.GetSurface().Width(), 33);
    EXPECT_EQ(panel.GetSurface().Height(), 17);
    EXPECT_EQ(panel.GetLayer(), 2);
}

} // namespace
