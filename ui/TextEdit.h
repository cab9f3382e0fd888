#pragma once

#include "ui/Control.h"
#include "ui/WindowTick.h"

#include <cstdint>
#include <string>

// How an entry field looks and how much it takes.
struct TextEditStyle {
    std::string faceName = "Sans";
    int pointSize = 0; // tenths of a point
    int maxLength = 16;
    int charExtra = 0;
    unsigned format = kTextLeft | kTextVCentre | kTextSingleLine;
    Colour background = kNoColour;
    Colour textColour = Rgb(0, 0, 0);
    Colour editTextColour = Rgb(255, 255, 255);
    // The characters typing may add; without it, the printable ASCII ones.
    bool (*accepts)(unsigned char c) = nullptr;
};

// A one-line entry field: a click starts editing, printable characters (or
// those the style accepts) are appended up to the maximum length, Backspace removes the last one, Enter
// ends editing with a value notice (the owner then reads GetText). A bar
// cursor blinks after the text; the text can be shown as asterisks.
class CTextEdit : public CControl {
public:
    // Style bits.
    static constexpr std::uint8_t kUseEditColour = 1;
    static constexpr std::uint8_t kMasked = 2;
    static constexpr int kBlinkPeriodMs = 400;

    void Create(CPanel* owner, const Rect& rect, int layer, const TextEditStyle& style, int id);

    void Draw(DrawContext& dc, const Rect& clip) override;
    void OnClick() override;
    void SetFocus() override;
    void KillFocus() override;
    void OnLButtonDown(unsigned flags, int x, int y) override;
    void OnLButtonUp(unsigned flags, int x, int y) override;
    void OnKeyDown(unsigned key, unsigned repeat, unsigned keyFlags) override;
    void OnChar(unsigned ch, unsigned repeat, unsigned keyFlags) override;
    // While it is being typed into, the arrows are the entry's too.
    bool KeepsKeys() const override { return editing_; }

    // Keeps at most the first maxLength characters; repaints.
    virtual void SetText(const std::string& text);
    virtual std::string GetText() const { return text_; }
    virtual void SetStyle(std::uint8_t flags) { styleFlags_ = flags; }
    virtual std::uint8_t GetStyle() const { return styleFlags_; }

    bool IsEditing() const { return editing_; }
    bool IsCursorOn() const { return cursorOn_; }
    bool IsBlinking() const { return blinkTimer_.IsRunning(); }
    // The string drawn: the text, or asterisks for it, then the cursor
    // character ("|" while editing in the visible phase, else a space).
    std::string ShownText() const;
    // The colour the text is drawn in now.
    Colour ShownColour() const;
    const TextEditStyle& GetTextStyle() const { return style_; }

private:
    std::size_t MaxLength() const;
    bool Accepts(unsigned char c) const;
    void RestartBlink();
    void Blink();

    CWindowTick blinkTimer_;
    bool editing_ = false;
    bool cursorOn_ = true;
    std::uint8_t styleFlags_ = 0;
    TextEditStyle style_;
    std::string text_;
};
