#pragma once

#include "platform/Bitmap.h"
#include "platform/WindowHost.h"

#include <QImage>
#include <QWidget>
#include <functional>

// The client area: shows the screen image the program Presents into and
// turns Qt's input into the program's window events, in its own coordinates.
class ScreenWidget final : public QWidget {
public:
    explicit ScreenWidget(QWidget* parent);

    // Nothing is delivered before a client is set or after it is cleared.
    void SetClient(IWindowClient* client) { client_ = client; }

    // Copies `area` of the back buffer to the screen image, which takes the
    // widget's size first: the first frame can be composed before the
    // window is shown. The screen image itself is only shown anew.
    void Present(const Bitmap& backBuffer, const Rect& area);
    // The screen image, at the widget's size, to compose into.
    Bitmap* Buffer();
    const QImage& Screen() const;
    // Runs `done` once, after the next paint has reached the window.
    void AfterNextFrame(std::function<void()> done);

    // Mouse flags and key codes as the program's window events carry them.
    static unsigned MouseFlagsOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    static unsigned VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);
    // Characters a key press types: printable ones and the editing controls
    // (Backspace, Tab, Return, Escape) that arrive as characters too.
    static std::vector<unsigned> CharactersOf(const QString& text, int qtKey);

    SizeKind Kind() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Gives the screen image the widget's size; true when it changed.
    bool FitScreen();

    IWindowClient* client_ = nullptr;
    Bitmap screen_;
    // True while the screen holds a whole frame of its size.
    bool presented_ = false;
    std::function<void()> firstFrame_;
};
