#include "platform/qt/ConfigurationDialog.h"

#include "platform/qt/DialogUnits.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

ConfigurationDialog::ConfigurationDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("configurationDialog"));
    setWindowTitle(QStringLiteral("  Configuration"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(DialogUnits(0, 0, 144, 76).size());

    auto* group = new QGroupBox(QStringLiteral(" RS-232 "), this);
    group->setGeometry(DialogUnits(7, 3, 130, 35));

    auto* label = new QLabel(QStringLiteral("Port:"), this);
    label->setObjectName(QStringLiteral("portLabel"));
    label->setGeometry(DialogUnits(19, 18, 31, 11));

    ports_ = new QComboBox(this);
    ports_->setObjectName(QStringLiteral("portList"));
    for (int i = 1; i <= kPortCount; ++i)
        ports_->addItem(QStringLiteral("COM%1").arg(i));
    ports_->setMaxVisibleItems(kPortCount);
    const QRect comboRect = DialogUnits(70, 16, 54, 12);
    ports_->setGeometry(comboRect.x(), comboRect.y() - 2, comboRect.width(), ports_->sizeHint().height());
    label->setBuddy(ports_);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(DialogUnits(30, 55, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setGeometry(DialogUnits(87, 55, 50, 14));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    ports_->setFocus();
}

void ConfigurationDialog::SetPortIndex(int index)
{
    ports_->setCurrentIndex(index >= 0 && index < kPortCount ? index : -1);
}

int ConfigurationDialog::PortIndex() const
{
    return ports_->currentIndex();
}
