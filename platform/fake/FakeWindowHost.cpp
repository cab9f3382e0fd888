/*
 * Stands in for a window by keeping its pixels in a bitmap and passing simulated user actions to
 * the client, if one is set. Size and state are updated before the client is told, so a client
 * that asks the host from inside its handler sees the new values.
 */
#include "platform/fake/FakeWindowHost.h"

#include "platform/DrawContext.h"

#include <utility>

FakeWindowHost::FakeWindowHost(Size client) : size_(client), screen_(client.cx, client.cy)
{
}

FakeWindowHost::FakeWindowHost(Size client, Bitmap screen) : size_(client)
{
    // A picture of another size cannot be reused, so a new one is made.
    if (screen.Width() != client.cx || screen.Height() != client.cy) {
        screen_ = Bitmap(client.cx, client.cy);
        return;
    }
    screen_ = std::move(screen);
    DrawContext dc(screen_);
    dc.FillRect(screen_.Bounds(), Rgb(0, 0, 0));
}

Bitmap FakeWindowHost::TakeScreen()
{
    return std::exchange(screen_, Bitmap());
}

void FakeWindowHost::Present(const Bitmap& backBuffer, const Rect& area)
{
    ++presents_;
    lastPresented_ = area;
    // The client drew straight into the screen buffer, so there is nothing to copy, though the
    // present is still counted.
    if (&backBuffer == &screen_)
        return;
    DrawContext dc(screen_);
    dc.Blit(area.left, area.top, area.Width(), area.Height(), backBuffer, area.left, area.top);
}

void FakeWindowHost::Close()
{
    if (closed_)
        return;
    // Set before the client is told, so a Close from within OnDestroy returns at once.
    closed_ = true;
    if (client_)
        client_->OnDestroy();
}

void FakeWindowHost::PressCloseBox()
{
    if (closed_ || (client_ && !client_->OnCloseRequest()))
        return;
    Close();
}

void FakeWindowHost::Resize(Size client, SizeKind kind)
{
    size_ = client;
    minimised_ = kind == SizeKind::Minimised;
    // Minimising keeps the old picture; any other resize starts a new one.
    if (!minimised_)
        screen_ = Bitmap(client.cx, client.cy);
    if (client_)
        client_->OnSize(kind, client.cx, client.cy);
}

void FakeWindowHost::PaintAll()
{
    if (client_)
        client_->OnPaint({0, 0, size_.cx, size_.cy});
}

void FakeWindowHost::Wheel(int x, int y, int up, int right, unsigned flags)
{
    if (client_)
        client_->OnMouseWheel(flags, x, y, up, right);
}

void FakeWindowHost::PointerLeaves()
{
    if (client_)
        client_->OnMouseLeave();
}
