#pragma once

#include "platform/Dialogs.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// A progress dialog that only takes notes: what it was opened with, its
// texts, every position the bar took and how it ended. It never blocks.
class FakeProgressDialog final : public IProgressDialog {
public:
    void SetTitle(const std::string& caption) override { title = caption; }
    void SetText(const std::string& line) override;
    void SetCancelHandler(std::function<void()> handler) override { onCancel = std::move(handler); }
    void Open() override;
    bool IsOpen() const override { return open; }
    void SetRange(int lowValue, int highValue) override;
    void SetStep(int stepValue) override { step = stepValue; }
    void SetPos(int position) override;
    void StepIt() override;
    int GetPos() const override { return pos; }
    void End(int result) override;

    // The user presses Cancel (or the dialog's close box, or Escape).
    void PressCancel();

    std::string title;
    // The line above the bar now, and every line it showed, in order.
    std::string text;
    std::vector<std::string> texts;
    std::function<void()> onCancel;
    bool open = false;
    int low = 0;
    int high = 100;
    int step = 10;
    int pos = 0;
    // The caption of every Open, in order.
    std::vector<std::string> openedWith;
    // Every position the bar took, through SetPos or StepIt.
    std::vector<int> positions;
    std::vector<int> endResults;
};
