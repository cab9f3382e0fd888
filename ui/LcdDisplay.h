#pragma once

#include "ui/Control.h"

#include <string>

// How an LCD field looks: the font, the field width and the colours.
struct LcdDisplayStyle {
    std::string faceName = "Digit911";
    int charWidth = 9;   // one digit cell; kept for the panels, unused here
    int charHeight = 11; // the font's requested size, tenths of a point
    int digits = 1;      // 1..9
    int charExtra = 0;
    bool spacePad = true; // pad on the left with spaces, else with zeros
    Colour background = kNoColour;
    Colour digitColour = Rgb(0, 0, 0);
    Colour unlitColour = kNoColour; // the "8" pattern behind the digits
};

// The value as a right-aligned whole number in a fixed-width field of LCD
// digits, optionally over the unlit segments. Disabled, it shows only the
// unlit pattern. Takes no input.
class CLcdDisplay : public CControl {
public:
    void Create(CPanel* owner, const Rect& rect, int layer, const LcdDisplayStyle& style, int id);

    void Draw(DrawContext& dc, const Rect& clip) override;
    void OnMouseMove(unsigned flags, int x, int y) override;
    void OnLButtonDown(unsigned flags, int x, int y) override;
    void OnLButtonUp(unsigned flags, int x, int y) override;

    // The two texts drawn: the unlit pattern and the number.
    std::string PatternText() const;
    std::string DigitText() const;
    const LcdDisplayStyle& GetStyle() const { return style_; }

private:
    LcdDisplayStyle style_;
};
