#pragma once

#include "platform/RemoteAccess.h"
#include "platform/SerialDevice.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class MessageIcon { None, Information, Exclamation, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageResult { Ok, Cancel, Yes, No, Save, Discard };

// What the configuration dialog shows and, on OK, gives back.
struct PortConfiguration {
    static constexpr int kPorts = 16;
    // The entry of "COM1" ... "COM16" selected, zero-based; outside 0..15
    // nothing is preselected, and -1 comes back when nothing is selected.
    int portIndex = 0;
    // The device each entry stands for; on OK with the user's choices.
    std::array<std::string, kPorts> devices;
    // The serial devices present on the machine, offered for the selected entry.
    std::vector<SerialDeviceInfo> present;
};

// The transfer progress dialog: modal, a line of text, one bar and a Cancel
// button. It closes only by End: the Cancel button, its close box, Alt+F4
// and Escape call the cancel handler, which decides. Open returns at once,
// so the window thread goes on with posted work, timers and the line while
// the dialog is up; only input to the main window is held back (its close
// box still reaches it).
class IProgressDialog {
public:
    virtual ~IProgressDialog() = default;

    // The caption from the next Open on.
    virtual void SetTitle(const std::string& title) = 0;
    // The line above the bar, at once.
    virtual void SetText(const std::string& text) = 0;
    // Called on the window thread when the user asks to cancel.
    virtual void SetCancelHandler(std::function<void()> onCancel) = 0;
    virtual void Open() = 0;
    virtual bool IsOpen() const = 0;

    virtual void SetRange(int low, int high) = 0;
    virtual void SetStep(int step) = 0;
    virtual void SetPos(int position) = 0;
    // Advances by one step, stopping at the top of the range.
    virtual void StepIt() = 0;
    virtual int GetPos() const = 0;

    // Closes the dialog with its result: 0 transfer complete, 1 cancelled or failed.
    virtual void End(int result) = 0;
};

// What a file dialog is for and where it starts: its title says what the
// file is for ("Export Report"); the filter and extension as for OpenFile;
// the name offered; the folder it opens in (none: the user's documents).
struct FileDialogRequest {
    std::string title;
    std::string filter;
    std::string defaultExt;
    std::string defaultName;
    std::string folder;
};

// What the report's first page says of the installation, asked in the
// export dialog; the editor remembers the last answers.
struct ReportDetails {
    std::string project;
    std::string venue;
    std::string installer;
    std::string client;
};

// What the about box says of the program; the licences of what it ships are
// the about box's own.
struct AboutInfo {
    std::string name;
    std::string version;
    std::string summary;
};

// What an import of equaliser filters would do, shown before it is applied:
// the list's curve and the bands' curve in dB at the graph's frequencies
// (20 Hz to 20 kHz, evenly in log frequency), how far apart they are, the
// bands and the filters left out.
struct EqImportPreview {
    std::string file;
    std::vector<double> imported;
    std::vector<double> fitted;
    double largestDifferenceDb = 0.0;
    double rmsDifferenceDb = 0.0;
    std::vector<std::string> bands;
    std::vector<std::string> leftOut;
};

// Modal dialogs of the window system. Filters use the "Text (*.ext)|*.ext||"
// form: pairs of a description and a pattern, separated by '|'.
class IDialogs {
public:
    virtual ~IDialogs() = default;

    virtual MessageResult MessageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                                     MessageIcon icon) = 0;
    // The same box with a second line under the text, smaller: the details
    // (a file's name and why the system refused it).
    virtual MessageResult DetailedMessageBox(const std::string& text, const std::string& detail,
                                             const std::string& caption, MessageButtons buttons, MessageIcon icon) = 0;

    // The chosen path, or nothing when the user cancelled. The dialog opens
    // in `folder` when it is given and exists.
    virtual std::optional<std::string> OpenFile(const std::string& filter, const std::string& defaultExt,
                                                const std::string& folder = {}) = 0;
    virtual std::optional<std::string> SaveFile(const std::string& filter, const std::string& defaultExt,
                                                const std::string& defaultName, const std::string& folder = {}) = 0;

    // The file dialogs with a title of their own. Where a platform has no
    // titles they are the plain ones above.
    virtual std::optional<std::string> ChooseOpenFile(const FileDialogRequest& request)
    {
        return OpenFile(request.filter, request.defaultExt, request.folder);
    }
    virtual std::optional<std::string> ChooseSaveFile(const FileDialogRequest& request)
    {
        return SaveFile(request.filter, request.defaultExt, request.defaultName, request.folder);
    }

    // The question before changes would be lost: Save, Discard or Cancel.
    // Where a platform has no such buttons, Yes, No and Cancel stand for them.
    virtual MessageResult AskToSaveChanges(const std::string& text, const std::string& caption)
    {
        return AsSaveChoice(MessageBox(text, caption, MessageButtons::YesNoCancel, MessageIcon::Exclamation));
    }
    // Yes and No of a box without Save and Discard buttons, read as those.
    static MessageResult AsSaveChoice(MessageResult answer)
    {
        switch (answer) {
        case MessageResult::Yes:
        case MessageResult::Save:
            return MessageResult::Save;
        case MessageResult::No:
        case MessageResult::Discard:
            return MessageResult::Discard;
        default:
            return MessageResult::Cancel;
        }
    }

    // The report's installation details, shown filled with `details`; true
    // on OK with the user's answers in it. Without such a dialog the details
    // stay as they are.
    virtual bool AskReportDetails(ReportDetails& /*details*/) { return true; }

    // Edit > Import EQ Filters...: the preview; true when the user applies
    // it. Without such a dialog it is applied as fitted.
    virtual bool ConfirmEqImport(const EqImportPreview& /*preview*/) { return true; }

    // Help > About...: the program, its version, and the licences of what
    // it ships, each with its text.
    virtual void About(const AboutInfo& info) = 0;

    // The configuration dialog: "COM1" ... "COM16" with their devices, and
    // the present devices to choose from. True on OK, with the choices in
    // `configuration`; on Cancel it is left as it was.
    virtual bool Configuration(PortConfiguration& configuration) = 0;

    // Settings > Remote Access...: the remote's settings, its pairing
    // address and code, the paired devices; acts on `remote` while open.
    // Without such a dialog nothing is shown.
    virtual void RemoteAccess(IRemoteAccess& /*remote*/) {}

    // The main window keeps one for its whole life.
    virtual std::unique_ptr<IProgressDialog> CreateProgressDialog() = 0;
};
