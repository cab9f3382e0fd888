// Whether the editor's two status lines, reading the texts given, are on
// the X display of $DISPLAY: the lines are drawn as the editor draws them
// (a main window on the fake platform, with the same pictures and fonts)
// and that picture is looked for, pixel for pixel, on the screen.
//
//   trx_status_lines_on_screen LINE1 LINE2 [--save SCREEN.png]
//
// Exits 0 when the screen shows them, 1 when it does not, 2 when it cannot
// tell.
#include "app/Console.h"
#include "platform/fake/FakePlatform.h"
#include "platform/qt/BitmapImpl.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool Holds(const QImage& screen, const QImage& part, int x0, int y0)
{
    for (int y = 0; y < part.height(); ++y) {
        const auto* want = reinterpret_cast<const QRgb*>(part.constScanLine(y));
        const auto* have = reinterpret_cast<const QRgb*>(screen.constScanLine(y0 + y)) + x0;
        if (std::memcmp(want, have, sizeof(QRgb) * static_cast<std::size_t>(part.width())) != 0)
            return false;
    }
    return true;
}

bool Find(const QImage& screen, const QImage& part)
{
    for (int y = 0; y + part.height() <= screen.height(); ++y) {
        for (int x = 0; x + part.width() <= screen.width(); ++x) {
            if (Holds(screen, part, x, y))
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--save") == 0)) {
        std::fprintf(stderr, "usage: %s LINE1 LINE2 [--save SCREEN.png]\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen* display = QGuiApplication::primaryScreen();
    if (display == nullptr)
        return 2;
    const QImage screen = display->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    if (argc == 5 && !screen.save(QString::fromLocal8Bit(argv[4])))
        return 2;

    FakePlatform fake;
    CConsole console(fake.platform);
    fake.host.SetClient(&console);
    if (console.Create(fake.host) != 0)
        return 2;
    fake.timers.Advance(CConsole::kLogoMs);
    CSystemPanel& system = console.SystemPanel();
    system.StatusLine1().SetText(argv[1]);
    system.StatusLine2().SetText(argv[2]);
    const Rect lines =
        system.StatusLine1().GetRect().Union(system.StatusLine2().GetRect()).Offset(system.GetLeft(), system.GetTop());
    const QImage* drawn = qtpixels::ImageOf(fake.host.Screen());
    if (drawn == nullptr)
        return 2;
    const QImage part =
        drawn->copy(lines.left, lines.top, lines.Width(), lines.Height()).convertToFormat(QImage::Format_RGB32);
    const bool shown = Find(screen, part);
    fake.host.Close();
    return shown ? 0 : 1;
}
