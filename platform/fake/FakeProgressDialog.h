#pragma once

#include "platform/Dialogs.h"

#include <string>
#include <vector>

// A progress dialog that only takes notes: what it was opened with, every
// position the bar took and how it ended. It never blocks.
class FakeProgressDialog final : public IProgressDialog {
public:
    void SetTitle(const std::string& text) override { title = text; }
    void Open() override;
    bool IsOpen() const override { return open; }
    void SetRange(int lowValue, int highValue) override;
    void SetStep(int stepValue) override { step = stepValue; }
    void SetPos(int position) override;
    void StepIt() override;
    int GetPos() const override { return pos; }
    void End(int result) override;

    std::string title;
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
