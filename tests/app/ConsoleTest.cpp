/*
 * Runs a main window on fake window, timer, dialog, settings and serial port objects, and checks
 * what a user or a device would notice. Input goes straight into the console's event methods, and
 * a probe control on the edit panel records what arrives there. Time moves only when a test
 * advances the fake timers, so delays are checked to the millisecond. Settings and ports have to
 * be prepared before Start, because creating the window already reads the stored port and connects
 * to it.
 */
#include "app/Console.h"

#include "comm/Frames.h"
#include "platform/fake/FakePlatform.h"
#include "ui/Control.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records what reaches it, so routing can be checked at the control.
class ProbeControl : public CControl {
public:
    std::vector<std::string> events;
    void OnLButtonDown(unsigned flags, int x, int y) override
    {
        // The base class handles the press first, so the probe behaves like a real control and the
        // recording comes on top.
        CControl::OnLButtonDown(flags, x, y);
        events.push_back("down " + std::to_string(x) + "," + std::to_string(y));
    }
    void OnLButtonUp(unsigned flags, int x, int y) override
    {
        CControl::OnLButtonUp(flags, x, y);
        events.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    }
    // Right presses and moves are only recorded; the base class does not see them.
    void OnRButtonDown(unsigned, int, int) override { events.push_back("rdown"); }
    void OnMouseMove(unsigned, int x, int y) override
    {
        events.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    }
    void OnClick() override { events.push_back("click"); }
    void OnKeyDown(unsigned key, unsigned, unsigned) override { events.push_back("key " + std::to_string(key)); }
    void OnChar(unsigned ch, unsigned, unsigned) override { events.push_back("char " + std::to_string(ch)); }
    // Asks for the keyboard focus as soon as it is offered. The tests rely on this: after one
    // click the probe is the console's focus control, and keys and characters arrive here.
    void SetFocus() override
    {
        CControl::SetFocus();
        RequestFocus();
    }
};

// A main window on the fake platform, created as at start-up.
struct ConsoleFixture : ::testing::Test, FakePlatform {
    // Members are destroyed before base classes, so the console goes while the fake platform it
    // refers to still exists.
    std::unique_ptr<CConsole> console;

    // Called by each test instead of running as SetUp, so that a test can first store settings or
    // plug in a port. It may be called again after the previous console is closed and reset.
    void Start()
    {
        console = std::make_unique<CConsole>(platform);
        host.SetClient(console.get());
        ASSERT_EQ(console->Create(host), 0);
    }
    // A probe control on the edit panel at (600, 500)-(640, 540).
    ProbeControl probe;
    void AttachProbe()
    {
        // The edit panel's origin is (245, 40) in the window, so the probe starts at window point
        // (845, 540). The presses at (855, 545) therefore land at (10, 5) inside it.
        probe.Create(&console->EditPanel(), nullptr, {600, 500, 640, 540}, 60, 77);
        console->EditPanel().AddChild(&probe);
    }
    void TearDown() override
    {
        // Some tests destroy the console themselves, and then there is no panel to take the probe
        // from.
        if (!console)
            return;
        // The probe is declared after the console and so is destroyed before it. Taking it out
        // here keeps the panel from holding a pointer to a control that is gone. This also runs
        // for tests that never attached the probe.
        console->EditPanel().RemoveChild(&probe);
        host.Close();
    }
};

} // namespace

TEST_F(ConsoleFixture, StartUpOpensSystemAndEditPanelsWithTheLogo)
{
    Start();
    ASSERT_EQ(console->Panels().size(), 2u);
    EXPECT_EQ(console->Panels()[0], &console->SystemPanel());
    EXPECT_EQ(console->Panels()[1], static_cast<CPanel*>(&console->EditPanel()));
    // The block of panels is 930 by 620 and the client area 960 by 700, so the margins are (960 -
    // 930) / 2 = 15 and (700 - 620) / 2 = 40. The edit panel follows 230 further right.
    EXPECT_EQ(console->SystemPanel().GetRect(), (Rect{15, 40, 245, 660}));
    EXPECT_EQ(console->EditPanel().GetRect(), (Rect{245, 40, 945, 660}));
    // The info panel is not among the two open panels, yet it already has its place, so it can be
    // opened without a new layout.
    EXPECT_EQ(console->InfoPanel().GetRect(), (Rect{245, 40, 965, 660}));
    EXPECT_EQ(console->EditPanel().GetLayer(), 50);
    EXPECT_EQ(console->DeviceListPanel().GetLayer(), 49);
    EXPECT_TRUE(console->EditPanel().HasLogo());
    EXPECT_TRUE(console->Redraw());
    EXPECT_FALSE(console->StatusTextOn());
    EXPECT_EQ(console->SerialPort(), 1);
    EXPECT_EQ(console->Image(skin::kKnob).GetFrameCount(), 64); // the knob strip
    EXPECT_EQ(console->Image(skin::kLogo).GetFrameWidth(), 390);
    EXPECT_EQ(console->Image(skin::kBadge).GetFrameCount(), 0); // never loaded here
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text;
}

TEST_F(ConsoleFixture, LogoStaysThreeSecondsThenGoesAndTheStatusLineStarts)
{
    Start();
    // The logo sits at (90, 190) of the edit panel: (335, 230) in the window.
    const Rect logo = CEditPanel::kLogoRect.Offset(245, 40);
    const Bitmap withLogo = host.Screen();
    // One millisecond short of the three seconds nothing may have changed; the next millisecond
    // brings the whole change.
    timers.Advance(2999);
    EXPECT_TRUE(console->EditPanel().HasLogo());
    EXPECT_FALSE(console->StatusTextOn());
    timers.Advance(1);
    EXPECT_FALSE(console->EditPanel().HasLogo());
    EXPECT_TRUE(console->StatusTextOn());
    // Only the logo's own rectangle is painted again, not the whole window.
    EXPECT_EQ(host.LastPresented(), logo);

    // Counts differing pixels instead of asking for all of them, since the logo and the background
    // beneath may share a colour in places.
    int changed = 0;
    for (int y = logo.top; y < logo.bottom; ++y)
        for (int x = logo.left; x < logo.right; ++x)
            changed += withLogo.Pixel(x, y) != host.Screen().Pixel(x, y);
    EXPECT_GT(changed, 1000) << "the logo's pixels should be gone from the screen";
    timers.Advance(6000); // the timer fired once only
    EXPECT_EQ(timers.RunningCount(), 0);
}

TEST_F(ConsoleFixture, LayoutCentresTheBlockWithArithmeticShift)
{
    Start();
    struct Case {
        Size client;
        int x0;
        int y0;
    };
    // The shift rounds down where a division would round toward zero: for a client width of 929,
    // (929 - 930) >> 1 is -1, while -1 / 2 would be 0. At 931 the odd pixel is dropped and the
    // result is 0.
    const Case cases[] = {
        {{960, 700}, 15, 40}, {{930, 620}, 0, 0}, {{931, 621}, 0, 0}, {{929, 619}, -1, -1}, {{900, 600}, -15, -10},
    };
    for (const Case& c : cases) {
        host.Resize(c.client);
        EXPECT_EQ(console->SystemPanel().GetLeft(), c.x0) << c.client.cx;
        EXPECT_EQ(console->SystemPanel().GetTop(), c.y0) << c.client.cy;
        EXPECT_EQ(console->EditPanel().GetLeft(), c.x0 + 230);
        EXPECT_EQ(console->InfoPanel().GetLeft(), c.x0 + 230);
        EXPECT_EQ(console->InfoPanel().GetWidth(), 720);
    }
    // A minimised window is not laid out.
    host.Resize({200, 100}, SizeKind::Minimised);
    // Still the value from the last case, 900 wide. Laying out a width of 200 would have given
    // (200 - 930) >> 1 = -365.
    EXPECT_EQ(console->SystemPanel().GetLeft(), -15);
}

TEST_F(ConsoleFixture, RepaintRequestsAreDroppedWhileTheRedrawFlagIsOff)
{
    Start();
    const int before = host.PresentCount();
    {
        const CRedrawHold hold = console->HoldRedraw();
        {
            // Holds nest: the inner one ending does not let painting resume.
            const CRedrawHold inner = console->HoldRedraw();
        }
        EXPECT_FALSE(console->Redraw());
        console->RepaintRect({300, 100, 340, 140});
        EXPECT_EQ(host.PresentCount(), before);
    }
    EXPECT_TRUE(console->Redraw());
    console->RepaintRect({300, 100, 340, 140});
    // Exactly one more: the request made during the hold was dropped, not saved up for later.
    // Whoever holds the redraw has to ask for a repaint afterwards.
    EXPECT_EQ(host.PresentCount(), before + 1);
    EXPECT_EQ(host.LastPresented(), (Rect{300, 100, 340, 140}));
    // Painting is clipped to the client area.
    console->RepaintRect({900, 650, 1200, 900});
    EXPECT_EQ(host.LastPresented(), (Rect{900, 650, 960, 700}));
}

TEST_F(ConsoleFixture, ScreenShowsThePanelsAndBlackAroundThem)
{
    Start();
    host.PaintAll();
    EXPECT_EQ(host.Screen().Pixel(5, 5), Rgb(0, 0, 0));
    EXPECT_EQ(host.Screen().Pixel(950, 690), Rgb(0, 0, 0));
    // Inside the panels the backgrounds are drawn 1:1.
    const Bitmap systemBg = Bitmap::FromResource(168);
    ASSERT_FALSE(systemBg.IsNull());
    EXPECT_EQ(host.Screen().Pixel(15 + 100, 40 + 300), systemBg.Pixel(100, 300));
    const Bitmap editBg = Bitmap::FromResource(136);
    ASSERT_FALSE(editBg.IsNull());
    // The logo is still showing at this moment. It starts at x 90 and its image is 390 wide, so
    // the point at x 650 lies clear of it.
    EXPECT_EQ(host.Screen().Pixel(245 + 650, 40 + 600), editBg.Pixel(650, 600));
}

TEST_F(ConsoleFixture, PressCapturesAndTheReleaseReachesTheHeldPanelEvenOutside)
{
    Start();
    AttachProbe();

    console->OnLButtonDown(kMouseLeft, 245 + 610, 40 + 505);
    EXPECT_TRUE(host.HasCapture());
    EXPECT_TRUE(console->EditPanel().IsHeld());
    EXPECT_EQ(console->GetFocusControl(), &probe);
    console->OnMouseMove(kMouseLeft, 5, 5); // far outside: still the held panel
    console->OnLButtonUp(0, 5, 5);
    EXPECT_FALSE(host.HasCapture());
    // Positions are relative to the probe's corner at (845, 540), so window point (5, 5) becomes
    // (-840, -535). There is no "click", because the button was let go outside the control.
    EXPECT_EQ(probe.events, (std::vector<std::string>{"down 10,5", "move -840,-535", "up -840,-535"}));
}

TEST_F(ConsoleFixture, RightPressCapturesButLeavesNoHeldPanel)
{
    Start();
    AttachProbe();

    console->OnRButtonDown(kMouseRight, 245 + 610, 40 + 505);
    EXPECT_TRUE(host.HasCapture());
    console->OnRButtonUp(0, 245 + 610, 40 + 505);
    EXPECT_TRUE(host.HasCapture()) << "no held panel: the release is not routed";
    EXPECT_EQ(probe.events, (std::vector<std::string>{"rdown"}));
    // A press outside every panel is not routed and captures nothing.
    host.ReleaseCapture();
    console->OnLButtonDown(kMouseLeft, 3, 3);
    EXPECT_FALSE(host.HasCapture());
}

TEST_F(ConsoleFixture, InputBlockDropsMouseOrKeysButCharactersStillArrive)
{
    Start();
    AttachProbe();
    // This click gives the probe the focus. Without it keys would not reach the probe even with
    // the block off, and the test would prove nothing.
    console->OnLButtonDown(kMouseLeft, 855, 545);
    console->OnLButtonUp(0, 855, 545);
    probe.events.clear();

    console->SetInputBlock(CConsole::kBlockMouse | CConsole::kBlockKeys);
    console->OnLButtonDown(kMouseLeft, 855, 545);
    console->OnMouseMove(0, 855, 545);
    console->OnKeyDown(kKeyBack, 1, 0);
    console->OnChar('A', 1, 0);
    // The full list is compared, so it also shows that the press, the move and the key were
    // dropped.
    EXPECT_EQ(probe.events, (std::vector<std::string>{"char 65"}));
    EXPECT_FALSE(host.HasCapture());

    console->SetInputBlock(0);
    console->OnKeyDown(kKeyBack, 1, 0);
    EXPECT_EQ(probe.events.back(), "key 8");
}

TEST_F(ConsoleFixture, PanelListKeepsLayerOrderAndLastOpenedFirstAmongEquals)
{
    Start();
    // The edit panel is open since creation, and opening a panel twice is refused with false
    // instead of listing it twice.
    EXPECT_FALSE(console->OpenPanel(&console->EditPanel()));
    EXPECT_TRUE(console->OpenPanel(&console->DeviceListPanel()));
    EXPECT_TRUE(console->OpenPanel(&console->InfoPanel()));
    const std::vector<CPanel*> expected{&console->SystemPanel(), &console->InfoPanel(), &console->DeviceListPanel(),
                                        &console->EditPanel()};
    EXPECT_EQ(console->Panels(), expected);
    EXPECT_TRUE(console->ClosePanel(&console->InfoPanel()));
    // Closing a panel that is not open changes nothing and returns false.
    EXPECT_FALSE(console->ClosePanel(&console->InfoPanel()));
    // Where panels overlap the lower layer wins the hit.
    EXPECT_EQ(console->FindPanel(300, 100), &console->DeviceListPanel());
}

// ---------------------------------------------------------------- stored port and configuration

TEST_F(ConsoleFixture, ClosingWritesTheSerialPortEvenWhenUnchanged)
{
    Start();
    host.Close();
    console.reset();
    // Nothing was stored before, so the 1 is the default port written at close. The fallback of
    // -99 tells a missing entry from a stored 1.
    EXPECT_EQ(settings.GetInt("Setup", "SerialPort", -99), 1);
    EXPECT_GE(settings.FlushCount(), 1);
}

TEST_F(ConsoleFixture, ConfigurationOkStoresTheChosenPortAtCloseAndCancelKeepsIt)
{
    settings.SetInt("Setup", "SerialPort", 2);
    Start();
    // The answers are used up in order: no value stands for Cancel, and 15 is a list index. The
    // list counts from 0 and the ports from 1, so index 15 is port 16.
    dialogs.configurationAnswers = {std::nullopt, 15};
    console->OnCommand(kCmdConfiguration); // cancelled after choosing
    EXPECT_EQ(console->SerialPort(), 2);
    console->OnCommand(kCmdConfiguration);
    EXPECT_EQ(console->SerialPort(), 16);
    // Port 2 is shown as index 1 both times, which proves that the cancelled dialog left the port
    // alone.
    EXPECT_EQ(dialogs.configurationShownWith, (std::vector<int>{1, 1}));
    // Nothing is stored before the window closes.
    EXPECT_EQ(settings.GetInt("Setup", "SerialPort", 0), 2);
    host.Close();
    EXPECT_EQ(settings.GetInt("Setup", "SerialPort", 0), 16);
}

TEST_F(ConsoleFixture, StoredPortOutsideTheListSelectsNothing)
{
    struct Case {
        int stored;
        int shownIndex;
    };
    // The index is always the stored port minus 1, with no clamping: 0 gives -1, 17 gives 16 and
    // -5 gives -6.
    for (const Case c : {Case{0, -1}, Case{17, 16}, Case{-5, -6}}) {
        // Has to be set again in each round, because closing the window writes the current port,
        // by then 0, over it.
        settings.SetInt("Setup", "SerialPort", c.stored);
        dialogs.configurationShownWith.clear();
        Start();
        dialogs.configurationAnswers = {-1}; // OK with nothing selected
        console->OnCommand(kCmdConfiguration);
        EXPECT_EQ(dialogs.configurationShownWith, (std::vector<int>{c.shownIndex}));
        // The same step backwards: an answer of -1 means nothing selected and becomes port 0.
        EXPECT_EQ(console->SerialPort(), 0);
        host.Close();
        console.reset();
        // Each round needs a fresh window, since the last one was closed. The console is destroyed
        // first, as it was created on the old one.
        host = FakeWindowHost();
    }
}

// Told once the window is up, never in a box before it shows.
TEST_F(ConsoleFixture, SettingsSetAsideAtStartAreReportedOnceWithWhereTheyAreKept)
{
    struct Case {
        ISettingsStore::SetAsideCause why;
        const char* aside;
        const char* says;
    };
    for (const Case& c :
         {Case{ISettingsStore::SetAsideCause::TooLarge, "/home/user/.config/Ostra Audio/T-RX Editor.ini.too-large",
               "was too large to be read"},
          Case{ISettingsStore::SetAsideCause::NotSettings, "/home/user/.config/Ostra Audio/T-RX Editor.ini.bad",
               "could not be read as settings"}}) {
        dialogs.messages.clear();
        settings.SetAside(c.aside, c.why);
        Start();
        EXPECT_TRUE(dialogs.messages.empty()) << "not before the window is up";
        // Advancing by 0 runs what is already due, so the message comes from a timer without delay
        // and not from Create itself.
        timers.Advance(0);
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.says;
        EXPECT_NE(dialogs.messages[0].text.find(c.aside), std::string::npos);
        EXPECT_NE(dialogs.messages[0].text.find(c.says), std::string::npos) << dialogs.messages[0].text;
        EXPECT_EQ(dialogs.messages[0].buttons, MessageButtons::Ok);
        EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Exclamation);
        // With the old settings set aside there is no stored port, and the default applies.
        EXPECT_EQ(console->SerialPort(), 1);
        timers.Advance(1000);
        EXPECT_EQ(dialogs.messages.size(), 1u) << "once";
        host.Close();
        console.reset();
        host = FakeWindowHost();
    }
}

TEST_F(ConsoleFixture, ASettingsFileThatCannotBeUsedIsReportedOnceAtStart)
{
    settings.SetUnusable("The settings file\n/home/user/.config/Ostra Audio/T-RX Editor.ini\nis a named pipe");
    Start();
    EXPECT_TRUE(dialogs.messages.empty()) << "not before the window is up";
    timers.Advance(0);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The reason given by the settings store is shown word for word, line breaks included.
    EXPECT_EQ(dialogs.messages[0].text, settings.UnusableReason());
    EXPECT_EQ(dialogs.messages[0].caption, "Settings");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Exclamation);
    host.Close();
    EXPECT_EQ(dialogs.messages.size(), 1u) << "once";
}

TEST_F(ConsoleFixture, EveryItemOfTheMenusIsOfferedOnceTheWindowIsUp)
{
    Start();
    EXPECT_TRUE(console->IsCommandEnabled(kCmdConfiguration));
    EXPECT_TRUE(console->IsCommandEnabled(kCmdFileOpen));
    for (int command : {kCmdFileSave, kCmdAppExit, kCmdStatusView, kCmdEditView, kCmdAppAbout})
        EXPECT_TRUE(console->IsCommandEnabled(command)) << command;
    // No report writer on this platform: no report.
    EXPECT_FALSE(console->IsCommandEnabled(kCmdExportReport));
}

// ---------------------------------------------------------------- the line

TEST_F(ConsoleFixture, CreationConnectsTheStoredPortAndCloseSaysOfflineFirst)
{
    settings.SetInt("Setup", "SerialPort", 3);
    // The fake device must exist before Start, since the connection is made while the window is
    // created.
    FakeSerialLine& line = ports.Port(3);
    Start();
    EXPECT_TRUE(line.IsOpen());
    EXPECT_EQ(line.Settings().baudRate, 19200u);
    EXPECT_EQ(console->Line().Link().State(), LinkState::Polling);
    EXPECT_TRUE(console->Line().IsPacing());

    // Throws away what was written at start-up, so that the next reading holds only what closing
    // sends.
    line.TakeWritten();
    host.Close();
    // No time passes between closing and this check, so the offline message is written at once and
    // does not wait for the pacer. It is also the only thing sent.
    EXPECT_EQ(line.TakeWritten(), frames::BuildEditorOnline(false));
    EXPECT_FALSE(line.IsOpen());
    EXPECT_FALSE(console->Line().IsPacing());
}

TEST_F(ConsoleFixture, MissingPortLeavesTheEditorRunningAndConfigurationOkReconnects)
{
    // COM1 has no device behind it.
    Start();
    EXPECT_EQ(console->Line().Link().State(), LinkState::Closed);
    // The device turns up only after the failed start. Index 4 in the next answer is port 5.
    FakeSerialLine& line = ports.Port(5);
    dialogs.configurationAnswers = {4};
    console->OnCommand(kCmdConfiguration);
    EXPECT_TRUE(line.IsOpen());
    EXPECT_TRUE(console->Line().IsPacing());
}

TEST_F(ConsoleFixture, ReconnectingStopsTheStatusPoll)
{
    ports.Port(1);
    Start();
    console->StartStatusPolling();
    ASSERT_TRUE(console->IsStatusPolling());
    // Index 0 is port 1, the port already in use. Confirming the dialog reconnects even when the
    // choice is unchanged.
    dialogs.configurationAnswers = {0};
    console->OnCommand(kCmdConfiguration);
    EXPECT_FALSE(console->IsStatusPolling());
    EXPECT_TRUE(console->Line().IsPacing());
}
