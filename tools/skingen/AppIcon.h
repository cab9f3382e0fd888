#pragma once

#include <QImage>

// Sizes of the desktop icon, as icon themes keep them.
inline constexpr int kAppIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// The program's desktop icon, size x size, with real transparency (unlike
// the skin pictures, which use a key colour).
QImage DrawAppIcon(int size);
