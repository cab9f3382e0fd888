#include "app/Console.h"

// The menu items that stand for a control of the window (LOAD, SAVE, the
// page selector) or for the window itself (Exit, About). Each is offered
// exactly while its control would take a click: not during a scan, whose
// input block holds the mouse back, nor during a transfer, whose progress
// dialog holds the window.

#ifndef TRX_VERSION
#define TRX_VERSION "1.0"
#endif

namespace {

struct PageCommand {
    int command;
    int page;
};

constexpr PageCommand kPageCommands[] = {
    {kCmdStatusView, kPageStatus},
    {kCmdEditView, kPageEdit},
    {kCmdInfoView, kPageInfo},
};

const PageCommand* PageOf(int command)
{
    for (const auto& entry : kPageCommands) {
        if (entry.command == command)
            return &entry;
    }
    return nullptr;
}

} // namespace

bool CConsole::ControlsTakeClicks() const
{
    return created_ && !destroyed_ && (inputBlock_ & kBlockMouse) == 0 && !session_.IsScanning() &&
           !transfers_.IsRunning();
}

bool CConsole::OnMenuCommand(int command)
{
    if (const PageCommand* page = PageOf(command)) {
        if (ControlsTakeClicks())
            ShowPage(page->page);
        return true;
    }
    switch (command) {
    case kCmdFileOpen:
        // "Open..." is the LOAD button's action: the button lights while it runs.
        if (ControlsTakeClicks())
            systemPanel_.LoadButton().SetValue(1.0f);
        return true;
    case kCmdFileSave:
        if (ControlsTakeClicks())
            systemPanel_.SaveButton().SetValue(1.0f);
        return true;
    case kCmdFileSaveAs:
        if (ControlsTakeClicks())
            SaveProjectAs();
        return true;
    case kCmdExportReport:
        if (ControlsTakeClicks())
            ExportReport();
        return true;
    case kCmdAppExit:
        // As the close box: a changed project is offered to be saved first.
        if (host_ != nullptr && ConfirmCloseProject())
            host_->Close();
        return true;
    case kCmdAppAbout:
        ShowAbout();
        return true;
    default:
        return false;
    }
}

std::optional<bool> CConsole::IsMenuCommandEnabled(int command) const
{
    if (PageOf(command) != nullptr)
        return ControlsTakeClicks();
    switch (command) {
    case kCmdFileOpen:
    case kCmdFileSave:
    case kCmdFileSaveAs:
        return ControlsTakeClicks();
    case kCmdExportReport:
        return ControlsTakeClicks() && platform_.reports != nullptr;
    case kCmdAppExit:
        return host_ != nullptr && !destroyed_;
    case kCmdAppAbout:
        return true;
    default:
        return std::nullopt;
    }
}

bool CConsole::IsCommandChecked(int command) const
{
    const PageCommand* page = PageOf(command);
    return page != nullptr && static_cast<int>(systemPanel_.PageSelector().GetValue()) == page->page;
}

void CConsole::SaveProjectAs()
{
    // SAVE's own action, its key lit while it runs, with no name offered.
    saveAsNew_ = true;
    systemPanel_.SaveButton().SetValue(1.0f);
    saveAsNew_ = false;
}

void CConsole::ShowPage(int page)
{
    // As a click on the selector's segment: the selector's handler switches.
    systemPanel_.PageSelector().SetValue(static_cast<float>(page));
}

void CConsole::ShowAbout()
{
    platform_.dialogs->About({"T:RX Editor", TRX_VERSION,
                              "An editor for a chain of DSP loudspeakers on one RS-232 line: it finds them, edits "
                              "their processing live and keeps whole installations in project files."});
}
