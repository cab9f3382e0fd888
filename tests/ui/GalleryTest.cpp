// Renders every control family in its telling states with the program's own
// pictures onto one dark sheet, so a person can review the whole toolkit at
// a glance. A picture that is missing leaves its place empty.
#include "RecordingOwner.h"
#include "platform/WindowHost.h"
#include "ui/CompressorGraph.h"
#include "ui/CycleButton.h"
#include "ui/HorizontalFader.h"
#include "ui/Knob.h"
#include "ui/Lamp.h"
#include "ui/LcdDisplay.h"
#include "ui/PushButton.h"
#include "ui/SegmentSelector.h"
#include "ui/SkinImage.h"
#include "ui/SpinButton.h"
#include "ui/TextEdit.h"
#include "ui/TextLabel.h"
#include "ui/ToggleButton.h"
#include "ui/VerticalFader.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Used for the background, and again for the bitmap the panel is finally drawn on, so both start
// from the same ground.
constexpr Colour kSheet = Rgb(28, 30, 34);
constexpr Colour kCaption = Rgb(200, 200, 200);

// A panel the size of the sheet that owns whatever is put on it.
class GalleryPanel : public CPanel {
public:
    // T must be default constructible and derive from CControl. Each control lives in its own heap
    // block, so the returned reference, and the address later given to AddChild, stay valid when
    // the vector grows. Making a control does not put it among the panel's children; Show does
    // that.
    template <class T> T& Make()
    {
        auto control = std::make_unique<T>();
        T& ref = *control;
        owned_.push_back(std::move(control));
        return ref;
    }
    void Show(CControl& control) { AddChild(&control); }

    // A caption over a row.
    void Caption(int x, int y, const std::string& text)
    {
        TextLabelStyle s;
        s.faceName = "Verdana12";
        s.pointSize = 12;
        s.textColour = kCaption;
        auto& label = Make<CTextLabel>();
        label.Create(this, Rect::FromSize(x, y, 185, 14), 0, s, 0);
        label.SetText(text);
        Show(label);
    }

private:
    // Owns the controls, while the panel's child list is filled with plain addresses taken from
    // here. Entries must therefore not be removed while the panel can still draw.
    std::vector<std::unique_ptr<CControl>> owned_;
};

// Loads a picture into the store and returns a reference that outlives later additions, because
// the vector moves only the pointers. The store has to live as long as controls draw from the
// images. The result of Load is left unchecked, so a picture that cannot be read does not stop the
// sheet.
CSkinImage& Picture(std::vector<std::unique_ptr<CSkinImage>>& store, const skin::Picture& picture)
{
    store.push_back(std::make_unique<CSkinImage>());
    store.back()->Load(picture);
    return *store.back();
}

// The appearance is left to the viewer. What the test itself checks is that the background is
// adopted and that the PNG is saved and exists.
TEST(Gallery, WritesTheSheetOfEveryControlFamily)
{
    const int width = 620;
    const int height = 470;
    Bitmap ground(width, height, kSheet);
    {
        // Fader tracks belong to the background, as on the real panels.
        DrawContext g(ground);
        // These numbers follow the fader rectangles further down and must change with them. A
        // vertical fader is 18 wide and 119 high from y 24, so its track starts 8 in and runs from
        // 28 for 111 pixels, which leaves 4 at each end. The horizontal ones are the same turned
        // on their side, from x 300.
        for (int i = 0; i < 3; ++i) {
            g.FillRect(Rect::FromSize(200 + 28 * i + 8, 28, 2, 111), Rgb(8, 8, 10));
            g.FillRect(Rect::FromSize(304, 30 + 30 * i + 8, 111, 2), Rgb(8, 8, 10));
        }
    }
    CSkinImage background;
    // The inner block has ended the drawing context before the finished bitmap is handed over
    // here.
    ASSERT_TRUE(background.Adopt(ground, 0, 0));

    RecordingOwner owner;
    GalleryPanel panel;
    panel.Create(&owner, &background, Rect::FromSize(0, 0, width, height), 0);
    std::vector<std::unique_ptr<CSkinImage>> pictures;

    // Knobs: minimum, a quarter, middle, three quarters, maximum.
    panel.Caption(10, 6, "CKnob 130: 0, 32, 64, 95, 127");
    CSkinImage& knobStrip = Picture(pictures, skin::kKnob);
    const float knobValues[] = {0.0f, 32.0f, 64.0f, 95.0f, 127.0f};
    for (int i = 0; i < 5; ++i) {
        auto& knob = panel.Make<CKnob>();
        knob.Create(&panel, &knobStrip, 10 + 34 * i, 24, 0, 12, Point{}, 0);
        // The maximum has to be raised before the value is set, since a value is clamped when it
        // is stored: with the usual limit of 100, the last knob would stop at 100 instead of 127.
        knob.SetMaximum(127.0f);
        knob.SetValue(knobValues[i]);
        panel.Show(knob);
    }

    // Faders at both ends and in the middle.
    panel.Caption(200, 6, "Faders 309 / 310: min, mid, max");
    CSkinImage& vThumb = Picture(pictures, skin::kVerticalThumb);
    CSkinImage& hThumb = Picture(pictures, skin::kHorizontalThumb);
    const float faderValues[] = {0.0f, 50.0f, 100.0f};
    for (int i = 0; i < 3; ++i) {
        auto& v = panel.Make<CVerticalFader>();
        v.Create(&panel, &vThumb, Rect::FromSize(200 + 28 * i, 24, 18, 119), 0, Point{}, 0);
        // No limits are set, so 0, 50 and 100 are the ends and middle of the default range. At 0
        // the vertical thumb is at the bottom and the horizontal one at the left.
        v.SetValue(faderValues[i]);
        panel.Show(v);
        auto& h = panel.Make<CHorizontalFader>();
        h.Create(&panel, &hThumb, Rect::FromSize(300, 30 + 30 * i, 119, 18), 0, Point{}, 0);
        h.SetValue(faderValues[i]);
        panel.Show(h);
    }

    // Every button frame.
    panel.Caption(10, 150, "Push 141, toggle 234, bypass 239");
    CSkinImage& push = Picture(pictures, skin::kPushButton);
    CSkinImage& toggle = Picture(pictures, skin::kToggleButton);
    CSkinImage& bypass = Picture(pictures, skin::kBypassButton);
    // The second button is pressed and never released, so it is still down when the sheet is
    // drawn. The press goes straight to the control and so uses the control's own coordinates: (1,
    // 1) is just inside its corner.
    for (int i = 0; i < 2; ++i) {
        auto& b = panel.Make<CPushButton>();
        b.Create(&panel, &push, 10 + 32 * i, 170, 0, 0);
        panel.Show(b);
        if (i == 1)
            b.OnLButtonDown(kMouseLeft, 1, 1);
    }
    for (int i = 0; i < 3; ++i) {
        for (CSkinImage* image : {&toggle, &bypass}) {
            auto& t = panel.Make<CToggleButton>();
            t.Create(&panel, image, 80 + 36 * i, image == &toggle ? 170 : 196, 0, 0);
            // The columns are off, on, and off while pressed. The value is set before the press,
            // so the third column shows the pressed state of a button that is off.
            t.SetValue(i == 1 ? 1.0f : 0.0f);
            panel.Show(t);
            if (i == 2)
                t.OnLButtonDown(kMouseLeft, 1, 1);
        }
    }

    panel.Caption(200, 150, "Band types 255, spin 311");
    CSkinImage& types = Picture(pictures, skin::kEqTypes);
    for (int i = 0; i < 5; ++i) {
        auto& c = panel.Make<CCycleButton>();
        c.Create(&panel, &types, 5, 200 + 42 * i, 170, 0, 0);
        c.SetValue(static_cast<float>(i));
        panel.Show(c);
    }
    CSkinImage& spinPicture = Picture(pictures, skin::kSpinButton);
    // An x of -1 means no press. The next two rows press the two sides from a middle value, and
    // the last two press the same points with the value already at an end of the range.
    const struct {
        float value;
        int x;
    } presses[] = {{50.0f, -1}, {50.0f, 5}, {50.0f, 40}, {0.0f, 5}, {100.0f, 40}};
    for (int i = 0; i < 5; ++i) {
        auto& s = panel.Make<CSpinButton>();
        s.Create(&panel, &spinPicture, 200 + 52 * i, 196, 0, 23, 8, 1.0f, 0);
        s.SetValue(presses[i].value);
        panel.Show(s);
        if (presses[i].x >= 0) {
            s.OnLButtonDown(kMouseLeft, presses[i].x, 10);
            s.Disable(); // keeps the pressed frame, and no repeat matters here
        }
    }

    // Lamps off and on, a segment selector made of the band-type strip.
    panel.Caption(10, 226, "Lamps 317/318/319, row lamp 322");
    panel.Caption(200, 226, "Page selector 315: segment 2");
    // Runs on across all three colours, 22 pixels a lamp, so the off and on pairs stand at 10 and
    // 32, 54 and 76, 98 and 120.
    int lx = 10;
    for (const skin::Picture* entry : {&skin::kGreenLamp, &skin::kRedLamp, &skin::kYellowLamp}) {
        CSkinImage& lampPicture = Picture(pictures, *entry);
        for (int on = 0; on < 2; ++on) {
            auto& lamp = panel.Make<CLamp>();
            lamp.Create(&panel, &lampPicture, lx, 244, 0, 0);
            if (on == 1)
                lamp.SwitchOn();
            panel.Show(lamp);
            lx += 22;
        }
    }
    // The device list's row lamp: green, yellow and red on one three-frame strip.
    CSkinImage& rowLamp = Picture(pictures, skin::kRowLamps);
    for (int state = 0; state < 3; ++state) {
        auto& lamp = panel.Make<CLamp>();
        lamp.Create(&panel, &rowLamp, 10 + 42 * state, 270, 0, 0);
        // With a range of 0 to 2 the three states are whole values, one for each frame of the
        // strip.
        lamp.SetMaximum(2.0f);
        lamp.SetValue(static_cast<float>(state));
        panel.Show(lamp);
    }
    CSkinImage& pages = Picture(pictures, skin::kPageSelector);
    auto& segments = panel.Make<CSegmentSelector>();
    segments.Create(&panel, &pages, 200, 244, 0, 3, 0);
    segments.SetValue(2.0f);
    panel.Show(segments);

    // LCD fields padded both ways and disabled.
    panel.Caption(10, 296, "LCD: 007, 7, -5, disabled");
    // 7.9 must read 007, which shows that the fraction is cut off and not rounded. The 42 of the
    // last row should not be readable, because a disabled display shows just its unlit pattern.
    const struct {
        bool spacePad;
        float value;
        bool enabled;
    } lcds[] = {{false, 7.9f, true}, {true, 7.0f, true}, {true, -5.0f, true}, {true, 42.0f, false}};
    for (int i = 0; i < 4; ++i) {
        LcdDisplayStyle s;
        s.faceName = "Digit911";
        s.charHeight = 11;
        s.digits = 3;
        s.spacePad = lcds[i].spacePad;
        s.background = Rgb(0, 0, 0);
        s.digitColour = Rgb(255, 0, 0);
        s.unlitColour = Rgb(80, 0, 0);
        auto& lcd = panel.Make<CLcdDisplay>();
        lcd.Create(&panel, Rect::FromSize(10 + 44 * i, 314, 34, 15), 0, s, 0);
        // Lowered before the value is set; otherwise -5 would be clamped to the default minimum of
        // 0.
        lcd.SetMinimum(-99.0f);
        lcd.SetValue(lcds[i].value);
        if (!lcds[i].enabled)
            lcd.Disable();
        panel.Show(lcd);
    }

    // Entry fields: idle, editing, masked while editing.
    panel.Caption(200, 296, "Entry: idle, editing, masked");
    const char* texts[] = {"Kabinet 1", "Kabinet 2", "secret"};
    for (int i = 0; i < 3; ++i) {
        TextEditStyle s;
        s.faceName = "Verdana13A";
        s.pointSize = 13;
        s.format = kTextRight | kTextVCentre | kTextSingleLine;
        s.background = Rgb(60, 64, 70);
        s.textColour = Rgb(230, 230, 230);
        s.editTextColour = Rgb(255, 255, 255);
        auto& edit = panel.Make<CTextEdit>();
        // Two fields to a row: index 2 wraps to column 0 of the second row, at x 200 and y 314 +
        // 22 = 336.
        edit.Create(&panel, Rect::FromSize(200 + 140 * (i % 2), 314 + 22 * (i / 2), 136, 16), 0, s, 0);
        edit.SetText(texts[i]);
        // Masking is switched on before the click, so the third field is already masked when
        // editing begins.
        if (i == 2)
            edit.SetStyle(CTextEdit::kMasked);
        if (i > 0)
            edit.OnClick();
        panel.Show(edit);
    }

    // Compressor curves.
    panel.Caption(10, 366, "Compressor -6/4, -12/2, -9/2, 1:1");
    const struct {
        float threshold;
        float ratio;
    } curves[] = {{-6.0f, 4.0f}, {-12.0f, 2.0f}, {-9.0f, 2.0f}, {-9.0f, 1.0f}};
    // The label has no text and serves as the dark ground. Its graph covers the same rectangle but
    // uses layer 1, which sorts it after the label at layer 0. A ratio of 1 leaves levels
    // unchanged whatever the threshold, hence the 1:1 in the caption.
    for (int i = 0; i < 4; ++i) {
        auto& frame = panel.Make<CTextLabel>();
        TextLabelStyle fs;
        fs.background = Rgb(10, 12, 14);
        frame.Create(&panel, Rect::FromSize(10 + 84 * i, 384, 73, 73), 0, fs, 0);
        panel.Show(frame);
        auto& graph = panel.Make<CCompressorGraph>();
        graph.Create(&panel, Rect::FromSize(10 + 84 * i, 384, 73, 73), 1, Rgb(200, 200, 200), 0);
        graph.SetCurve(curves[i].threshold, curves[i].ratio);
        panel.Show(graph);
    }

    Bitmap sheet(width, height, kSheet);
    DrawContext dc(sheet);
    // The whole sheet is passed as the clip, so no control is left out of the drawing.
    panel.Draw(dc, sheet.Bounds());
    const std::string path = TRX_GALLERY_PNG;
    // A sheet left by an earlier run would satisfy the existence check below. Removing a file that
    // is not there is no error, so a first run passes too.
    std::filesystem::remove(path);
    ASSERT_TRUE(sheet.SavePng(path));
    EXPECT_TRUE(std::filesystem::exists(path));
}

} // namespace
