#pragma once

#include "platform/Bitmap.h"
#include "ui/Widget.h"

#include <vector>

class CSkinImage;
class IPanelOwner;

// A group of controls on the main window. The panel paints its background
// and children into its own off-screen surface and copies the result to the
// window in one transfer; it routes mouse events to the child under the
// pointer (or the held one) and passes the children's notices on to the
// main window. Children are not owned: they are members of the derived panel.
class CPanel : public CWidget {
public:
    // Stores the arguments, makes the surface of the panel's size, then runs
    // CreateControls, InitControls and AttachControls in this order.
    void Create(IPanelOwner* mainWindow, CSkinImage* background, const Rect& rect, int layer);
    virtual void CreateControls();
    virtual void InitControls();
    virtual void AttachControls();

    // clip is in window coordinates.
    void Draw(DrawContext& dc, const Rect& clip) override;
    // As Draw, but straight into dc's target, clipped to the same area,
    // without the copy through the surface, where the panel's background
    // covers all of it and dc's target holds the panel's top-left corner
    // (a part past the target's right or bottom edge is left out, as the
    // copy would leave it); otherwise as Draw.
    void DrawInPlace(DrawContext& dc, const Rect& clip);
    void SetLayer(int layer) override;
    // Mouse points are panel-local.
    void OnMouseMove(unsigned flags, int x, int y) override;
    void OnLButtonDown(unsigned flags, int x, int y) override;
    void OnLButtonUp(unsigned flags, int x, int y) override;
    void OnRButtonDown(unsigned flags, int x, int y) override;
    void OnRButtonUp(unsigned flags, int x, int y) override;

    // rect is panel-local; the main window repaints it at once.
    virtual void InvalidateChildRect(const Rect& rect);
    virtual void Open();
    virtual void Close();
    virtual void NotifyLayerChanged();

    virtual void OnChildLayerChanged(CWidget* child);
    virtual void OnChildRequestsFocus(CWidget* child);
    virtual void OnChildValueChanged(int id);
    virtual void OnChildClicked(int id);
    virtual void OnChildMouseDown(int id, unsigned flags, int x, int y);
    virtual void OnChildMouseUp(int id, unsigned flags, int x, int y);
    virtual void OnChildMouseMove(int id, unsigned flags, int x, int y);
    virtual void OnChildEdited(int id);

    // Inserted before the first child of an equal or higher layer, so among
    // equal layers the one added last stands first: it wins hit tests and is
    // drawn underneath. False when the child is already there.
    bool AddChild(CWidget* child);
    // False when the child is not there.
    bool RemoveChild(CWidget* child);
    const std::vector<CWidget*>& GetChildren() const { return children_; }
    // The child a wheel notch or an arrow key at (x, y) moves: the one that
    // a press there would reach, if it moves by steps; else none.
    CWidget* StepTargetAt(int x, int y) const;

    IPanelOwner* GetOwner() const { return owner_; }
    void SetBackground(CSkinImage* image) { background_ = image; }
    CSkinImage* GetBackground() const { return background_; }
    bool IsAttached() const { return attached_; }
    // The off-screen surface, the panel's width by height once created; made
    // when first wanted, since a panel drawing in place needs none.
    const Bitmap& GetSurface() const;

private:
    // Background and children of `local` (panel coordinates) into dc.
    void Compose(DrawContext& dc, const Rect& local);
    Bitmap& Surface() const;
    CWidget* ChildAt(int x, int y) const;
    // Focus goes to the pressed child unless it already has it.
    void FocusPressed(CWidget* child);
    void Repaint();

    IPanelOwner* owner_ = nullptr;
    mutable Bitmap surface_;
    bool created_ = false;
    CSkinImage* background_ = nullptr;
    std::vector<CWidget*> children_;
};
