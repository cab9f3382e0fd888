#include "platform/qt/QtMainWindow.h"

#include "platform/qt/ScreenWidget.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QWindow>
#include <algorithm>
#include <vector>

QtMainWindow::QtMainWindow(IWindowClient& client, const QString& title, const Placement& placement)
    : client_(&client), placement_(placement)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(title);
    // The installed icon; nothing when the program runs from its build.
    setWindowIcon(QIcon::fromTheme(QStringLiteral("trx-editor")));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    BuildMenu();
    screen_ = new ScreenWidget(this);
    setCentralWidget(screen_);
    // The client area is the whole window below the menu bar.
    setContentsMargins(0, 0, 0, 0);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    screen_->SetClient(client_);
    screen_->setFocus(); // keys go to the program, not to the menu bar

    // Without a window manager the frame is empty and the outer size is the
    // window's own; FitFrame corrects it when a frame shows up. The restored
    // size is the least the window takes: maximised it grows, and the pages
    // stay centred in it.
    setMinimumSize(placement.outerWidth, placement.outerHeight);
    resize(placement.outerWidth, placement.outerHeight);
    move(placement.left, placement.top);
}

QtMainWindow::~QtMainWindow()
{
    screen_->SetClient(nullptr);
}

QAction* QtMainWindow::AddItem(QMenu* menu, const QString& text, int command)
{
    QAction* action = menu->addAction(text);
    action->setData(command);
    connect(action, &QAction::triggered, this, [this, command, action] {
        if (!destroyed_ && client_->IsCommandEnabled(command))
            client_->OnCommand(command);
        // A check mark follows the page shown, not the click.
        if (action->isCheckable())
            action->setChecked(!destroyed_ && client_->IsCommandChecked(command));
    });
    actions_.emplace_back(command, action);
    return action;
}

namespace {

// One row per menu item, in menu order: the menu it is in, its text, its
// command (0 for a separator), its keys, and whether it carries a check
// mark (the page now shown).
struct MenuItem {
    // "&File", or "&File/Open &Recent" for an item of a submenu.
    const char* menu;
    const char* text;
    int command;
    QList<QKeySequence> keys;
    bool checkable = false;
};

const std::vector<MenuItem>& MenuItems()
{
    static const std::vector<MenuItem> items{
        {"&File", "&New Project", kCmdFileNew, {QKeySequence::New}},
        {"&File", "Open...", kCmdFileOpen, {QKeySequence::Open}},
        {"&File/Open &Recent", "", kCmdRecentFirst + 0, {}},
        {"&File/Open &Recent", "", kCmdRecentFirst + 1, {}},
        {"&File/Open &Recent", "", kCmdRecentFirst + 2, {}},
        {"&File/Open &Recent", "", kCmdRecentFirst + 3, {}},
        {"&File/Open &Recent", "", kCmdRecentFirst + 4, {}},
        {"&File/Open &Recent", "", kCmdRecentFirst + 5, {}},
        {"&File/Open &Recent", "", kCmdRecentFirst + 6, {}},
        {"&File/Open &Recent", "", kCmdRecentFirst + 7, {}},
        {"&File/Open &Recent", nullptr, 0, {}},
        {"&File/Open &Recent", "Remove Missing Files", kCmdRecentRemoveMissing, {}},
        {"&File/Open &Recent", "Clear List", kCmdRecentClear, {}},
        {"&File", "Save", kCmdFileSave, {QKeySequence::Save}},
        {"&File", "Save As...", kCmdFileSaveAs, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}},
        {"&File", nullptr, 0, {}},
        {"&File", "Export Report...", kCmdExportReport, {}},
        {"&File", nullptr, 0, {}},
        {"&File", "Send Dump...", kCmdSendDump, {}},
        {"&File", "Update Firmware...", kCmdUpdateFirmware, {}},
        {"&File", "Send Project to Loudspeakers...", kCmdSendProject, {}},
        {"&File", nullptr, 0, {}},
        {"&File", "E&xit", kCmdAppExit, {QKeySequence(Qt::CTRL | Qt::Key_Q)}},
        {"&Edit", "&Undo", kCmdEditUndo, {QKeySequence::Undo}},
        {"&Edit",
         "&Redo",
         kCmdEditRedo,
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}},
        {"&Edit", nullptr, 0, {}},
        {"&Edit", "Compare A/B", kCmdCompareAB, {QKeySequence(Qt::CTRL | Qt::Key_B)}},
        {"&Edit", "Copy A to B", kCmdCopyAToB, {}},
        {"&Edit", "Copy B to A", kCmdCopyBToA, {}},
        {"&Edit", nullptr, 0, {}},
        {"&Edit", "Import EQ Filters...", kCmdImportEqFilters, {}},
        {"&Edit", "Export EQ Filters...", kCmdExportEqFilters, {}},
        {"&View", "Status View", kCmdStatusView, {}, true},
        {"&View", "Edit View", kCmdEditView, {}, true},
        {"&View", "Information View", kCmdInfoView, {}, true},
        {"&View", nullptr, 0, {}},
        {"&View", "Line Monitor", kCmdLineMonitor, {QKeySequence(Qt::CTRL | Qt::Key_L)}},
        {"Settings", "Configuration...", kCmdConfiguration, {}},
        {"Settings", "Remote Access...", kCmdRemoteAccess, {}},
        {"&Help", "&About...", kCmdAppAbout, {}},
    };
    return items;
}

} // namespace

void QtMainWindow::BuildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    std::vector<QMenu*> menus;
    // The submenus by their path ("&File/Open &Recent").
    std::vector<std::pair<QString, QMenu*>> submenus;
    QMenu* top = nullptr;
    for (const MenuItem& item : MenuItems()) {
        const QStringList path = QString::fromLatin1(item.menu).split(QLatin1Char('/'));
        const QString& title = path.front();
        if (top == nullptr || top->title() != title) {
            top = bar->addMenu(title);
            top->setObjectName(QStringLiteral("menu") + QString(title).remove(QLatin1Char('&')));
            menus.push_back(top);
        }
        QMenu* menu = top;
        if (path.size() > 1) {
            const QString key = QString::fromLatin1(item.menu);
            const auto found = std::find_if(submenus.begin(), submenus.end(),
                                            [&key](const auto& entry) { return entry.first == key; });
            if (found != submenus.end()) {
                menu = found->second;
            } else {
                QMenu* sub = menu->addMenu(path.back());
                sub->setObjectName(QStringLiteral("menu") +
                                   QString(path.back()).remove(QLatin1Char('&')).remove(QLatin1Char(' ')));
                submenus.emplace_back(key, sub);
                menus.push_back(sub);
                menu = sub;
            }
        }
        if (item.command == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = AddItem(menu, QString::fromLatin1(item.text), item.command);
        action->setShortcuts(item.keys);
        action->setCheckable(item.checkable);
    }
    for (QMenu* menu : menus) {
        connect(menu, &QMenu::aboutToShow, this, &QtMainWindow::RefreshMenu);
        // Shortcuts act while the menu is closed: a disabled action would
        // keep its key from ever reaching the window, so the command's own
        // test decides then.
        connect(menu, &QMenu::aboutToHide, this, &QtMainWindow::ArmShortcuts);
    }
    RefreshMenu();
    ArmShortcuts();
}

void QtMainWindow::ArmShortcuts()
{
    for (const auto& entry : actions_) {
        if (!entry.second->shortcuts().isEmpty())
            entry.second->setEnabled(true);
    }
}

void QtMainWindow::RefreshMenu()
{
    for (const auto& [command, action] : actions_) {
        action->setVisible(!destroyed_ && client_->IsCommandShown(command));
        action->setEnabled(!destroyed_ && client_->IsCommandEnabled(command));
        if (action->isCheckable())
            action->setChecked(!destroyed_ && client_->IsCommandChecked(command));
        const std::string text = destroyed_ ? std::string() : client_->CommandText(command);
        if (!text.empty())
            action->setText(QString::fromStdString(text));
    }
}

QAction* QtMainWindow::ActionOf(int command) const
{
    for (const auto& [id, action] : actions_) {
        if (id == command)
            return action;
    }
    return nullptr;
}

Size QtMainWindow::ClientSize() const
{
    return {screen_->width(), screen_->height()};
}

void QtMainWindow::Present(const Bitmap& backBuffer, const Rect& area)
{
    screen_->Present(backBuffer, area);
}

Bitmap* QtMainWindow::ScreenBuffer()
{
    return screen_->Buffer();
}

// While a button is down Qt already sends every move and the release to the
// widget that took the press, even outside the window, which is all the
// capture is for. An explicit grab would outlast the button (a right press
// keeps the capture): it would take the clicks of every dialog opened
// meanwhile and, on X11, of the whole desktop. So the capture is only noted.
void QtMainWindow::SetCapture()
{
    captured_ = true;
}

void QtMainWindow::ReleaseCapture()
{
    captured_ = false;
}

bool QtMainWindow::HasCapture() const
{
    return captured_;
}

void QtMainWindow::BringToFront()
{
    show();
    raise();
    activateWindow();
}

bool QtMainWindow::IsMinimised() const
{
    return isMinimized();
}

void QtMainWindow::Restore()
{
    setWindowState((windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) | Qt::WindowActive);
    show();
}

void QtMainWindow::Close()
{
    // Queued, so the destroy sequence never runs inside the caller's handler.
    QMetaObject::invokeMethod(
        this, [this] { CloseAfterDialogs(); }, Qt::QueuedConnection);
}

void QtMainWindow::CloseAfterDialogs()
{
    // An open dialog is left as with its close box first, and the window
    // closes once its modal loop has returned. One that refuses to close
    // (a running transfer) does not keep the window open.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != this) {
        modal->close();
        if (!modal->isVisible()) {
            Close();
            return;
        }
    }
    closing_ = true;
    close();
}

void QtMainWindow::closeEvent(QCloseEvent* event)
{
    // The close box and Alt+F4: the client may keep the window open (a
    // transfer that the user lets go on). Close() does not ask.
    if (!destroyed_ && !closing_ && !client_->OnCloseRequest()) {
        event->ignore();
        return;
    }
    if (!destroyed_) {
        destroyed_ = true;
        ReleaseCapture();
        screen_->SetClient(nullptr);
        client_->OnDestroy();
    }
    event->accept();
    QCoreApplication::quit();
}

void QtMainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || destroyed_)
        return;
    const bool minimised = isMinimized();
    const bool maximised = isMaximized() || isFullScreen();
    // Back from maximised: the window's own size again, whatever the window
    // manager kept.
    if (wasMaximised_ && !maximised && !minimised) {
        resize(RestoredSize());
        if (normalPlace_)
            move(*normalPlace_);
    }
    wasMaximised_ = maximised;
    if (minimised && !wasMinimised_) {
        client_->OnSize(SizeKind::Minimised, 0, 0);
    } else if (!minimised && wasMinimised_) {
        const Size size = ClientSize();
        client_->OnSize(screen_->Kind(), size.cx, size.cy);
        client_->OnPaint(Rect{0, 0, size.cx, size.cy});
    }
    wasMinimised_ = minimised;
}

bool QtMainWindow::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::Move:
        // Where a restore puts it back.
        if (isVisible() && windowState() == Qt::WindowNoState)
            normalPlace_ = pos();
        FitFrame();
        break;
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::PlatformSurface:
        FitFrame();
        break;
    default:
        break;
    }
    return handled;
}

void QtMainWindow::PrepareToShow()
{
    // The native window made now already knows the frame on some platforms
    // (offscreen, a frame drawn by the window itself): counted in before the
    // first composition, it costs no second one once shown.
    winId();
    if (const QWindow* native = windowHandle())
        ApplyFrame(native->frameMargins());
    layout()->activate();
}

void QtMainWindow::FitFrame()
{
    // A maximised window's frame (a window manager may drop its borders
    // then) is not the one it has when restored.
    if (!isVisible() || isMinimized() || isMaximized() || isFullScreen())
        return;
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    ApplyFrame(QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom()));
}

QSize QtMainWindow::RestoredSize() const
{
    return {std::max(1, placement_.outerWidth - appliedFrame_.left() - appliedFrame_.right()),
            std::max(1, placement_.outerHeight - appliedFrame_.top() - appliedFrame_.bottom())};
}

void QtMainWindow::ApplyFrame(const QMargins& frame)
{
    // The first frame a window manager reports is the restored window's;
    // the ones seen while it maximises or restores (borders dropped, the
    // extents not yet back) are not.
    if (frame == appliedFrame_ || frameKnown_)
        return;
    appliedFrame_ = frame;
    frameKnown_ = !frame.isNull();
    setMinimumSize(RestoredSize());
    if (isMaximized() || isFullScreen())
        return;
    resize(RestoredSize());
    move(placement_.left, placement_.top);
}

void QtMainWindow::SetTitle(const std::string& title)
{
    setWindowTitle(QString::fromStdString(title));
}
