#pragma once

#include "base/Geometry.h"
#include "platform/Bitmap.h"

#include <string>

// Mouse-key state passed with mouse events.
enum MouseFlags : unsigned {
    kMouseLeft = 0x01,
    kMouseRight = 0x02,
    kMouseShift = 0x04,
    kMouseControl = 0x08,
};

// Virtual-key codes passed with key-down events (the window system's values).
enum VirtualKey : unsigned {
    kKeyBack = 0x08,
    kKeyTab = 0x09,
    kKeyReturn = 0x0D,
    kKeyShift = 0x10,
    kKeyControl = 0x11,
    kKeyAlt = 0x12,
    kKeyEscape = 0x1B,
    kKeyPageUp = 0x21,
    kKeyPageDown = 0x22,
    kKeyLeft = 0x25,
    kKeyUp = 0x26,
    kKeyRight = 0x27,
    kKeyDown = 0x28,
    kKeyDelete = 0x2E,
};

// One notch of an ordinary mouse wheel in the units wheel events carry
// (eighths of a degree); high-resolution wheels and touchpads send parts of it.
constexpr int kWheelNotch = 120;

enum class SizeKind { Restored, Minimised, Maximised };

// Menu commands of the main window's menu bar.
enum MenuCommand : int {
    kCmdFileNew = 0xE100,
    kCmdFileOpen = 0xE101,
    kCmdFileSave = 0xE103,
    kCmdFileSaveAs = 0xE104,
    kCmdAppExit = 0xE141,
    kCmdAppAbout = 0xE140,
    kCmdStatusView = 32771,
    kCmdEditView = 32772,
    kCmdInfoView = 32773,
    kCmdConfiguration = 32777,
    kCmdRemoteAccess = 32850,
    kCmdEditUndo = 0xE12B,
    kCmdEditRedo = 0xE12C,
    kCmdCompareAB = 32790,
    kCmdCopyAToB = 32791,
    kCmdCopyBToA = 32792,
    kCmdSendDump = 32778,
    kCmdUpdateFirmware = 32779,
    kCmdExportReport = 32780,
    kCmdLineMonitor = 32800,
    kCmdSendProject = 32785,
    // File > Open Recent: the projects, newest first, and the list's upkeep.
    kCmdRecentFirst = 32820,
    kCmdRecentLast = kCmdRecentFirst + 7,
    kCmdRecentRemoveMissing = 32830,
    kCmdRecentClear = 32831,
    kCmdImportEqFilters = 32840,
    kCmdExportEqFilters = 32841,
};

struct Size {
    int cx = 0;
    int cy = 0;
};

// What the window host delivers to the program's main window. Every call
// arrives on the window thread.
class IWindowClient {
public:
    virtual ~IWindowClient() = default;

    // The host's screen copy of `area` is stale (first show, exposure after a
    // size change): compose it and Present it.
    virtual void OnPaint(const Rect& area) = 0;
    virtual void OnSize(SizeKind kind, int cx, int cy) = 0;

    virtual void OnLButtonDown(unsigned flags, int x, int y) = 0;
    // The second press of a quick pair, after its own OnLButtonDown.
    virtual void OnLButtonDblClk(unsigned /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnLButtonUp(unsigned flags, int x, int y) = 0;
    virtual void OnRButtonDown(unsigned flags, int x, int y) = 0;
    virtual void OnRButtonUp(unsigned flags, int x, int y) = 0;
    virtual void OnMouseMove(unsigned flags, int x, int y) = 0;
    // The wheel under the pointer at (x, y) turned `up` units away from the
    // user and `right` units to the right (a tilted wheel, a sideways swipe);
    // kWheelNotch units make one notch.
    virtual void OnMouseWheel(unsigned /*flags*/, int /*x*/, int /*y*/, int /*up*/, int /*right*/) {}
    // The pointer left the client area.
    virtual void OnMouseLeave() {}
    virtual void OnKeyDown(unsigned key, unsigned repeat, unsigned keyFlags) = 0;
    virtual void OnChar(unsigned ch, unsigned repeat, unsigned keyFlags) = 0;

    // A menu command; IsCommandEnabled decides whether the item is offered.
    virtual void OnCommand(int command) = 0;
    virtual bool IsCommandEnabled(int command) const = 0;
    // Whether the item is in its menu at all (a recent project's place
    // stays empty while the list is shorter).
    virtual bool IsCommandShown(int /*command*/) const { return true; }
    // Whether a checkable item (the page now shown) carries its mark.
    virtual bool IsCommandChecked(int /*command*/) const { return false; }
    // The item's text as it stands now ("Undo Band 3 Gain"); empty keeps the
    // menu's own.
    virtual std::string CommandText(int /*command*/) const { return {}; }

    // The user asks to close the window (its close box, Alt+F4): false
    // keeps it open. OnDestroy follows when it returns true.
    virtual bool OnCloseRequest() { return true; }
    // The window is being closed (close box, system menu, a termination
    // signal): run the destroy sequence. Called exactly once.
    virtual void OnDestroy() = 0;
};

// The top-level window as the program sees it.
class IWindowHost {
public:
    virtual ~IWindowHost() = default;

    virtual Size ClientSize() const = 0;
    // Copies `area` of the back buffer to the same place of the window; of
    // the ScreenBuffer it only shows the area anew.
    virtual void Present(const Bitmap& backBuffer, const Rect& area) = 0;
    // The picture the window shows from, at the client area's size, for the
    // client to compose into so that presenting copies nothing; null when
    // the host has none and the client composes into a buffer of its own.
    virtual Bitmap* ScreenBuffer() { return nullptr; }

    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
    virtual bool HasCapture() const = 0;

    virtual void BringToFront() = 0;
    virtual bool IsMinimised() const = 0;
    virtual void Restore() = 0;

    // Closes the window as the close box does.
    virtual void Close() = 0;
    // The window's title bar text.
    virtual void SetTitle(const std::string& /*title*/) {}
};
