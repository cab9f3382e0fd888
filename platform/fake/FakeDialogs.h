#pragma once

#include "platform/Dialogs.h"
#include "platform/fake/FakeProgressDialog.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

// Scripted dialogs: every question is recorded, and answered from the queue
// the test filled (or with the default answer when the queue is empty).
class FakeDialogs final : public IDialogs {
public:
    struct Message {
        std::string text;
        std::string caption;
        MessageButtons buttons = MessageButtons::Ok;
        MessageIcon icon = MessageIcon::None;
        std::string detail;
        // Asked with Save, Discard and Cancel.
        bool saveChanges = false;
    };
    struct FileRequest {
        bool save = false;
        std::string filter;
        std::string defaultExt;
        std::string defaultName;
        std::string folder;
        std::string title;
    };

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
    // Answered from messageAnswers: Yes stands for Save and No for Discard.
    MessageResult AskToSaveChanges(const std::string& text, const std::string& caption) override;
    bool AskReportDetails(ReportDetails& details) override;
    // Answered from eqImportAnswers, else applied.
    bool ConfirmEqImport(const EqImportPreview& preview) override;
    // Answered from contextMenuAnswers, else closed.
    std::optional<int> ContextMenu(const std::vector<MenuChoice>& entries) override;
    // Changed by the next of eqFitAnswers and predicted once; nothing there
    // (or nothing in it) cancels.
    bool FitEqToTarget(EqFitRequest& request, const std::function<EqFitPreview(const EqFitRequest&)>& predict) override;
    // Records the table; answered from projectSendAnswers (the rows to
    // override, or nothing for Cancel), else sent as shown.
    bool ConfirmProjectSend(ProjectSendTable& table) override;
    // Answered from textAnswers, else cancelled.
    std::optional<std::string> AskText(const std::string& caption, const std::string& prompt,
                                       const std::string& text) override;
    void About(const AboutInfo& info) override;
    bool Configuration(PortConfiguration& configuration) override;
    std::unique_ptr<IProgressDialog> CreateProgressDialog() override;

    // Answers, consumed in order. Without one a message box answers with its
    // first button (OK or Yes) and a file dialog or the configuration is
    // cancelled.
    std::deque<MessageResult> messageAnswers;
    std::deque<std::optional<std::string>> fileAnswers;
    // The index the user leaves the configuration dialog with, or nothing for
    // Cancel. -1 stands for "no entry selected".
    std::deque<std::optional<int>> configurationAnswers;
    // The device chosen for the selected entry with the next OK; an empty
    // path or none leaves the entry's device alone.
    std::deque<std::string> configurationDevices;
    // What the user leaves the report's details with, or nothing for
    // Cancel; without one the details are taken as shown.
    std::deque<std::optional<ReportDetails>> reportDetailsAnswers;

    std::vector<Message> messages;
    std::vector<FileRequest> fileRequests;
    std::vector<int> configurationShownWith;
    std::vector<PortConfiguration> configurationsShown;
    std::vector<AboutInfo> aboutShown;
    std::vector<ReportDetails> reportDetailsShown;
    std::deque<bool> eqImportAnswers;
    std::vector<EqImportPreview> eqImportsShown;
    std::deque<std::optional<int>> contextMenuAnswers;
    std::vector<std::vector<MenuChoice>> contextMenusShown;
    std::deque<std::optional<std::function<void(EqFitRequest&)>>> eqFitAnswers;
    std::vector<EqFitRequest> eqFitRequestsShown;
    std::vector<EqFitPreview> eqFitPreviewsShown;
    std::deque<std::optional<std::vector<int>>> projectSendAnswers;
    std::vector<ProjectSendTable> projectSendTables;
    std::deque<std::optional<std::string>> textAnswers;
    std::vector<std::string> textPrompts;
    // The last progress dialog made; it lives as long as its owner keeps it.
    FakeProgressDialog* progress = nullptr;
};
