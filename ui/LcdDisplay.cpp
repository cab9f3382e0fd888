/*
 * Formats the truncated value at a fixed width and draws it last, over the background fill and the
 * unlit pattern, each of which is skipped when its colour is kNoColour.
 */
#include "ui/LcdDisplay.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr unsigned kLcdFormat = kTextRight | kTextVCentre | kTextSingleLine;
constexpr int kMostDigits = 9;

} // namespace

void CLcdDisplay::Create(CPanel* owner, const Rect& rect, int layer, const LcdDisplayStyle& style, int id)
{
    style_ = style;
    // The lower bound matters to PatternText, where a negative count would convert to a huge
    // string size.
    style_.digits = std::clamp(style.digits, 1, kMostDigits);
    CControl::Create(owner, nullptr, rect, layer, id);
}

std::string CLcdDisplay::PatternText() const
{
    return std::string(static_cast<std::size_t>(style_.digits), '8');
}

std::string CLcdDisplay::DigitText() const
{
    char text[16];
    const int n = TruncateToInt(GetValue());
    // The width is a minimum, not a limit: at 3 digits, 7.9 gives 007 with zero padding, while
    // 1234 keeps all four figures. The longest int, 11 characters with its sign, still fits the
    // buffer.
    std::snprintf(text, sizeof text, style_.spacePad ? "%*d" : "%0*d", style_.digits, n);
    return text;
}

void CLcdDisplay::Draw(DrawContext& dc, const Rect&)
{
    const FontRequest font{style_.faceName, style_.charHeight};
    if (style_.background != kNoColour)
        dc.FillRect(rect_, style_.background);
    if (style_.unlitColour != kNoColour)
        dc.DrawText(PatternText(), rect_, kLcdFormat, font, style_.unlitColour, style_.charExtra);
    if (enabled_)
        dc.DrawText(DigitText(), rect_, kLcdFormat, font, style_.digitColour, style_.charExtra);
}

void CLcdDisplay::OnMouseMove(unsigned, int, int)
{
}

void CLcdDisplay::OnLButtonDown(unsigned, int, int)
{
    held_ = true;
}

void CLcdDisplay::OnLButtonUp(unsigned, int, int)
{
    held_ = false;
}
