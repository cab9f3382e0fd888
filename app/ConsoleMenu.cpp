#include "app/Console.h"

// The menu items of the files (New Project, Open..., Open Recent, Save, Save
// As...), of the page selector and of the window itself (Exit, About). Each
// is offered exactly while the controls would take a click: not during a
// scan, whose input block holds the mouse back, nor during a transfer,
// whose progress dialog holds the window. The system panel's LOAD and SAVE
// keys keep their own ways; the menu's items ask as desktop programs do.

#include <algorithm>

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
    if (OnSceneCommand(command))
        return true;
    if (const PageCommand* page = PageOf(command)) {
        if (ControlsTakeClicks())
            ShowPage(page->page);
        return true;
    }
    if (command >= kCmdRecentFirst && command <= kCmdRecentLast) {
        if (ControlsTakeClicks())
            OpenRecent(static_cast<std::size_t>(command - kCmdRecentFirst));
        return true;
    }
    switch (command) {
    case kCmdFileNew:
        if (ControlsTakeClicks())
            NewProject();
        return true;
    case kCmdFileOpen:
        if (ControlsTakeClicks())
            OpenProjectFromMenu();
        return true;
    case kCmdRecentRemoveMissing:
        recent_.RemoveMissing();
        return true;
    case kCmdRecentClear:
        recent_.Clear();
        return true;
    case kCmdFileSave:
        if (ControlsTakeClicks())
            SaveToOwnFile();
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
        // As the close box: a running transfer and a changed project ask first.
        if (host_ != nullptr && OnCloseRequest())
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
    if (const auto scene = IsSceneCommandEnabled(command))
        return scene;
    if (PageOf(command) != nullptr)
        return ControlsTakeClicks();
    if (command >= kCmdRecentFirst && command <= kCmdRecentLast) {
        // A file that has gone is shown greyed until it is removed.
        const std::vector<std::string> files = recent_.Files();
        const auto index = static_cast<std::size_t>(command - kCmdRecentFirst);
        return ControlsTakeClicks() && index < files.size() && CRecentProjects::Exists(files[index]);
    }
    switch (command) {
    case kCmdRecentRemoveMissing: {
        const std::vector<std::string> files = recent_.Files();
        return std::any_of(files.begin(), files.end(),
                           [](const std::string& f) { return !CRecentProjects::Exists(f); });
    }
    case kCmdRecentClear:
        return !recent_.Files().empty();
    case kCmdFileNew:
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

bool CConsole::IsCommandShown(int command) const
{
    if (const auto scene = IsSceneCommandShown(command))
        return *scene;
    if (command >= kCmdRecentFirst && command <= kCmdRecentLast)
        return static_cast<std::size_t>(command - kCmdRecentFirst) < recent_.Files().size();
    return true;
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
