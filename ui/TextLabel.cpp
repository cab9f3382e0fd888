/*
 * Draws a text over an optional background fill and reports clicks while enabled. SetText repaints
 * at once; the colour setters only store, so a new colour shows at the next Draw.
 */
#include "ui/TextLabel.h"

void CTextLabel::Create(CPanel* owner, const Rect& rect, int layer, const TextLabelStyle& style, int id)
{
    CControl::Create(owner, nullptr, rect, layer, id);
    style_ = style;
}

void CTextLabel::Draw(DrawContext& dc, const Rect&)
{
    // With kNoColour nothing is filled, and whatever was drawn beneath stays visible.
    if (style_.background != kNoColour)
        dc.FillRect(rect_, style_.background);
    dc.DrawText(text_, rect_, style_.format, FontRequest{style_.faceName, style_.pointSize}, style_.textColour,
                style_.charExtra);
}

void CTextLabel::OnClick()
{
    if (enabled_)
        NotifyClicked();
}

void CTextLabel::SetText(const std::string& text)
{
    text_ = text;
    Invalidate();
}

void CTextLabel::SetBackground(Colour colour)
{
    style_.background = colour;
}

void CTextLabel::SetTextColour(Colour colour)
{
    style_.textColour = colour;
}

void CTextLabel::SetSpareColour(Colour colour)
{
    style_.spareColour = colour;
}
