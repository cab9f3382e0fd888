#include "platform/qt/QtPlatform.h"

#include "base/StartTrace.h"
#include "platform/FreeMemory.h"

#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtLineMonitorWindow.h"
#include "platform/qt/QtMainWindow.h"
#include "platform/qt/QtReportWriter.h"
#include "platform/qt/QtSerialDeviceList.h"
#include "platform/qt/QtSettingsStore.h"
#include "platform/qt/QtTimerService.h"
#include "platform/qt/ScreenWidget.h"
#include "platform/qt/SignalCloser.h"
#include "platform/qt/SingleInstance.h"
#include "platform/qt/WindowSlot.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QScreen>
#include <algorithm>
#include <cstdio>

namespace {

// The window is shown at a whole multiple of its size only: from a device
// pixel ratio of 1.5 it is doubled pixel for pixel (Qt rounds the screen's
// factor), below it stays as drawn; TRX_SCALE=2 doubles it on any screen.
// Only possible before the application object exists.
void ChooseScale()
{
    if (qgetenv("TRX_SCALE") == "2") {
        // In place of each screen's own factor, not on top of it.
        qputenv("QT_SCREEN_SCALE_FACTORS", "2;2;2;2;2;2;2;2");
        qunsetenv("QT_SCALE_FACTOR");
    }
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

// On X the backing store would hand each repaint over in shared memory, and
// before it draws again over a spot it sent that way it waits for a round
// trip to the server: a meter redrawn on every status reply, a button drawn
// pressed before its click's frame is written. Sent in the request itself,
// the few small areas the program repaints cost no wait. Only possible before
// the application object exists; a setting of the user's stands.
void ChooseImageTransfer()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv)
{
    ChooseScale();
    ChooseImageTransfer();
    auto app = std::make_unique<QApplication>(argc, argv);
    starttrace::Mark("Qt application made");
    return app;
}

} // namespace

// The line monitor's window is made the first time it is shown: most runs
// never open it, and its table and controls are a good part of the start.
class LineMonitorOnDemand final : public ILineMonitorWindow {
public:
    void Show(ILineMonitorModel& model) override
    {
        if (!window_) {
            window_ = std::make_unique<QtLineMonitorWindow>();
            window_->SetMainWindow(main_);
            window_->SetLineName(line_);
        }
        window_->Show(model);
    }

    void SetLineName(const std::string& line) override
    {
        line_ = line;
        if (window_)
            window_->SetLineName(line);
    }

    bool IsShown() const override { return window_ && window_->IsShown(); }

    void Hide() override
    {
        if (window_)
            window_->Hide();
    }

    void SetMainWindow(const QWidget* main)
    {
        main_ = main;
        if (window_)
            window_->SetMainWindow(main);
    }

private:
    std::unique_ptr<QtLineMonitorWindow> window_;
    const QWidget* main_ = nullptr;
    std::string line_;
};

QtPlatform::QtPlatform(int& argc, char** argv)
    : app_(MakeApplication(argc, argv)),
      // Reading the system's fonts takes longer than anything else before the
      // window; the window's menus and the program's own faces wait for it.
      // Begun at once, it runs while the rest of the start is made.
      fontDatabase_(std::async(std::launch::async, [] { QFontDatabase::families(); })), timers_(std::make_unique<QtTimerService>()),
      dialogs_(std::make_unique<QtDialogs>()), serialDevices_(std::make_unique<QtSerialDeviceList>()),
      reports_(std::make_unique<QtReportWriter>())
{
    QApplication::setOrganizationName(QStringLiteral("Ostra Audio"));
    QApplication::setApplicationName(QStringLiteral("T-RX Editor"));
    // Ties the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("trx-editor"));
    // The window's close ends the program, not the last dialog's.
    QApplication::setQuitOnLastWindowClosed(false);
    services_.timers = timers_.get();
    services_.dialogs = dialogs_.get();
    services_.serialDevices = serialDevices_.get();
    services_.reports = reports_.get();
    lineMonitor_ = std::make_unique<LineMonitorOnDemand>();
    services_.lineMonitor = lineMonitor_.get();
    signals_ = std::make_unique<SignalCloser>([this] {
        if (!window_ || window_->Destroyed()) {
            QCoreApplication::quit();
            return;
        }
        window_->Close();
    });
    starttrace::Mark("platform made");
}

QtPlatform::~QtPlatform()
{
    fontDatabase_.wait();
    signals_.reset();
    lineMonitor_.reset();
    window_.reset();
    slot_.reset();
    instance_.reset();
    // Timers stop before the application object they post to goes.
    timers_.reset();
    settings_.reset();
}

bool QtPlatform::BecomeSingleInstance(const std::string& projectFile, const std::string& line)
{
    if (!instance_) {
        instance_ = std::make_unique<SingleInstance>(SingleInstance::DefaultName(QString::fromStdString(line)));
        // The running copy has its own working folder.
        const QString file =
            projectFile.empty() ? QString() : QFileInfo(QFile::decodeName(projectFile.c_str())).absoluteFilePath();
        if (!instance_->Acquire(file))
            return false;
        // This copy runs on its own; a later one will not find it.
        if (!instance_->Notice().isEmpty())
            std::fprintf(stderr, "trx-editor: %s; this copy starts on its own.\n", qPrintable(instance_->Notice()));
    }
    instance_->SetRaiseRequest([this] {
        if (!window_ || window_->Destroyed())
            return;
        if (window_->IsMinimised())
            window_->Restore();
        window_->BringToFront();
    });
    return true;
}

Platform& QtPlatform::Services()
{
    if (!settings_) {
        settings_ = std::make_unique<QtSettingsStore>();
        services_.settings = settings_.get();
    }
    return services_;
}

void QtPlatform::SetOpenRequest(std::function<void(const std::string&)> onOpen)
{
    if (!instance_)
        return;
    instance_->SetOpenRequest([this, onOpen = std::move(onOpen)](const QString& file) {
        // From the event loop itself, not from inside the socket's signal:
        // opening may ask a question in a modal box.
        QMetaObject::invokeMethod(
            app_.get(),
            [this, onOpen, path = QFile::encodeName(file).toStdString()] {
                if (window_ && !window_->Destroyed())
                    onOpen(path);
            },
            Qt::QueuedConnection);
    });
}

IWindowHost* QtPlatform::CreateMainWindow(IWindowClient& client, const std::string& title, int outerWidth,
                                          int outerHeight, int left, int top)
{
    if (window_)
        return nullptr;
    slot_ = std::make_unique<WindowSlot>(SingleInstance::RuntimeFolder());
    if (const int offset = slot_->Offset(); offset > 0) {
        // Moved only as far as the screen keeps the window whole.
        const Size screen = ScreenSize();
        left = std::min(left + offset, std::max(left, screen.cx - outerWidth));
        top = std::min(top + offset, std::max(top, screen.cy - outerHeight));
    }
    window_ = std::make_unique<QtMainWindow>(client, QString::fromStdString(title),
                                             QtMainWindow::Placement{outerWidth, outerHeight, left, top});
    services_.host = window_.get();
    dialogs_->SetParentWindow(window_.get());
    lineMonitor_->SetMainWindow(window_.get());
    window_->PrepareToShow();
    return window_.get();
}

void QtPlatform::ShowMainWindow()
{
    if (!window_ || window_->Destroyed())
        return;
    // What the start made and dropped (the fonts' and pictures' threads,
    // the font configuration read) goes back once the window is up.
    window_->Screen()->AfterNextFrame([this] {
        QMetaObject::invokeMethod(app_.get(), [] { ReturnFreeMemory(); }, Qt::QueuedConnection);
    });
    window_->show();
    if (instance_)
        BecomeSingleInstance(); // delivers a raise that came in before the window
}

void QtPlatform::AfterFirstFrame(std::function<void()> done)
{
    if (window_)
        window_->Screen()->AfterNextFrame(std::move(done));
}

Size QtPlatform::ScreenSize() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return {};
    return {screen->geometry().width(), screen->geometry().height()};
}

int QtPlatform::Run()
{
    if (!window_ || window_->Destroyed())
        return 0;
    return QApplication::exec();
}
