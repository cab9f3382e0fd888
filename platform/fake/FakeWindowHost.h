#pragma once

#include "platform/WindowHost.h"

#include <string>

// A window without a screen: Present copies into `screen`, which tests read
// pixel by pixel. Close runs the client's destroy sequence once.
class FakeWindowHost final : public IWindowHost {
public:
    static constexpr Size kClient{960, 700};

    explicit FakeWindowHost(Size client = kClient);
    // The same, in the pixels of `screen` when it has the client area's size
    // (painted black, as a new one is): a harness that makes one window
    // after another hands each the screen of the one before (TakeScreen)
    // and spares the making of a new picture.
    FakeWindowHost(Size client, Bitmap screen);

    void SetClient(IWindowClient* client) { client_ = client; }

    Size ClientSize() const override { return size_; }
    void Present(const Bitmap& backBuffer, const Rect& area) override;
    Bitmap* ScreenBuffer() override { return &screen_; }
    void SetCapture() override { capture_ = true; }
    void ReleaseCapture() override { capture_ = false; }
    bool HasCapture() const override { return capture_; }
    void BringToFront() override { ++raised_; }
    bool IsMinimised() const override { return minimised_; }
    void Restore() override { minimised_ = false; }
    void Close() override;
    // The user presses the close box: the client may keep the window open.
    void PressCloseBox();
    void SetTitle(const std::string& title) override { title_ = title; }
    const std::string& Title() const { return title_; }

    // Resizes the client area and tells the client, as the window system does.
    void Resize(Size client, SizeKind kind = SizeKind::Restored);
    // Asks the client to paint everything, as the first paint event does.
    void PaintAll();
    void SetMinimised(bool minimised) { minimised_ = minimised; }
    // The wheel turned over (x, y), and the pointer leaving the client area,
    // delivered to the client as the window system does.
    void Wheel(int x, int y, int up, int right = 0, unsigned flags = 0);
    void PointerLeaves();

    const Bitmap& Screen() const { return screen_; }
    // Gives the screen's pixels away for the next host; this host has none
    // from then on.
    Bitmap TakeScreen();
    int PresentCount() const { return presents_; }
    const Rect& LastPresented() const { return lastPresented_; }
    int RaiseCount() const { return raised_; }
    bool Closed() const { return closed_; }

private:
    IWindowClient* client_ = nullptr;
    Size size_;
    Bitmap screen_;
    bool capture_ = false;
    bool minimised_ = false;
    bool closed_ = false;
    int raised_ = 0;
    int presents_ = 0;
    Rect lastPresented_;
    std::string title_;
};
