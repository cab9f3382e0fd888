/*
 * Edits a private copy of the port configuration, with the port list, device list and address
 * field as views of it. SetConfiguration stores the copy and fills the port list. Each change of
 * port then rebuilds the device list and address from the copy without writing to it. Only a
 * user's own action, picking a device or typing an address, writes an entry back and renames its
 * row. Configuration() returns the copy with the list's index put in. Row i of the port list is
 * entry i of the devices throughout.
 */
#include "platform/qt/ConfigurationDialog.h"

#include "platform/LineAddress.h"
#include "platform/qt/DialogUnits.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

namespace {

// The dialog is laid out in dialog units of an 8-point dialog font: about
// 1.5 pixels across and 1.625 pixels down per unit.
QRect Units(int x, int y, int w, int h)
{
    // Rounds to the nearest pixel, halves up: 7 units give (21 + 1) / 2 = 11. Position and size
    // are rounded separately, so a right edge can land a pixel away from where its own unit would:
    // 19 and 31 give 29 + 47 = 76, while 50 gives 75.
    auto across = [](int u) { return (u * 3 + 1) / 2; };
    auto down = [](int u) { return (u * 13 + 4) / 8; };
    return {across(x), down(y), across(w), down(h)};
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// The rectangle is already in pixels, as Units returns it. Its height is ignored: the style's size
// hint decides, so the text is not cut off.
void PlaceCombo(QComboBox* combo, const QRect& units)
{
    combo->setGeometry(units.x(), units.y() - 2, units.width(), combo->sizeHint().height());
}

} // namespace

ConfigurationDialog::ConfigurationDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("configurationDialog"));
    setWindowTitle(QStringLiteral("  Configuration"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // Wider and taller than a port list alone: device paths are long.
    setFixedSize(Units(0, 0, 300, 115).size());

    auto* group = new QGroupBox(QStringLiteral(" RS-232 "), this);
    group->setGeometry(Units(7, 3, 286, 89));

    auto* label = new QLabel(QStringLiteral("Port:"), this);
    label->setObjectName(QStringLiteral("portLabel"));
    label->setGeometry(DialogUnits(19, 18, 31, 11));

    ports_ = new QComboBox(this);
    ports_->setObjectName(QStringLiteral("portList"));
    // Every row is made here once; later only its text changes, so setItemText finds rows 0 to 15.
    // Adding the first row also selects it, before any signal is connected.
    for (int i = 0; i < kPortCount; ++i)
        ports_->addItem(EntryText(i, {}));
    ports_->setMaxVisibleItems(kPortCount);
    PlaceCombo(ports_, Units(70, 16, 210, 12));
    label->setBuddy(ports_);

    auto* deviceLabel = new QLabel(QStringLiteral("Device:"), this);
    deviceLabel->setObjectName(QStringLiteral("deviceLabel"));
    deviceLabel->setGeometry(Units(19, 35, 48, 11));

    devices_ = new QComboBox(this);
    devices_->setObjectName(QStringLiteral("deviceList"));
    PlaceCombo(devices_, Units(70, 33, 210, 12));
    deviceLabel->setBuddy(devices_);

    description_ = new QLabel(this);
    description_->setObjectName(QStringLiteral("deviceDescription"));
    description_->setGeometry(Units(70, 50, 210, 20));
    description_->setWordWrap(true);
    description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Descriptions come from outside the program; as plain text, an angle bracket in one is shown
    // and not read as markup.
    description_->setTextFormat(Qt::PlainText);

    auto* addressLabel = new QLabel(QStringLiteral("Network:"), this);
    addressLabel->setObjectName(QStringLiteral("addressLabel"));
    addressLabel->setGeometry(Units(19, 72, 48, 11));

    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("addressField"));
    address_->setPlaceholderText(QStringLiteral("socket://HOST:PORT or rfc2217://HOST:PORT"));
    // Two pixels more above and below: 12 units are 20 pixels, which become 24.
    address_->setGeometry(Units(70, 70, 210, 12).adjusted(0, -2, 0, 2));
    addressLabel->setBuddy(address_);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(Units(186, 96, 50, 14));
    ok->setDefault(true);
    // Accepting or rejecting does not undo edits in the copy, so the caller has to look at the
    // dialog's result before using Configuration().
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setGeometry(Units(243, 96, 50, 14));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    connect(ports_, &QComboBox::currentIndexChanged, this, [this](int index) { ShowDevicesOf(index); });
    // activated comes only from the user, while currentIndexChanged also follows changes made by
    // code. Storing the choice on the former keeps a rebuilt list from overwriting an entry.
    connect(devices_, &QComboBox::activated, this, [this](int item) { OnDeviceChosen(item); });
    connect(devices_, &QComboBox::currentIndexChanged, this, [this] { ShowDescription(); });
    // textEdited is silent on setText and clear, so the field can be refilled when the port
    // changes without storing anything.
    connect(address_, &QLineEdit::textEdited, this, [this](const QString& text) { OnAddressEdited(text); });
    ShowDevicesOf(ports_->currentIndex());

    ports_->setFocus();
}

QString ConfigurationDialog::EntryText(int index, const std::string& device)
{
    const QString port = QStringLiteral("COM%1").arg(index + 1);
    return device.empty() ? port : QStringLiteral("%1 \u2014 %2").arg(port, Text(device));
}

// For display only: the result must not be stored as a device, since the node in brackets is not
// part of the path.
std::string ConfigurationDialog::Shown(const std::string& device) const
{
    for (const SerialDeviceInfo& d : configuration_.present) {
        if (d.path == device && d.node != device && !d.node.empty())
            return device + " (" + d.node + ")";
    }
    return device;
}

void ConfigurationDialog::SetConfiguration(const PortConfiguration& configuration)
{
    configuration_ = configuration;
    for (std::string& device : configuration_.devices) {
        // An entry holding /dev/ttyUSB0 matches a present device with that node and a different
        // path, and takes that path. Only the entries are changed, so iterators into the present
        // devices stay valid.
        const auto stable =
            std::find_if(configuration_.present.begin(), configuration_.present.end(),
                         [&device](const SerialDeviceInfo& d) { return d.node == device && d.path != device; });
        // An empty entry stays empty, even if some device has an empty node and so compares equal.
        if (!device.empty() && stable != configuration_.present.end())
            device = stable->path;
    }
    for (int i = 0; i < kPortCount; ++i)
        ports_->setItemText(i, EntryText(i, Shown(configuration_.devices[static_cast<std::size_t>(i)])));
    SetPortIndex(configuration.portIndex);
    // Selecting the index already selected emits no signal, so the devices are shown explicitly.
    // When the index did change, they are merely rebuilt twice.
    ShowDevicesOf(ports_->currentIndex());
}

// The copy's own portIndex is not updated as the user moves through the list, so it is taken from
// the list here.
PortConfiguration ConfigurationDialog::Configuration() const
{
    PortConfiguration result = configuration_;
    result.portIndex = PortIndex();
    return result;
}

void ConfigurationDialog::SetPortIndex(int index)
{
    ports_->setCurrentIndex(index >= 0 && index < kPortCount ? index : -1);
}

int ConfigurationDialog::PortIndex() const
{
    return ports_->currentIndex();
}

void ConfigurationDialog::ShowDevicesOf(int index)
{
    // Clearing and filling move the current item. With the signals blocked the description is not
    // refreshed from a half-built list, so each way out calls ShowDescription itself, after the
    // address is set.
    const QSignalBlocker blocker(devices_);
    devices_->clear();
    devices_->setEnabled(index >= 0);
    address_->setEnabled(index >= 0);
    address_->clear();
    if (index < 0) {
        ShowDescription();
        return;
    }
    const std::string& current = configuration_.devices[static_cast<std::size_t>(index)];
    // A network line is shown where it is typed, and none of the devices is
    // chosen.
    if (lineaddress::IsNetwork(current)) {
        address_->setText(Text(current));
        for (const SerialDeviceInfo& device : configuration_.present) {
            devices_->addItem(Text(Shown(device.path)), Text(device.path));
            devices_->setItemData(devices_->count() - 1, Text(device.description), Qt::ToolTipRole);
        }
        // Adding the first item to an empty list selects it; this takes that selection back.
        devices_->setCurrentIndex(-1);
        ShowDescription();
        return;
    }
    const auto& present = configuration_.present;
    const auto listed = std::find_if(present.begin(), present.end(),
                                     [&current](const SerialDeviceInfo& d) { return d.path == current; });
    // The entry's own device comes first when the machine does not list it
    // (a node with a stable name took that name on the way in): it stays
    // the choice until another is made.
    if (!current.empty() && listed == present.end()) {
        QString about = QStringLiteral("Not present on this machine");
        if (QFileInfo::exists(Text(current)))
            about = QStringLiteral("Not listed as a serial port (a pseudo-terminal or a link)");
        devices_->addItem(Text(current), Text(current));
        devices_->setItemData(0, about, Qt::ToolTipRole);
    }
    for (const SerialDeviceInfo& device : present) {
        devices_->addItem(Text(Shown(device.path)), Text(device.path));
        devices_->setItemData(devices_->count() - 1, Text(device.description), Qt::ToolTipRole);
    }
    // The search goes by the stored path, as the visible text may carry a node. A non-empty entry
    // is in the list by now, either as a present device or as the extra first item.
    devices_->setCurrentIndex(current.empty() ? -1 : std::max(0, devices_->findData(Text(current))));
    ShowDescription();
}

void ConfigurationDialog::OnDeviceChosen(int item)
{
    const int index = PortIndex();
    if (index < 0 || item < 0)
        return;
    // The path is read from the item's data, not from its text, which may have the node added.
    const std::string chosen = devices_->itemData(item).toString().toStdString();
    configuration_.devices[static_cast<std::size_t>(index)] = chosen;
    ports_->setItemText(index, EntryText(index, Shown(chosen)));
    address_->clear();
}

void ConfigurationDialog::OnAddressEdited(const QString& text)
{
    const int index = PortIndex();
    if (index < 0)
        return;
    // Whatever is typed is the entry's device; an address the editor cannot
    // use is explained when it connects. Cleared, the device list's choice
    // stands again, or with none the entry keeps what is stored for it.
    std::string chosen = text.trimmed().toStdString();
    if (chosen.empty()) {
        const int item = devices_->currentIndex();
        if (item >= 0)
            chosen = devices_->itemData(item).toString().toStdString();
    } else {
        // The typed address replaces the chosen device. The signal is held back because the
        // description is refreshed once, at the end.
        const QSignalBlocker blocker(devices_);
        devices_->setCurrentIndex(-1);
    }
    configuration_.devices[static_cast<std::size_t>(index)] = chosen;
    ports_->setItemText(index, EntryText(index, Shown(chosen)));
    ShowDescription();
}

// The tooltip of each device item doubles as the store for its description. A selected device wins
// over typed text; with none selected, any non-blank text counts as a network line, even an
// unfinished address.
void ConfigurationDialog::ShowDescription()
{
    const int item = devices_->currentIndex();
    if (item < 0 && !address_->text().trimmed().isEmpty()) {
        description_->setText(QStringLiteral("A serial device server on the network (no authentication, no "
                                             "encryption: see the README)"));
        return;
    }
    description_->setText(item < 0 ? QString() : devices_->itemData(item, Qt::ToolTipRole).toString());
}
