#pragma once

#include "comm/LineReplies.h"
#include "model/ParameterDescriptions.h"

#include <cstdint>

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
    // The loudspeaker in `slot` answers again, stopped answering or is now
    // shown offline (CLoudspeakerSystem::IsAnswering, IsShownOffline).
    virtual void OnAnsweringChanged(int /*slot*/) {}
    // Which slots are members changed (a scan cleared or added one, a
    // project was loaded); the current one may have changed with them.
    virtual void OnMembersChanged() {}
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
    // An edit for the loudspeakers in these slots did not go on the line
    // (the line is lost): it is kept and sent when the line is back.
    virtual void OnEditKept() {}
};
