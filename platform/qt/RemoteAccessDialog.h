#pragma once

#include "platform/RemoteAccess.h"

#include <QDialog>
#include <QImage>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

// Settings > Remote Access...: on or off, where it listens (this machine
// only by default, each network's address, or all), the port, HTTPS's
// certificate and key; the pairing address with its one-time code and QR
// code; the paired devices, each revocable; how many pages are connected.
// Apply keeps the settings and serves as they say.
class RemoteAccessDialog final : public QDialog {
public:
    explicit RemoteAccessDialog(IRemoteAccess& remote, QWidget* parent = nullptr);
    ~RemoteAccessDialog() override;

    // The settings as the dialog's fields hold them.
    RemoteAccessSettings Fields() const;
    void ApplyFields();

    // The QR code of `text`, `scale` pixels a module with a quiet zone of
    // four modules; null when it cannot be encoded.
    static QImage QrCode(const std::string& text, int scale);

private:
    void ShowSettings(const RemoteAccessSettings& settings);
    void ShowState();
    void Browse(QLineEdit* field, const QString& title);

    IRemoteAccess& remote_;
    int listener_ = 0;
    QCheckBox* on_ = nullptr;
    QComboBox* address_ = nullptr;
    QSpinBox* port_ = nullptr;
    QLineEdit* certificate_ = nullptr;
    QLineEdit* key_ = nullptr;
    QLabel* url_ = nullptr;
    QLabel* qr_ = nullptr;
    QLabel* state_ = nullptr;
    QTreeWidget* devices_ = nullptr;
    QPushButton* revoke_ = nullptr;
    std::string problem_;
};
