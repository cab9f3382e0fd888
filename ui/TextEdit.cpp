/*
 * Runs a one-line entry field from click to end of editing. OnClick sets editing_, without which
 * OnChar takes nothing; Enter or a loss of focus clears it and stops the blink timer. Only Enter
 * raises the value notice, so after a loss of focus the typed text stays in place unreported.
 */
#include "ui/TextEdit.h"

#include "platform/WindowHost.h"

#include <algorithm>

namespace {

constexpr unsigned kCursorChar = '|';

} // namespace

void CTextEdit::Create(CPanel* owner, const Rect& rect, int layer, const TextEditStyle& style, int id)
{
    CControl::Create(owner, nullptr, rect, layer, id);
    style_ = style;
}

std::size_t CTextEdit::MaxLength() const
{
    // A negative limit becomes 0 here; converted directly to unsigned it would be huge.
    return static_cast<std::size_t>(std::max(style_.maxLength, 0));
}

bool CTextEdit::Accepts(unsigned char c) const
{
    return style_.accepts != nullptr ? style_.accepts(c) : c >= 0x20 && c <= 0x7E;
}

std::string CTextEdit::ShownText() const
{
    std::string shown = (styleFlags_ & kMasked) != 0 ? std::string(text_.size(), '*') : text_;
    // The space keeps the string's length the same in both blink phases.
    shown += editing_ && cursorOn_ ? '|' : ' ';
    return shown;
}

Colour CTextEdit::ShownColour() const
{
    return editing_ && (styleFlags_ & kUseEditColour) != 0 ? style_.editTextColour : style_.textColour;
}

void CTextEdit::Draw(DrawContext& dc, const Rect&)
{
    if (style_.background != kNoColour)
        dc.FillRect(rect_, style_.background);
    dc.DrawText(ShownText(), rect_, style_.format, FontRequest{style_.faceName, style_.pointSize}, ShownColour(),
                style_.charExtra);
}

void CTextEdit::RestartBlink()
{
    blinkTimer_.Start(Timers(), kBlinkPeriodMs, [this] { Blink(); });
}

void CTextEdit::Blink()
{
    cursorOn_ = !cursorOn_;
    Invalidate();
}

void CTextEdit::OnClick()
{
    if (!enabled_)
        return;
    editing_ = true;
    cursorOn_ = true;
    Invalidate();
    RestartBlink();
    NotifyClicked();
}

void CTextEdit::SetFocus()
{
    CControl::SetFocus();
    RequestFocus();
}

void CTextEdit::KillFocus()
{
    CControl::KillFocus();
    blinkTimer_.Stop();
    editing_ = false;
    cursorOn_ = true;
    Invalidate();
}

void CTextEdit::OnLButtonDown(unsigned, int, int)
{
    if (enabled_)
        held_ = true;
}

void CTextEdit::OnLButtonUp(unsigned, int, int)
{
    held_ = false;
}

void CTextEdit::OnKeyDown(unsigned, unsigned, unsigned)
{
}

void CTextEdit::OnChar(unsigned ch, unsigned, unsigned)
{
    if (!enabled_ || !editing_)
        return;
    if (ch == kKeyBack) {
        if (!text_.empty())
            text_.pop_back();
    } else if (ch == kKeyReturn) {
        // Editing ends before the notice goes out, so its handlers already find IsEditing() false.
        // The return skips the blink restart below.
        editing_ = false;
        blinkTimer_.Stop();
        Invalidate();
        NotifyValueChanged();
        return;
    } else if (ch == kCursorChar || ch > 0xFF || !Accepts(static_cast<unsigned char>(ch)) ||
               text_.size() >= MaxLength()) {
        // The cursor character is refused even if the style accepts it. The 0xFF test comes before
        // the cast, which would turn 0x141 into 'A'.
        return;
    } else {
        text_ += static_cast<char>(ch);
    }
    // Also reached by Backspace on an empty text: the cursor shows again and a full blink period
    // starts.
    cursorOn_ = true;
    Invalidate();
    RestartBlink();
}

void CTextEdit::SetText(const std::string& text)
{
    // Only the length is enforced here; Accepts filters typed characters, not text set by code.
    text_ = text.substr(0, std::min(text.size(), MaxLength()));
    Invalidate();
}
