/*
 * Drives a real line monitor and its Qt window together, with a fake clock in place of time and
 * direct calls to the monitor's tap in place of a serial line. Poll feeds requests and replies
 * into the tap and refreshes the window; the tests then read the result back through the table's
 * model, the clipboard or saved files. Filters, pause and clear are worked through the window's
 * own controls. Two further tests need no monitor: one checks the arithmetic that places the
 * window, the other the menu entry that opens it.
 */
#include "FileSizeLimit.h"
#include "comm/Frames.h"
#include "comm/LineMonitor.h"
#include "comm/Messages.h"
#include "platform/fake/FakeTimers.h"
#include "platform/qt/QtLineMonitorWindow.h"
#include "platform/qt/QtMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

class LineMonitorWindow : public testing::Test {
protected:
    void SetUp() override { window.Show(monitor); }

    // What the line would bring: `count` polls, each a request and a reply.
    void Poll(int count)
    {
        // Each pass adds two rows, one sent and one received, both at the same fake time, so
        // Poll(n) adds 2n rows while no filter is set.
        for (int i = 0; i < count; ++i) {
            timers.Advance(5);
            monitor.Tap().OnBytesWritten(messages::StatusRequest({1, 0}));
            monitor.Tap().OnBytesRead(
                frames::BuildDeviceFrame(Bytes{1, 0, 3, 1, 1, 1}, Bytes{0, 40, 0, 50, 100, 100, 0, 0}));
        }
        // Refreshing by hand lets a test count rows straight after Poll, without running the event
        // loop.
        window.Refresh();
    }
    int Rows() const { return window.Table()->model()->rowCount(); }

    // The order of these members matters: the monitor is built on the timers and its callback
    // writes to attached, and the window shows the monitor. Destruction runs in reverse, so the
    // window goes first, while all it may still use is alive.
    FakeTimerService timers;
    // The observer the monitor last handed to the line; null means that it does not listen.
    ILineObserver* attached = nullptr;
    CLineMonitor monitor{timers, [this](ILineObserver* observer) { attached = observer; }, {}};
    QtLineMonitorWindow window;
};

TEST_F(LineMonitorWindow, ShowsTheRowsFollowsTheNewestAndStopsWhenClosed)
{
    EXPECT_TRUE(window.IsShown());
    EXPECT_EQ(attached, &monitor.Tap()) << "shown, the monitor hears the line";
    Poll(3);
    ASSERT_EQ(Rows(), 6);
    const QAbstractItemModel& model = *window.Table()->model();
    EXPECT_EQ(model.data(model.index(0, MonitorTableModel::kWay)).toString(), "sent");
    EXPECT_EQ(model.data(model.index(0, MonitorTableModel::kAddress)).toString(), "1/0");
    EXPECT_EQ(model.data(model.index(0, MonitorTableModel::kMessage)).toString(), "Status request");
    EXPECT_EQ(model.data(model.index(0, MonitorTableModel::kBytes)).toString(), "F0 31 01 00 03 00 01 01 33 F7");
    // The clock moved by 5 before the first request and stood still until the reply, so 5 is the
    // time since the start, not since the row before.
    EXPECT_EQ(model.data(model.index(1, MonitorTableModel::kTime)).toString(), "5");
    EXPECT_EQ(model.data(model.index(1, MonitorTableModel::kTime), Qt::ToolTipRole).toString().toStdString(),
              monitor.WallClockText(monitor.Row(1)));

    // Enough rows to scroll: at the newest it follows, scrolled up it stays.
    window.resize(900, 300);
    // 200 more rows, far more than a window 300 high can show, so the scroll bar gets a range to
    // test with.
    Poll(100);
    QScrollBar* bar = window.Table()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(10);
    Poll(20);
    EXPECT_EQ(bar->value(), 10);
    // 6 + 200 + 40 rows: those that came while the view was scrolled up are in the table too.
    EXPECT_EQ(Rows(), 246);

    window.close();
    EXPECT_FALSE(monitor.IsOpen());
    EXPECT_EQ(attached, nullptr) << "closed, it costs the line nothing";
}

TEST_F(LineMonitorWindow, FiltersPauseAndClearActOnTheRows)
{
    Poll(4);
    ASSERT_EQ(Rows(), 8);
    // The polling is the requests and their replies: both go.
    window.HidePolling()->setChecked(true);
    EXPECT_EQ(Rows(), 0);
    window.HidePolling()->setChecked(false);
    window.WayFilter()->setCurrentIndex(2);
    // Four polls make four rows each way, so keeping one direction halves the 8.
    EXPECT_EQ(Rows(), 4);
    window.WayFilter()->setCurrentIndex(0);
    // The device is found by the data of its entry, not by its position in the list. All traffic
    // here is with device 1, so 3 leaves nothing and 1 leaves all 8 rows.
    window.DeviceFilter()->setCurrentIndex(window.DeviceFilter()->findData(3));
    EXPECT_EQ(Rows(), 0);
    window.DeviceFilter()->setCurrentIndex(window.DeviceFilter()->findData(1));
    EXPECT_EQ(Rows(), 8);

    window.PauseButton()->click();
    EXPECT_EQ(window.PauseButton()->text(), "Resume");
    Poll(2);
    // Poll refreshes the window itself, so this shows that even an explicit refresh adds nothing
    // during a pause.
    EXPECT_EQ(Rows(), 8) << "paused, the rows stand still";
    window.PauseButton()->click();
    // 8 rows from before the pause and 4 from the two polls during it, without another Refresh
    // from the test.
    EXPECT_EQ(Rows(), 12) << "what came meanwhile was kept";

    window.ClearButton()->click();
    EXPECT_EQ(Rows(), 0);
    Poll(1);
    EXPECT_EQ(Rows(), 2);
}

TEST_F(LineMonitorWindow, CopiesTheSelectedRowsAndSavesAllAsText)
{
    Poll(3);
    window.Table()->selectRow(1);
    // Select without Clear adds row 3 to the selection and keeps row 1; the gap at row 2 shows
    // that just the chosen rows are copied.
    window.Table()->selectionModel()->select(window.Table()->model()->index(3, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Rows are joined in table order, and the last one ends in a newline too.
    const QString expected =
        QString::fromStdString(monitor.TextLine(monitor.Row(1)) + "\n" + monitor.TextLine(monitor.Row(3)) + "\n");
    EXPECT_EQ(window.SelectedText(), expected);
    window.CopySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);

    QTemporaryDir dir;
    const QString path = dir.filePath("monitor.txt");
    ASSERT_TRUE(window.SaveTo(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), monitor.Text());
    QString error;
    EXPECT_FALSE(window.SaveTo(dir.filePath("no/such/folder/monitor.txt"), &error));
    EXPECT_FALSE(error.isEmpty());

    // A write the system refuses half-way says why and leaves the old file.
    {
        // Ten bytes are far less than the three polls' text, so the write starts and then fails.
        // The inner scope ends the limit's life before the file is read again.
        FileSizeLimit limit(10);
        ASSERT_TRUE(limit.Held());
        EXPECT_FALSE(window.SaveTo(path, &error));
    }
    // The string still held the message of the missing folder, so this also proves that a new
    // failure replaces the old text.
    EXPECT_EQ(error, "File too large");
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll().toStdString(), monitor.Text());
}

TEST_F(LineMonitorWindow, SavesEveryRowOrOnlyThoseShownAndSaysWhich)
{
    Poll(3);
    // A request to device 2 that gets no reply: the seventh row, and the one row left once the
    // filter is set to that device.
    monitor.Tap().OnBytesWritten(messages::StatusRequest({2, 0}));
    timers.Advance(5);
    window.Refresh();
    window.DeviceFilter()->setCurrentIndex(window.DeviceFilter()->findData(2));
    ASSERT_EQ(Rows(), 1);
    using R = QtLineMonitorWindow::Rows;
    EXPECT_EQ(window.CountOf(R::All), 7u);
    EXPECT_EQ(window.CountOf(R::Shown), 1u);

    QTemporaryDir dir;
    const auto read = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().toStdString();
    };
    ASSERT_TRUE(window.SaveTo(dir.filePath("all.txt"), nullptr, R::All));
    ASSERT_TRUE(window.SaveTo(dir.filePath("shown.txt"), nullptr, R::Shown));
    const std::string all = read(dir.filePath("all.txt"));
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 7);
    // AllRow counts without the filter: its row 0 is a request to device 1, which the table is
    // hiding at this point.
    EXPECT_EQ(all.substr(0, monitor.TextLine(monitor.AllRow(0)).size()), monitor.TextLine(monitor.AllRow(0)));
    // The monitor's text follows the filter, so it equals the file of shown rows and not the full
    // one.
    EXPECT_EQ(read(dir.filePath("shown.txt")), monitor.Text());

    EXPECT_EQ(QtLineMonitorWindow::SavedText(R::All, 7, "/tmp/a.txt"), "Saved all 7 rows to /tmp/a.txt");
    EXPECT_EQ(QtLineMonitorWindow::SavedText(R::Shown, 1, "/tmp/a.txt"), "Saved the 1 row shown to /tmp/a.txt");
    EXPECT_EQ(QtLineMonitorWindow::SavedText(R::Shown, 3, "b"), "Saved the 3 rows shown to b");
}

TEST_F(LineMonitorWindow, TitleNamesTheLine)
{
    EXPECT_EQ(window.windowTitle(), "Line Monitor");
    window.SetLineName("COM3 (/dev/ttyUSB1)");
    EXPECT_EQ(window.windowTitle(), "Line Monitor - COM3 (/dev/ttyUSB1)");
}

TEST(LineMonitorPlacement, BesideTheEditorWhereThereIsRoomElseOverItsLowerPartAlwaysOnTheScreen)
{
    const QSize monitor(940, 600);
    struct Case {
        const char* what;
        QRect screen;
        QRect main;
        QRect expected;
    };
    // The numbers follow from a gap of 8 and the editor's size. Right: 100 + 960 + 8 = 1068. Left:
    // 950 - 8 - 940 = 2. Over: centred at 160 + (960 - 940) / 2 = 170, with half the editor's
    // height, from 162 + 350 = 512. Low: 400 + 350 would end at 1100, below 1024, so the top moves
    // up to 1024 - 350 = 674.
    const Case cases[] = {
        // A wide screen: room on the right.
        {"right", QRect(0, 0, 2560, 1440), QRect(100, 100, 960, 700), QRect(1068, 100, 940, 600)},
        // Room only on the left.
        {"left", QRect(0, 0, 1920, 1080), QRect(950, 100, 960, 700), QRect(2, 100, 940, 600)},
        // 1280 x 1024, the editor centred: over its lower half, inside.
        {"over", QRect(0, 0, 1280, 1024), QRect(160, 162, 960, 700), QRect(170, 512, 940, 350)},
        // An editor near the screen's foot: the monitor stays on the screen.
        {"low", QRect(0, 0, 1280, 1024), QRect(300, 400, 960, 700), QRect(310, 674, 940, 350)},
        // A screen smaller than the monitor: it shrinks to fit.
        {"small", QRect(0, 0, 800, 600), QRect(0, 0, 800, 600), QRect(0, 300, 800, 300)},
    };
    for (const Case& c : cases) {
        const QRect place = QtLineMonitorWindow::Placement(c.screen, c.main, monitor);
        EXPECT_EQ(place, c.expected) << c.what;
        // Checked apart from the expected value, so that a wrong entry in the table cannot approve
        // a place off the screen.
        EXPECT_TRUE(c.screen.contains(place)) << c.what;
    }
}

TEST_F(LineMonitorWindow, HideLetsGoOfTheMonitor)
{
    Poll(1);
    window.Hide();
    EXPECT_FALSE(window.IsShown());
    EXPECT_FALSE(monitor.IsOpen());
    EXPECT_EQ(window.Table()->model()->rowCount(), 0);
    // Hiding emptied the table but not the monitor, so the same two rows come back without new
    // traffic.
    window.Show(monitor);
    EXPECT_EQ(Rows(), 2) << "the rows kept are shown again";
}

// Writes down the commands the menu gives.
class CommandClient final : public IWindowClient {
public:
    std::vector<int> commands;
    void OnPaint(const Rect&) override {}
    void OnSize(SizeKind, int, int) override {}
    void OnLButtonDown(unsigned, int, int) override {}
    void OnLButtonUp(unsigned, int, int) override {}
    void OnRButtonDown(unsigned, int, int) override {}
    void OnRButtonUp(unsigned, int, int) override {}
    void OnMouseMove(unsigned, int, int) override {}
    void OnKeyDown(unsigned, unsigned, unsigned) override {}
    void OnChar(unsigned, unsigned, unsigned) override {}
    void OnCommand(int command) override { commands.push_back(command); }
    // Enabling this one command is enough: the test triggers no other, and a disabled action would
    // not report its trigger.
    bool IsCommandEnabled(int command) const override { return command == kCmdLineMonitor; }
    void OnDestroy() override {}
};

TEST(LineMonitorMenu, TheViewMenuOpensItWithControlL)
{
    CommandClient client;
    // The window is not shown at all; its menus and actions exist once it is constructed.
    QtMainWindow main(client, QStringLiteral("T:RX"), QtMainWindow::Placement{960, 700, 20, 30});
    QAction* action = main.ActionOf(kCmdLineMonitor);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "Line Monitor");
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    QMenu* view = nullptr;
    for (QMenu* menu : main.menuBar()->findChildren<QMenu*>()) {
        // The title is compared with its mnemonic mark, as the menu stores it.
        if (menu->title() == "&View")
            view = menu;
    }
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->actions().contains(action));
    action->trigger();
    EXPECT_EQ(client.commands, std::vector<int>{kCmdLineMonitor});
}

} // namespace
