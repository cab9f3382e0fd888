/*
 * Gives elements their default behaviour: geometry and state flags are simply stored, and the
 * remaining handlers do nothing until overridden. Invalidate is empty too, so no setter here
 * repaints.
 */
#include "ui/Widget.h"

void CWidget::Place(const Rect& rect, int layer)
{
    rect_ = rect;
    layer_ = layer;
}

bool CWidget::HitTest(int x, int y) const
{
    return rect_.Contains(x, y);
}

void CWidget::Draw(DrawContext&, const Rect&)
{
}

void CWidget::Invalidate()
{
}

void CWidget::Enable()
{
    enabled_ = true;
}

void CWidget::Disable()
{
    enabled_ = false;
}

void CWidget::MoveTo(int x, int y)
{
    // The size is read from the old rect_ before the assignment replaces it.
    rect_ = Rect::FromSize(x, y, rect_.Width(), rect_.Height());
}

void CWidget::SetLayer(int layer)
{
    layer_ = layer;
}

void CWidget::SetFocus()
{
    focused_ = true;
}

void CWidget::KillFocus()
{
    focused_ = false;
}

void CWidget::OnMouseMove(unsigned, int, int)
{
}

void CWidget::OnLButtonDown(unsigned, int, int)
{
    // Set even when enabled_ is false; an override that ignores presses while disabled must test
    // that itself.
    held_ = true;
}

void CWidget::OnLButtonUp(unsigned, int, int)
{
    held_ = false;
}

void CWidget::OnRButtonDown(unsigned, int, int)
{
}

void CWidget::OnRButtonUp(unsigned, int, int)
{
}

void CWidget::OnClick()
{
}

void CWidget::OnKeyDown(unsigned, unsigned, unsigned)
{
}

void CWidget::OnChar(unsigned, unsigned, unsigned)
{
}

bool CWidget::StepBy(int)
{
    return false;
}
