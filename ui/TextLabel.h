#pragma once

#include "ui/Control.h"

#include <string>

// How a text label looks.
struct TextLabelStyle {
    std::string faceName = "Sans";
    int pointSize = 0; // tenths of a point
    int spare = 0;     // kept, read by nothing
    int charExtra = 0;
    unsigned format = kTextLeft | kTextVCentre | kTextSingleLine;
    Colour background = kNoColour;
    Colour textColour = Rgb(0, 0, 0);
    Colour spareColour = kNoColour; // kept, read by nothing
};

// A text in a rectangle with a fixed format. A click raises a click notice,
// which panels use for clickable captions.
class CTextLabel : public CControl {
public:
    void Create(CPanel* owner, const Rect& rect, int layer, const TextLabelStyle& style, int id);

    void Draw(DrawContext& dc, const Rect& clip) override;
    void OnClick() override;

    // Stores and repaints.
    virtual void SetText(const std::string& text);
    virtual std::string GetText() const { return text_; }
    // The colour setters only store; the caller repaints.
    virtual void SetBackground(Colour colour);
    virtual void SetTextColour(Colour colour);
    virtual void SetSpareColour(Colour colour);

    const TextLabelStyle& GetStyle() const { return style_; }

private:
    TextLabelStyle style_;
    std::string text_;
};
