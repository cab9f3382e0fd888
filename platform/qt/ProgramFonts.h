#pragma once

#include "platform/DrawContext.h"

#include <QFont>
#include <QString>
#include <string_view>

// A face of the program resolved for drawing: the Qt font (letter spacing
// included) and the cell the text-format flags align.
struct ResolvedFont {
    QFont font;
    int ascent = 0;           // baseline below the cell's top
    int cellHeight = 0;       // what vertical centring centres
    bool blankAsCell = false; // spaces are drawn as the face's blank cell
};

namespace programfonts {

// Resolves `request` with `charExtra` pixels after each character. The six
// program faces have one size each; other faces fall back to DejaVu Sans at
// the requested size (tenths of a point).
ResolvedFont Resolve(const FontRequest& request, int charExtra);

// The width of `text` in `font`, in whole pixels.
int Width(const QString& text, const ResolvedFont& font);

// The program's texts are UTF-8; bytes that are not are taken as Latin-1.
QString ToQString(std::string_view text);

// The text as it is drawn with `font` (blank cells for digit faces).
QString DisplayText(std::string_view text, const ResolvedFont& font);

} // namespace programfonts
