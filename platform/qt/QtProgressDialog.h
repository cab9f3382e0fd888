#pragma once

#include "platform/Dialogs.h"

#include <QPointer>
#include <string>

class QDialog;
class QProgressBar;
class QWidget;

// The transfer progress dialog over Qt: application modal and shown without
// a nested event loop, so the program keeps running while it is up. Only
// End closes it; the close box, Alt+F4 and Escape are ignored. The window is
// a child of the main window (so it stays on top of it) and may go with it.
class QtProgressDialog final : public IProgressDialog {
public:
    static constexpr int kWidthUnits = 260;

    explicit QtProgressDialog(QWidget* parent = nullptr);
    ~QtProgressDialog() override;
    QtProgressDialog(const QtProgressDialog&) = delete;
    QtProgressDialog& operator=(const QtProgressDialog&) = delete;

    void SetTitle(const std::string& title) override { title_ = title; }
    void Open() override;
    bool IsOpen() const override;
    void SetRange(int low, int high) override;
    void SetStep(int step) override { step_ = step; }
    void SetPos(int position) override;
    void StepIt() override;
    int GetPos() const override;
    void End(int result) override;

    QDialog* Window() const { return window_.data(); }
    // The bar; only while Window() is there.
    QProgressBar* Bar() const { return bar_; }

private:
    // The main window deletes it when it goes first.
    QPointer<QDialog> window_;
    QProgressBar* bar_ = nullptr;
    std::string title_;
    int step_ = 10;
};
