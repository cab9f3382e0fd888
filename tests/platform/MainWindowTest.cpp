/*
 * Checks the main window from both sides: what it tells its client, and what it puts on the
 * screen. The fixture shows a window and lets the event loop run, so the first size and paint are
 * already recorded when a test begins; tests that compare whole event lists therefore clear the
 * list first. Input is mostly sent straight to the screen widget, and the recording client turns
 * each call into a line of text that can be compared. Pixels are read from the widget's own
 * picture, from a doubled device or from the window's backing store. Closing is tested along two
 * paths, the user's and the program's, which differ in whether the client is asked.
 */
#include "platform/DrawContext.h"
#include "platform/qt/BitmapImpl.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtMainWindow.h"
#include "platform/qt/ScreenWidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QBackingStore>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes down every window event as text.
class RecordingClient final : public IWindowClient {
public:
    // One string per event: its name, then its numbers, separated by spaces.
    std::vector<std::string> events;
    int destroyed = 0;
    // Times the pointer left the client area.
    int left = 0;
    // The answers to the user's close requests, in order; then yes.
    std::vector<bool> closeAnswers;
    // Also the position of the next answer in closeAnswers.
    int closeRequests = 0;

    // Records the four edges, not a width and height; these equal the size only when the area
    // starts at 0, 0.
    void OnPaint(const Rect& a) override { Add("paint", a.left, a.top, a.right, a.bottom); }
    void OnSize(SizeKind kind, int cx, int cy) override { Add("size", static_cast<int>(kind), cx, cy); }
    void OnLButtonDown(unsigned f, int x, int y) override { Add("ldown", static_cast<int>(f), x, y); }
    void OnLButtonUp(unsigned f, int x, int y) override { Add("lup", static_cast<int>(f), x, y); }
    void OnRButtonDown(unsigned f, int x, int y) override { Add("rdown", static_cast<int>(f), x, y); }
    void OnRButtonUp(unsigned f, int x, int y) override { Add("rup", static_cast<int>(f), x, y); }
    void OnMouseMove(unsigned f, int x, int y) override { Add("move", static_cast<int>(f), x, y); }
    void OnMouseWheel(unsigned f, int x, int y, int up, int right) override
    {
        // The order is flags, position, then the turn upwards and the turn to the right.
        Add("wheel", static_cast<int>(f), x, y, up, right);
    }
    // Counted apart from the events, so that a pointer leaving does not alter the lists the tests
    // compare.
    void OnMouseLeave() override { ++left; }
    void OnKeyDown(unsigned key, unsigned, unsigned) override { Add("key", static_cast<int>(key)); }
    void OnChar(unsigned ch, unsigned, unsigned) override { Add("char", static_cast<int>(ch)); }
    void OnCommand(int command) override { Add("command", command); }
    bool IsCommandEnabled(int command) const override { return command == kCmdConfiguration; }
    void OnDestroy() override { ++destroyed; }
    bool OnCloseRequest() override
    {
        // The count is taken before it is raised. With closeAnswers = {false} the first request
        // reads entry 0 and is refused; the second finds position 1 past the end and is granted.
        const std::size_t at = static_cast<std::size_t>(closeRequests++);
        return at >= closeAnswers.size() || closeAnswers[at];
    }

private:
    // The fold appends the numbers from left to right, each after a space: Add("size", 0, 940,
    // 650) stores "size 0 940 650". Arguments go through std::to_string, which is why the callers
    // cast enums and unsigned values to int.
    template <typename... Args> void Add(const char* name, Args... args)
    {
        std::string s = name;
        ((s += " " + std::to_string(args)), ...);
        events.push_back(s);
    }
};

class MainWindow : public testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QtMainWindow>(client, QStringLiteral("T:RX Editor Demo v1.0"),
                                                QtMainWindow::Placement{960, 700, 20, 30});
        window->show();
        // Showing only queues work; the first size and paint reach the client here.
        QCoreApplication::processEvents();
    }

    // Delivers the event at once and to the screen widget itself, so positions are client
    // coordinates and no menu bar offset applies. sendEvent does not take ownership, so events may
    // live on the stack.
    void Send(QEvent& event) { QCoreApplication::sendEvent(window->Screen(), &event); }

    // Declared before the window, which is built on it, so that it outlives the window.
    RecordingClient client;
    std::unique_ptr<QtMainWindow> window;
};

TEST_F(MainWindow, HasItsOuterSizeAndPaintsAllOnFirstShow)
{
    EXPECT_EQ(window->windowTitle(), "T:RX Editor Demo v1.0");
    // The placement reads width, height, left, top, and describes the outer frame, not the client
    // area.
    EXPECT_EQ(window->frameGeometry(), QRect(20, 30, 960, 700));
    // The least it takes; maximised it may grow.
    EXPECT_EQ(window->minimumSize(), window->size());
    EXPECT_GT(window->maximumWidth(), 960);
    const Size area = window->ClientSize();
    // The frame (whatever this platform draws) is part of the outer size.
    EXPECT_EQ(area.cx, window->geometry().width());
    // The menu bar lies inside the window's geometry, so its height has to come off.
    EXPECT_EQ(area.cy, window->geometry().height() - window->menuBar()->height());
    // Leaves the frame at most 20 of the 960 pixels for both sides together.
    EXPECT_GE(area.cx, 940);
    const std::string size = "size 0 " + std::to_string(area.cx) + " " + std::to_string(area.cy);
    const std::string paint = "paint 0 0 " + std::to_string(area.cx) + " " + std::to_string(area.cy);
    ASSERT_GE(client.events.size(), 2u);
    // Looked up from the end, because a platform may send further events before the final size.
    // The paint must come last and cover the whole client area at that size.
    EXPECT_EQ(client.events[client.events.size() - 2], size);
    EXPECT_EQ(client.events.back(), paint);
}

TEST_F(MainWindow, FileMenuHasNewProjectAndOpenRecentWithItsUpkeep)
{
    QMenu* recent = nullptr;
    // findChildren searches all levels, so a menu nested in another one is found as well.
    for (QMenu* menu : window->menuBar()->findChildren<QMenu*>()) {
        if (menu->title() == "Open &Recent")
            recent = menu;
    }
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(window->ActionOf(kCmdFileNew) != nullptr);
    EXPECT_EQ(window->ActionOf(kCmdFileNew)->shortcut(), QKeySequence(QKeySequence::New));
    EXPECT_TRUE(recent->actions().contains(window->ActionOf(kCmdRecentFirst)));
    EXPECT_TRUE(recent->actions().contains(window->ActionOf(kCmdRecentClear)));
}

TEST_F(MainWindow, MenuBarHasTheFixedItemsEnabledAsTheClientSays)
{
    QStringList titles;
    for (QAction* menu : window->menuBar()->actions())
        titles << menu->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&View", "S&cenes", "Settings", "&Help"}));

    struct Item {
        int command;
        const char* text;
    };
    // As the menu shows them when it opens; while it is closed the items
    // with keys stay armed, so that their keys reach the window.
    window->RefreshMenu();
    // The items are drawn from several menus. The client enables Configuration alone, so each of
    // the others has to be greyed after the refresh.
    for (const Item item :
         {Item{kCmdFileNew, "&New Project"}, Item{kCmdFileOpen, "Open..."}, Item{kCmdFileSave, "Save"},
          Item{kCmdRecentClear, "Clear List"}, Item{kCmdSendDump, "Send Dump..."},
          Item{kCmdUpdateFirmware, "Update Firmware..."}, Item{kCmdAppExit, "E&xit"},
          Item{kCmdStatusView, "Status View"}, Item{kCmdEditView, "Edit View"},
          Item{kCmdConfiguration, "Configuration..."}, Item{kCmdAppAbout, "&About..."},
          Item{kCmdFileSaveAs, "Save As..."}, Item{kCmdExportReport, "Export Report..."},
          Item{kCmdInfoView, "Information View"}, Item{kCmdSceneStore, "Store Scene..."}}) {
        QAction* action = window->ActionOf(item.command);
        ASSERT_NE(action, nullptr) << item.text;
        EXPECT_EQ(action->text(), item.text);
        EXPECT_EQ(action->isEnabled(), item.command == kCmdConfiguration) << item.text;
    }
    // About is disabled at this point, so its trigger must not reach the client, and
    // Configuration's command stays the last event.
    window->ActionOf(kCmdConfiguration)->trigger();
    window->ActionOf(kCmdAppAbout)->trigger();
    EXPECT_EQ(client.events.back(), "command 32777");
}

TEST_F(MainWindow, DoubledScreenKeepsEveryPixelSharpAndThePointerOnItsPixel)
{
    // A one-pixel checkerboard: any blending would show at once.
    const Size size = window->ClientSize();
    Bitmap back(size.cx, size.cy, Rgb(0, 0, 0));
    // Only the 8 by 8 corner gets the pattern, and only that corner is presented and compared.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            back.SetPixel(x, y, (x + y) % 2 != 0 ? Rgb(255, 255, 255) : Rgb(200, 0, 0));
    }
    window->Present(back, Rect{0, 0, 8, 8});
    // Twice the pixels at a ratio of 2 gives a picture of the same logical size, in which each
    // program pixel should fill a block of 2 by 2.
    QImage device(size.cx * 2, size.cy * 2, QImage::Format_RGB32);
    device.setDevicePixelRatio(2.0);
    window->Screen()->render(&device);
    const QImage& screen = window->Screen()->Screen();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // d runs through the four device pixels of a block: d % 2 is the column and d / 2 the
            // row. For x = 1, y = 0 and d = 3 that is device pixel (3, 1), which must equal
            // program pixel (1, 0).
            for (int d = 0; d < 4; ++d)
                ASSERT_EQ(device.pixel(2 * x + d % 2, 2 * y + d / 2), screen.pixel(x, y)) << x << "," << y;
        }
    }

    // Both device pixels of a program pixel point at it.
    client.events.clear();
    // On a doubled screen the pointer moves in halves. Positions must be cut down, not rounded:
    // 500.5 still belongs to pixel 500, while rounding would report 501.
    for (const QPointF at : {QPointF(500.0, 200.0), QPointF(500.5, 200.5), QPointF(501.0, 200.5)}) {
        QMouseEvent move(QEvent::MouseMove, at, window->Screen()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        Send(move);
    }
    EXPECT_EQ(client.events, (std::vector<std::string>{"move 0 500 200", "move 0 500 200", "move 0 501 200"}));
}

// The editor's start: the window made but not shown has its final client
// size, the client composes its first frame into the window's own picture,
// and the window shows with it, asking for no second composition.
TEST(MainWindowStart, AFrameComposedBeforeShowingIsShownWithoutAnother)
{
    RecordingClient client;
    QtMainWindow window(client, QStringLiteral("T:RX Editor Demo v1.0"), QtMainWindow::Placement{960, 700, 20, 30});
    // Has to come before the size is read and the buffer is fetched: the frame is composed for
    // exactly this size, and a later change would make it unfit.
    window.PrepareToShow();
    const Size size = window.ClientSize();
    Bitmap* buffer = window.ScreenBuffer();
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->Width(), size.cx);
    ASSERT_EQ(buffer->Height(), size.cy);
    DrawContext(*buffer).FillRect({0, 0, size.cx, size.cy}, Rgb(9, 8, 7));
    // The picture presented is the window's own buffer, so source and target are the same bitmap
    // here.
    window.Present(*buffer, Rect{0, 0, size.cx, size.cy});
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.ClientSize().cx, size.cx);
    EXPECT_EQ(window.ClientSize().cy, size.cy);
    // rfind with position 0 can match only at the start, so this counts the events that begin with
    // "paint".
    EXPECT_EQ(std::count_if(client.events.begin(), client.events.end(),
                            [](const std::string& e) { return e.rfind("paint", 0) == 0; }),
              0);
    // With no paint requested, this colour can only come from the frame composed before the window
    // was shown.
    EXPECT_EQ(window.Screen()->Screen().pixel(size.cx / 2, size.cy / 2), qRgb(9, 8, 7));
}

TEST_F(MainWindow, PresentCopiesOnlyTheAreaToTheScreen)
{
    const Size size = window->ClientSize();
    const Bitmap back(size.cx, size.cy, Rgb(1, 2, 3));
    window->Present(back, Rect{10, 20, 30, 40});
    const QImage& screen = window->Screen()->Screen();
    // The right and bottom edges are outside the area: 29, 39 is the last pixel copied, 30 is
    // beyond it, and 9 lies just before the left edge.
    EXPECT_EQ(screen.pixel(10, 20), qRgb(1, 2, 3));
    EXPECT_EQ(screen.pixel(29, 39), qRgb(1, 2, 3));
    EXPECT_EQ(screen.pixel(30, 39), qRgb(0, 0, 0));
    EXPECT_EQ(screen.pixel(9, 20), qRgb(0, 0, 0));
    window->Present(back, Rect{-100, -100, 100000, 100000}); // clipped, no harm
    EXPECT_EQ(screen.pixel(size.cx - 1, size.cy - 1), qRgb(1, 2, 3));
}

TEST_F(MainWindow, ALargeAreaIsOnTheWindowAtOnceAndASmallOneAfterTheEventLoop)
{
    // Until the window system has exposed the window nothing reaches the backing store, and the
    // check for an immediate repaint would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();
    const Size size = window->ClientSize();
    // The backing store covers the whole window, menu bar included, so screen positions have to be
    // shifted by this.
    const QPoint origin = window->Screen()->mapTo(window.get(), QPoint(0, 0));
    // What the window holds for the screen.
    const auto* store = dynamic_cast<const QImage*>(window->backingStore()->paintDevice());
    // The cast gives null where the platform does not draw into a QImage; the pixels could not be
    // read then.
    ASSERT_NE(store, nullptr);
    const auto shown = [&](int x, int y) { return store->pixel(origin.x() + x, origin.y() + y); };
    // A page's worth, and the whole client area: every row of it, at once.
    for (const auto& [area, colour] : {std::pair{Rect{230, 0, 930, 620}, Rgb(10, 20, 30)},
                                       std::pair{Rect{0, 0, size.cx, size.cy}, Rgb(40, 50, 60)}}) {
        // There is no processEvents between Present and the checks, which is what proves that the
        // repaint happens inside the call. The two passes use different colours, so the second
        // cannot pass on what the first left behind.
        const Bitmap back(size.cx, size.cy, colour);
        window->Present(back, area);
        // The first row, a row 64 further down at the right edge, and the last row: a repaint that
        // stops part of the way down would miss at least one.
        for (const Point at : {Point{area.left, area.top}, Point{area.right - 1, area.top + 64},
                               Point{(area.left + area.right) / 2, area.bottom - 1}})
            EXPECT_EQ(shown(at.x, at.y), qtpixels::FromColour(colour)) << at.x << "," << at.y;
    }
    // A control's worth waits for the event loop, as any repaint.
    const Bitmap back(size.cx, size.cy, Rgb(70, 80, 90));
    window->Present(back, Rect{100, 100, 130, 120});
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(110, 110), qRgb(70, 80, 90));
    // One pixel left of the small area, still in the colour of the full repaint before it.
    EXPECT_EQ(shown(99, 110), qRgb(40, 50, 60));
}

TEST_F(MainWindow, MouseEventsCarryFlagsInClientCoordinates)
{
    client.events.clear();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(12, 34), QPointF(12, 34), Qt::LeftButton, Qt::LeftButton,
                      Qt::ShiftModifier);
    QMouseEvent move(QEvent::MouseMove, QPointF(-5, 40), QPointF(-5, 40), Qt::NoButton,
                     Qt::LeftButton | Qt::RightButton, Qt::ControlModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(13, 35), QPointF(13, 35), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(1, 2), QPointF(1, 2), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    for (QEvent* e : std::initializer_list<QEvent*>{&press, &move, &release, &right})
        Send(*e);
    // The flags add up: left button 1, right button 2, Shift 4, Control 8. So the press is 1 + 4 =
    // 5 and the drag 1 + 2 + 8 = 11. A release gives 0, since its button is no longer held. The
    // position -5 passes unclamped, as a drag may leave the window.
    EXPECT_EQ(client.events,
              (std::vector<std::string>{"ldown 5 12 34", "move 11 -5 40", "lup 0 13 35", "rdown 2 1 2"}));
}

TEST_F(MainWindow, WheelTurnsArriveUpAndRightInClientCoordinates)
{
    client.events.clear();
    const auto wheel = [](QPointF at, QPoint angle, Qt::KeyboardModifiers modifiers) {
        // The pixel distance is left empty, so the turn has to be taken from the angle.
        return QWheelEvent(at, at, QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    };
    QWheelEvent up = wheel(QPointF(12.5, 34.9), QPoint(0, 120), Qt::ShiftModifier);
    QWheelEvent part = wheel(QPointF(1, 2), QPoint(0, -40), Qt::NoModifier);
    // Qt counts a tilt to the left as positive.
    QWheelEvent left = wheel(QPointF(1, 2), QPoint(120, 0), Qt::NoModifier);
    QEvent leave(QEvent::Leave);
    QKeyEvent pageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    // The pointer may have left while the window was being shown, so the count starts afresh.
    client.left = 0;
    for (QEvent* e : std::initializer_list<QEvent*>{&up, &part, &left, &leave, &pageUp, &pageDown})
        Send(*e);
    // 12.5 and 34.9 are cut to 12 and 34. The turn of -40, a third of a notch, arrives as it is
    // and is not saved up to 120. The tilt changes sign, because the client counts to the right.
    // The leave shows up in its own counter and not in this list.
    EXPECT_EQ(client.events, (std::vector<std::string>{"wheel 4 12 34 120 0", "wheel 0 1 2 -40 0", "wheel 0 1 2 0 -120",
                                                       "key 33", "key 34"}));
    EXPECT_EQ(client.left, 1);
}

TEST_F(MainWindow, KeysArriveAsKeyCodesAndCharacters)
{
    client.events.clear();
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QKeyEvent bar(QEvent::KeyPress, Qt::Key_Bar, Qt::ShiftModifier, QStringLiteral("|"));
    QKeyEvent seven(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    for (QEvent* e : std::initializer_list<QEvent*>{&letter, &backspace, &enter, &left, &bar, &seven})
        Send(*e);
    // A key that brings text gives two events, first the key and then its character. The letter a
    // shows the difference: key 65, character 97. The left arrow has no text and gives the key
    // alone.
    EXPECT_EQ(client.events, (std::vector<std::string>{"key 65", "char 97", "key 8", "char 8", "key 13", "char 13",
                                                       "key 37", "key 124", "char 124", "key 55", "char 55"}));
}

TEST(ScreenWidgetMapping, ControlCharactersOtherThanEditingKeysAreDropped)
{
    EXPECT_TRUE(ScreenWidget::CharactersOf(QStringLiteral("\x01"), Qt::Key_A).empty()); // Ctrl+A
    EXPECT_TRUE(ScreenWidget::CharactersOf(QString(), Qt::Key_Shift).empty());
    EXPECT_EQ(ScreenWidget::CharactersOf(QStringLiteral("ab"), Qt::Key_A), (std::vector<unsigned>{'a', 'b'}));
    // The keypad modifier changes the code: this 5 gives 0x65, while digits of the main row give
    // their character code, as 7 gives 55 in the test above.
    EXPECT_EQ(ScreenWidget::VirtualKeyOf(Qt::Key_5, Qt::KeypadModifier), 0x65u);
    EXPECT_EQ(ScreenWidget::VirtualKeyOf(Qt::Key_Delete, Qt::NoModifier), static_cast<unsigned>(kKeyDelete));
    // Zero stands for a key without a code.
    EXPECT_EQ(ScreenWidget::VirtualKeyOf(Qt::Key_unknown, Qt::NoModifier), 0u);
}

TEST_F(MainWindow, CaptureIsReportedHonestly)
{
    EXPECT_FALSE(window->HasCapture());
    window->SetCapture();
    EXPECT_TRUE(window->HasCapture());
    window->ReleaseCapture();
    EXPECT_FALSE(window->HasCapture());
}

// A right press keeps the capture after its release; a dialog opened then
// (from the menu by keyboard, say) must still take mouse clicks.
TEST_F(MainWindow, ADialogOpenedWhileCapturedTakesMouseClicks)
{
    QtDialogs dialogs;
    dialogs.SetParentWindow(window.get());
    window->SetCapture();
    // Queued before the message box opens, because that call blocks; the timer fires inside the
    // box's own event loop.
    QTimer::singleShot(0, window.get(), [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QAbstractButton* no = box->button(QMessageBox::No);
        // The click goes to the native window, not to the button, so it takes Qt's normal route,
        // on which a widget holding the mouse would take it away from the dialog.
        QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, no->mapTo(box, no->rect().center()));
        if (box->isVisible())
            box->done(0); // the click went elsewhere; end the modal call anyway
    });
    EXPECT_EQ(dialogs.MessageBox("q", "c", MessageButtons::YesNoCancel, MessageIcon::Question), MessageResult::No);
    // The dialog may suspend the capture while it is open, but the window must hold it again
    // afterwards.
    EXPECT_TRUE(window->HasCapture());
}

TEST_F(MainWindow, TheReleaseOfAPressReachesTheClientOutsideTheWindow)
{
    client.events.clear();
    QWindow* handle = window->windowHandle();
    const QPoint origin = window->Screen()->mapTo(window.get(), QPoint(0, 0));
    // Sent through the native window, unlike Send, because the point is Qt's own routing: the
    // widget that took the press also gets the release, wherever that happens.
    QTest::mousePress(handle, Qt::LeftButton, {}, origin + QPoint(10, 10));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, origin + QPoint(-40, 2000));
    ASSERT_FALSE(client.events.empty());
    // The position is still relative to the client area, negative to the left and beyond the
    // height below.
    EXPECT_EQ(client.events.back(), "lup 0 -40 2000");
}

TEST_F(MainWindow, ClosingRunsTheDestroySequenceOnceAndThenDeliversNothing)
{
    window->Close();
    EXPECT_EQ(client.destroyed, 0); // from the event loop, not inside the caller
    QCoreApplication::processEvents();
    EXPECT_EQ(client.destroyed, 1);
    EXPECT_TRUE(window->Destroyed());
    EXPECT_FALSE(window->isVisible());

    // A further close must neither ask for a second destroy nor add to the count. The events are
    // cleared after it, so that the empty list below speaks for the press and the menu trigger
    // alone.
    window->close();
    client.events.clear();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The widget still exists and receives the press; the window must no longer pass it on, since
    // the client has been told of its end.
    Send(press);
    window->ActionOf(kCmdConfiguration)->trigger();
    EXPECT_EQ(client.destroyed, 1);
    EXPECT_TRUE(client.events.empty());
}

TEST_F(MainWindow, TheUsersCloseAsksTheClientAndTheProgramsDoesNot)
{
    // One refusal and then yes, so the same window is first kept open and then closed.
    client.closeAnswers = {false};
    EXPECT_FALSE(window->close()) << "the client keeps the window open";
    EXPECT_EQ(client.closeRequests, 1);
    EXPECT_EQ(client.destroyed, 0);
    EXPECT_FALSE(window->Destroyed());
    EXPECT_TRUE(window->close());
    EXPECT_EQ(client.closeRequests, 2);
    // The user's close runs the destroy sequence before close() returns; no event loop turn is
    // needed, unlike with Close().
    EXPECT_EQ(client.destroyed, 1);
}

TEST_F(MainWindow, ProgramsCloseDoesNotAsk)
{
    // A refusal lies ready: if the client were asked, the window would stay open and the last
    // check would fail.
    client.closeAnswers = {false};
    window->Close();
    QCoreApplication::processEvents();
    EXPECT_EQ(client.closeRequests, 0);
    EXPECT_EQ(client.destroyed, 1);
}

TEST_F(MainWindow, CloseWhileADialogIsOpenLeavesTheDialogFirst)
{
    QtDialogs dialogs;
    dialogs.SetParentWindow(window.get());
    // Queued first, since the dialog call below blocks; the close then arrives while the dialog is
    // open.
    QTimer::singleShot(0, window.get(), [this] { window->Close(); });
    PortConfiguration configuration;
    configuration.portIndex = 3;
    // The close ends the dialog as if it had been cancelled: the call returns false and the
    // caller's configuration keeps its 3.
    EXPECT_FALSE(dialogs.Configuration(configuration));
    EXPECT_EQ(configuration.portIndex, 3);
    EXPECT_EQ(client.destroyed, 0); // not underneath the modal call
    // The destroy may need more than one turn of the event loop after the dialog is gone. Ten
    // turns bound the wait, so a failure ends the test instead of hanging it.
    for (int i = 0; i < 10 && client.destroyed == 0; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(client.destroyed, 1);
}

TEST_F(MainWindow, MinimisingAndRestoringTellTheClient)
{
    client.events.clear();
    window->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    if (!window->IsMinimised())
        GTEST_SKIP() << "this platform does not minimise";
    window->Restore();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->IsMinimised());
    // Guards the fixed positions read below; with fewer events they would lie past the end.
    ASSERT_GE(client.events.size(), 3u);
    // The first number is the kind: 1 with a zero size on minimising, 0 with the real size on
    // restoring. A paint from the top left corner must follow, so that the client draws its area
    // again.
    EXPECT_EQ(client.events.front(), "size 1 0 0");
    EXPECT_EQ(client.events[1].rfind("size 0 ", 0), 0u);
    EXPECT_EQ(client.events[2].rfind("paint 0 0 ", 0), 0u);
}

// A client that shows one of the three pages and switches on the View items.
class PagesClient final : public IWindowClient {
public:
    // The page shown, and the one source of the check marks.
    int page = kCmdEditView;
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
    void OnCommand(int command) override
    {
        commands.push_back(command);
        // Other commands are written down but leave the page as it is.
        if (command == kCmdStatusView || command == kCmdEditView || command == kCmdInfoView)
            page = command;
    }
    bool IsCommandEnabled(int) const override { return true; }
    // Compares with a single value, so at most one View item can be checked.
    bool IsCommandChecked(int command) const override { return command == page; }
    void OnDestroy() override {}
};

TEST(MainWindowMenus, ViewItemsCarryTheClientsCheckAndFileItemsTheirKeys)
{
    PagesClient client;
    QtMainWindow window(client, QStringLiteral("T:RX Editor"), QtMainWindow::Placement{960, 700, 0, 0});
    const int views[] = {kCmdStatusView, kCmdEditView, kCmdInfoView};
    // Checks all three items, so a mark left behind on the former page fails as well.
    const auto expectChecked = [&](int shown) {
        for (const int view : views) {
            ASSERT_TRUE(window.ActionOf(view)->isCheckable());
            EXPECT_EQ(window.ActionOf(view)->isChecked(), view == shown) << view;
        }
    };
    window.RefreshMenu();
    expectChecked(kCmdEditView);
    // A click on the page shown leaves its mark: the client decides.
    window.ActionOf(kCmdEditView)->trigger();
    // Qt flips a checkable action when it is triggered, so a click on the checked item would clear
    // it. The mark must be back without a RefreshMenu.
    EXPECT_TRUE(window.ActionOf(kCmdEditView)->isChecked());
    window.ActionOf(kCmdInfoView)->trigger();
    window.RefreshMenu();
    expectChecked(kCmdInfoView);
    // The click on the page already shown is still passed on as a command.
    EXPECT_EQ(client.commands, (std::vector<int>{kCmdEditView, kCmdInfoView}));
    EXPECT_FALSE(window.ActionOf(kCmdFileOpen)->isCheckable());

    struct Keys {
        int command;
        QKeySequence keys;
    };
    const Keys keys[] = {
        {kCmdFileOpen, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {kCmdFileSave, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {kCmdFileSaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {kCmdAppExit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    // The shortcuts are read from the actions, so no key has to be pressed and the window need not
    // be shown.
    for (const Keys& k : keys)
        EXPECT_EQ(window.ActionOf(k.command)->shortcut(), k.keys) << k.command;
    EXPECT_EQ(window.ActionOf(kCmdExportReport)->text(), "Export Report...");
}

} // namespace
