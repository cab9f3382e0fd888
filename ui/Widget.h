#pragma once

#include "base/Geometry.h"
#include "platform/DrawContext.h"

// The root of every element drawn by the program itself, panels and controls
// alike: a rectangle in the owner's coordinates, a layer that orders
// siblings, a few state flags and the event handlers. Mouse handlers get the
// point relative to the element's own top-left corner; HitTest gets it in
// the owner's coordinates.
class CWidget {
public:
    CWidget() = default;
    virtual ~CWidget() = default;
    CWidget(const CWidget&) = delete;
    CWidget& operator=(const CWidget&) = delete;

    virtual void Place(const Rect& rect, int layer);
    virtual bool HitTest(int x, int y) const;
    // dc is the owner panel's surface; clip is the part of the rectangle to
    // paint, in the same (panel) coordinates.
    virtual void Draw(DrawContext& dc, const Rect& clip);
    virtual void Invalidate();

    virtual void Enable();
    virtual void Disable();
    virtual void MoveTo(int x, int y);
    virtual void SetLayer(int layer);

    virtual int GetLeft() const { return rect_.left; }
    virtual int GetTop() const { return rect_.top; }
    virtual int GetLayer() const { return layer_; }
    virtual int GetWidth() const { return rect_.Width(); }
    virtual int GetHeight() const { return rect_.Height(); }
    virtual Rect GetRect() const { return rect_; }

    virtual void SetFocus();
    virtual void KillFocus();

    virtual void OnMouseMove(unsigned flags, int x, int y);
    virtual void OnLButtonDown(unsigned flags, int x, int y);
    virtual void OnLButtonUp(unsigned flags, int x, int y);
    virtual void OnRButtonDown(unsigned flags, int x, int y);
    virtual void OnRButtonUp(unsigned flags, int x, int y);
    // A left release that ended inside the element.
    virtual void OnClick();
    virtual void OnKeyDown(unsigned key, unsigned repeat, unsigned keyFlags);
    virtual void OnChar(unsigned ch, unsigned repeat, unsigned keyFlags);

    // Wheel notches and arrow keys: whether the element moves by steps of
    // its own (knobs, faders, spin buttons), and `steps` of them up (or down
    // when negative), as one edit of the user's. False when nothing moved.
    virtual bool TakesSteps() const { return false; }
    virtual bool StepBy(int steps);
    // While true every key goes to this element, the arrows too (an entry
    // field being typed into).
    virtual bool KeepsKeys() const { return false; }

    bool IsHeld() const { return held_; }
    bool IsFocused() const { return focused_; }
    bool IsEnabled() const { return enabled_; }

protected:
    Rect rect_;
    int layer_ = 0;
    bool held_ = false;
    bool focused_ = false;
    bool attached_ = false;
    bool enabled_ = true;
};
