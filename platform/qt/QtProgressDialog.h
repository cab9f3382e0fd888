#pragma once

#include "platform/Dialogs.h"

#include <QPointer>
#include <functional>
#include <string>
#include <vector>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// The transfer progress dialog over Qt: a line of text, the bar and a Cancel
// button, shown without a nested event loop, so the program keeps running
// while it is up. Only End closes it; Cancel, the close box, Alt+F4 and
// Escape call the cancel handler. The window is a child of the main window
// (so it stays on top of it) and may go with it.
//
// It holds back input to the main window by disabling the main window's own
// widgets (client area, menu bar) while it is open, not by application
// modality: a window blocked by a modal one never hears its close box, and
// the main window's close box must still ask whether to cancel the transfer.
class QtProgressDialog final : public IProgressDialog {
public:
    static constexpr int kWidthUnits = 260;
    static constexpr int kHeightUnits = 60;

    explicit QtProgressDialog(QWidget* parent = nullptr);
    ~QtProgressDialog() override;
    QtProgressDialog(const QtProgressDialog&) = delete;
    QtProgressDialog& operator=(const QtProgressDialog&) = delete;

    void SetTitle(const std::string& title) override { title_ = title; }
    void SetText(const std::string& text) override;
    void SetCancelHandler(std::function<void()> onCancel) override { onCancel_ = std::move(onCancel); }
    void Open() override;
    bool IsOpen() const override;
    void SetRange(int low, int high) override;
    void SetStep(int step) override { step_ = step; }
    void SetPos(int position) override;
    void StepIt() override;
    int GetPos() const override;
    void End(int result) override;

    QDialog* Window() const { return window_.data(); }
    // The bar, the text and the button; only while Window() is there.
    QProgressBar* Bar() const { return bar_; }
    QLabel* Text() const { return text_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    void Cancel();
    void HoldOwnerInput(bool hold);

    // The main window deletes it when it goes first.
    QPointer<QDialog> window_;
    QPointer<QWidget> owner_;
    QProgressBar* bar_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::string title_;
    int step_ = 10;
    std::function<void()> onCancel_;
    // The owner's widgets disabled while the dialog is open, and its focus.
    std::vector<QPointer<QWidget>> held_;
    QPointer<QWidget> ownerFocus_;
};
