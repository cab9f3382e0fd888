/*
 * Shows the rows of a line monitor model in a live table, with filters, pause, copy and save to a
 * text file. Show opens the model and starts a timer; each tick calls Update on the model and
 * passes the result to the table model, which turns it into row removals and insertions for the
 * view. A change of filter, a resume or a clear resets the whole table instead. The window and its
 * table model point at one model that neither of them owns, and Hide clears both pointers. Until
 * Show has supplied a model, the methods that need one return early or report zero rows.
 */
#include "platform/qt/QtLineMonitorWindow.h"

#include "platform/qt/SaveWhole.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The item data of the "All devices" entry; ApplyFilter hands it to the model as the device, so it
// must stay outside the IDs 0 to 15.
constexpr int kEveryDevice = -1;
constexpr int kDevices = 16;
constexpr int kAllDevices = 0x7F;

// Device 3 with group 127 gives "3/any", device 127 without a group gives "all", and device 0 with
// group -1 gives "0". A negative device leaves the cell empty, whatever the group.
QString AddressText(const MonitorRow& row)
{
    if (row.device < 0)
        return {};
    QString text = row.device == kAllDevices ? QStringLiteral("all") : QString::number(row.device);
    if (row.group >= 0)
        text += QLatin1Char('/') + (row.group == kAllDevices ? QStringLiteral("any") : QString::number(row.group));
    return text;
}

QString WayText(MonitorRow::Way way)
{
    switch (way) {
    case MonitorRow::Way::Sent:
        return QStringLiteral("sent");
    case MonitorRow::Way::Received:
        return QStringLiteral("received");
    default:
        return {};
    }
}

} // namespace

// ---------------------------------------------------------------- table model

void MonitorTableModel::SetSource(ILineMonitorModel* source)
{
    source_ = source;
    Reload();
}

// For changes that can't be told as rows gone from the front and rows added at the end. A reset
// also makes the view drop its selection, so the timer's path avoids it where it can.
void MonitorTableModel::Reload()
{
    beginResetModel();
    count_ = source_ ? static_cast<int>(source_->RowCount()) : 0;
    endResetModel();
}

// The source has already changed when this runs, so count_ is walked from the old state to the new
// in steps the view can follow. With 100 rows known, 10 removed in front and 95 now in the source,
// rows 0 to 9 go, count_ falls to 90, then rows 90 to 94 are inserted.
void MonitorTableModel::Apply(const MonitorUpdate& update)
{
    if (!source_)
        return;
    if (update.reset) {
        Reload();
        return;
    }
    // Bounded by count_, since the view can't be told to remove rows it never heard of.
    const int removed = std::min(static_cast<int>(update.removedFront), count_);
    if (removed > 0) {
        beginRemoveRows({}, 0, removed - 1);
        count_ -= removed;
        endRemoveRows();
    }
    // The number of new rows comes from the source's own count, not from update.appended, so
    // count_ ends equal to RowCount().
    const int total = static_cast<int>(source_->RowCount());
    if (total > count_) {
        beginInsertRows({}, count_, total - 1);
        count_ = total;
        endInsertRows();
    } else if (total < count_) {
        // Fewer rows than the removals explain: the steps can't describe the change, so the view
        // starts afresh.
        Reload();
    }
}

int MonitorTableModel::rowCount(const QModelIndex& parent) const
{
    // Reports the count the view was told, not the source's, because Qt requires the two to agree
    // between the begin and end calls. A valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : count_;
}

int MonitorTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant MonitorTableModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against both counts, because the source may already have dropped rows
    // that the view still knows about.
    if (!source_ || !index.isValid() || index.row() >= count_ ||
        static_cast<std::size_t>(index.row()) >= source_->RowCount())
        return {};
    const MonitorRow& row = source_->Row(static_cast<std::size_t>(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case kTime:
            return QString::number(row.timeMs);
        case kWay:
            return WayText(row.way);
        case kAddress:
            return AddressText(row);
        case kMessage:
            return QString::fromStdString(row.message);
        case kBytes:
            return QString::fromStdString(row.hex);
        default:
            return {};
        }
    // The tooltip carries the full message or bytes under the wall clock, as a cell doesn't wrap
    // and may be cut short by its column.
    case Qt::ToolTipRole:
        if (index.column() == kMessage)
            return QString::fromStdString(source_->WallClockText(row) + "\n" + row.message);
        if (index.column() == kBytes)
            return QString::fromStdString(source_->WallClockText(row) + "\n" + row.hex);
        return QString::fromStdString(source_->WallClockText(row));
    case Qt::ForegroundRole:
        // The mark is tested first, so a marked row without a direction is red rather than blue.
        if (row.marked)
            return QColor(0xB0, 0x10, 0x10);
        if (row.way == MonitorRow::Way::None)
            return QColor(0x10, 0x40, 0xA0);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == kTime)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::FontRole:
        // Tested before the bold case, so the time and bytes of a row without a direction stay in
        // the fixed font and only its other columns turn bold.
        if (index.column() == kBytes || index.column() == kTime)
            return QFontDatabase::systemFont(QFontDatabase::FixedFont);
        if (row.way == MonitorRow::Way::None) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QVariant MonitorTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case kTime:
        return QStringLiteral("Time (ms)");
    case kWay:
        return QStringLiteral("Direction");
    case kAddress:
        return QStringLiteral("ID/Group");
    case kMessage:
        return QStringLiteral("Message");
    case kBytes:
        return QStringLiteral("Bytes");
    default:
        return {};
    }
}

// ---------------------------------------------------------------- window

QtLineMonitorWindow::QtLineMonitorWindow() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("lineMonitor"));
    setWindowTitle(QStringLiteral("Line Monitor"));
    // Beside a 960-pixel main window on a 1920-pixel screen.
    resize(940, 600);

    device_ = new QComboBox(this);
    device_->addItem(QStringLiteral("All devices"), kEveryDevice);
    for (int id = 0; id < kDevices; ++id)
        device_->addItem(QStringLiteral("ID %1").arg(id), id);
    // ApplyFilter reads this box by position: 0 is both, 1 sent only, 2 received only. Reordering
    // the entries means changing the tests there.
    way_ = new QComboBox(this);
    way_->addItem(QStringLiteral("Both directions"));
    way_->addItem(QStringLiteral("Sent only"));
    way_->addItem(QStringLiteral("Received only"));
    hidePolling_ = new QCheckBox(QStringLiteral("Hide status polling"), this);
    hidePolling_->setToolTip(QStringLiteral("Hides the status requests and the loudspeakers' status replies"));
    pause_ = new QPushButton(QStringLiteral("Pause"), this);
    pause_->setCheckable(true);
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    copy_ = new QPushButton(QStringLiteral("Copy"), this);
    save_ = new QPushButton(QStringLiteral("Save..."), this);
    count_ = new QLabel(this);
    saved_ = new QLabel(this);
    saved_->setObjectName(QStringLiteral("savedNote"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Show:"), this));
    bar->addWidget(device_);
    bar->addWidget(way_);
    bar->addWidget(hidePolling_);
    bar->addStretch(1);
    bar->addWidget(count_);
    bar->addWidget(pause_);
    bar->addWidget(clear_);
    bar->addWidget(copy_);
    bar->addWidget(save_);

    table_ = new QTableView(this);
    table_->setModel(&tableModel_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setWordWrap(false);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    // One fixed height for every row, taken from the font, spares the view from measuring contents
    // as rows stream in.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    QHeaderView* header = table_->horizontalHeader();
    header->setHighlightSections(false);
    header->resizeSection(MonitorTableModel::kTime, 76);
    header->resizeSection(MonitorTableModel::kWay, 68);
    header->resizeSection(MonitorTableModel::kAddress, 68);
    header->resizeSection(MonitorTableModel::kMessage, 450);
    header->setStretchLastSection(true);

    auto* copyAction = new QAction(QStringLiteral("Copy"), table_);
    copyAction->setShortcut(QKeySequence::Copy);
    // Ctrl+C copies rows only while the table or one of its children has the focus, whereas the
    // save shortcut below works anywhere in the window.
    copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    table_->addAction(copyAction);
    auto* saveAction = new QAction(QStringLiteral("Save..."), this);
    saveAction->setShortcut(QKeySequence::Save);
    saveAction->setShortcutContext(Qt::WindowShortcut);
    addAction(saveAction);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(table_, 1);
    layout->addWidget(saved_);

    // Connected after the boxes are filled, because adding the first entry already changes a combo
    // box's current index.
    connect(device_, &QComboBox::currentIndexChanged, this, &QtLineMonitorWindow::ApplyFilter);
    connect(way_, &QComboBox::currentIndexChanged, this, &QtLineMonitorWindow::ApplyFilter);
    connect(hidePolling_, &QCheckBox::toggled, this, &QtLineMonitorWindow::ApplyFilter);
    connect(pause_, &QPushButton::toggled, this, &QtLineMonitorWindow::TogglePause);
    connect(clear_, &QPushButton::clicked, this, &QtLineMonitorWindow::ClearRows);
    connect(copy_, &QPushButton::clicked, this, &QtLineMonitorWindow::CopySelection);
    connect(copyAction, &QAction::triggered, this, &QtLineMonitorWindow::CopySelection);
    connect(save_, &QPushButton::clicked, this, &QtLineMonitorWindow::AskAndSave);
    connect(saveAction, &QAction::triggered, this, &QtLineMonitorWindow::AskAndSave);

    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &QtLineMonitorWindow::Refresh);
    ShowCount();
}

// Closes the model through the stored pointer, so the model must outlive this window unless Hide
// was called before.
QtLineMonitorWindow::~QtLineMonitorWindow()
{
    Hide();
}

void QtLineMonitorWindow::Show(ILineMonitorModel& model)
{
    // Moving to another model closes the previous one first. Showing the same model again, even
    // while the window is up, just calls Open once more.
    if (model_ != &model) {
        if (model_)
            model_->Close();
        model_ = &model;
    }
    model_->Open();
    // The window shows what the monitor keeps as it is now.
    pause_->setChecked(model_->IsPaused());
    tableModel_.SetSource(model_);
    // The filter widgets keep their settings between shows, so they are pushed to the model here;
    // this also reloads the table and the row count.
    ApplyFilter();
    refresh_.start();
    if (!placed_)
        PlaceBeside(main_ != nullptr ? main_ : QApplication::activeWindow());
    show();
    raise();
    activateWindow();
    // Scrolled again after show(), since the table may only now have its final height.
    table_->scrollToBottom();
}

void QtLineMonitorWindow::Hide()
{
    refresh_.stop();
    if (model_)
        model_->Close();
    // The main window and its monitor go; Show brings a monitor again.
    model_ = nullptr;
    // The table model holds its own pointer to the source, so clearing model_ alone would leave
    // the view reading from it.
    tableModel_.SetSource(nullptr);
    hide();
}

// Unlike Hide, this keeps model_ and the table's source, so the rows stay in place and Show can
// reopen the same model. A later Hide then calls Close a second time.
void QtLineMonitorWindow::closeEvent(QCloseEvent* event)
{
    refresh_.stop();
    if (model_)
        model_->Close();
    event->accept();
}

void QtLineMonitorWindow::SetLineName(const std::string& line)
{
    setWindowTitle(line.empty() ? QStringLiteral("Line Monitor")
                                : QStringLiteral("Line Monitor - %1").arg(QString::fromStdString(line)));
}

// QRect's right() is left + width - 1, hence the + 1 before the gap. On a 1920-wide screen, a main
// window spanning 0 to 959 puts a 940-wide monitor at 968 to 1907. With the main window at 960 to
// 1919 the right side is full, and the monitor goes to the left at 960 - 8 - 940 = 12.
QRect QtLineMonitorWindow::Placement(const QRect& screen, const QRect& main, QSize size)
{
    // Without a known screen there is nothing to clamp to, so the place on the right is taken as
    // it is.
    if (!screen.isValid())
        return QRect(main.right() + 1 + kGap, main.top(), size.width(), size.height());
    // Shrinking to the screen first guarantees that the moves in `inside` can bring the whole
    // rectangle into view.
    size = size.boundedTo(screen.size());
    QRect wanted(QPoint(main.right() + 1 + kGap, main.top()), size);
    const auto inside = [&screen](QRect r) {
        if (r.right() > screen.right())
            r.moveRight(screen.right());
        if (r.bottom() > screen.bottom())
            r.moveBottom(screen.bottom());
        if (r.left() < screen.left())
            r.moveLeft(screen.left());
        if (r.top() < screen.top())
            r.moveTop(screen.top());
        return r;
    };
    if (wanted.right() <= screen.right())
        return inside(wanted);
    wanted.moveLeft(main.left() - kGap - size.width());
    if (wanted.left() >= screen.left())
        return inside(wanted);
    // No room beside it: over the editor's lower part, its upper part (the
    // system panel's keys) left in sight.
    const int height = std::min(size.height(), std::max(main.height() / 2, 240));
    // For a 960 by 800 main window at (400, 0) and a monitor of 940 by 600, the height is min(600,
    // max(400, 240)) = 400, the left edge 400 + 10 = 410 and the top 799 + 1 - 400 = 400, so both
    // bottoms line up.
    wanted = QRect(QPoint(main.left() + (main.width() - size.width()) / 2, main.bottom() + 1 - height),
                   QSize(size.width(), height));
    return inside(wanted);
}

void QtLineMonitorWindow::PlaceBeside(const QWidget* main)
{
    // Returns before placed_ is set, so a later Show tries again. The active window that Show
    // falls back on can be this window itself.
    if (!main || main == this)
        return;
    placed_ = true;
    // The tool bar may ask for more than the first guess.
    ensurePolished();
    if (layout())
        layout()->activate();
    // Must come before the sizes are measured, or the placement would be worked out for a window
    // smaller than its layout needs.
    resize(size().expandedTo(minimumSizeHint()));
    const QScreen* screen = main->screen();
    const QRect free = screen ? screen->availableGeometry() : QRect();
    // The frame the window manager adds counts as the window's.
    const QRect frame = frameGeometry();
    const QSize extra(frame.width() - width(), frame.height() - height());
    const QRect place = Placement(free, main->frameGeometry(), size() + extra);
    // The frame's share is taken off again because resize() sets the area inside the frame, while
    // move() positions the frame itself.
    resize(place.size() - extra);
    move(place.topLeft());
}

bool QtLineMonitorWindow::AtNewest() const
{
    const QScrollBar* bar = table_->verticalScrollBar();
    // Also true when all rows fit, as the value and the maximum are then equal.
    return bar->value() >= bar->maximum();
}

void QtLineMonitorWindow::Refresh()
{
    if (!model_)
        return;
    // Read before the new rows go in: they raise the scroll bar's maximum, and a view that was at
    // the end would then seem to be scrolled up.
    const bool follow = AtNewest();
    const MonitorUpdate update = model_->Update();
    if (update.appended == 0 && update.removedFront == 0 && !update.reset)
        return;
    tableModel_.Apply(update);
    ShowCount();
    // Follows the newest row unless the user scrolled up to read.
    if (follow)
        table_->scrollToBottom();
}

void QtLineMonitorWindow::ApplyFilter()
{
    if (!model_)
        return;
    MonitorFilter filter;
    filter.device = device_->currentData().toInt();
    // Each direction is let through unless the other one was chosen alone, so position 0 passes
    // both.
    filter.sent = way_->currentIndex() != 2;
    filter.received = way_->currentIndex() != 1;
    filter.hidePolling = hidePolling_->isChecked();
    filter.hideStatusReplies = hidePolling_->isChecked();
    model_->SetFilter(filter);
    tableModel_.Reload();
    table_->scrollToBottom();
    ShowCount();
}

void QtLineMonitorWindow::TogglePause(bool paused)
{
    pause_->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    // Show sets the button to the model's state, which can land here with nothing to change; only
    // the button's text is then updated.
    if (!model_ || model_->IsPaused() == paused)
        return;
    const bool follow = AtNewest();
    model_->SetPaused(paused);
    // Resuming may change the rows shown, so the table is reset; pausing leaves it as it stands.
    // The scroll position was read before, because the reset can lose it.
    if (!paused) {
        tableModel_.Reload();
        if (follow)
            table_->scrollToBottom();
    }
    ShowCount();
}

void QtLineMonitorWindow::ClearRows()
{
    if (!model_)
        return;
    model_->Clear();
    tableModel_.Reload();
    ShowCount();
}

void QtLineMonitorWindow::ShowCount()
{
    // Counts the model's rows rather than the table's, so callers must bring the table up to date
    // themselves.
    const std::size_t rows = model_ ? model_->RowCount() : 0;
    QString text = rows == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(rows);
    if (model_ && model_->IsPaused())
        text += QStringLiteral(" (paused)");
    count_->setText(text);
}

QString QtLineMonitorWindow::SelectedText() const
{
    if (!model_)
        return {};
    QModelIndexList selected = table_->selectionModel()->selectedRows();
    // The selection lists rows in the order they were picked: clicking row 7 and then row 3 still
    // has to give 3 before 7.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QString text;
    for (const QModelIndex& index : selected) {
        if (static_cast<std::size_t>(index.row()) < model_->RowCount())
            text += QString::fromStdString(model_->TextLine(model_->Row(static_cast<std::size_t>(index.row())))) +
                    QLatin1Char('\n');
    }
    return text;
}

void QtLineMonitorWindow::CopySelection() const
{
    const QString text = SelectedText();
    // With nothing selected, the clipboard keeps what it had.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// Returning 0 without a model is also what keeps SaveTo from using a null model_: its loop then
// never runs.
std::size_t QtLineMonitorWindow::CountOf(Rows rows) const
{
    if (!model_)
        return 0;
    return rows == Rows::All ? model_->AllRowCount() : model_->RowCount();
}

// Builds the whole text in memory and writes it in one call. With no rows it still asks for an
// empty file to be written. `error` may be null and is set only on failure.
bool QtLineMonitorWindow::SaveTo(const QString& path, QString* error, Rows rows) const
{
    QByteArray text;
    const std::size_t count = CountOf(rows);
    for (std::size_t i = 0; i < count; ++i) {
        const MonitorRow& row = rows == Rows::All ? model_->AllRow(i) : model_->Row(i);
        const std::string line = model_->TextLine(row) + '\n';
        text.append(line.data(), static_cast<qsizetype>(line.size()));
    }
    QString reason;
    if (SaveWhole(path, text, reason))
        return true;
    if (error)
        *error = reason.isEmpty() ? QStringLiteral("the file could not be written") : reason;
    return false;
}

QString QtLineMonitorWindow::SavedText(Rows rows, std::size_t count, const QString& path)
{
    const QString n = QString::number(count);
    QString what;
    if (rows == Rows::All)
        what = count == 1 ? QStringLiteral("the 1 row") : QStringLiteral("all %1 rows").arg(n);
    else
        what = count == 1 ? QStringLiteral("the 1 row shown") : QStringLiteral("the %1 rows shown").arg(n);
    // Both values go in through one arg() call, so a "%1" or "%2" inside the path is left as it
    // is; chained calls would replace it.
    return QStringLiteral("Saved %1 to %2").arg(what, path);
}

// When the filters hide nothing the question is skipped and the shown rows, which are then all of
// them, are saved.
void QtLineMonitorWindow::AskAndSave()
{
    Rows rows = Rows::Shown;
    const std::size_t all = CountOf(Rows::All);
    const std::size_t shown = CountOf(Rows::Shown);
    // The question only matters while the filters hide some rows.
    if (all != shown) {
        QMessageBox box(
            QMessageBox::Question, QStringLiteral("Save Line Monitor"),
            QStringLiteral("Save every row the monitor keeps (%1), or only the rows shown (%2)?").arg(all).arg(shown),
            QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("saveRowsQuestion"));
        // Both buttons have the same role, so the choice is told apart by comparing the clicked
        // button's pointer. Cancel or closing the box matches neither and ends the save.
        QPushButton* every = box.addButton(QStringLiteral("All Rows"), QMessageBox::AcceptRole);
        QPushButton* only = box.addButton(QStringLiteral("Shown Rows"), QMessageBox::AcceptRole);
        box.setDefaultButton(only);
        box.exec();
        if (box.clickedButton() == every)
            rows = Rows::All;
        else if (box.clickedButton() != only)
            return;
    }
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save Line Monitor"), QStringLiteral("line-monitor.txt"),
                                     QStringLiteral("Text files (*.txt);;All files (*)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveTo(path, &error, rows)) {
        QMessageBox::warning(this, QStringLiteral("Line Monitor"),
                             QStringLiteral("The rows could not be saved to %1:\n%2").arg(path, error));
        // The note of the last successful save stays in the window.
        return;
    }
    // Counted afresh, because the refresh timer can run while the dialogs are open and the numbers
    // taken for the question may be out of date.
    saved_->setText(SavedText(rows, CountOf(rows), path));
}
