#include "app/Console.h"

// The remote for a browser: its dialog, and the status lines when a page
// connects or leaves, so the person at the screen knows someone else edits.

void CConsole::SetRemoteAccess(IRemoteAccess* remote)
{
    remote_ = remote;
    if (remote_ == nullptr)
        return;
    remotePages_ = remote_->ConnectedCount();
    remote_->AddListener([this] {
        const int pages = remote_->ConnectedCount();
        if (pages == remotePages_)
            return;
        const bool more = pages > remotePages_;
        remotePages_ = pages;
        SetStatusLines(more ? "REMOTE CONNECTED" : "REMOTE LEFT",
                       std::to_string(pages) + (pages == 1 ? " remote" : " remotes"));
    });
}

void CConsole::ShowRemoteAccess()
{
    if (remote_ != nullptr)
        platform_.dialogs->RemoteAccess(*remote_);
}
