#pragma once

#include "comm/LineReplies.h"
#include "model/ParameterDescriptions.h"

#include <cstdint>
#include <string>

// What the system session tells the views of the system (the editor's pages,
// trx-ctl, a test standing for another client). Every call comes on the
// window thread, after the records changed; a listener reads what it shows
// from the session's records, never from what a notice carries. The
// defaults leave a notice unheard.
class ISessionListener {
public:
    virtual ~ISessionListener() = default;

    // One parameter of the record in `slot` changed (an edit from any
    // client, with LINK on once for each loudspeaker it reached).
    virtual void OnParameterChanged(int /*slot*/, ParameterId /*parameter*/, int /*band*/) {}
    // Many values of the record in `slot` at once: a block read from the
    // loudspeaker, RESET, PASTE, IMPORT, an undo or redo, A/B, the name,
    // the preset, the mode (mute and solo).
    virtual void OnRecordChanged(int /*slot*/) {}
    // Mute and solo: the mode of the loudspeaker in `slot`.
    virtual void OnModeChanged(int /*slot*/) {}
    // What the loudspeaker in `slot` reported of itself (its status bytes).
    virtual void OnIdentityChanged(int /*slot*/) {}
    // The loudspeaker in `slot` answered (told at every answer), or is now
    // shown offline (CLoudspeakerSystem::IsAnswering, IsShownOffline).
    virtual void OnAnsweringChanged(int /*slot*/) {}
    // The members were replaced: a scan emptied the system, or a project's
    // records took the slots; the current one may have changed with them.
    virtual void OnMembersChanged() {}
    // The loudspeaker in `slot` joined as the next member.
    virtual void OnMemberAdded(int /*slot*/) {}
    // Another loudspeaker is current (or the current one's group changed).
    virtual void OnCurrentChanged() {}
    // The scan's probe for `id` goes out; `blink` is the SCAN key's beat.
    virtual void OnScanProbe(std::uint8_t /*id*/, int /*blink*/) {}
    // The scan ended, with the members it found.
    virtual void OnScanEnded() {}
    // A status reply of the member in `slot` (the meters and lamps).
    virtual void OnStatus(int /*slot*/, const line::StatusReply& /*reply*/) {}
    // The line went away, came back, connected in the background, could
    // not be opened, or refused its settings (CSystemSession::LineEvent).
    virtual void OnLineEvent(int /*event*/) {}
    // The line was brought into use on a port (or that was tried), or was
    // let go: CSystemSession::Connect and Shutdown.
    virtual void OnLineTaken() {}
    // A scene was recalled, from whichever client: its name for the status lines.
    virtual void OnSceneRecalled(const std::string& /*name*/) {}
};
