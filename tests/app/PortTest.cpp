// The port as the user meets it, on a whole main window on the fake
// platform: why a port cannot be used, a line that goes away and comes back,
// and the devices chosen in the configuration dialog.
#include "platform/fake/FakeSerialDeviceList.h"
#include "session/PortMessages.h"
#include "tests/app/ConsoleHarness.h"
#include "tools/linesim/LineSimulator.h"

#include <algorithm>
#include <set>

namespace {

using D = CDeviceListPanel;

// Fake time in which a scan of the simulated line runs to its end. After it the tests expect three
// rows and running status polling, so a slower scan would need a larger value here.
constexpr int kScanMs = 4800;

// One fresh set of fakes per test. Platform keeps the addresses of the members above it, so a test
// may assign a new value to ports or dialogs in place, but must not move them. Members die in
// reverse order, so sim and console go before the fakes they use.
struct PortTest : ::testing::Test {
    FakeTimerService timers;
    FakeDialogs dialogs;
    FakeSettingsStore settings;
    FakeWindowHost host;
    FakeSerialPorts ports;
    FakeSerialDeviceList present;
    Platform platform{&timers, &dialogs, &settings, &ports, nullptr, &present};
    std::unique_ptr<CConsole> console;
    std::unique_ptr<CLineSimulator> sim;

    // Builds the window and lets the logo time pass, which also gives background work its turn.
    // Tests that must see the window before that create the console by hand. The function returns
    // void because ASSERT_EQ needs it.
    void Start(const StartOptions& options = {})
    {
        console = std::make_unique<CConsole>(platform);
        host.SetClient(console.get());
        ASSERT_EQ(console->Create(host, options), 0);
        timers.Advance(CConsole::kLogoMs);
    }
    void TearDown() override
    {
        // A test that has reset the console itself leaves null here and is not closed twice.
        // Otherwise the close comes while the console still lives, as the host holds only a raw
        // pointer to it.
        if (console)
            host.Close();
    }

    // Three simulated loudspeakers answer on `line`.
    void Simulate(FakeSerialLine& line)
    {
        SimOptions options;
        options.count = 3;
        // Kept in the fixture because the responder uses it long after this function has returned.
        sim = std::make_unique<CLineSimulator>(options);
        // Closes the loop: bytes written to the line reach the responder, which feeds the
        // simulator, whose frames go back through the same line. The lambda refers to the line
        // itself, so the line must outlast its use.
        sim->SetOutput([&line](std::span<const std::uint8_t> frame) { line.Send(frame); });
        line.SetResponder([this](std::span<const std::uint8_t> bytes) {
            // The simulator gets the time of the fake clock before the bytes, so both ends of the
            // line work on one clock.
            sim->SetTime(timers.NowMs());
            sim->Feed(bytes);
        });
    }
    // Clicks the middle of the SCAN key through the window's own mouse handlers instead of setting
    // the control's value. The control's rectangle is relative to its panel: with the panel at
    // left 100 and the key from 10 to 50, x is 100 + 30 = 130.
    void PressScan()
    {
        CSystemPanel& system = console->SystemPanel();
        const Rect r = system.FindControl(kIdScan)->GetRect();
        const int x = system.GetLeft() + (r.left + r.right) / 2;
        const int y = system.GetTop() + (r.top + r.bottom) / 2;
        console->OnLButtonDown(kMouseLeft, x, y);
        console->OnLButtonUp(0, x, y);
    }
    std::string Line1() { return console->SystemPanel().StatusLine1().GetText(); }
    std::string Line2() { return console->SystemPanel().StatusLine2().GetText(); }
    std::string RowStatus(int i) { return console->DeviceListPanel().StatusLabel(i).GetText(); }
    // An empty part is found in any text, so pass a part that can be missing.
    static bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

} // namespace

TEST_F(PortTest, APortThatCannotOpenSaysWhyAndScanTellsWhatToDo)
{
    const struct {
        const char* path;
        // When false, the path is set but no line is added behind it, and the refusal in that row
        // is not used. That is how the first row comes to "not found".
        bool present;
        SerialOpenError refusal;
        const char* line1;
        const char* remedy;
    } cases[] = {
        {"/dev/ttyUSB0", false, SerialOpenError::None, "COM1 not found", "Check that the adapter is plugged in"},
        {"/dev/ttyUSB0", true, SerialOpenError::PermissionDenied, "COM1 no access",
         "sudo adduser $USER dialout), then log out and log in again"},
        {"/dev/ttyUSB0", true, SerialOpenError::InUse, "COM1 in use", "Close the other program"},
        {"/dev/null", true, SerialOpenError::NotSerial, "COM1 not serial", "Choose a serial device for COM1"},
    };
    for (const auto& c : cases) {
        // New values in the same objects: the pointers in platform stay valid, while the lines and
        // message boxes of the previous case are gone.
        ports = FakeSerialPorts();
        dialogs = FakeDialogs();
        ports.SetPath(1, c.path);
        if (c.present)
            ports.AddLine(c.path).FailOpen(c.refusal);
        Start();
        EXPECT_EQ(Line1(), c.line1);
        EXPECT_EQ(Line2(), c.path);

        PressScan();
        // The key must spring back, since no scan has begun that could release it later.
        EXPECT_EQ(console->SystemPanel().ScanButton().GetValue(), 0.0f) << c.line1;
        EXPECT_FALSE(console->IsScanning()) << c.line1;
        // Exactly one box also proves that the start itself opened none: the reason stands on the
        // status lines until SCAN is pressed.
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.line1;
        const FakeDialogs::Message& box = dialogs.messages[0];
        EXPECT_TRUE(Holds(box.text, std::string("COM1 (") + c.path + ")") || Holds(box.text, c.path)) << box.text;
        EXPECT_TRUE(Holds(box.text, c.remedy)) << box.text;
        EXPECT_EQ(box.icon, MessageIcon::Exclamation);
        // The order matters: the host closes while its client still exists, then the console goes,
        // then a new host takes the next case. TearDown finds a null console after the last one.
        host.Close();
        console.reset();
        host = FakeWindowHost();
    }
}

TEST_F(PortTest, EveryReasonHasItsOwnShortTextAndMessage)
{
    const SerialOpenError reasons[] = {SerialOpenError::NoSuchDevice, SerialOpenError::PermissionDenied,
                                       SerialOpenError::InUse,        SerialOpenError::NotSerial,
                                       SerialOpenError::Failed,       SerialOpenError::BadAddress,
                                       SerialOpenError::HostNotFound, SerialOpenError::Refused,
                                       SerialOpenError::NoAnswer,     SerialOpenError::Connecting};
    // A set drops duplicates, so the sizes checked after the loop equal the number of reasons only
    // if no two reasons share a text.
    std::set<std::string> shortTexts;
    std::set<std::string> messages;
    for (const SerialOpenError reason : reasons) {
        const std::string text = portmessages::StatusText("COM2", reason);
        // "COM1 connecting", for example, takes 15 of the 16 characters.
        EXPECT_LE(text.size(), 16u) << text << ": the status line is narrow";
        shortTexts.insert(text);
        // The last argument tells whether the line was lost: false here, true in the check below.
        // There rfind with position 0 can match only at the very start, so a result of 0 means
        // "begins with".
        messages.insert(portmessages::ProblemText("COM2", "/dev/ttyACM0", reason, false));
        // The lost line says so first, whatever the last try met.
        EXPECT_EQ(portmessages::ProblemText("COM2", "/dev/ttyACM0", reason, true)
                      .rfind("The line on COM2 (/dev/ttyACM0) was lost", 0),
                  0u);
    }
    EXPECT_EQ(shortTexts.size(), std::size(reasons));
    EXPECT_EQ(messages.size(), std::size(reasons));
}

TEST_F(PortTest, TheCommandLineIsToldItsOwnRemedies)
{
    // Connecting is left out of this list, which leaves nine reasons.
    const SerialOpenError reasons[] = {
        SerialOpenError::NoSuchDevice, SerialOpenError::PermissionDenied, SerialOpenError::InUse,
        SerialOpenError::NotSerial,    SerialOpenError::Failed,           SerialOpenError::BadAddress,
        SerialOpenError::HostNotFound, SerialOpenError::Refused,          SerialOpenError::NoAnswer};
    std::set<std::string> messages;
    for (const SerialOpenError reason : reasons) {
        // Each reason is tried as a failed open and as a lost line, 18 texts in all, and the
        // checks below hold for both kinds.
        for (const bool lost : {false, true}) {
            const std::string text =
                portmessages::CommandLineProblemText("/dev/ttyACM0", "/dev/ttyACM0", reason, lost, true);
            messages.insert(text);
            EXPECT_EQ(text.find("Settings"), std::string::npos) << text << ": no dialog at a shell";
            EXPECT_EQ(text.find("press OK"), std::string::npos) << text;
            EXPECT_EQ(text.find("by itself"), std::string::npos) << text << ": nothing tries again";
            // Name and device are the same path here, so the device in brackets would only repeat
            // it. The COM3 check at the end shows the other case, where the two differ.
            EXPECT_EQ(text.find("(/dev/ttyACM0)"), std::string::npos) << text << ": the port named once";
            // One line break in the whole text also means that none follows the remedy.
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text << ": the cause, then the remedy";
        }
    }
    // The nine failed opens give nine different texts and the nine lost lines share one, so 18
    // inserts leave 9 + 1 = 10.
    EXPECT_EQ(messages.size(), std::size(reasons) + 1) << "every lost device line reads the same";

    // A network line never reached says so, with its host and port.
    const struct {
        SerialOpenError reason;
        bool lost;
        // Whether the line carried anything before it went. The last two rows differ only in this:
        // a connection closed before any byte counts as never made, one that had carried bytes
        // counts as lost.
        bool heard;
        std::string first;
    } network[] = {
        {SerialOpenError::Refused, false, false,
         "could not connect to 10.0.0.7:2001: the connection was refused (no device server listens at that port)"},
        {SerialOpenError::HostNotFound, false, false, "could not connect to 10.0.0.7:2001: the host was not found"},
        {SerialOpenError::NoAnswer, false, false,
         "could not connect to 10.0.0.7:2001: the host did not answer within 3 seconds"},
        {SerialOpenError::None, true, false,
         "could not connect to 10.0.0.7:2001: the device server closed the connection before the line carried "
         "anything"},
        {SerialOpenError::None, true, true, "The line on socket://10.0.0.7:2001 was lost."},
    };
    for (const auto& n : network) {
        const std::string text = portmessages::CommandLineProblemText(
            "socket://10.0.0.7:2001", "socket://10.0.0.7:2001", n.reason, n.lost, n.heard);
        // Only the first line, the cause, is compared. Without a line break find gives npos and
        // the whole text would be compared.
        EXPECT_EQ(text.substr(0, text.find('\n')), n.first);
    }
    // COMn keeps its device beside it.
    EXPECT_EQ(portmessages::CommandLineProblemText("COM3", "/dev/ttyUSB4", SerialOpenError::NoSuchDevice, false, false)
                  .rfind("The port COM3 (/dev/ttyUSB4) was not found.\n", 0),
              0u);
}

TEST_F(PortTest, LostLineGoesOfflineAndComesBackPollingWithoutAClick)
{
    // The line behind COM1, which the console opens by default. The reference is kept so that the
    // test can pull the line and put it back under the running console.
    FakeSerialLine& line = ports.Port(1);
    Simulate(line);
    Start();
    PressScan();
    timers.Advance(kScanMs);
    ASSERT_EQ(console->DeviceListPanel().GetRowCount(), 3);
    ASSERT_TRUE(console->IsStatusPolling());

    line.Unplug();
    // A few milliseconds are enough for the loss to be noticed. No retry has to be waited for.
    timers.Advance(5);
    EXPECT_EQ(Line1(), "LINE LOST");
    EXPECT_EQ(Line2(), "COM1");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RowStatus(i), "offline") << i;
    // Polling stops with the line, while the rows stay in the list for its return.
    EXPECT_FALSE(console->IsStatusPolling());
    EXPECT_TRUE(console->Line().IsLineLost());

    // Meanwhile SCAN explains and the editor keeps trying.
    PressScan();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(Holds(dialogs.messages[0].text, "The line on COM1 (/dev/ttyS0) was lost")) << dialogs.messages[0].text;
    // Three tries in three seconds, so about one a second. Advancing by 1000 after the plug is
    // back therefore covers the next try.
    timers.Advance(3000);
    EXPECT_TRUE(console->Line().IsLineLost());
    EXPECT_EQ(console->Line().ReopenAttempts(), 3);

    // Putting the plug back does not click or open anything in the window. The next timed try
    // finds the line and opens it.
    line.Plug();
    timers.Advance(1000);
    EXPECT_EQ(Line1(), "LINE BACK");
    EXPECT_EQ(console->Line().Link().State(), LinkState::Polling);
    EXPECT_TRUE(console->Line().IsPacing());
    EXPECT_TRUE(console->IsStatusPolling());
    // The edit page asks the current one first; the silent ones follow.
    console->SystemPanel().PageSelector().SetValue(static_cast<float>(kPageStatus));
    // Time for the polling to get round to all three rows, not only the current one.
    timers.Advance(2000);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RowStatus(i), "online") << i;
    // The count found by the first scan is still there, so the devices were kept through the loss.
    EXPECT_EQ(console->SystemPanel().GetCount(), 3) << "no rescan";
}

TEST_F(PortTest, LostLineWithoutAScanComesBackWithoutPolling)
{
    FakeSerialLine& line = ports.Port(1);
    Start();
    line.Unplug();
    timers.Advance(5);
    // Even with nothing scanned, the first row shows the loss.
    EXPECT_EQ(RowStatus(0), "offline");
    line.Plug();
    timers.Advance(1000);
    EXPECT_EQ(Line1(), "LINE BACK");
    // The difference from the test above: no scan has found a device, so there is nothing to take
    // up again when the line returns.
    EXPECT_FALSE(console->IsStatusPolling());
}

TEST_F(PortTest, ConfigurationShowsEveryPortsDeviceAndStoresTheChoice)
{
    FakeSerialLine& line = ports.Port(1);
    Simulate(line);
    ports.SetPath(3, "/dev/ttyUSB0");
    // The stable name, the node it leads to and a description. The dialog is checked by the node,
    // the stored choice by the stable name.
    present.devices = {{"/dev/serial/by-id/usb-FTDI_A10K2F3Q-if00-port0", "/dev/ttyUSB0", "FT232R USB UART, FTDI"}};
    Start();
    PressScan();
    timers.Advance(kScanMs);
    ASSERT_TRUE(console->IsStatusPolling());

    // OK on COM1 as it was: the line is opened again and still polled.
    dialogs.configurationAnswers = {0};
    // The fake dialog answers with an index from zero, so 0 stands for COM1 and 2, further down,
    // for COM3.
    console->OnCommand(kCmdConfiguration);
    ASSERT_EQ(dialogs.configurationsShown.size(), 1u);
    const PortConfiguration& shown = dialogs.configurationsShown[0];
    // The list is also indexed from zero: COM3 is entry 2 and shows the path set above, while COM1
    // and COM16 keep their defaults, /dev/ttyS0 and /dev/ttyS15.
    EXPECT_EQ(shown.devices[0], "/dev/ttyS0");
    EXPECT_EQ(shown.devices[2], "/dev/ttyUSB0");
    EXPECT_EQ(shown.devices[15], "/dev/ttyS15");
    ASSERT_EQ(shown.present.size(), 1u);
    EXPECT_EQ(shown.present[0].node, "/dev/ttyUSB0");
    EXPECT_TRUE(console->IsStatusPolling());
    EXPECT_TRUE(line.IsOpen());
    EXPECT_FALSE(settings.GetString("Ports", "COM1").has_value()) << "nothing changed, nothing stored";

    // COM3 with the adapter's stable name: stored, and the line goes there.
    dialogs.configurationAnswers = {2};
    // The device chosen in the dialog, handed back together with the port index.
    dialogs.configurationDevices = {"/dev/serial/by-id/usb-FTDI_A10K2F3Q-if00-port0"};
    console->OnCommand(kCmdConfiguration);
    EXPECT_EQ(settings.GetString("Ports", "COM3"), "/dev/serial/by-id/usb-FTDI_A10K2F3Q-if00-port0");
    // The console counts ports from one, so answer 2 becomes port 3.
    EXPECT_EQ(console->SerialPort(), 3);
    // Moving to COM3 must let go of COM1, or the old device would stay taken.
    EXPECT_FALSE(line.IsOpen());
}

TEST_F(PortTest, ADeviceForThisRunIsUsedButNeverStored)
{
    FakeSerialLine& adapter = ports.AddLine("/dev/ttyUSB7");
    // The stored port decides which COM number the device of this run stands in for, here COM2.
    settings.SetInt("Setup", "SerialPort", 2);
    Start({"", "/dev/ttyUSB7"});
    EXPECT_TRUE(adapter.IsOpen());
    // OK on COM2 just as it is shown, the moment at which the device of this run could slip into
    // the settings.
    dialogs.configurationAnswers = {1};
    console->OnCommand(kCmdConfiguration);
    EXPECT_EQ(dialogs.configurationsShown[0].devices[1], "/dev/ttyUSB7");
    EXPECT_TRUE(adapter.IsOpen());
    // The window is closed and destroyed before the settings are read, so anything written on the
    // way out is checked as well.
    host.Close();
    console.reset();
    EXPECT_FALSE(settings.GetString("Ports", "COM2").has_value());
    EXPECT_EQ(settings.GetInt("Setup", "SerialPort", 0), 2);
}

namespace {

TEST_F(PortTest, ALineLostDuringAScanEndsItWithWhatAnswered)
{
    FakeSerialLine& line = ports.Port(1);
    Simulate(line);
    Start();
    PressScan();
    // The first two loudspeakers answer, then the adapter goes.
    timers.Advance(600);
    line.Unplug();
    // A whole scan time passes on the dead line, to show that the scan has ended and does not hang
    // on the devices still to be asked.
    timers.Advance(kScanMs);
    EXPECT_FALSE(console->IsScanning());
    // Zero means that the user's input is let through again. A scan cut short must release it just
    // as a finished one does.
    EXPECT_EQ(console->InputBlock(), 0);
    EXPECT_EQ(Line1(), "LINE LOST");
    // What had answered before the loss is kept, though the scan never reached the third
    // loudspeaker.
    EXPECT_EQ(console->SystemPanel().GetCount(), 2);
    EXPECT_EQ(console->SystemPanel().ScanButton().GetValue(), 0.0f);

    line.Plug();
    timers.Advance(1000);
    // The cut-off scan counts as a scan here: polling starts on the return of the line without
    // another press of SCAN.
    EXPECT_TRUE(console->IsStatusPolling()) << "the two found are polled again";
}

} // namespace

TEST_F(PortTest, ANetworkLineThatCannotConnectSaysWhyWithoutHoldingTheWindow)
{
    const std::string address = "rfc2217://127.0.0.1:4001";
    const struct {
        SerialOpenError reason;
        const char* line1;
        const char* cause;
        const char* remedy;
    } cases[] = {
        {SerialOpenError::HostNotFound, "COM1 no host", "The host of COM1 (", "Check the host name"},
        {SerialOpenError::Refused, "COM1 refused", "refused the connection", "Check that the device server runs"},
        {SerialOpenError::NoAnswer, "COM1 no answer", "did not answer within 3 seconds", "switched on and reachable"},
    };
    for (const auto& c : cases) {
        ports = FakeSerialPorts();
        dialogs = FakeDialogs();
        ports.SetPath(1, address);
        ports.AddLine(address).FailOpen(c.reason);
        // Built without Start, which would advance the clock past the connecting state checked
        // next.
        console = std::make_unique<CConsole>(platform);
        host.SetClient(console.get());
        ASSERT_EQ(console->Create(host, {}), 0);
        // The window is up and the connect waits for a worker.
        EXPECT_EQ(Line1(), "COM1 connecting");
        EXPECT_EQ(Line2(), address);
        // One job is waiting and has not run: the fake clock has not moved since Create, so Create
        // came back without the result of the connect.
        EXPECT_EQ(timers.BackgroundCount(), 1u);

        // Moving the clock lets the waiting connect run and report the reason given to FailOpen.
        timers.Advance(CConsole::kLogoMs);
        EXPECT_EQ(Line1(), c.line1);
        EXPECT_EQ(Line2(), address);
        PressScan();
        EXPECT_EQ(console->SystemPanel().ScanButton().GetValue(), 0.0f);
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.line1;
        const std::string& text = dialogs.messages[0].text;
        EXPECT_TRUE(Holds(text, "COM1 (" + address + ")")) << text;
        EXPECT_TRUE(Holds(text, c.cause)) << text;
        EXPECT_TRUE(Holds(text, c.remedy)) << text;
        host.Close();
        console.reset();
        host = FakeWindowHost();
    }
}

TEST_F(PortTest, ScanPressedWhileTheNetworkLineConnectsStartsOnceItIsUp)
{
    const std::string address = "socket://127.0.0.1:4001";
    ports.SetPath(1, address);
    Simulate(ports.AddLine(address));
    console = std::make_unique<CConsole>(platform);
    host.SetClient(console.get());
    ASSERT_EQ(console->Create(host, {}), 0);
    PressScan();
    EXPECT_EQ(console->SystemPanel().ScanButton().GetValue(), 1.0f) << "the key waits lit";
    // A port that is still connecting is no error, so SCAN waits for it without a box, unlike on a
    // port that has failed.
    EXPECT_TRUE(dialogs.messages.empty());
    // The connect finishes in this step and the waiting press starts the scan. The key is not
    // pressed again.
    timers.Advance(1);
    EXPECT_TRUE(console->IsScanning());
    timers.Advance(CConsole::kLogoMs + kScanMs);
    EXPECT_EQ(console->DeviceListPanel().GetRowCount(), 3);
    EXPECT_TRUE(console->IsStatusPolling());
}

TEST_F(PortTest, ADroppedNetworkLineIsLostAndComesBackThroughBackgroundConnects)
{
    const std::string address = "rfc2217://127.0.0.1:4001";
    ports.SetPath(1, address);
    FakeSerialLine& line = ports.AddLine(address);
    Simulate(line);
    Start();
    EXPECT_EQ(Line1(), "COM1 connected");
    PressScan();
    timers.Advance(kScanMs);
    ASSERT_EQ(console->DeviceListPanel().GetRowCount(), 3);

    // The server drops the connection and refuses new ones for a while.
    line.Unplug();
    timers.Advance(5);
    EXPECT_EQ(Line1(), "LINE LOST");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RowStatus(i), "offline") << i;
    timers.Advance(3000);
    EXPECT_TRUE(console->Line().IsLineLost());
    // A lower bound, where the test with the serial device expects exactly three: here every try
    // is a connect in the background.
    EXPECT_GE(console->Line().ReopenAttempts(), 2);

    line.Plug();
    timers.Advance(1000);
    // The long step brings the next try and this short one lets its connect report back. The
    // serial device needs no second step.
    timers.Advance(5);
    EXPECT_EQ(Line1(), "LINE BACK");
    EXPECT_FALSE(console->Line().IsLineLost());
    EXPECT_TRUE(console->IsStatusPolling());
    console->SystemPanel().PageSelector().SetValue(static_cast<float>(kPageStatus));
    timers.Advance(2000);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RowStatus(i), "online") << i;
}

TEST_F(PortTest, AServerThatWillNotSetTheLineIsNamedOnTheStatusLines)
{
    const std::string address = "rfc2217://127.0.0.1:4001";
    ports.SetPath(1, address);
    FakeSerialLine& line = ports.AddLine(address);
    Start();
    line.InjectErrors(kLineSettingsRefused);
    timers.Advance(5);
    // With 16 characters this text just fills the width allowed for the status line.
    EXPECT_EQ(Line1(), "COM1 no settings");
    EXPECT_EQ(Line2(), address);
    // A refusal of the settings is reported but does not count as a loss, so the link must go on
    // polling.
    EXPECT_EQ(console->Line().Link().State(), LinkState::Polling) << "the bytes still pass";
}
