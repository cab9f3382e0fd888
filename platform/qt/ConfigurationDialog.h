#pragma once

#include "platform/Dialogs.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

// The serial-port dialog: "COM1" ... "COM16" in a drop-down list, each entry
// with the device it stands for, and for the selected entry the serial
// devices present on the machine, or a network line's address typed
// beside them. The dialog's index is the list's: -1 when
// nothing is selected. A device present under a stable /dev/serial/by-id/
// name is kept by that name, shown with its kernel node: after a re-plug
// the kernel may give the node to another adapter. An entry that names the
// node of such a device takes its stable name.
class ConfigurationDialog final : public QDialog {
public:
    static constexpr int kPortCount = PortConfiguration::kPorts;

    explicit ConfigurationDialog(QWidget* parent = nullptr);

    // The devices behind the entries and the ones present, then the entry
    // selected as SetPortIndex does.
    void SetConfiguration(const PortConfiguration& configuration);
    // The selected entry and the devices as the user left them.
    PortConfiguration Configuration() const;

    // Selects entry `index`; an index outside 0..15 selects nothing.
    void SetPortIndex(int index);
    int PortIndex() const;

    QComboBox* PortList() const { return ports_; }
    QComboBox* DeviceList() const { return devices_; }
    QLabel* DeviceDescription() const { return description_; }
    // Where a network line's address is typed: socket://HOST:PORT or
    // rfc2217://HOST:PORT. What is typed there is the entry's device.
    QLineEdit* AddressField() const { return address_; }

    // The text of entry `index` standing for `device`.
    static QString EntryText(int index, const std::string& device);

private:
    // A device as the lists show it: a stable name present on the machine
    // with its node, "/dev/serial/by-id/... (/dev/ttyUSB0)"; else its path.
    std::string Shown(const std::string& device) const;
    void ShowDevicesOf(int index);
    void OnDeviceChosen(int item);
    void ShowDescription();
    void OnAddressEdited(const QString& text);

    QComboBox* ports_ = nullptr;
    QComboBox* devices_ = nullptr;
    QLabel* description_ = nullptr;
    QLineEdit* address_ = nullptr;
    PortConfiguration configuration_;
};
