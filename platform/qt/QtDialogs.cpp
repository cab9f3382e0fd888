/*
 * Puts the program's questions to the user through modal Qt dialogs and turns the outcome into the
 * program's own types. Most methods build a dialog on the stack under parent_, block in exec() and
 * read the result before the dialog is destroyed. Refusing a dialog gives no path, false or a
 * Cancel answer, and structures passed in for editing are written only after acceptance. Message
 * texts and form fields cross as UTF-8, while file paths and folders use Qt's file name encoding
 * in both directions.
 */
#include "platform/qt/QtDialogs.h"

#include "platform/qt/AboutDialog.h"
#include "platform/qt/ConfigurationDialog.h"
#include "platform/qt/EqImportDialog.h"
#include "platform/qt/QtProgressDialog.h"
#include "platform/qt/RemoteAccessDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <vector>

namespace {

// The return after the switch catches a value outside the enumeration; such a box simply has no
// icon.
QMessageBox::Icon IconOf(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None:
        return QMessageBox::NoIcon;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Exclamation:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

struct ButtonSet {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::StandardButton escapeButton; // NoButton: Escape does nothing
};

// Ok alone is its own escape button, so closing that box also answers Ok. For Yes/No no escape
// button is named, and DetailedMessageBox then leaves the matter to Qt.
ButtonSet ButtonsOf(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
    case MessageButtons::OkCancel:
        return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel};
    case MessageButtons::YesNo:
        return {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::NoButton};
    case MessageButtons::YesNoCancel:
        return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::Cancel};
    }
    return {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
}

// Works in two steps: a known button maps directly, and only when there is none does the set of
// buttons decide. Qt reports NoButton if nothing was clicked, which gives Ok for an Ok box, No for
// Yes/No and Cancel for the other two.
MessageResult ResultOf(QMessageBox::StandardButton button, MessageButtons buttons)
{
    switch (button) {
    case QMessageBox::Ok:
        return MessageResult::Ok;
    case QMessageBox::Yes:
        return MessageResult::Yes;
    case QMessageBox::No:
        return MessageResult::No;
    case QMessageBox::Cancel:
        return MessageResult::Cancel;
    default:
        break;
    }
    // Closed some other way: what Escape would have answered.
    switch (buttons) {
    case MessageButtons::Ok:
        return MessageResult::Ok;
    case MessageButtons::YesNo:
        return MessageResult::No;
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel:
        break;
    }
    return MessageResult::Cancel;
}

// Qt and WithDefaultExtension both add the dot themselves, so leading dots are removed: " .txt"
// becomes "txt", and "." becomes empty, meaning no default. Dots further in stay, as in "tar.gz".
QString Extension(const std::string& defaultExt)
{
    QString ext = QString::fromStdString(defaultExt).trimmed();
    while (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return ext;
}

// Gives the bytes in the encoding Qt uses for file names, the reverse of the decodeName calls
// here. Do not swap it for toStdString() on the path, which would yield UTF-8 whatever that
// encoding is.
std::string LocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A folder that went away since it was last used, or none yet, opens the
// dialog in the user's documents rather than wherever the program started.
void OpenIn(QFileDialog& dialog, const std::string& folder)
{
    const QString dir = QFile::decodeName(folder.c_str());
    // isDir() is false for a missing path and also for one that names a file, so both take the
    // fallback.
    dialog.setDirectory(!dir.isEmpty() && QFileInfo(dir).isDir() ? dir : QtDialogs::DocumentsFolder());
}

QString TitleOf(const std::string& title, const QString& otherwise)
{
    return title.empty() ? otherwise : QString::fromStdString(title);
}

} // namespace

// The empty detail leaves the informative text unset.
MessageResult QtDialogs::MessageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                                    MessageIcon icon)
{
    return DetailedMessageBox(text, {}, caption, buttons, icon);
}

MessageResult QtDialogs::DetailedMessageBox(const std::string& text, const std::string& detail,
                                            const std::string& caption, MessageButtons buttons, MessageIcon icon)
{
    const ButtonSet set = ButtonsOf(buttons);
    QMessageBox box(IconOf(icon), QString::fromStdString(caption), QString::fromStdString(text), set.buttons, parent_);
    box.setObjectName(QStringLiteral("messageBox"));
    // Without this Qt guesses the format, and a text that looks like markup would be rendered
    // instead of shown as written.
    box.setTextFormat(Qt::PlainText);
    if (!detail.empty())
        box.setInformativeText(QString::fromStdString(detail).toHtmlEscaped());
    box.setDefaultButton(set.defaultButton);
    if (set.escapeButton != QMessageBox::NoButton)
        box.setEscapeButton(set.escapeButton);
    box.exec();
    // The buttons are passed along too, because ResultOf needs them when no button was clicked.
    return ResultOf(box.standardButton(box.clickedButton()), buttons);
}

QStringList QtDialogs::ConvertFilter(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        if (description.isEmpty() && patterns.isEmpty())
            break; // the closing "||"
        // The window system separates patterns with ';', Qt with spaces;
        // "*.*" means every file, also those without a dot.
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Skipping empty parts matters for "*.txt; *.asc", where the replaced semicolon leaves two
        // spaces in a row.
        QStringList list = patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString& p : list) {
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        // Qt takes the patterns from the parentheses, so they must be the
        // real ones whatever the description shows.
        static const QRegularExpression trailingParens(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
        // Only the last group goes: "Text (old) (*.txt)" keeps "Text (old)". A description that
        // was nothing but parentheses ends up empty and takes the patterns as its name.
        description.remove(trailingParens);
        if (description.isEmpty())
            description = list.join(QLatin1Char(' '));
        // Both values go into one arg() call, so a "%2" inside a description is not mistaken for
        // the second placeholder.
        result << QStringLiteral("%1 (%2)").arg(description, list.join(QLatin1Char(' ')));
    }
    return result;
}

// "plan" with "txt" becomes "plan.txt". Whatever follows the last dot of the name counts as an
// extension, so "plan.v2" is returned as it is.
QString QtDialogs::WithDefaultExtension(const QString& path, const std::string& defaultExt)
{
    const QString ext = Extension(defaultExt);
    if (ext.isEmpty() || path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + ext;
}

std::optional<std::string> QtDialogs::OpenFile(const std::string& filter, const std::string& defaultExt,
                                               const std::string& folder)
{
    // The request is filled by position: title, filter, extension, name, folder. All are strings,
    // so a changed member order would compile and mix them up. The empty title selects the
    // standard one.
    return ChooseOpenFile({{}, filter, defaultExt, {}, folder});
}

std::optional<std::string> QtDialogs::SaveFile(const std::string& filter, const std::string& defaultExt,
                                               const std::string& defaultName, const std::string& folder)
{
    return ChooseSaveFile({{}, filter, defaultExt, defaultName, folder});
}

// The system may name a documents folder that does not exist, so it is checked before use; the
// home folder is the fallback.
QString QtDialogs::DocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

std::optional<std::string> QtDialogs::ChooseOpenFile(const FileDialogRequest& request)
{
    QFileDialog dialog(parent_);
    dialog.setObjectName(QStringLiteral("openFileDialog"));
    dialog.setWindowTitle(TitleOf(request.title, QStringLiteral("Open")));
    // Set ahead of the other properties, as Qt asks for this option, since it decides which kind
    // of dialog receives them.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(ConvertFilter(request.filter));
    dialog.setDefaultSuffix(Extension(request.defaultExt));
    OpenIn(dialog, request.folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // The list is a temporary that lives until the end of this statement, long enough for
    // LocalPath to copy the name. The check above guarantees a first element.
    return LocalPath(dialog.selectedFiles().constFirst());
}

std::optional<std::string> QtDialogs::ChooseSaveFile(const FileDialogRequest& request)
{
    QFileDialog dialog(parent_);
    dialog.setObjectName(QStringLiteral("saveFileDialog"));
    dialog.setWindowTitle(TitleOf(request.title, QStringLiteral("Save As")));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Unlike opening, saving must accept a name that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(ConvertFilter(request.filter));
    dialog.setDefaultSuffix(Extension(request.defaultExt));
    OpenIn(dialog, request.folder);
    // Done after OpenIn, so a bare name is placed in the folder that was just opened.
    if (!request.defaultName.empty())
        dialog.selectFile(QFile::decodeName(request.defaultName.c_str()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // Qt has normally applied the default suffix already; the name then has an extension and
    // passes through unchanged.
    return LocalPath(WithDefaultExtension(dialog.selectedFiles().constFirst(), request.defaultExt));
}

// Needs a box of its own because Save and Discard are not among the button sets of ButtonsOf.
// Enter saves and Escape cancels.
MessageResult QtDialogs::AskToSaveChanges(const std::string& text, const std::string& caption)
{
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent_);
    box.setObjectName(QStringLiteral("messageBox"));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Save:
        return MessageResult::Save;
    case QMessageBox::Discard:
        return MessageResult::Discard;
    // Closing the box without a choice counts as Cancel, so it is never reported as permission to
    // discard.
    default:
        return MessageResult::Cancel;
    }
}

// The details serve as both starting values and result. The edits work on copies, and nothing is
// written back unless the dialog is accepted.
bool QtDialogs::AskReportDetails(ReportDetails& details)
{
    QDialog dialog(parent_);
    dialog.setObjectName(QStringLiteral("reportDetailsDialog"));
    dialog.setWindowTitle(QStringLiteral("Export Report"));
    auto* intro = new QLabel(QStringLiteral("The report's first page names the installation:"), &dialog);
    auto* form = new QFormLayout;
    // Ties a row's label and object name to the string it edits, so a further row needs just one
    // more entry in the table.
    struct Field {
        const char* label;
        const char* name;
        std::string* value;
    };
    // The ampersand marks the shortcut letter that moves the focus to the row's edit, so the
    // letters should stay distinct.
    const Field fields[] = {
        {"&Project:", "project", &details.project},
        {"&Venue:", "venue", &details.venue},
        {"&Installer:", "installer", &details.installer},
        {"&Client:", "client", &details.client},
    };
    // Filled in the order of the fields; the write-back loop pairs the two by index.
    std::vector<QLineEdit*> edits;
    for (const Field& field : fields) {
        auto* edit = new QLineEdit(QString::fromStdString(*field.value), &dialog);
        edit->setObjectName(QString::fromLatin1(field.name));
        edit->setMinimumWidth(320);
        form->addRow(QString::fromLatin1(field.label), edit);
        edits.push_back(edit);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // Changes the caption only. The button keeps its accepting role, so it still raises accepted.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Continue..."));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Surrounding blanks are dropped: " Hall " is stored as "Hall", and a field of blanks alone
    // becomes empty.
    for (std::size_t i = 0; i < edits.size(); ++i)
        *fields[i].value = edits[i]->text().trimmed().toStdString();
    return true;
}

// The dialog's graph refers to the preview rather than copying it, which holds here because the
// dialog is gone before the method returns.
bool QtDialogs::ConfirmEqImport(const EqImportPreview& preview)
{
    EqImportDialog dialog(preview, parent_);
    return dialog.exec() == QDialog::Accepted;
}

void QtDialogs::About(const AboutInfo& info)
{
    AboutDialog dialog(info, parent_);
    dialog.exec();
}

// The dialog starts from the caller's values, which are replaced as a whole on acceptance and left
// untouched otherwise.
bool QtDialogs::Configuration(PortConfiguration& configuration)
{
    ConfigurationDialog dialog(parent_);
    dialog.SetConfiguration(configuration);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    configuration = dialog.Configuration();
    return true;
}

void QtDialogs::RemoteAccess(IRemoteAccess& remote)
{
    RemoteAccessDialog dialog(remote, parent_);
    dialog.exec();
}

// Unlike the other dialogs this one is not run here: the caller receives ownership and decides how
// long it lives.
std::unique_ptr<IProgressDialog> QtDialogs::CreateProgressDialog()
{
    return std::make_unique<QtProgressDialog>(parent_);
}
