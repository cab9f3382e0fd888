#pragma once

#include <optional>
#include <string>

enum class MessageIcon { None, Information, Exclamation, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageResult { Ok, Cancel, Yes, No };

// Modal dialogs of the window system. Filters use the "Text (*.ext)|*.ext||"
// form: pairs of a description and a pattern, separated by '|'.
class IDialogs {
public:
    virtual ~IDialogs() = default;

    virtual MessageResult MessageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                                     MessageIcon icon) = 0;

    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<std::string> OpenFile(const std::string& filter, const std::string& defaultExt) = 0;
    virtual std::optional<std::string> SaveFile(const std::string& filter, const std::string& defaultExt,
                                                const std::string& defaultName) = 0;

    // The configuration dialog: "COM1" ... "COM16", entry `portIndex`
    // preselected (none when outside 0..15). On OK, portIndex receives the
    // selected index (-1 when nothing is selected) and true is returned.
    virtual bool Configuration(int& portIndex) = 0;
};
