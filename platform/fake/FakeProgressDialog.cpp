/*
 * Every position, set or stepped, passes one clamp before it is stored and logged.
 */
#include "platform/fake/FakeProgressDialog.h"

#include <algorithm>

void FakeProgressDialog::Open()
{
    openedWith.push_back(title);
    open = true;
}

void FakeProgressDialog::SetRange(int lowValue, int highValue)
{
    low = lowValue;
    // An inverted range shrinks to lowValue, since std::clamp needs low <= high.
    high = std::max(lowValue, highValue);
}

void FakeProgressDialog::SetPos(int position)
{
    pos = std::clamp(position, low, high);
    positions.push_back(pos);
}

void FakeProgressDialog::StepIt()
{
    // From 95 in 0..100, a step of 10 logs 100.
    SetPos(pos + step);
}

void FakeProgressDialog::End(int result)
{
    endResults.push_back(result);
    open = false;
}

void FakeProgressDialog::SetText(const std::string& line)
{
    text = line;
    texts.push_back(line);
}

void FakeProgressDialog::PressCancel()
{
    if (open && onCancel)
        onCancel();
}
