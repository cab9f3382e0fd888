/*
 * Checks the Qt dialogs by running them and driving them from inside. A modal call blocks until
 * its dialog closes, so such a test first queues its steps with WhenShown and reads the outcome
 * after the call returns. The configuration dialog is also built without being run, to check its
 * texts and how port entries, devices and addresses follow each other. The progress dialog does
 * not block, so its tests open it, let pending events run and try the ways a user might close it.
 * Filter and extension conversion are checked from value tables.
 */
#include "platform/qt/ConfigurationDialog.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtProgressDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs `drive` on the modal dialog once it is up; the dialog's own event
// loop delivers the call.
template <typename Dialog> void WhenShown(std::function<void(Dialog&)> drive)
{
    // The caller must use WhenShown before the blocking call, because the timer fires once an
    // event loop runs. The lambda keeps its own copy of drive, but whatever drive captured by
    // reference must still exist when the dialog is up.
    QTimer::singleShot(0, [drive] {
        auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no modal dialog";
            // Closing whatever modal widget came up instead lets the blocked call return, so the
            // test fails rather than hangs.
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        drive(*dialog);
    });
}

// A filter is a row of label|patterns pairs, normally ended by a double bar. The pattern half
// decides: *.png;*.bmp replaces what the label had in brackets, *.* becomes *, and a label without
// brackets gets them. A missing end mark is accepted, and an empty string gives an empty list.
struct FilterCase {
    std::string filter;
    QStringList expected;
};

class FilterConversion : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterConversion, GivesQtsFilterList)
{
    EXPECT_EQ(QtDialogs::ConvertFilter(GetParam().filter), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterConversion,
                         testing::Values(FilterCase{"Project (*.ksy)|*.ksy||", {"Project (*.ksy)"}},
                                         FilterCase{"Preset|*.kpr|All files (*.*)|*.*||",
                                                    {"Preset (*.kpr)", "All files (*)"}},
                                         FilterCase{"Images (*.png)|*.png;*.bmp||", {"Images (*.png *.bmp)"}},
                                         FilterCase{"Dump (*.KMW)|*.KMW", {"Dump (*.KMW)"}}, FilterCase{"", {}}));

// The default is added when the last part of the path has no extension: show.old stays as typed,
// while the dot in the folder v1.2 does not count. The extension may come with or without its own
// dot, and an empty one adds nothing.
struct ExtensionCase {
    QString typed;
    std::string ext;
    QString expected;
};

class DefaultExtension : public testing::TestWithParam<ExtensionCase> {};

TEST_P(DefaultExtension, IsAppendedOnlyWhenTheNameHasNone)
{
    const ExtensionCase& c = GetParam();
    EXPECT_EQ(QtDialogs::WithDefaultExtension(c.typed, c.ext), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Names, DefaultExtension,
                         testing::Values(ExtensionCase{"/tmp/show", "ksy", "/tmp/show.ksy"},
                                         ExtensionCase{"/tmp/show", ".ksy", "/tmp/show.ksy"},
                                         ExtensionCase{"/tmp/show.old", "ksy", "/tmp/show.old"},
                                         ExtensionCase{"/tmp/v1.2/show", "kpr", "/tmp/v1.2/show.kpr"},
                                         ExtensionCase{"/tmp/show", "", "/tmp/show"}));

TEST(ConfigurationDialog, ShowsTheFixedTextsAndSixteenPorts)
{
    const ConfigurationDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "  Configuration");
    EXPECT_EQ(dialog.findChild<QGroupBox*>()->title(), " RS-232 ");
    EXPECT_EQ(dialog.findChild<QLabel*>()->text(), "Port:");
    const QComboBox* ports = dialog.PortList();
    ASSERT_EQ(ports->count(), 16);
    // With no configuration set, the entries show the port name alone.
    EXPECT_EQ(ports->itemText(0), "COM1");
    EXPECT_EQ(ports->itemText(15), "COM16");
    // The tests find both buttons by object name, so renaming them in the dialog breaks the
    // lookups here.
    const auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(), "Cancel");
}

TEST(ConfigurationDialog, EntriesShowTheirDevicesAndAChoiceGoesToTheSelectedOne)
{
    // One adapter goes by two names, this path and the node /dev/ttyUSB0. The dialog shows both
    // together, but the resulting configuration holds this one.
    const std::string stable = "/dev/serial/by-id/usb-FTDI_FT232R_A10K2F3Q-if00-port0";
    const QString shown = QString::fromStdString(stable + " (/dev/ttyUSB0)");
    PortConfiguration configuration;
    for (int i = 0; i < PortConfiguration::kPorts; ++i)
        configuration.devices[static_cast<std::size_t>(i)] = "/dev/ttyS" + std::to_string(i);
    // Three special entries: COM2 names the adapter by its node, COM3 names a device that is not
    // present, and COM4 names the adapter by its stable path.
    configuration.devices[1] = "/dev/ttyUSB0";
    configuration.devices[2] = "/dev/ttyUSB5";
    configuration.devices[3] = stable;
    // Each present device has a path, a node and a description. For ttyS0 the path and the node
    // are the same, so its list text shows it once, without brackets.
    configuration.present = {{stable, "/dev/ttyUSB0", "FT232R USB UART, FTDI"}, {"/dev/ttyS0", "/dev/ttyS0", "ttyS0"}};
    configuration.portIndex = 1;
    ConfigurationDialog dialog;
    dialog.SetConfiguration(configuration);
    QComboBox* ports = dialog.PortList();
    QComboBox* devices = dialog.DeviceList();
    EXPECT_EQ(ports->itemText(0), QStringLiteral("COM1 — /dev/ttyS0"));
    // COM2's path is the adapter's kernel node, which a re-plug may give to
    // another adapter: it takes the stable name, shown with the node.
    EXPECT_EQ(ports->itemText(1), QStringLiteral("COM2 — ") + shown);
    EXPECT_EQ(ports->itemText(3), QStringLiteral("COM4 — ") + shown);
    ASSERT_EQ(devices->count(), 2);
    EXPECT_EQ(devices->currentText(), shown);
    EXPECT_EQ(devices->itemText(1), "/dev/ttyS0");
    EXPECT_EQ(dialog.DeviceDescription()->text(), "FT232R USB UART, FTDI");
    devices->setCurrentIndex(1);
    // Qt sends activated when a user picks an item, not when code sets the index, so the test
    // sends it by hand.
    emit devices->activated(1);
    EXPECT_EQ(ports->itemText(1), QStringLiteral("COM2 — /dev/ttyS0"));
    devices->setCurrentIndex(0);
    emit devices->activated(0);
    EXPECT_EQ(ports->itemText(1), QStringLiteral("COM2 — ") + shown);

    // A device the machine does not have is still shown for its entry.
    ports->setCurrentIndex(2);
    EXPECT_EQ(devices->currentText(), "/dev/ttyUSB5");
    EXPECT_EQ(dialog.DeviceDescription()->text(), "Not present on this machine");
    ports->setCurrentIndex(0);
    // The absent device was listed for COM3 only; back on COM1 the list holds just the two present
    // ones.
    EXPECT_EQ(devices->count(), 2);
    EXPECT_EQ(devices->currentText(), "/dev/ttyS0");

    const PortConfiguration result = dialog.Configuration();
    EXPECT_EQ(result.portIndex, 0);
    EXPECT_EQ(result.devices[1], stable);
    EXPECT_EQ(result.devices[2], "/dev/ttyUSB5");
    EXPECT_EQ(result.devices[3], stable);
    EXPECT_EQ(result.devices[0], "/dev/ttyS0");

    // With no port entry selected there is nothing that a chosen device could be stored in.
    ports->setCurrentIndex(-1);
    EXPECT_FALSE(devices->isEnabled());
}

TEST(ConfigurationDialog, AnAddressTypedBesideTheDevicesIsTheEntrysLine)
{
    PortConfiguration configuration;
    for (int i = 0; i < PortConfiguration::kPorts; ++i)
        configuration.devices[static_cast<std::size_t>(i)] = "/dev/ttyS" + std::to_string(i);
    configuration.devices[1] = "rfc2217://127.0.0.1:4002";
    configuration.present = {{"/dev/ttyS0", "/dev/ttyS0", "ttyS0"}};
    configuration.portIndex = 0;
    ConfigurationDialog dialog;
    dialog.SetConfiguration(configuration);
    QLineEdit* address = dialog.AddressField();
    EXPECT_TRUE(address->text().isEmpty());
    EXPECT_EQ(dialog.DeviceList()->currentText(), "/dev/ttyS0");

    address->setFocus();
    // An entry holds one line, either a device or an address, so typing an address changes the
    // entry's text and drops the device choice.
    QTest::keyClicks(address, QStringLiteral("socket://127.0.0.1:4001"));
    EXPECT_EQ(dialog.PortList()->itemText(0), QStringLiteral("COM1 — socket://127.0.0.1:4001"));
    EXPECT_EQ(dialog.DeviceList()->currentIndex(), -1);
    // COM2's stored address shows in the field, no device chosen.
    dialog.PortList()->setCurrentIndex(1);
    EXPECT_EQ(address->text(), "rfc2217://127.0.0.1:4002");
    EXPECT_EQ(dialog.DeviceList()->currentIndex(), -1);
    // Unlike an absent device path, an address is not added to the device list.
    EXPECT_EQ(dialog.DeviceList()->count(), 1);
    // Choosing a device there replaces the address.
    dialog.DeviceList()->setCurrentIndex(0);
    emit dialog.DeviceList()->activated(0);
    EXPECT_TRUE(address->text().isEmpty());

    const PortConfiguration result = dialog.Configuration();
    // The typed address stays with COM1 although COM2 was selected and changed after it.
    EXPECT_EQ(result.devices[0], "socket://127.0.0.1:4001");
    EXPECT_EQ(result.devices[1], "/dev/ttyS0");
}

// Indexes count from 0, so COM1 is 0 and COM16 is 15, and -1 means nothing selected. An index
// outside the list, such as 16, shows as -1 and comes back as -1 on OK. Cancel returns false and
// leaves the caller's index as it was, even if another port had been chosen.
struct PortCase {
    int preselected;
    int chosen; // -2: leave the selection alone
    bool ok;
    bool expectedReturn;
    int expectedIndex;
    int shownIndex;
};

class ConfigurationRun : public testing::TestWithParam<PortCase> {};

TEST_P(ConfigurationRun, FollowsTheIndexRules)
{
    const PortCase c = GetParam();
    // No row expects -3, so the check on shown also proves that the queued steps ran.
    int shown = -3;
    WhenShown<ConfigurationDialog>([&](ConfigurationDialog& dialog) {
        shown = dialog.PortIndex();
        if (c.chosen != -2)
            dialog.PortList()->setCurrentIndex(c.chosen);
        // The click closes the dialog, which lets the blocked call below return.
        dialog.findChild<QPushButton*>(c.ok ? QStringLiteral("okButton") : QStringLiteral("cancelButton"))->click();
    });
    QtDialogs dialogs;
    PortConfiguration configuration;
    configuration.portIndex = c.preselected;
    EXPECT_EQ(dialogs.Configuration(configuration), c.expectedReturn);
    EXPECT_EQ(configuration.portIndex, c.expectedIndex);
    EXPECT_EQ(shown, c.shownIndex);
}

INSTANTIATE_TEST_SUITE_P(Indexes, ConfigurationRun,
                         testing::Values(PortCase{0, -2, true, true, 0, 0},    // first start: COM1
                                         PortCase{2, 15, true, true, 15, 2},   // COM16 chosen
                                         PortCase{0, 2, false, false, 0, 0},   // Cancel after COM3
                                         PortCase{16, -2, true, true, -1, -1}, // stored 17: nothing selected
                                         PortCase{-1, -2, true, true, -1, -1}, // stored 0
                                         PortCase{-7, 4, true, true, 4, -1})); // nothing shown, COM5 chosen

struct BoxCase {
    MessageButtons buttons;
    // Must be a button that the chosen set offers, since QMessageBox::button returns null for one
    // it does not have.
    QMessageBox::StandardButton pressed;
    MessageResult expected;
};

class MessageBoxRun : public testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxRun, ShowsTextCaptionIconAndReportsTheButton)
{
    const BoxCase c = GetParam();
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
        text = box.text();
        caption = box.windowTitle();
        icon = box.icon();
        box.button(c.pressed)->click();
    });
    QtDialogs dialogs;
    EXPECT_EQ(dialogs.MessageBox("Font non presente!!", "Error", c.buttons, MessageIcon::Information), c.expected);
    EXPECT_EQ(text, "Font non presente!!");
    EXPECT_EQ(caption, "Error");
    EXPECT_EQ(icon, QMessageBox::Information);
}

INSTANTIATE_TEST_SUITE_P(Buttons, MessageBoxRun,
                         testing::Values(BoxCase{MessageButtons::Ok, QMessageBox::Ok, MessageResult::Ok},
                                         BoxCase{MessageButtons::OkCancel, QMessageBox::Cancel, MessageResult::Cancel},
                                         BoxCase{MessageButtons::YesNo, QMessageBox::No, MessageResult::No},
                                         BoxCase{MessageButtons::YesNoCancel, QMessageBox::Yes, MessageResult::Yes}));

TEST(MessageBoxRun, EscapeOnAYesNoQuestionAnswersNo)
{
    // Escape rejects a dialog, so this takes the same way out. The box offers no Cancel, and the
    // result has to come back as No.
    WhenShown<QMessageBox>([](QMessageBox& box) { box.reject(); });
    QtDialogs dialogs;
    EXPECT_EQ(dialogs.MessageBox("Overwrite?", "Save", MessageButtons::YesNo, MessageIcon::Question),
              MessageResult::No);
}

TEST(SaveFile, AppendsTheDefaultExtensionAndCancelGivesNothing)
{
    // A new, empty folder, so no file of that name exists that could raise an overwrite question.
    const QTemporaryDir dir;
    const QString typed = QDir(dir.path()).filePath(QStringLiteral("show"));
    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "saveFileDialog");
        EXPECT_EQ(dialog.nameFilters(), QStringList{"Project (*.ksy)"});
        dialog.selectFile(typed);
        static_cast<QDialog&>(dialog).accept(); // QFileDialog hides it, the override still runs
    });
    QtDialogs dialogs;
    EXPECT_EQ(dialogs.SaveFile("Project (*.ksy)|*.ksy||", "ksy", "untitled"), (typed + ".ksy").toStdString());

    // Queued again because each WhenShown serves a single dialog.
    WhenShown<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(dialogs.OpenFile("Preset (*.kpr)|*.kpr||", "kpr"), std::nullopt);
}

TEST(FileDialogs, SayWhatTheyAreForAndStartInTheDocumentsFolderWhenGivenNone)
{
    const QTemporaryDir dir;
    QString title;
    QString folder;
    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        folder = dialog.directory().absolutePath();
        dialog.reject();
    });
    QtDialogs dialogs;
    // The last field is the start folder. It is empty here, so the dialog has to fall back on the
    // documents folder.
    EXPECT_EQ(dialogs.ChooseSaveFile({"Export Report", "PDF (*.pdf)|*.pdf||", "pdf", "r.pdf", {}}), std::nullopt);
    EXPECT_EQ(title, "Export Report");
    EXPECT_EQ(folder, QDir(QtDialogs::DocumentsFolder()).absolutePath());
    EXPECT_TRUE(QFileInfo(QtDialogs::DocumentsFolder()).isDir());

    // A folder it was given, and one that has gone since.
    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        folder = dialog.directory().absolutePath();
        dialog.reject();
    });
    dialogs.ChooseOpenFile({"Send Dump", "Dump (*.kmw)|*.kmw||", "kmw", {}, dir.path().toStdString()});
    EXPECT_EQ(title, "Send Dump");
    EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
        folder = dialog.directory().absolutePath();
        dialog.reject();
    });
    // The folder named gone was never created, so it behaves like one deleted since it was last
    // used, and the fallback is the same as for no folder.
    dialogs.ChooseOpenFile({"Open Project", "P (*.ksy)|*.ksy||", "ksy", {}, (dir.path() + "/gone").toStdString()});
    EXPECT_EQ(folder, QDir(QtDialogs::DocumentsFolder()).absolutePath());
}

TEST(MessageBoxRun, TheChangesQuestionOffersSaveDiscardAndCancel)
{
    for (const auto& [pressed, expected] :
         {std::pair{QMessageBox::Save, MessageResult::Save}, std::pair{QMessageBox::Discard, MessageResult::Discard},
          std::pair{QMessageBox::Cancel, MessageResult::Cancel}}) {
        QMessageBox::StandardButtons buttons;
        // pressed is a structured binding, which a C++17 lambda cannot capture directly, hence the
        // copy made in the capture list.
        WhenShown<QMessageBox>([&, pressed = pressed](QMessageBox& box) {
            buttons = box.standardButtons();
            box.button(pressed)->click();
        });
        QtDialogs dialogs;
        EXPECT_EQ(dialogs.AskToSaveChanges("Save changes to the current Project?", "Loudspeakers System Editor"),
                  expected);
        EXPECT_EQ(buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    }
}

TEST(ProgressDialog, OpensWithoutBlockingAndOnlyEndClosesIt)
{
    QWidget owner;
    // Plays the part of the owner's controls: Open has to disable it and End has to enable it
    // again.
    auto* ownerKey = new QPushButton(&owner);
    QtDialogs dialogs;
    dialogs.SetParentWindow(&owner);
    const std::unique_ptr<IProgressDialog> progress = dialogs.CreateProgressDialog();
    auto& qt = dynamic_cast<QtProgressDialog&>(*progress);
    QDialog* window = qt.Window();
    EXPECT_EQ(window->windowTitle(), "  Firmware Update");

    progress->SetTitle("Sending dump to loudspeaker 2");
    progress->Open();
    // Open returns at once without running an event loop, so the test lets Qt handle the pending
    // events itself.
    QCoreApplication::processEvents();
    EXPECT_TRUE(progress->IsOpen());
    EXPECT_EQ(window->windowTitle(), "Sending dump to loudspeaker 2");
    // The owner's input is held back by its widgets, not by modality, so
    // that the owner's close box still reaches it.
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    EXPECT_FALSE(ownerKey->isEnabled());
    EXPECT_EQ(window->parentWidget(), &owner);
    EXPECT_EQ(qt.Bar()->objectName(), "progressBar");

    // The close box and Alt+F4 (both a close request), Escape and the keys themselves.
    EXPECT_FALSE(window->close());
    // No cancel handler is set in this test, so these attempts have nobody to ask and must simply
    // leave the dialog open.
    QTest::keyClick(window, Qt::Key_F4, Qt::AltModifier);
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(progress->IsOpen());
    EXPECT_TRUE(window->isVisible());

    // With a range of 0 to 2, three steps from 0 go to 1, to 2 and stay at 2. A position below the
    // range, such as -5, becomes 0.
    progress->SetRange(0, 2);
    progress->SetStep(1);
    progress->SetPos(0);
    for (int i = 0; i < 3; ++i)
        progress->StepIt();
    EXPECT_EQ(progress->GetPos(), 2) << "stepping stops at the top";
    progress->SetPos(-5);
    EXPECT_EQ(progress->GetPos(), 0);

    // The argument becomes the window's result: 1 here, and 0 after the second opening, which
    // shows that the old result does not linger.
    progress->End(1);
    EXPECT_FALSE(progress->IsOpen());
    EXPECT_EQ(window->result(), 1);
    EXPECT_TRUE(ownerKey->isEnabled());

    // Opened again, it shows the new title and a fresh result.
    progress->SetTitle("Updating firmware of loudspeaker 2");
    progress->Open();
    EXPECT_EQ(window->windowTitle(), "Updating firmware of loudspeaker 2");
    progress->End(0);
    EXPECT_EQ(window->result(), 0);
}

TEST(ProgressDialog, CancelEscapeAndTheCloseBoxAskTheHandler)
{
    QWidget owner;
    QtProgressDialog progress(&owner);
    int asked = 0;
    // The handler only counts. Button, Escape and close request each add one and leave the dialog
    // open, so code that wants it closed after a cancel has to call End itself.
    progress.SetCancelHandler([&] { ++asked; });
    progress.SetText("Waiting for the loudspeaker's loader...");
    progress.Open();
    QCoreApplication::processEvents();
    EXPECT_EQ(progress.Text()->text(), "Waiting for the loudspeaker's loader...");
    EXPECT_EQ(progress.CancelButton()->text(), "Cancel");
    EXPECT_TRUE(progress.CancelButton()->hasFocus());

    progress.CancelButton()->click();
    EXPECT_EQ(asked, 1);
    QTest::keyClick(progress.Window(), Qt::Key_Escape);
    EXPECT_EQ(asked, 2);
    // A close request (close box, Alt+F4).
    EXPECT_FALSE(progress.Window()->close());
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(progress.IsOpen()) << "only End closes it";

    // An empty range would be a busy bar.
    progress.SetRange(0, 0);
    EXPECT_EQ(progress.Bar()->maximum(), 1);
    progress.End(1);
    progress.CancelButton()->click();
    EXPECT_EQ(asked, 3) << "a closed dialog asks nothing";
}

TEST(ProgressDialog, OutlivesTheWindowThatHeldIt)
{
    // Held by pointer so that it can go before the progress object. Deleting a widget deletes its
    // children, so the dialog's window goes with it.
    auto owner = std::make_unique<QWidget>();
    QtProgressDialog progress(owner.get());
    progress.Open();
    owner.reset();
    EXPECT_FALSE(progress.IsOpen());
    // With the window gone, these calls must do nothing rather than reach for deleted widgets, and
    // the position reads 0, not 3.
    progress.SetPos(3);
    progress.End(0);
    EXPECT_EQ(progress.GetPos(), 0);
}

} // namespace
