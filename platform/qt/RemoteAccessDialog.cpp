/*
 * Shows a remote-access service's settings for editing and, below them, its live state. The two
 * flow separately: the constructor fills the fields once from the service, and they go back to it
 * only through ApplyFields, while ShowState redraws the pairing code, device list and status line
 * after an apply and at each call of the service's listener. A change in the service therefore
 * leaves half-typed settings alone. ShowState touches widgets, so the listener has to be called on
 * the window thread.
 */
#include "platform/qt/RemoteAccessDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <qrencode.h>

namespace {

// A code of 37 modules just fits the label's minimum size: (37 + 2 * 4) * 4 = 180 pixels.
constexpr int kQrScale = 4;

// "2027-01-04T03:57:12Z" as a person reads it.
QString WhenText(const std::string& iso)
{
    // Plain replacement, with no parsing or zone conversion: the example becomes "2027-01-04
    // 03:57:12 UTC", and an empty stamp becomes "-".
    QString text = QString::fromStdString(iso);
    text.replace(QLatin1Char('T'), QLatin1Char(' '));
    text.remove(QLatin1Char('Z'));
    return text.isEmpty() ? QStringLiteral("-") : text + QStringLiteral(" UTC");
}

} // namespace

QImage RemoteAccessDialog::QrCode(const std::string& text, int scale)
{
    // Version 0 lets the library pick the smallest code the text fits, and the last argument keeps
    // the case of letters, which a URL needs.
    QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (code == nullptr)
        return {};
    constexpr int kQuiet = 4;
    const int width = code->width;
    // The quiet zone is on both sides: 33 modules at scale 4 give (33 + 8) * 4 = 164 pixels.
    const int side = (width + 2 * kQuiet) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // The low bit of each module says dark.
            if ((code->data[y * width + x] & 1) != 0)
                painter.fillRect((x + kQuiet) * scale, (y + kQuiet) * scale, scale, scale, Qt::black);
        }
    }
    // The painter must let go of the image before it is returned; it would otherwise still be
    // active on it.
    painter.end();
    QRcode_free(code);
    return image;
}

RemoteAccessDialog::RemoteAccessDialog(IRemoteAccess& remote, QWidget* parent) : QDialog(parent), remote_(remote)
{
    setWindowTitle(QStringLiteral("Remote Access"));
    setObjectName(QStringLiteral("remoteAccessDialog"));
    auto* layout = new QVBoxLayout(this);

    on_ = new QCheckBox(QStringLiteral("Serve the remote for a browser on a tablet or phone"), this);
    on_->setObjectName(QStringLiteral("remoteOn"));
    layout->addWidget(on_);

    auto* form = new QFormLayout;
    address_ = new QComboBox(this);
    address_->setObjectName(QStringLiteral("remoteAddress"));
    address_->setEditable(true);
    // Each item shows the address with its label but carries the bare address as data, which
    // ShowSettings searches by.
    for (const RemoteAddressChoice& choice : remote_.Addresses())
        address_->addItem(QString::fromStdString(choice.address + "  (" + choice.label + ")"),
                          QString::fromStdString(choice.address));
    form->addRow(QStringLiteral("Listen on:"), address_);
    port_ = new QSpinBox(this);
    port_->setObjectName(QStringLiteral("remotePort"));
    port_->setRange(1, 65535);
    form->addRow(QStringLiteral("Port:"), port_);
    const auto fileRow = [this, form](const QString& label, const QString& name, QLineEdit*& field) {
        auto* row = new QHBoxLayout;
        field = new QLineEdit(this);
        field->setObjectName(name);
        field->setPlaceholderText(QStringLiteral("none: plain HTTP"));
        auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
        // The click handler runs long after this call, so it holds its own copy of the pointer,
        // taken once the field exists.
        QLineEdit* target = field;
        connect(browse, &QPushButton::clicked, this, [this, target, label] { Browse(target, label); });
        row->addWidget(field, 1);
        row->addWidget(browse);
        form->addRow(label, row);
    };
    fileRow(QStringLiteral("TLS certificate:"), QStringLiteral("remoteCertificate"), certificate_);
    fileRow(QStringLiteral("TLS key:"), QStringLiteral("remoteKey"), key_);
    layout->addLayout(form);

    auto* pairing = new QGroupBox(QStringLiteral("Pairing"), this);
    auto* pairingLayout = new QHBoxLayout(pairing);
    qr_ = new QLabel(pairing);
    qr_->setObjectName(QStringLiteral("remoteQr"));
    qr_->setMinimumSize(180, 180);
    qr_->setAlignment(Qt::AlignCenter);
    pairingLayout->addWidget(qr_);
    url_ = new QLabel(pairing);
    url_->setObjectName(QStringLiteral("remoteUrl"));
    url_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    url_->setWordWrap(true);
    pairingLayout->addWidget(url_, 1);
    layout->addWidget(pairing);

    auto* paired = new QGroupBox(QStringLiteral("Paired devices"), this);
    auto* pairedLayout = new QVBoxLayout(paired);
    devices_ = new QTreeWidget(paired);
    devices_->setObjectName(QStringLiteral("remoteDevices"));
    devices_->setHeaderLabels({QStringLiteral("Device"), QStringLiteral("Paired"), QStringLiteral("Last use")});
    devices_->setRootIsDecorated(false);
    devices_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    devices_->setMinimumHeight(90);
    pairedLayout->addWidget(devices_);
    revoke_ = new QPushButton(QStringLiteral("Revoke"), paired);
    revoke_->setObjectName(QStringLiteral("remoteRevoke"));
    connect(revoke_, &QPushButton::clicked, this, [this] {
        // With no current item the index is -1 and nothing is revoked. ShowState adds the rows in
        // the order of Devices() and the tree is not sorted, so the row is also the index in that
        // list; sorting the tree would revoke the wrong device.
        const int row = devices_->indexOfTopLevelItem(devices_->currentItem());
        if (row >= 0)
            remote_.Revoke(row);
    });
    connect(devices_, &QTreeWidget::currentItemChanged, this,
            [this] { revoke_->setEnabled(devices_->currentItem() != nullptr); });
    pairedLayout->addWidget(revoke_, 0, Qt::AlignLeft);
    layout->addWidget(paired);

    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("remoteState"));
    state_->setWordWrap(true);
    layout->addWidget(state_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close, this);
    // Apply has neither the accept nor the reject role, so its click is connected directly and the
    // dialog stays open. Close does reject, and drops edits not applied.
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { ApplyFields(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // ShowState writes to nearly every widget and reads problem_, so it and the listener come
    // after all of them are set. Taking the service's own problem shows a failure from before the
    // dialog opened.
    ShowSettings(remote_.Settings());
    problem_ = remote_.Problem();
    ShowState();
    listener_ = remote_.AddListener([this] { ShowState(); });
    resize(560, sizeHint().height());
}

RemoteAccessDialog::~RemoteAccessDialog()
{
    // The listener holds this dialog's pointer, so it goes first, while the child widgets still
    // exist.
    remote_.RemoveListener(listener_);
}

void RemoteAccessDialog::ShowSettings(const RemoteAccessSettings& settings)
{
    on_->setChecked(settings.on);
    // An address not in the list is shown as bare text. That leaves the combo's current index on
    // another item, so Fields looks the text up and does not trust the index.
    const int index = address_->findData(QString::fromStdString(settings.address));
    if (index >= 0)
        address_->setCurrentIndex(index);
    else
        address_->setEditText(QString::fromStdString(settings.address));
    // The spin box clamps to its range: a stored port of 0 would show, and be applied, as 1.
    port_->setValue(settings.port);
    certificate_->setText(QString::fromStdString(settings.certificateFile));
    key_->setText(QString::fromStdString(settings.keyFile));
}

RemoteAccessSettings RemoteAccessDialog::Fields() const
{
    RemoteAccessSettings s;
    s.on = on_->isChecked();
    // A choice of the list by its address; a typed one as typed.
    const int index = address_->findText(address_->currentText());
    s.address = (index >= 0 ? address_->itemData(index).toString() : address_->currentText().trimmed()).toStdString();
    s.port = port_->value();
    // A path of blanks only becomes empty, the same as no file.
    s.certificateFile = certificate_->text().trimmed().toStdString();
    s.keyFile = key_->text().trimmed().toStdString();
    return s;
}

void RemoteAccessDialog::ApplyFields()
{
    // ShowState takes any text here for a failure, so the last one must not outlive a new attempt.
    problem_.clear();
    remote_.Apply(Fields(), problem_);
    // Drawn again even if the listener ran during Apply, since problem_ may have been filled only
    // after that.
    ShowState();
}

void RemoteAccessDialog::Browse(QLineEdit* field, const QString& title)
{
    const QString file = QFileDialog::getOpenFileName(this, title, field->text(),
                                                      QStringLiteral("PEM files (*.pem *.crt *.key);;All files (*)"));
    // A cancelled dialog returns an empty name, and the field keeps its text. A chosen file only
    // fills the field until Apply.
    if (!file.isEmpty())
        field->setText(file);
}

void RemoteAccessDialog::ShowState()
{
    const std::string url = remote_.PairingUrl();
    // Without a URL the settings tell the two cases apart: switched on but not serving, or off.
    if (url.empty()) {
        url_->setText(remote_.Settings().on ? QStringLiteral("Not serving.")
                                            : QStringLiteral("The remote is off. Turn it on and press Apply."));
        qr_->setPixmap({});
    } else {
        url_->setText(QStringLiteral("Open this address on the tablet or phone, or scan the code; it pairs one "
                                     "device, then a new code is shown:\n\n") +
                      QString::fromStdString(url));
        qr_->setPixmap(QPixmap::fromImage(QrCode(url, kQrScale)));
    }
    const std::vector<RemoteDeviceRow> rows = remote_.Devices();
    // The list is rebuilt at each call, which drops the selection and may shift the rows, so
    // Revoke stays disabled until a row is picked again.
    devices_->clear();
    for (const RemoteDeviceRow& row : rows)
        devices_->addTopLevelItem(
            new QTreeWidgetItem({QString::fromStdString(row.name), WhenText(row.created), WhenText(row.lastUse)}));
    revoke_->setEnabled(false);
    const int connected = remote_.ConnectedCount();
    QString state = connected == 0   ? QStringLiteral("No remote connected.")
                    : connected == 1 ? QStringLiteral("1 remote connected.")
                                     : QStringLiteral("%1 remotes connected.").arg(connected);
    // A problem replaces the count. It is kept from the opening or the last apply, not asked for
    // anew, so listener calls go on showing it until the next apply.
    if (!problem_.empty())
        state = QStringLiteral("Cannot serve: ") + QString::fromStdString(problem_);
    state_->setText(state);
}
