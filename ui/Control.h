#pragma once

#include "ui/Widget.h"

class CPanel;
class CSkinImage;
class ITimerService;

// The base of every control: an owner panel, a frame strip to draw from, a
// value kept within [minimum, maximum], a step and the control ID that goes
// with every notice. A control never reaches the main window itself: it
// tells its panel, which passes the notice on with the ID.
class CControl : public CWidget {
public:
    // The owner must be given before any value is set: notices and repaint
    // requests go through it (a control without one stays silent).
    void Create(CPanel* owner, CSkinImage* image, const Rect& rect, int layer, int id);

    void Invalidate() override;
    void SetLayer(int layer) override;

    // rect is panel-local.
    virtual void InvalidateRect(const Rect& rect);
    virtual void SetImage(CSkinImage* image);

    // Clamps, stores, repaints and notifies, even when the value is unchanged.
    virtual void SetValue(float v);
    // Clamps; when the result differs from the stored value, stores, repaints,
    // notifies and returns true.
    virtual bool UpdateValue(float v);
    // A limit moved past the value drags the value along.
    virtual void SetMaximum(float v);
    virtual void SetMinimum(float v);
    virtual void SetStep(float v);
    virtual void SetId(int id);

    virtual float GetValue() const { return value_; }
    virtual float GetMaximum() const { return maximum_; }
    virtual float GetMinimum() const { return minimum_; }
    virtual float GetStep() const { return step_; }
    virtual int GetId() const { return id_; }

    virtual void NotifyLayerChanged();
    virtual void RequestFocus();
    virtual void NotifyClicked();
    virtual void NotifyValueChanged();
    virtual void NotifyMouseMove(unsigned flags, int x, int y);
    virtual void NotifyMouseDown(unsigned flags, int x, int y);
    virtual void NotifyMouseUp(unsigned flags, int x, int y);
    // The owner's edited notice, while enabled.
    virtual void NotifyEdited();

    // One step is the control's step (GetStep); each one that moves the
    // value raises value-changed, and the value they end on is edited once,
    // as a drag that ends there would be. A disabled control, or one the
    // mouse holds, takes none.
    bool StepBy(int steps) override;

    CPanel* GetOwner() const { return owner_; }
    CSkinImage* GetImage() const { return image_; }

protected:
    // The owner's OnChildEdited with this control's ID: the user changed the
    // value directly.
    void RaiseEdited();
    // The window's timers, or none while the control has no owner in a window.
    ITimerService* Timers() const;
    // Limits applied to v, the maximum first; NaN counts as the minimum.
    float Clamp(float v) const;
    // One frame of image with its top-left corner at (x, y).
    static Rect FrameRectAt(const CSkinImage* image, int x, int y);
    // Draws the part of `frame` that falls in clip (panel coordinates).
    void DrawClippedFrame(DrawContext& dc, const Rect& clip, int frame) const;
    // Truncation towards zero, saturated to the int range (NaN gives 0).
    static int TruncateToInt(float v);
    // Store a limit without touching the value.
    void StoreMinimum(float v) { minimum_ = v; }
    void StoreMaximum(float v) { maximum_ = v; }
    // Stores v without notice or repaint.
    void StoreValue(float v) { value_ = v; }

private:
    CPanel* owner_ = nullptr;
    CSkinImage* image_ = nullptr;
    float value_ = 0.0f;
    float minimum_ = 0.0f;
    float maximum_ = 100.0f;
    float step_ = 1.0f;
    int id_ = 0;
};
