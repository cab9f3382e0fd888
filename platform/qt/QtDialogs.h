#pragma once

#include "platform/Dialogs.h"

#include <QString>
#include <QStringList>

class QWidget;

// The program's modal dialogs over Qt Widgets, centred on the main window
// once it exists. Every dialog has an objectName so that a driving test can
// find it among the top-level widgets.
class QtDialogs final : public IDialogs {
public:
    void SetParentWindow(QWidget* parent) { parent_ = parent; }

    MessageResult MessageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                             MessageIcon icon) override;
    MessageResult DetailedMessageBox(const std::string& text, const std::string& detail, const std::string& caption,
                                     MessageButtons buttons, MessageIcon icon) override;
    std::optional<std::string> OpenFile(const std::string& filter, const std::string& defaultExt,
                                        const std::string& folder = {}) override;
    std::optional<std::string> SaveFile(const std::string& filter, const std::string& defaultExt,
                                        const std::string& defaultName, const std::string& folder = {}) override;
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest& request) override;
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest& request) override;
    MessageResult AskToSaveChanges(const std::string& text, const std::string& caption) override;
    bool AskReportDetails(ReportDetails& details) override;
    bool ConfirmEqImport(const EqImportPreview& preview) override;
    void About(const AboutInfo& info) override;
    bool Configuration(PortConfiguration& configuration) override;
    void RemoteAccess(IRemoteAccess& remote) override;
    std::unique_ptr<IProgressDialog> CreateProgressDialog() override;

    // "Desc (*.a)|*.a|All (*.*)|*.*||" to Qt's "Desc (*.a)", "All (*)".
    static QStringList ConvertFilter(const std::string& filter);
    // The path with ".ext" appended when its file name has no extension.
    static QString WithDefaultExtension(const QString& path, const std::string& defaultExt);
    // Where a file dialog given no folder opens: the user's documents
    // folder, or the home folder where there is none.
    static QString DocumentsFolder();

private:
    QWidget* parent_ = nullptr;
};
