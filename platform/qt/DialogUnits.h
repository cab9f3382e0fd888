#pragma once

#include <QRect>

// The dialogs are laid out in dialog units of an 8-point dialog font: about
// 1.5 pixels across and 1.625 pixels down per unit.
inline QRect DialogUnits(int x, int y, int w, int h)
{
    auto across = [](int u) { return (u * 3 + 1) / 2; };
    auto down = [](int u) { return (u * 13 + 4) / 8; };
    return {across(x), down(y), across(w), down(h)};
}
