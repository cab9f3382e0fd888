#pragma once

#include <QDialog>

class QComboBox;

// The serial-port dialog: "COM1" ... "COM16" in a drop-down list. The
// dialog's index is the list's: -1 when nothing is selected.
class ConfigurationDialog final : public QDialog {
public:
    static constexpr int kPortCount = 16;

    explicit ConfigurationDialog(QWidget* parent = nullptr);

    // Selects entry `index`; an index outside 0..15 selects nothing.
    void SetPortIndex(int index);
    int PortIndex() const;

    QComboBox* PortList() const { return ports_; }

private:
    QComboBox* ports_ = nullptr;
};
