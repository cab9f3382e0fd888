#pragma once

#include "platform/fake/FakeTimers.h"
#include "ui/Panel.h"
#include "ui/PanelOwner.h"
#include "ui/Widget.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

// A main window for tests of controls and panels: it records every notice as
// a short line ("value 7", "edited 7", "click 7", "down 7 1 3 4", ...) and
// every repaint request, and keeps a panel list and a focus control as the
// real one does.
class RecordingOwner : public IPanelOwner {
public:
    void RepaintRect(const Rect& r) override { repaints.push_back(r); }
    bool OpenPanel(CPanel* panel) override
    {
        if (std::find(panels.begin(), panels.end(), panel) != panels.end())
            return false;
        panels.push_back(panel);
        return true;
    }
    bool ClosePanel(CPanel* panel) override
    {
        const auto at = std::find(panels.begin(), panels.end(), panel);
        if (at == panels.end())
            return false;
        panels.erase(at);
        return true;
    }
    bool ResortPanel(CPanel* panel) override
    {
        resorted.push_back(panel);
        return true;
    }
    void SetFocusControl(CWidget* control) override
    {
        if (focus != nullptr)
            focus->KillFocus();
        focus = control;
        events.push_back("focus");
    }
    CWidget* GetFocusControl() const override { return focus; }
    void OnChildValueChanged(int id) override { Log("value", id); }
    void OnChildClicked(int id) override { Log("click", id); }
    void OnChildEdited(int id) override { Log("edited", id); }
    void OnChildMouseDown(int id, unsigned flags, int x, int y) override { Log("down", id, flags, x, y); }
    void OnChildMouseUp(int id, unsigned flags, int x, int y) override { Log("up", id, flags, x, y); }
    void OnChildMouseMove(int id, unsigned flags, int x, int y) override { Log("move", id, flags, x, y); }
    ITimerService& Timers() override { return timers; }

    // Events other than focus changes and mouse-move notices, which most
    // tests do not care about.
    std::vector<std::string> Notices() const
    {
        std::vector<std::string> out;
        for (const auto& e : events) {
            if (e != "focus" && e.rfind("move", 0) != 0)
                out.push_back(e);
        }
        return out;
    }
    // Every notice, mouse moves included, as its kind and control ID only
    // ("down 7"); focus changes are left out.
    std::vector<std::string> Brief() const
    {
        std::vector<std::string> out;
        std::string kind;
        int id = 0;
        for (const auto& e : events) {
            if (KindAndId(e, kind, id))
                out.push_back(kind + " " + std::to_string(id));
        }
        return out;
    }
    // The control IDs of the notices of one kind ("value", "edited", ...), in order.
    std::vector<int> Ids(const std::string& kind) const
    {
        std::vector<int> out;
        std::string k;
        int id = 0;
        for (const auto& e : events) {
            if (KindAndId(e, k, id) && k == kind)
                out.push_back(id);
        }
        return out;
    }
    int Count(const std::string& prefix) const
    {
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                              [&](const std::string& e) { return e.rfind(prefix + " ", 0) == 0; }));
    }
    void Clear()
    {
        events.clear();
        repaints.clear();
    }

    FakeTimerService timers;
    std::vector<std::string> events;
    std::vector<Rect> repaints;
    std::vector<CPanel*> panels;
    std::vector<CPanel*> resorted;
    CWidget* focus = nullptr;

private:
    // The kind and control ID a notice line starts with; false for a focus change.
    static bool KindAndId(const std::string& event, std::string& kind, int& id)
    {
        std::istringstream words(event);
        return static_cast<bool>(words >> kind >> id);
    }
    void Log(const char* kind, int id) { events.push_back(std::string(kind) + " " + std::to_string(id)); }
    void Log(const char* kind, int id, unsigned flags, int x, int y)
    {
        events.push_back(std::string(kind) + " " + std::to_string(id) + " " + std::to_string(flags) + " " +
                         std::to_string(x) + " " + std::to_string(y));
    }
};

// A panel of the given place with no controls of its own, open as a page
// on screen is, so that its repaint requests reach the owner.
inline void CreatePanel(CPanel& panel, RecordingOwner& owner, const Rect& rect, CSkinImage* background = nullptr)
{
    panel.Create(&owner, background, rect, 0);
    panel.Open();
    owner.repaints.clear();
}
