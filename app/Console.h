#pragma once

#include "comm/LineClient.h"
#include "comm/LineController.h"
#include "panels/EditPanel.h"
#include "platform/Bitmap.h"
#include "platform/Platform.h"
#include "ui/Panel.h"
#include "ui/PanelOwner.h"
#include "ui/SkinImage.h"

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

// The main window: owns the skin pictures, the panels and the back buffer,
// lays the panels out, composes the client area off screen, routes input to
// the panels and the focus control, and turns control notices into actions.
class CConsole final : public IWindowClient, public IPanelOwner, public ILineClient {
public:
    static constexpr int kOuterWidth = 960;
    static constexpr int kOuterHeight = 700;
    static constexpr int kLogoTimer = 1;
    static constexpr int kLogoMs = 3000;

    // Input-block bits (set while a scan runs).
    static constexpr std::uint8_t kBlockMouse = 0x01;
    static constexpr std::uint8_t kBlockKeys = 0x02;

    explicit CConsole(Platform& platform);
    ~CConsole() override;
    CConsole(const CConsole&) = delete;
    CConsole& operator=(const CConsole&) = delete;

    static const char* Title() { return "T:RX Editor Demo v1.0"; }

    // The create handler: builds the screen inside the freshly made window.
    // Returns 0, or -1 when the window cannot be used.
    int Create(IWindowHost& host);

    // Panel list (ascending by layer; among equal layers the last opened first).
    bool OpenPanel(CPanel* panel) override;
    bool ClosePanel(CPanel* panel) override;
    bool ResortPanel(CPanel* panel) override;
    CPanel* FindPanel(int x, int y) const;
    const std::vector<CPanel*>& Panels() const { return panels_; }

    // Painting: RepaintRect paints at once through the back buffer, unless
    // the redraw flag is 0. Paint(nullptr) paints the whole client area.
    void RepaintRect(const Rect& rect) override;
    void Paint(const Rect* rect);

    // Focus control and input blocking.
    void SetFocusControl(CWidget* control) override;
    CWidget* GetFocusControl() const override { return focus_; }
    void SetInputBlock(std::uint8_t bits) { inputBlock_ = bits; }
    std::uint8_t InputBlock() const { return inputBlock_; }

    // The one stored setting: the serial port number.
    void ReadPortSetting();
    void WritePortSetting();
    void ShowConfiguration();
    int SerialPort() const { return serialPort_; }

    // Brings the serial link into use on the configured port: closes it,
    // opens it again, starts polling and pacing. False when the port cannot
    // be opened.
    bool Connect();
    CLineController& Line() { return line_; }

    void SetRedraw(bool on) { redraw_ = on ? 1 : 0; }
    bool Redraw() const { return redraw_ != 0; }
    bool StatusTextOn() const { return statusText_ != 0; }

    CSkinImage& Image(int member) { return images_.at(static_cast<std::size_t>(member)); }
    CPanel& SystemPanel() { return systemPanel_; }
    CEditPanel& EditPanel() { return editPanel_; }
    CPanel& DeviceListPanel() { return deviceListPanel_; }
    CPanel& InfoPanel() { return infoPanel_; }
    const Bitmap& BackBuffer() const { return backBuffer_; }

    // IWindowClient
    void OnPaint(const Rect& area) override;
    void OnSize(SizeKind kind, int cx, int cy) override;
    void OnLButtonDown(unsigned flags, int x, int y) override;
    void OnLButtonUp(unsigned flags, int x, int y) override;
    void OnRButtonDown(unsigned flags, int x, int y) override;
    void OnRButtonUp(unsigned flags, int x, int y) override;
    void OnMouseMove(unsigned flags, int x, int y) override;
    void OnKeyDown(unsigned key, unsigned repeat, unsigned keyFlags) override;
    void OnChar(unsigned ch, unsigned repeat, unsigned keyFlags) override;
    void OnCommand(int command) override;
    bool IsCommandEnabled(int command) const override;
    void OnDestroy() override;

    // IPanelOwner: the controls' notices.
    void OnChildValueChanged(int id) override;
    void OnChildClicked(int id) override;
    void OnChildEdited(int id) override;
    void OnChildMouseDown(int id, unsigned flags, int x, int y) override;
    void OnChildMouseUp(int id, unsigned flags, int x, int y) override;
    void OnChildMouseMove(int id, unsigned flags, int x, int y) override;
    ITimerService& Timers() override { return *platform_.timers; }

private:
    void AddFonts();
    void LoadSkinImages();
    void CreatePanels();
    void Layout(int cx, int cy);
    void OnLogoTimer();
    void RouteButtonDown(bool left, unsigned flags, int x, int y);
    void RouteButtonUp(bool left, unsigned flags, int x, int y);

    Platform& platform_;
    IWindowHost* host_ = nullptr;

    std::array<CSkinImage, 20> images_;
    CEditPanel editPanel_;
    CPanel systemPanel_;
    CPanel deviceListPanel_;
    CPanel infoPanel_;
    CLineController line_;

    Bitmap backBuffer_;
    std::vector<CPanel*> panels_;
    std::deque<Rect> repaintList_;
    CWidget* focus_ = nullptr;
    std::uint8_t redraw_ = 0;
    std::uint8_t statusText_ = 0;
    std::uint8_t inputBlock_ = 0;
    int serialPort_ = 1;
    ITimerService::Handle logoTimer_ = 0;
    bool created_ = false;
    bool destroyed_ = false;
};
