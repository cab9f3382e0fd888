/*
 * Builds the About dialog from the caller's program information and one table of licences.
 * Licences() drives the rows: each gets a button that hands its entry to ShowLicence(), which
 * loads the text through LicenceText() only when it is asked for. A new component therefore needs
 * just a table entry and its resource.
 */
#include "platform/qt/AboutDialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtGlobal>
#include <vector>

namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

const std::vector<AboutDialog::Licence>& AboutDialog::Licences()
{
    // Built once on first use and then shared by reference. The Qt entry shows the version of the
    // library loaded at run time, and the order here is the order of the rows.
    static const std::vector<Licence> licences{
        {QStringLiteral("T:RX Editor"), QStringLiteral("MIT License"), QStringLiteral(":/licences/trx-editor.txt")},
        {QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion())), QStringLiteral("GNU LGPL version 3"),
         QStringLiteral(":/licences/Qt.txt")},
        {QStringLiteral("DejaVu fonts"), QStringLiteral("Bitstream Vera Fonts licence"),
         QStringLiteral(":/licences/DejaVu.txt")},
        {QStringLiteral("DSEG7 font"), QStringLiteral("SIL Open Font License 1.1"),
         QStringLiteral(":/licences/DSEG7.txt")},
    };
    return licences;
}

QString AboutDialog::LicenceText(const Licence& licence)
{
    QFile file(licence.resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

AboutDialog::AboutDialog(const AboutInfo& info, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About %1").arg(Text(info.name)));
    auto* layout = new QVBoxLayout(this);

    // The label is rich text, so name and version are escaped: a "<" in them would otherwise start
    // a tag. Passing both to one arg() call also keeps a "%2" inside the name from being replaced.
    auto* title = new QLabel(
        QStringLiteral("<b>%1</b> %2").arg(Text(info.name).toHtmlEscaped(), Text(info.version).toHtmlEscaped()));
    title->setObjectName(QStringLiteral("aboutTitle"));
    QFont big = title->font();
    // A 10-point label font becomes 14 points.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    title->setFont(big);
    layout->addWidget(title);
    auto* summary = new QLabel(Text(info.summary));
    summary->setObjectName(QStringLiteral("aboutSummary"));
    summary->setWordWrap(true);
    layout->addWidget(summary);
    layout->addSpacing(8);

    auto* heading = new QLabel(QStringLiteral("This program and what it ships:"));
    layout->addWidget(heading);
    auto* grid = new QGridLayout;
    int row = 0;
    for (const Licence& licence : Licences()) {
        grid->addWidget(new QLabel(licence.component), row, 0);
        grid->addWidget(new QLabel(licence.licence), row, 1);
        auto* show = new QPushButton(QStringLiteral("Licence..."));
        // Numbered from 0 in table order, so moving an entry renames its button.
        show->setObjectName(QStringLiteral("licenceButton%1").arg(row));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // open a licence.
        show->setAutoDefault(false);
        // The entry is captured by value, so the slot does not depend on the loop's reference.
        connect(show, &QPushButton::clicked, this, [this, licence] { ShowLicence(licence); });
        grid->addWidget(show, row, 2);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The Close button has the reject role, so a click arrives as rejected and not as accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The dialog keeps the size its contents ask for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void AboutDialog::ShowLicence(const Licence& licence)
{
    // Lives on the stack: exec() blocks until it is closed, and its child widgets go with it.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("licenceDialog"));
    dialog.setWindowTitle(licence.component + QStringLiteral(" — ") + licence.licence);
    auto* layout = new QVBoxLayout(&dialog);
    // With the resource missing the text is empty and the dialog still opens.
    auto* text = new QPlainTextEdit(LicenceText(licence));
    text->setObjectName(QStringLiteral("licenceText"));
    text->setReadOnly(true);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setMinimumSize(640, 420);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.exec();
}
