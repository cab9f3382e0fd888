// trx-plain-window: the reference for the editor's first-paint figure. A
// plain Qt main window of the editor's outer size with the same menu bar and
// a black client area, started the same way; with --exit-on-first-frame it
// says "first frame" and leaves once its first paint has reached the screen.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaObject>
#include <QPainter>
#include <QWidget>
#include <cstdio>
#include <cstring>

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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    bool exitOnFirstFrame = false;
    for (int i = 1; i < argc; ++i)
        exitOnFirstFrame = exitOnFirstFrame || std::strcmp(argv[i], "--exit-on-first-frame") == 0;
    QMainWindow window;
    for (const char* title : {"&File", "&Edit", "&View", "Settings", "&Help"})
        window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
    window.setCentralWidget(new BlackArea(exitOnFirstFrame));
    window.setFixedSize(960, 700);
    window.show();
    return QApplication::exec();
}
