/*
 * Stands in for the user at the dialogs and returns at once. A message, file or configuration
 * request is first recorded, then answered from the front of a queue filled beforehand, with a
 * default when that queue is empty. Both message boxes draw on one queue, and opening and saving
 * share another, so answers must be queued in the order the calls come.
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
    fileRequests.push_back({false, filter, defaultExt, {}, folder});
    if (fileAnswers.empty())
        return std::nullopt;
    // The entry taken may itself be nullopt: a scripted Cancel, which uses up its place in the
    // queue.
    auto answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

std::optional<std::string> FakeDialogs::SaveFile(const std::string& filter, const std::string& defaultExt,
                                                 const std::string& defaultName, const std::string& folder)
{
    fileRequests.push_back({true, filter, defaultExt, defaultName, folder});
    if (fileAnswers.empty())
        return std::nullopt;
    auto answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

void FakeDialogs::About(const AboutInfo& info)
{
    aboutShown.push_back(info);
}

bool FakeDialogs::Configuration(PortConfiguration& configuration)
{
    configurationShownWith.push_back(configuration.portIndex);
    // Copied before the answer is applied, so the record keeps what the dialog was opened with.
    configurationsShown.push_back(configuration);
    if (configurationAnswers.empty())
        return false;
    const std::optional<int> answer = configurationAnswers.front();
    configurationAnswers.pop_front();
    if (!answer)
        return false;
    configuration.portIndex = *answer;
    std::string device;
    if (!configurationDevices.empty()) {
        // Each OK takes a device, even one that selects no entry: after -1 with a path queued,
        // that path is dropped and portIndex becomes -1. A Cancel returned earlier and takes none.
        device = configurationDevices.front();
        configurationDevices.pop_front();
    }
    const bool listed = *answer >= 0 && *answer < PortConfiguration::kPorts;
    if (listed && !device.empty())
        configuration.devices[static_cast<std::size_t>(*answer)] = device;
    return true;
}

std::unique_ptr<IProgressDialog> FakeDialogs::CreateProgressDialog()
{
    auto dialog = std::make_unique<FakeProgressDialog>();
    // A plain pointer beside the caller's ownership; it dangles once the caller destroys the
    // dialog.
    progress = dialog.get();
    return dialog;
}
