#pragma once

#include <QImage>
#include <QString>

// Sizes of the desktop icon, as icon themes keep them.
inline constexpr int kAppIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// The program's desktop icon, size x size, with real transparency (unlike
// the skin pictures, which use a key colour).
QImage DrawAppIcon(int size);

// The same icon as scalable vector graphics (the theme's "scalable" size),
// from the same shapes on a 256-unit canvas.
QString AppIconSvg();
