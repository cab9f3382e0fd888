#include "ui/Panel.h"

#include "platform/WindowHost.h"
#include "ui/PanelOwner.h"
#include "ui/SkinImage.h"

#include <algorithm>

void CPanel::Create(IPanelOwner* mainWindow, CSkinImage* background, const Rect& rect, int layer)
{
    owner_ = mainWindow;
    background_ = background;
    Place(rect, layer);
    // The surface is made when first needed: for one that draws in place never.
    created_ = true;
    surface_ = Bitmap();
    CreateControls();
    InitControls();
    AttachControls();
}

void CPanel::CreateControls()
{
}

void CPanel::InitControls()
{
}

void CPanel::AttachControls()
{
}

void CPanel::Draw(DrawContext& dc, const Rect& clip)
{
    // Only what lies inside the panel is ours to paint, whatever clip we get.
    const Rect visible = rect_.Intersect(clip);
    if (visible.IsEmpty() || !created_)
        return;
    const Rect local = visible.Offset(-rect_.left, -rect_.top);
    Bitmap& surface = Surface();
    {
        DrawContext sdc(surface);
        Compose(sdc, local);
    }
    dc.Blit(visible.left, visible.top, local.Width(), local.Height(), surface, local.left, local.top);
}

void CPanel::DrawInPlace(DrawContext& dc, const Rect& clip)
{
    const Rect visible = rect_.Intersect(clip);
    if (visible.IsEmpty() || !created_)
        return;
    // Without a background that covers the whole panel, the surface keeps
    // what was drawn before under the children, so it must be used.
    const Rect own{0, 0, rect_.Width(), rect_.Height()};
    const bool covered = background_ != nullptr && own.Intersect(background_->GetBitmap().Bounds()) == own;
    // A panel that runs past the target's right or bottom edge is drawn in
    // place in the part the target holds: its origin stays the view's, and
    // what lies beyond the edge is never shown.
    const Rect held = rect_.Intersect(dc.Target().Bounds());
    const bool originHeld = held.left == rect_.left && held.top == rect_.top;
    Bitmap view = covered && originHeld ? Bitmap::View(dc.Target(), held) : Bitmap();
    if (view.IsNull()) {
        Draw(dc, clip);
        return;
    }
    // Clipped as the copy from the surface would be: nothing outside the
    // area asked for changes.
    const Rect local = visible.Offset(-rect_.left, -rect_.top);
    DrawContext direct(view);
    direct.SetClip(local);
    Compose(direct, local);
}

void CPanel::Compose(DrawContext& dc, const Rect& local)
{
    if (background_ != nullptr)
        background_->DrawRegion(dc, local, local.left, local.top);
    // By index and without a copy of the list: a child's drawing that
    // changed the list cannot send the walk past its end.
    for (std::size_t i = 0; i < children_.size(); ++i) {
        CWidget* child = children_[i];
        const Rect part = child->GetRect().Intersect(local);
        if (!part.IsEmpty())
            child->Draw(dc, part);
    }
}

const Bitmap& CPanel::GetSurface() const
{
    return created_ ? Surface() : surface_;
}

Bitmap& CPanel::Surface() const
{
    if (surface_.IsNull())
        surface_ = Bitmap(std::max(rect_.Width(), 1), std::max(rect_.Height(), 1));
    return surface_;
}

void CPanel::SetLayer(int layer)
{
    if (layer == layer_)
        return;
    layer_ = layer;
    NotifyLayerChanged();
    Repaint();
}

CWidget* CPanel::ChildAt(int x, int y) const
{
    for (CWidget* child : children_) {
        if (child->HitTest(x, y))
            return child;
    }
    return nullptr;
}

CWidget* CPanel::StepTargetAt(int x, int y) const
{
    CWidget* child = ChildAt(x, y);
    return child != nullptr && child->TakesSteps() ? child : nullptr;
}

void CPanel::FocusPressed(CWidget* child)
{
    if (owner_ == nullptr || owner_->GetFocusControl() != child)
        child->SetFocus();
}

void CPanel::OnMouseMove(unsigned flags, int x, int y)
{
    const bool leftDown = (flags & kMouseLeft) != 0;
    for (CWidget* child : children_) {
        if (child->IsHeld() || (!leftDown && child->HitTest(x, y))) {
            child->OnMouseMove(flags, x - child->GetLeft(), y - child->GetTop());
            return;
        }
    }
}

void CPanel::OnLButtonDown(unsigned flags, int x, int y)
{
    held_ = true;
    CWidget* child = ChildAt(x, y);
    if (child == nullptr)
        return;
    FocusPressed(child);
    child->OnLButtonDown(flags, x - child->GetLeft(), y - child->GetTop());
}

void CPanel::OnLButtonUp(unsigned flags, int x, int y)
{
    held_ = false;
    // Handlers may reorder or remove children; walk a snapshot.
    const std::vector<CWidget*> children = children_;
    for (CWidget* child : children) {
        if (!child->IsHeld())
            continue;
        child->OnLButtonUp(flags, x - child->GetLeft(), y - child->GetTop());
        if (child->HitTest(x, y))
            child->OnClick();
    }
}

void CPanel::OnRButtonDown(unsigned flags, int x, int y)
{
    CWidget* child = ChildAt(x, y);
    if (child == nullptr)
        return;
    FocusPressed(child);
    child->OnRButtonDown(flags, x - child->GetLeft(), y - child->GetTop());
}

void CPanel::OnRButtonUp(unsigned flags, int x, int y)
{
    const std::vector<CWidget*> children = children_;
    for (CWidget* child : children) {
        if (child->IsHeld())
            child->OnRButtonUp(flags, x - child->GetLeft(), y - child->GetTop());
    }
}

// A panel that is not open (a page not shown) is not on screen: what
// changes in it waits for it to open, which paints it whole.
void CPanel::InvalidateChildRect(const Rect& rect)
{
    if (owner_ != nullptr && attached_)
        owner_->RepaintRect(rect.Offset(rect_.left, rect_.top));
}

void CPanel::Repaint()
{
    if (owner_ != nullptr && attached_)
        owner_->RepaintRect(rect_);
}

void CPanel::Open()
{
    if (owner_ == nullptr)
        return;
    attached_ = true;
    if (owner_->OpenPanel(this))
        Repaint();
}

void CPanel::Close()
{
    if (owner_ == nullptr)
        return;
    if (owner_->ClosePanel(this))
        Repaint();
    attached_ = false;
}

void CPanel::NotifyLayerChanged()
{
    if (owner_ != nullptr)
        owner_->ResortPanel(this);
}

void CPanel::OnChildLayerChanged(CWidget* child)
{
    // Only a child is re-sorted; a control that is not shown stays out.
    if (RemoveChild(child))
        AddChild(child);
}

void CPanel::OnChildRequestsFocus(CWidget* child)
{
    if (owner_ != nullptr)
        owner_->SetFocusControl(child);
}

void CPanel::OnChildValueChanged(int id)
{
    if (owner_ != nullptr)
        owner_->OnChildValueChanged(id);
}

void CPanel::OnChildClicked(int id)
{
    if (owner_ != nullptr)
        owner_->OnChildClicked(id);
}

void CPanel::OnChildMouseDown(int id, unsigned flags, int x, int y)
{
    if (owner_ != nullptr)
        owner_->OnChildMouseDown(id, flags, x, y);
}

void CPanel::OnChildMouseUp(int id, unsigned flags, int x, int y)
{
    if (owner_ != nullptr)
        owner_->OnChildMouseUp(id, flags, x, y);
}

void CPanel::OnChildMouseMove(int id, unsigned flags, int x, int y)
{
    if (owner_ != nullptr)
        owner_->OnChildMouseMove(id, flags, x, y);
}

void CPanel::OnChildEdited(int id)
{
    if (owner_ != nullptr)
        owner_->OnChildEdited(id);
}

bool CPanel::AddChild(CWidget* child)
{
    if (child == nullptr || std::find(children_.begin(), children_.end(), child) != children_.end())
        return false;
    const auto at = std::find_if(children_.begin(), children_.end(),
                                 [&](const CWidget* c) { return c->GetLayer() >= child->GetLayer(); });
    children_.insert(at, child);
    return true;
}

bool CPanel::RemoveChild(CWidget* child)
{
    const auto at = std::find(children_.begin(), children_.end(), child);
    if (at == children_.end())
        return false;
    children_.erase(at);
    return true;
}
