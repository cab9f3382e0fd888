#include "platform/qt/ScreenWidget.h"

#include "platform/DrawContext.h"
#include "platform/qt/BitmapImpl.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>
#include <utility>

namespace {

constexpr unsigned kKeyRepeatFlag = 0x4000; // the key was already down

// On a screen that doubles the window every program pixel covers two device
// pixels each way, and the pointer on either lies on that program pixel:
// rounding would move the right and lower one to the next.
Point PointOf(const QMouseEvent* event)
{
    const QPointF p = event->position();
    return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
}

} // namespace

ScreenWidget::ScreenWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("screen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Black until the program presents; paintEvent fills what it has not.
    setAutoFillBackground(false);
}

SizeKind ScreenWidget::Kind() const
{
    const QWidget* top = window();
    if (top->isMinimized())
        return SizeKind::Minimised;
    if (top->isMaximized())
        return SizeKind::Maximised;
    return SizeKind::Restored;
}

bool ScreenWidget::FitScreen()
{
    const int w = std::max(1, width());
    const int h = std::max(1, height());
    if (screen_.Width() == w && screen_.Height() == h)
        return false;
    Bitmap next(w, h);
    if (!screen_.IsNull()) {
        DrawContext dc(next);
        dc.Blit(0, 0, screen_.Width(), screen_.Height(), screen_, 0, 0);
    }
    screen_ = std::move(next);
    presented_ = false;
    return true;
}

Bitmap* ScreenWidget::Buffer()
{
    FitScreen();
    return &screen_;
}

const QImage& ScreenWidget::Screen() const
{
    static const QImage kNone;
    const QImage* image = qtpixels::ImageOf(screen_);
    return image != nullptr ? *image : kNone;
}

void ScreenWidget::Present(const Bitmap& backBuffer, const Rect& area)
{
    if (backBuffer.IsNull())
        return;
    // Before the window is shown the program composes its first frame here,
    // so the window appears with it rather than black.
    FitScreen();
    const Rect clip = area.Intersect(screen_.Bounds()).Intersect(backBuffer.Bounds());
    if (clip.IsEmpty())
        return;
    if (&backBuffer != &screen_) {
        DrawContext dc(screen_);
        dc.Blit(clip.left, clip.top, clip.Width(), clip.Height(), backBuffer, clip.left, clip.top);
    }
    if (clip == screen_.Bounds())
        presented_ = true;
    // On X without shared memory the toolkit sends each changed part of the
    // window through a copy, and keeps that copy's buffer at the largest size
    // it ever took: a page repainted at once would hold 2 MB from then on. An
    // area of a quarter of the client or more (a page, the whole window; not
    // a control or the graphs an edit redraws, which keep their coalesced
    // repaint) goes out in bands, each painted and sent at once; hidden, it
    // waits for the window to show.
    constexpr int kBandRows = 64;
    const Rect whole = screen_.Bounds();
    if (isVisible() && clip.Height() > kBandRows &&
        4L * clip.Width() * clip.Height() >= static_cast<long>(whole.Width()) * whole.Height()) {
        for (int top = clip.top; top < clip.bottom; top += kBandRows)
            repaint(clip.left, top, clip.Width(), std::min(kBandRows, clip.bottom - top));
        return;
    }
    update(clip.left, clip.top, clip.Width(), clip.Height());
}

void ScreenWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // At a device pixel ratio of 2 each pixel is doubled, never blended, so
    // the artwork stays sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Each damaged rectangle on its own: a fader and the status lines far
    // apart would otherwise repaint everything between them.
    const QImage* image = qtpixels::ImageOf(screen_);
    for (const QRect& area : event->region()) {
        if (image != nullptr)
            painter.drawImage(area.topLeft(), *image, area);
        else
            painter.fillRect(area, Qt::black);
    }
    if (firstFrame_) {
        // Queued: the painted frame reaches the window once this event is done.
        QMetaObject::invokeMethod(this, std::exchange(firstFrame_, nullptr), Qt::QueuedConnection);
    }
}

void ScreenWidget::AfterNextFrame(std::function<void()> done)
{
    if (!firstFrame_) {
        firstFrame_ = std::move(done);
        return;
    }
    // In the order asked for.
    firstFrame_ = [first = std::move(firstFrame_), then = std::move(done)] {
        first();
        then();
    };
}

void ScreenWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitScreen();
    if (client_ == nullptr)
        return;
    client_->OnSize(Kind(), width(), height());
    // A whole frame of this size composed before the window was shown needs
    // no second composition.
    if (client_ != nullptr && !presented_)
        client_->OnPaint(Rect{0, 0, width(), height()});
}

unsigned ScreenWidget::MouseFlagsOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    unsigned flags = 0;
    if (buttons.testFlag(Qt::LeftButton))
        flags |= kMouseLeft;
    if (buttons.testFlag(Qt::RightButton))
        flags |= kMouseRight;
    if (modifiers.testFlag(Qt::ShiftModifier))
        flags |= kMouseShift;
    if (modifiers.testFlag(Qt::ControlModifier))
        flags |= kMouseControl;
    return flags;
}

void ScreenWidget::mousePressEvent(QMouseEvent* event)
{
    if (client_ == nullptr)
        return;
    const unsigned flags = MouseFlagsOf(event->buttons(), event->modifiers());
    const Point p = PointOf(event);
    if (event->button() == Qt::LeftButton)
        client_->OnLButtonDown(flags, p.x, p.y);
    else if (event->button() == Qt::RightButton)
        client_->OnRButtonDown(flags, p.x, p.y);
}

void ScreenWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (client_ == nullptr)
        return;
    const unsigned flags = MouseFlagsOf(event->buttons(), event->modifiers());
    const Point p = PointOf(event);
    if (event->button() == Qt::LeftButton)
        client_->OnLButtonUp(flags, p.x, p.y);
    else if (event->button() == Qt::RightButton)
        client_->OnRButtonUp(flags, p.x, p.y);
}

void ScreenWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second click of a quick pair is a click like any other, and then
    // a double click.
    mousePressEvent(event);
    if (client_ != nullptr && event->button() == Qt::LeftButton) {
        const Point p = PointOf(event);
        client_->OnLButtonDblClk(MouseFlagsOf(event->buttons(), event->modifiers()), p.x, p.y);
    }
}

void ScreenWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (client_ == nullptr)
        return;
    const Point p = PointOf(event);
    client_->OnMouseMove(MouseFlagsOf(event->buttons(), event->modifiers()), p.x, p.y);
}

void ScreenWidget::wheelEvent(QWheelEvent* event)
{
    if (client_ == nullptr)
        return;
    const QPointF at = event->position();
    const QPoint angle = event->angleDelta();
    // Qt counts a horizontal turn to the left as positive.
    client_->OnMouseWheel(MouseFlagsOf(event->buttons(), event->modifiers()), static_cast<int>(std::floor(at.x())),
                          static_cast<int>(std::floor(at.y())), angle.y(), -angle.x());
    event->accept();
}

void ScreenWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (client_ != nullptr)
        client_->OnMouseLeave();
}

unsigned ScreenWidget::VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        constexpr unsigned kNumpad0 = 0x60;
        const auto digit = static_cast<unsigned>(qtKey - Qt::Key_0);
        return keypad ? kNumpad0 + digit : static_cast<unsigned>('0') + digit;
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<unsigned>('A') + static_cast<unsigned>(qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70u + static_cast<unsigned>(qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return kKeyBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return kKeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kKeyReturn;
    case Qt::Key_Escape:
        return kKeyEscape;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_PageUp:
        return kKeyPageUp;
    case Qt::Key_PageDown:
        return kKeyPageDown;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return kKeyLeft;
    case Qt::Key_Up:
        return kKeyUp;
    case Qt::Key_Right:
        return kKeyRight;
    case Qt::Key_Down:
        return kKeyDown;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return kKeyDelete;
    case Qt::Key_Shift:
        return kKeyShift;
    case Qt::Key_Control:
        return kKeyControl;
    case Qt::Key_Alt:
        return kKeyAlt;
    default:
        break;
    }
    // Other keys with an ASCII code (punctuation) pass it on.
    if (qtKey > 0x20 && qtKey < 0x7F)
        return static_cast<unsigned>(qtKey);
    return 0;
}

std::vector<unsigned> ScreenWidget::CharactersOf(const QString& text, int qtKey)
{
    std::vector<unsigned> chars;
    switch (qtKey) {
    case Qt::Key_Backspace:
        return {kKeyBack};
    case Qt::Key_Tab:
        return {kKeyTab};
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return {kKeyReturn};
    case Qt::Key_Escape:
        return {kKeyEscape};
    default:
        break;
    }
    for (const QChar ch : text) {
        const char16_t code = ch.unicode();
        if (code >= 0x20 && code != 0x7F && ch.isPrint())
            chars.push_back(code);
    }
    return chars;
}

void ScreenWidget::keyPressEvent(QKeyEvent* event)
{
    if (client_ == nullptr)
        return;
    const unsigned keyFlags = event->isAutoRepeat() ? kKeyRepeatFlag : 0u;
    const unsigned vk = VirtualKeyOf(event->key(), event->modifiers());
    if (vk != 0)
        client_->OnKeyDown(vk, 1, keyFlags);
    for (const unsigned ch : CharactersOf(event->text(), event->key())) {
        if (client_ == nullptr)
            return;
        client_->OnChar(ch, 1, keyFlags);
    }
}

bool ScreenWidget::focusNextPrevChild(bool)
{
    // Tab belongs to the program, not to Qt's focus chain.
    return false;
}
