// trx-plain-window: the reference for the editor's first-paint and idle
// figures. A plain Qt main window of the editor's outer size with the same
// menu bar and a black client area, started the same way; with
// --exit-on-first-frame it says "first frame" and leaves once its first paint
// has reached the screen. With --poll PATH it does what the editor's status
// poll does at the least, in the same kind of loop: every 200 ms it writes a
// status request for loudspeaker 0 to the port at PATH (raw, 19200 8N1),
// waits for the answer with a 105 ms single-shot timer and reads it when the
// window thread's loop says the port is readable.
#include "comm/LineMessages.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaObject>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

class BlackArea final : public QWidget {
public:
    explicit BlackArea(bool exitOnFirstFrame) : exit_(exitOnFirstFrame) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Qt::black);
        if (!exit_)
            return;
        exit_ = false;
        QMetaObject::invokeMethod(
            this,
            [] {
                std::puts("first frame");
                std::fflush(stdout);
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    }

private:
    bool exit_;
};

int OpenRaw(const char* path)
{
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios mode{};
    if (fd < 0 || ::tcgetattr(fd, &mode) != 0) {
        std::fprintf(stderr, "trx-plain-window: cannot open %s\n", path);
        std::exit(1);
    }
    ::cfmakeraw(&mode);
    ::cfsetspeed(&mode, B19200);
    ::tcsetattr(fd, TCSANOW, &mode);
    return fd;
}

// The status poll at its barest: one request, one read of its answer.
void StartPolling(QObject& owner, const char* path)
{
    const int fd = OpenRaw(path);
    static const std::vector<std::uint8_t> request = line::Encode(line::StatusRequest{});
    auto* period = new QTimer(&owner);
    period->setTimerType(Qt::PreciseTimer);
    period->setInterval(200);
    auto* reply = new QTimer(&owner);
    reply->setTimerType(Qt::PreciseTimer);
    reply->setSingleShot(true);
    reply->setInterval(105);
    QObject::connect(period, &QTimer::timeout, reply, [fd, reply] {
        if (::write(fd, request.data(), request.size()) > 0)
            reply->start();
    });
    auto* readable = new QSocketNotifier(fd, QSocketNotifier::Read, &owner);
    QObject::connect(readable, &QSocketNotifier::activated, reply, [fd, reply] {
        std::uint8_t bytes[256];
        if (::read(fd, bytes, sizeof bytes) > 0)
            reply->stop();
    });
    period->start();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    bool exitOnFirstFrame = false;
    const char* pollPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        exitOnFirstFrame = exitOnFirstFrame || std::strcmp(argv[i], "--exit-on-first-frame") == 0;
        if (std::strcmp(argv[i], "--poll") == 0 && i + 1 < argc)
            pollPath = argv[++i];
    }
    QMainWindow window;
    for (const char* title : {"&File", "&Edit", "&View", "Settings", "&Help"})
        window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
    window.setCentralWidget(new BlackArea(exitOnFirstFrame));
    window.setFixedSize(960, 700);
    window.show();
    if (pollPath != nullptr)
        StartPolling(window, pollPath);
    return QApplication::exec();
}
