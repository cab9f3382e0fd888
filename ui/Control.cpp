/*
 * Keeps a control's value within its limits and passes repaint requests and user actions to the
 * owner panel, doing nothing when there is no owner. SetValue and UpdateValue clamp, store,
 * repaint and notify in that order, so a listener that reads the control back sees the new value.
 * The edited notice is raised separately from value-changed, which lets StepBy show several values
 * on the way and send a single edit.
 */
#include "ui/Control.h"

#include "ui/Panel.h"
#include "ui/PanelOwner.h"
#include "ui/SkinImage.h"

#include <algorithm>
#include <cmath>
#include <limits>

void CControl::Create(CPanel* owner, CSkinImage* image, const Rect& rect, int layer, int id)
{
    Place(rect, layer);
    owner_ = owner;
    image_ = image;
    id_ = id;
}

void CControl::Invalidate()
{
    InvalidateRect(rect_);
}

void CControl::SetLayer(int layer)
{
    if (layer == layer_)
        return;
    layer_ = layer;
    // The new layer is stored first because the panel answers by removing this child and inserting
    // it again according to its layer.
    NotifyLayerChanged();
    InvalidateRect(rect_);
}

void CControl::InvalidateRect(const Rect& rect)
{
    if (owner_ != nullptr)
        owner_->InvalidateChildRect(rect);
}

void CControl::SetImage(CSkinImage* image)
{
    image_ = image;
}

float CControl::Clamp(float v) const
{
    // NaN fails both comparisons below and would otherwise be stored.
    if (std::isnan(v))
        return minimum_;
    // If the limits cross, the minimum wins: with minimum 5 and maximum 3, a 4 becomes 3 and then
    // 5.
    if (v > maximum_)
        v = maximum_;
    if (v < minimum_)
        v = minimum_;
    return v;
}

void CControl::SetValue(float v)
{
    value_ = Clamp(v);
    InvalidateRect(rect_);
    NotifyValueChanged();
}

bool CControl::UpdateValue(float v)
{
    const float clamped = Clamp(v);
    // This equality also ends StepBy at a limit, where the clamped value repeats.
    if (clamped == value_)
        return false;
    value_ = clamped;
    InvalidateRect(rect_);
    NotifyValueChanged();
    return true;
}

void CControl::SetMaximum(float v)
{
    maximum_ = v;
    if (value_ > maximum_)
        UpdateValue(maximum_);
}

void CControl::SetMinimum(float v)
{
    minimum_ = v;
    if (value_ < minimum_)
        UpdateValue(minimum_);
}

void CControl::SetStep(float v)
{
    step_ = v;
}

void CControl::SetId(int id)
{
    id_ = id;
}

void CControl::NotifyLayerChanged()
{
    if (owner_ != nullptr)
        owner_->OnChildLayerChanged(this);
}

void CControl::RequestFocus()
{
    if (owner_ != nullptr)
        owner_->OnChildRequestsFocus(this);
}

void CControl::NotifyClicked()
{
    if (owner_ != nullptr)
        owner_->OnChildClicked(id_);
}

void CControl::NotifyValueChanged()
{
    if (owner_ != nullptr)
        owner_->OnChildValueChanged(id_);
}

void CControl::NotifyMouseMove(unsigned flags, int x, int y)
{
    if (owner_ != nullptr)
        owner_->OnChildMouseMove(id_, flags, x, y);
}

void CControl::NotifyMouseDown(unsigned flags, int x, int y)
{
    if (owner_ != nullptr)
        owner_->OnChildMouseDown(id_, flags, x, y);
}

void CControl::NotifyMouseUp(unsigned flags, int x, int y)
{
    if (owner_ != nullptr)
        owner_->OnChildMouseUp(id_, flags, x, y);
}

void CControl::NotifyEdited()
{
    if (enabled_)
        RaiseEdited();
}

bool CControl::StepBy(int steps)
{
    if (!enabled_ || held_ || !TakesSteps())
        return false;
    const int direction = steps > 0 ? 1 : -1;
    bool moved = false;
    // Counts towards steps by its sign, so -3 makes up to three downward moves and 0 makes none.
    for (int i = 0; i != steps; i += direction) {
        // At a limit the value stays and nothing is raised, as in a drag.
        if (!UpdateValue(GetValue() + static_cast<float>(direction) * GetStep()))
            break;
        moved = true;
    }
    // Every step showed its value; the edit is the value the steps end on,
    // so a jump of ten steps sends one value, not the nine on its way.
    if (moved)
        NotifyEdited();
    return moved;
}

void CControl::RaiseEdited()
{
    if (owner_ != nullptr)
        owner_->OnChildEdited(id_);
}

ITimerService* CControl::Timers() const
{
    if (owner_ == nullptr || owner_->GetOwner() == nullptr)
        return nullptr;
    return &owner_->GetOwner()->Timers();
}

void CControl::DrawClippedFrame(DrawContext& dc, const Rect& clip, int frame) const
{
    if (image_ == nullptr)
        return;
    const Rect part = clip.Intersect(rect_);
    if (part.IsEmpty())
        return;
    // The strip takes the part relative to the frame: a control at left 40 clipped to start at 55
    // draws from frame column 15.
    image_->DrawFramePart(dc, frame, part.Offset(-rect_.left, -rect_.top), part.left, part.top);
}

int CControl::TruncateToInt(float v)
{
    if (std::isnan(v))
        return 0;
    // Double holds both int limits exactly; as a float the highest would round up to 2147483648,
    // and casting that to int is undefined.
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(static_cast<double>(v), lowest, highest));
}

Rect CControl::FrameRectAt(const CSkinImage* image, int x, int y)
{
    if (image == nullptr)
        return Rect::FromSize(x, y, 0, 0);
    return Rect::FromSize(x, y, image->GetFrameWidth(), image->GetFrameHeight());
}
