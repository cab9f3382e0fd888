#pragma once

#include "platform/LineMonitorView.h"

#include <QAbstractTableModel>
#include <QTimer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

// The monitor's rows as a table: time, direction, device and group, the
// message and its bytes; the wall clock on hover; marked rows in red. It
// holds only the count it has told the view, so rows that came or went
// reach the view as insertions and removals.
class MonitorTableModel final : public QAbstractTableModel {
public:
    enum Column { kTime, kWay, kAddress, kMessage, kBytes, kColumns };

    void SetSource(ILineMonitorModel* source);
    // Tells the view what Update() changed.
    void Apply(const MonitorUpdate& update);
    // Everything may differ (filter, pause, clear).
    void Reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    ILineMonitorModel* source_ = nullptr;
    int count_ = 0;
};

// View -> Line Monitor: a window of its own beside the main window that
// shows every frame on the line as it comes. While it is shown it takes the
// monitor's new rows every 50 ms on the window thread; closed, it stops the
// monitor hearing the line and costs nothing.
class QtLineMonitorWindow final : public QWidget, public ILineMonitorWindow {
public:
    static constexpr int kRefreshMs = 50;

    QtLineMonitorWindow();
    ~QtLineMonitorWindow() override;

    void Show(ILineMonitorModel& model) override;
    bool IsShown() const override { return isVisible(); }
    void Hide() override;
    // "Line Monitor - COM3 (/dev/ttyUSB1)".
    void SetLineName(const std::string& line) override;
    // The window it is placed by when it first shows.
    void SetMainWindow(const QWidget* main) { main_ = main; }

    // Where a monitor of `size` goes by a main window framed by `main` on a
    // screen whose free area is `screen`: beside it where there is room,
    // right first, else over its lower part; always within the screen.
    static QRect Placement(const QRect& screen, const QRect& main, QSize size);

    // Takes in what the line brought, as the refresh timer does.
    void Refresh();
    // The selected rows as text, one line each, oldest first.
    QString SelectedText() const;
    void CopySelection() const;
    // Which rows Save writes: every row kept, or only those the filters let
    // through.
    enum class Rows { All, Shown };
    // Writes the rows as text; false (and why) when it cannot.
    bool SaveTo(const QString& path, QString* error = nullptr, Rows rows = Rows::Shown) const;
    std::size_t CountOf(Rows rows) const;
    // What the window says after a save: which rows went, how many, where.
    static QString SavedText(Rows rows, std::size_t count, const QString& path);

    QTableView* Table() const { return table_; }
    QComboBox* DeviceFilter() const { return device_; }
    QComboBox* WayFilter() const { return way_; }
    // The status requests and their replies, both.
    QCheckBox* HidePolling() const { return hidePolling_; }
    QPushButton* PauseButton() const { return pause_; }
    QPushButton* ClearButton() const { return clear_; }
    QPushButton* SaveButton() const { return save_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyFilter();
    void TogglePause(bool paused);
    void ClearRows();
    void AskAndSave();
    void ShowCount();
    bool AtNewest() const;
    // The first time it shows: by the main window.
    void PlaceBeside(const QWidget* main);

    static constexpr int kGap = 8;
    bool placed_ = false;

    ILineMonitorModel* model_ = nullptr;
    MonitorTableModel tableModel_;
    QTimer refresh_;
    QTableView* table_ = nullptr;
    QComboBox* device_ = nullptr;
    QComboBox* way_ = nullptr;
    QCheckBox* hidePolling_ = nullptr;
    QLabel* saved_ = nullptr;
    const QWidget* main_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* count_ = nullptr;
};
