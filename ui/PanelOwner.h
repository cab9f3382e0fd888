#pragma once

#include "base/Geometry.h"
#include "platform/Timers.h"

class CPanel;
class CWidget;

// What a panel needs from the main window that holds it. Panels and their
// controls reach the window only through this, never through the window
// class itself.
class IPanelOwner {
public:
    virtual ~IPanelOwner() = default;

    // Repaints `windowRect` (window client coordinates) at once.
    virtual void RepaintRect(const Rect& windowRect) = 0;

    // The panel list, kept ascending by layer like a panel's children.
    // OpenPanel answers false for a panel already listed, ClosePanel for one
    // not listed; ResortPanel removes and re-adds it.
    virtual bool OpenPanel(CPanel* panel) = 0;
    virtual bool ClosePanel(CPanel* panel) = 0;
    virtual bool ResortPanel(CPanel* panel) = 0;

    // The one control that receives key and character events. Setting it
    // first takes the focus away from the previous one.
    virtual void SetFocusControl(CWidget* control) = 0;
    virtual CWidget* GetFocusControl() const = 0;

    // Notices of the controls, by control ID.
    virtual void OnChildValueChanged(int id) = 0;
    virtual void OnChildClicked(int id) = 0;
    virtual void OnChildEdited(int id) = 0;
    virtual void OnChildMouseDown(int id, unsigned flags, int x, int y) = 0;
    virtual void OnChildMouseUp(int id, unsigned flags, int x, int y) = 0;
    virtual void OnChildMouseMove(int id, unsigned flags, int x, int y) = 0;

    // Timers for controls that repeat or blink.
    virtual ITimerService& Timers() = 0;
};
