/*
 * Plays the user for code that opens dialogs. A call first records what it was asked, then takes
 * the front of the matching answer queue, or falls back to a fixed answer when that queue is
 * empty. Recording comes before any change to the caller's object, so a test sees what was shown
 * and not what came back. The plain open and save calls pass through their request-taking forms,
 * and the plain message box through the detailed one, so each kind is recorded in one place.
 * Queues must be filled before the call that uses them, since nothing here waits.
 */
#include "platform/fake/FakeDialogs.h"

MessageResult FakeDialogs::MessageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                                      MessageIcon icon)
{
    return DetailedMessageBox(text, {}, caption, buttons, icon);
}

MessageResult FakeDialogs::DetailedMessageBox(const std::string& text, const std::string& detail,
                                              const std::string& caption, MessageButtons buttons, MessageIcon icon)
{
    messages.push_back({text, caption, buttons, icon, detail});
    if (!messageAnswers.empty()) {
        // Save questions draw from this same queue, so a test queues the answers to both kinds in
        // the order the program will ask.
        const MessageResult answer = messageAnswers.front();
        messageAnswers.pop_front();
        return answer;
    }
    switch (buttons) {
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel:
        return MessageResult::Yes;
    case MessageButtons::Ok:
    case MessageButtons::OkCancel:
        break;
    }
    return MessageResult::Ok;
}

std::optional<std::string> FakeDialogs::OpenFile(const std::string& filter, const std::string& defaultExt,
                                                 const std::string& folder)
{
    // The request is filled by position, so its fields must keep their order; the default name
    // stays empty because opening has none.
    return ChooseOpenFile({{}, filter, defaultExt, {}, folder});
}

std::optional<std::string> FakeDialogs::SaveFile(const std::string& filter, const std::string& defaultExt,
                                                 const std::string& defaultName, const std::string& folder)
{
    return ChooseSaveFile({{}, filter, defaultExt, defaultName, folder});
}

namespace {

// Takes the next file answer, shared by open and save dialogs. An empty queue and a queued nullopt
// both read as Cancel, but only the latter uses up an entry.
std::optional<std::string> NextFile(std::deque<std::optional<std::string>>& answers)
{
    if (answers.empty())
        return std::nullopt;
    // Copied out before the pop, which destroys the queue's own element.
    auto answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace

std::optional<std::string> FakeDialogs::ChooseOpenFile(const FileDialogRequest& r)
{
    fileRequests.push_back({false, r.filter, r.defaultExt, {}, r.folder, r.title});
    return NextFile(fileAnswers);
}

std::optional<std::string> FakeDialogs::ChooseSaveFile(const FileDialogRequest& r)
{
    fileRequests.push_back({true, r.filter, r.defaultExt, r.defaultName, r.folder, r.title});
    return NextFile(fileAnswers);
}

MessageResult FakeDialogs::AskToSaveChanges(const std::string& text, const std::string& caption)
{
    messages.push_back({text, caption, MessageButtons::YesNoCancel, MessageIcon::Exclamation, {}, true});
    // The default is already a save choice and skips the translation that a queued Yes or No needs
    // below.
    if (messageAnswers.empty())
        return MessageResult::Save;
    const MessageResult answer = messageAnswers.front();
    messageAnswers.pop_front();
    return AsSaveChoice(answer);
}

bool FakeDialogs::ConfirmEqImport(const EqImportPreview& preview)
{
    eqImportsShown.push_back(preview);
    if (eqImportAnswers.empty())
        return true;
    const bool answer = eqImportAnswers.front();
    eqImportAnswers.pop_front();
    return answer;
}

std::optional<int> FakeDialogs::ContextMenu(const std::vector<MenuChoice>& entries)
{
    contextMenusShown.push_back(entries);
    if (contextMenuAnswers.empty())
        return std::nullopt;
    const std::optional<int> answer = contextMenuAnswers.front();
    contextMenuAnswers.pop_front();
    return answer;
}

bool FakeDialogs::FitEqToTarget(EqFitRequest& request, const std::function<EqFitPreview(const EqFitRequest&)>& predict)
{
    // A copy from before the edit, so the request as offered can be compared with the one
    // predicted.
    eqFitRequestsShown.push_back(request);
    if (eqFitAnswers.empty())
        return false;
    const auto answer = eqFitAnswers.front();
    eqFitAnswers.pop_front();
    if (!answer)
        return false;
    (*answer)(request);
    // Predicts from the edited request; a cancelled dialog returns earlier and leaves no preview.
    eqFitPreviewsShown.push_back(predict(request));
    return true;
}

bool FakeDialogs::ConfirmProjectSend(ProjectSendTable& table)
{
    // The copy is taken before any row is marked, so overrides chosen below don't show in it.
    projectSendTables.push_back(table);
    if (projectSendAnswers.empty())
        return true;
    const std::optional<std::vector<int>> answer = projectSendAnswers.front();
    projectSendAnswers.pop_front();
    if (!answer)
        return false;
    for (const int row : *answer) {
        // Rows outside the table are skipped: with three rows, an answer of {0, 5} overrides row 0
        // only and the send still goes ahead.
        if (row >= 0 && static_cast<std::size_t>(row) < table.rows.size())
            table.rows[static_cast<std::size_t>(row)].overridden = true;
    }
    return true;
}

std::optional<std::string> FakeDialogs::AskText(const std::string& /*caption*/, const std::string& prompt,
                                                const std::string& /*text*/)
{
    // Only the prompt is kept; a queued answer replaces the offered text whole.
    textPrompts.push_back(prompt);
    if (textAnswers.empty())
        return std::nullopt;
    std::optional<std::string> answer = textAnswers.front();
    textAnswers.pop_front();
    return answer;
}

bool FakeDialogs::AskReportDetails(ReportDetails& details)
{
    reportDetailsShown.push_back(details);
    if (reportDetailsAnswers.empty())
        return true;
    const std::optional<ReportDetails> answer = reportDetailsAnswers.front();
    reportDetailsAnswers.pop_front();
    if (!answer)
        return false;
    // Replaces all the details at once; on Cancel the caller's stay as they were.
    details = *answer;
    return true;
}

void FakeDialogs::About(const AboutInfo& info)
{
    aboutShown.push_back(info);
}

bool FakeDialogs::Configuration(PortConfiguration& configuration)
{
    configurationShownWith.push_back(configuration.portIndex);
    configurationsShown.push_back(configuration);
    if (configurationAnswers.empty())
        return false;
    const std::optional<int> answer = configurationAnswers.front();
    configurationAnswers.pop_front();
    if (!answer)
        return false;
    configuration.portIndex = *answer;
    std::string device;
    // Each OK uses up one queued device, even when the index turns out to be unlisted; a Cancel
    // has returned by now and uses none.
    if (!configurationDevices.empty()) {
        device = configurationDevices.front();
        configurationDevices.pop_front();
    }
    // An index of -1 is still stored and accepted, but it must not reach the device array.
    const bool listed = *answer >= 0 && *answer < PortConfiguration::kPorts;
    if (listed && !device.empty())
        configuration.devices[static_cast<std::size_t>(*answer)] = device;
    return true;
}

std::unique_ptr<IProgressDialog> FakeDialogs::CreateProgressDialog()
{
    auto dialog = std::make_unique<FakeProgressDialog>();
    // A borrowed pointer: the caller owns the dialog, and nothing resets this when the dialog is
    // destroyed.
    progress = dialog.get();
    return dialog;
}
