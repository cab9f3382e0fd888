// trx-skingen: draws every numbered skin picture of the editor from code and
// writes them as an embeddable C++ source, as PNG files or as a contact sheet.

#include "resources/SkinPixels.h"
#include "tools/skingen/AppIcon.h"
#include "tools/skingen/Picture.h"
#include "tools/skingen/Style.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <system_error>

namespace {

const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

struct Options {
    std::string embedFile;
    std::string outDir;
    std::string sheetFile;
    std::string iconDir;
};

struct Drawn {
    const PictureDef* def = nullptr;
    QImage image;
    QByteArray png;
    // What the program embeds (resources/SkinPixels.h).
    std::vector<std::uint8_t> coded;
};

void PrintUsage()
{
    std::fprintf(stderr, "usage: trx-skingen [--embed OUT.cpp] [--out-dir DIR] [--sheet FILE.png] [--icons DIR]\n"
                         "  --embed FILE    write a C++ source with the PNG bytes of every picture\n"
                         "  --out-dir DIR   write <id>.png of every picture into DIR\n"
                         "  --sheet FILE    write a contact sheet of every picture\n"
                         "  --icons DIR     write the desktop icon as DIR/<n>x<n>/apps/trx-editor.png\n"
                         "                  and DIR/scalable/apps/trx-editor.svg\n");
}

std::optional<Options> ParseArguments(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string* target = nullptr;
        if (arg == "--embed") {
            target = &options.embedFile;
        } else if (arg == "--out-dir") {
            target = &options.outDir;
        } else if (arg == "--sheet") {
            target = &options.sheetFile;
        } else if (arg == "--icons") {
            target = &options.iconDir;
        } else {
            std::fprintf(stderr, "trx-skingen: unknown argument '%s'\n", arg.c_str());
            return std::nullopt;
        }
        if (i + 1 >= argc || std::string(argv[i + 1]).empty()) {
            std::fprintf(stderr, "trx-skingen: %s needs a file or folder name\n", arg.c_str());
            return std::nullopt;
        }
        if (!target->empty()) {
            std::fprintf(stderr, "trx-skingen: %s given twice\n", arg.c_str());
            return std::nullopt;
        }
        *target = argv[++i];
    }
    if (options.embedFile.empty() && options.outDir.empty() && options.sheetFile.empty() && options.iconDir.empty()) {
        std::fprintf(stderr, "trx-skingen: nothing to do\n");
        return std::nullopt;
    }
    return options;
}

bool RegisterFonts()
{
    for (const char* file : kFontFiles) {
        if (QFontDatabase::addApplicationFont(QString::fromUtf8(file)) < 0) {
            std::fprintf(stderr, "trx-skingen: cannot load font %s (install fonts-dejavu-core)\n", file);
            return false;
        }
    }
    return true;
}

// Every picture of the catalogue is drawn, once, and nothing else is.
bool CheckCatalogue(const std::vector<PictureDef>& defs)
{
    std::set<int> seen;
    bool ok = true;
    for (const PictureDef& def : defs) {
        if (def.picture == nullptr || skin::FindPicture(def.picture->id) != def.picture) {
            std::fprintf(stderr, "trx-skingen: a picture drawn is not in resources/SkinCatalogue.h\n");
            ok = false;
            continue;
        }
        if (!seen.insert(def.picture->id).second) {
            std::fprintf(stderr, "trx-skingen: picture %d is registered twice\n", def.picture->id);
            ok = false;
        }
        if (!def.draw) {
            std::fprintf(stderr, "trx-skingen: picture %d has no drawing function\n", def.picture->id);
            ok = false;
        }
    }
    for (const skin::Picture* picture : skin::kPictures) {
        if (picture->frameWidth <= 0 || picture->frameHeight <= 0 || picture->columns <= 0 || picture->rows <= 0) {
            std::fprintf(stderr, "trx-skingen: picture %d has no frame size\n", picture->id);
            ok = false;
        }
        if (!seen.contains(picture->id)) {
            std::fprintf(stderr, "trx-skingen: picture %d (%s) is in the catalogue but nothing draws it\n", picture->id,
                         picture->title);
            ok = false;
        }
    }
    return ok;
}

bool HasTransparentPixel(const QImage& image)
{
    if (!image.hasAlphaChannel()) {
        return false;
    }
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 255) {
                return true;
            }
        }
    }
    return false;
}

QString Title(const PictureDef& def)
{
    return QString::fromUtf8(def.picture->title);
}

QSize FrameSize(const PictureDef& def)
{
    return QSize(def.picture->frameWidth, def.picture->frameHeight);
}

// Codes the drawn picture and checks that it decodes to exactly its pixels.
bool Code(Drawn& drawn)
{
    const QImage& image = drawn.image;
    const int w = image.width();
    const int h = image.height();
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        pixels.insert(pixels.end(), line, line + w);
    }
    drawn.coded = skinpixels::Encode(pixels, w, h);
    std::vector<std::uint32_t> back(pixels.size());
    if (!skinpixels::Decode(drawn.coded, w, h, back.data(), w))
        return false;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (back[i] != (pixels[i] | 0xFF000000u))
            return false;
    }
    return true;
}

std::optional<Drawn> DrawPicture(const PictureDef& def)
{
    const skin::Picture& picture = *def.picture;
    QImage image = def.draw();
    if (image.isNull()) {
        std::fprintf(stderr, "trx-skingen: picture %d (%s) drew nothing\n", picture.id, picture.title);
        return std::nullopt;
    }
    if (image.width() != picture.Width() || image.height() != picture.Height()) {
        std::fprintf(stderr, "trx-skingen: picture %d (%s) is %d x %d; the catalogue has %d x %d frames of %d x %d\n",
                     picture.id, picture.title, image.width(), image.height(), picture.columns, picture.rows,
                     picture.frameWidth, picture.frameHeight);
        return std::nullopt;
    }
    if (HasTransparentPixel(image)) {
        std::fprintf(stderr,
                     "trx-skingen: picture %d (%s) still has transparent pixels; compose it over the key "
                     "colour\n",
                     picture.id, picture.title);
        return std::nullopt;
    }
    // The program leaves out the colour of the top-left pixel of every frame
    // it draws: a keyed picture has the key colour there, an opaque one never.
    const bool keyed = image.pixelColor(0, 0) == style::kKey;
    if (keyed != picture.keyed) {
        std::fprintf(stderr, "trx-skingen: picture %d (%s) is %s, the catalogue says %s\n", picture.id, picture.title,
                     keyed ? "keyed" : "opaque", picture.keyed ? "keyed" : "opaque");
        return std::nullopt;
    }
    Drawn drawn;
    drawn.def = &def;
    drawn.image = image.convertToFormat(QImage::Format_RGB32);
    QBuffer buffer(&drawn.png);
    buffer.open(QIODevice::WriteOnly);
    if (!drawn.image.save(&buffer, "PNG")) {
        std::fprintf(stderr, "trx-skingen: cannot encode picture %d as PNG\n", picture.id);
        return std::nullopt;
    }
    if (!Code(drawn)) {
        std::fprintf(stderr, "trx-skingen: picture %d does not decode to what was drawn\n", picture.id);
        return std::nullopt;
    }
    return drawn;
}

bool WriteEmbed(const std::vector<Drawn>& pictures, const std::string& file)
{
    const std::string temp = file + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::fprintf(stderr, "trx-skingen: cannot write %s\n", temp.c_str());
            return false;
        }
        out << "// Skin pictures drawn by trx-skingen. Generated at build time; do not edit.\n"
               "#include \"resources/Resources.h\"\n\nnamespace {\n\n";
        static const char kHex[] = "0123456789abcdef";
        for (const Drawn& d : pictures) {
            QString title = Title(*d.def);
            // A comment line: no line breaks, no continuation backslash.
            title.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
            title.replace(QLatin1Char('\\'), QLatin1Char('/'));
            out << "// " << d.def->picture->id << ": " << title.toStdString() << "\n";
            out << "const unsigned char kPicture" << d.def->picture->id << "[] = {";
            for (std::size_t i = 0; i < d.coded.size(); ++i) {
                const auto byte = d.coded[i];
                out << (i % 20 == 0 ? "\n    " : " ") << "0x" << kHex[byte >> 4] << kHex[byte & 0x0f] << ",";
            }
            out << "\n};\n\n";
        }
        out << "struct Picture {\n    int id;\n    SkinPicture picture;\n};\n\n"
               "const Picture kPictures[] = {\n";
        for (const Drawn& d : pictures) {
            out << "    {" << d.def->picture->id << ", {" << d.image.width() << ", " << d.image.height() << ", kPicture"
                << d.def->picture->id << "}},\n";
        }
        out << "};\n\n} // namespace\n\n"
               "SkinPicture SkinPictureData(int id)\n{\n"
               "    for (const Picture& entry : kPictures) {\n"
               "        if (entry.id == id) {\n            return entry.picture;\n        }\n    }\n"
               "    return {};\n}\n";
        out.flush();
        if (!out) {
            std::fprintf(stderr, "trx-skingen: writing %s failed\n", temp.c_str());
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temp, file, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        std::fprintf(stderr, "trx-skingen: cannot rename %s to %s: %s\n", temp.c_str(), file.c_str(),
                     error.message().c_str());
        return false;
    }
    return true;
}

bool WriteOutDir(const std::vector<Drawn>& pictures, const std::string& dir)
{
    const QString path = QString::fromStdString(dir);
    if (!QDir().mkpath(path)) {
        std::fprintf(stderr, "trx-skingen: cannot create folder %s\n", dir.c_str());
        return false;
    }
    for (const Drawn& d : pictures) {
        const QString name = QDir(path).filePath(QString::number(d.def->picture->id) + QStringLiteral(".png"));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(d.png) != d.png.size()) {
            std::fprintf(stderr, "trx-skingen: cannot write %s\n", qPrintable(name));
            return false;
        }
    }
    return true;
}

bool WriteIcons(const std::string& dir)
{
    for (const int size : kAppIconSizes) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromStdString(dir)).arg(size);
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "trx-skingen: cannot create folder %s\n", qPrintable(folder));
            return false;
        }
        const QString file = folder + QStringLiteral("/trx-editor.png");
        if (!DrawAppIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "trx-skingen: cannot write %s\n", qPrintable(file));
            return false;
        }
    }
    const QString scalable = QStringLiteral("%1/scalable/apps").arg(QString::fromStdString(dir));
    QFile svg(scalable + QStringLiteral("/trx-editor.svg"));
    if (!QDir().mkpath(scalable) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        svg.write(AppIconSvg().toUtf8()) < 0) {
        std::fprintf(stderr, "trx-skingen: cannot write %s\n", qPrintable(svg.fileName()));
        return false;
    }
    return true;
}

// Small pictures are enlarged (pixel for pixel) so lamps and buttons can be judged.
int SheetZoom(const QImage& image)
{
    const int longest = std::max(image.width(), image.height());
    if (longest >= 240) {
        return 1;
    }
    return std::clamp(240 / longest, 1, 4);
}

QImage SheetCell(const Drawn& d)
{
    const QSize frame = FrameSize(*d.def);
    const int zoom = SheetZoom(d.image);
    const QSize shown = d.image.size() * zoom;
    const int headerHeight = 34;
    const int pad = 8;
    const int columns = d.image.width() / frame.width();
    const int rows = d.image.height() / frame.height();
    const QString title = QStringLiteral("%1  %2").arg(d.def->picture->id).arg(Title(*d.def));
    const QString layout = QStringLiteral("%1 x %2, %3 x %4 frames of %5 x %6")
                               .arg(d.image.width())
                               .arg(d.image.height())
                               .arg(columns)
                               .arg(rows)
                               .arg(frame.width())
                               .arg(frame.height());
    const QFont titleFont = style::CaptionFont(13);
    const QFont layoutFont = style::LabelFont(11);
    const int textWidth = static_cast<int>(std::ceil(std::max(QFontMetricsF(titleFont).horizontalAdvance(title),
                                                              QFontMetricsF(layoutFont).horizontalAdvance(layout))));
    const int width = std::max({shown.width(), textWidth, 160}) + 2 * pad;
    QImage cell(width, shown.height() + headerHeight + 2 * pad, QImage::Format_RGB32);
    cell.fill(QColor(24, 24, 28));

    QPainter p(&cell);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QColor(235, 235, 240));
    p.setFont(titleFont);
    p.drawText(QRect(pad, 4, width - 2 * pad, 16), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setPen(QColor(150, 150, 160));
    p.setFont(layoutFont);
    p.drawText(QRect(pad, 20, width - 2 * pad, 14), Qt::AlignLeft | Qt::AlignVCenter, layout);

    const QRect target(QPoint(pad, headerHeight + pad), shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, d.image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(0, 220, 255, 150));
    for (int c = 1; c < columns; ++c) {
        const int x = target.left() + c * frame.width() * zoom;
        p.drawLine(x, target.top(), x, target.bottom());
    }
    for (int r = 1; r < rows; ++r) {
        const int y = target.top() + r * frame.height() * zoom;
        p.drawLine(target.left(), y, target.right(), y);
    }
    p.setPen(QColor(0, 220, 255, 90));
    p.drawRect(target.adjusted(-1, -1, 0, 0));
    return cell;
}

bool WriteSheet(const std::vector<Drawn>& pictures, const std::string& file)
{
    const int pageWidth = 1800;
    const int gap = 12;
    struct Placed {
        QImage cell;
        QPoint at;
    };
    std::vector<Placed> placed;
    int x = gap;
    int y = gap;
    int rowHeight = 0;
    int usedWidth = 0;
    for (const Drawn& d : pictures) {
        QImage cell = SheetCell(d);
        if (x > gap && x + cell.width() + gap > pageWidth) {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        placed.push_back({cell, QPoint(x, y)});
        x += cell.width() + gap;
        usedWidth = std::max(usedWidth, x);
        rowHeight = std::max(rowHeight, cell.height());
    }
    QImage page(std::max(usedWidth, 200), y + rowHeight + gap, QImage::Format_RGB32);
    page.fill(QColor(12, 12, 14));
    {
        QPainter p(&page);
        for (const Placed& item : placed) {
            p.drawImage(item.at, item.cell);
        }
    }
    if (!page.save(QString::fromStdString(file), "PNG")) {
        std::fprintf(stderr, "trx-skingen: cannot write %s\n", file.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing needs no display; pick the off-screen platform unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const std::optional<Options> options = ParseArguments(argc, argv);
    if (!options) {
        PrintUsage();
        return 2;
    }
    QGuiApplication app(argc, argv);
    if (!RegisterFonts()) {
        return 1;
    }

    std::vector<PictureDef> defs;
    RegisterEditPanelPictures(defs);
    RegisterSystemPictures(defs);
    RegisterControlPictures(defs);
    if (!CheckCatalogue(defs)) {
        return 1;
    }
    std::sort(defs.begin(), defs.end(),
              [](const PictureDef& a, const PictureDef& b) { return a.picture->id < b.picture->id; });

    std::vector<Drawn> pictures;
    pictures.reserve(defs.size());
    for (const PictureDef& def : defs) {
        std::optional<Drawn> drawn = DrawPicture(def);
        if (!drawn) {
            return 1;
        }
        pictures.push_back(std::move(*drawn));
    }

    if (!options->embedFile.empty() && !WriteEmbed(pictures, options->embedFile)) {
        return 1;
    }
    if (!options->outDir.empty() && !WriteOutDir(pictures, options->outDir)) {
        return 1;
    }
    if (!options->sheetFile.empty() && !WriteSheet(pictures, options->sheetFile)) {
        return 1;
    }
    if (!options->iconDir.empty() && !WriteIcons(options->iconDir)) {
        return 1;
    }
    return 0;
}
