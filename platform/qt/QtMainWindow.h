#pragma once

#include "platform/WindowHost.h"

#include <QMainWindow>
#include <QPoint>
#include <optional>
#include <vector>

class QAction;
class ScreenWidget;

// The program's top-level window: the fixed menu bar, a black client area
// that shows what the program Presents, the outer size of its placement with
// the frame counted in once the window manager reports it. That size is the
// least it takes; maximised it fills the screen, and restored it has that
// size again.
class QtMainWindow final : public QMainWindow, public IWindowHost {
public:
    struct Placement {
        int outerWidth = 0;
        int outerHeight = 0;
        int left = 0;
        int top = 0;
    };

    QtMainWindow(IWindowClient& client, const QString& title, const Placement& placement);
    ~QtMainWindow() override;

    Size ClientSize() const override;
    void Present(const Bitmap& backBuffer, const Rect& area) override;
    Bitmap* ScreenBuffer() override;
    void SetCapture() override;
    void ReleaseCapture() override;
    bool HasCapture() const override;
    void BringToFront() override;
    bool IsMinimised() const override;
    void Restore() override;
    // Closes the window from the event loop, as the close box does; an open
    // dialog is closed first.
    void Close() override;
    void SetTitle(const std::string& title) override;

    // True once the client's destroy sequence has run.
    bool Destroyed() const { return destroyed_; }
    ScreenWidget* Screen() const { return screen_; }
    // Makes the native window and lays the window out without showing it,
    // so that ClientSize is what the shown window will have.
    void PrepareToShow();
    // Enables each menu item as the client decides.
    void RefreshMenu();
    void ArmShortcuts();
    // The item of `command`, for tests.
    QAction* ActionOf(int command) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void CloseAfterDialogs();
    void BuildMenu();
    QAction* AddItem(QMenu* menu, const QString& text, int command);
    // Shrinks the window so that, frame included, it has the outer size.
    void FitFrame();
    void ApplyFrame(const QMargins& frame);
    // The window's size, frame left out, when it is neither maximised nor
    // minimised.
    QSize RestoredSize() const;

    IWindowClient* client_;
    Placement placement_;
    ScreenWidget* screen_ = nullptr;
    std::vector<std::pair<int, QAction*>> actions_;
    QMargins appliedFrame_;
    bool frameKnown_ = false;
    std::optional<QPoint> normalPlace_;
    bool captured_ = false;
    bool destroyed_ = false;
    // Close() closes without asking the client.
    bool closing_ = false;
    bool wasMinimised_ = false;
    bool wasMaximised_ = false;
};
