#include "app/Console.h"
#include "model/ParameterDescriptions.h"
#include "panels/ParameterControls.h"
#include "panels/StatusText.h"

#include <algorithm>
#include <array>

// The actions that reach beyond one control: mute and solo over the whole
// system, storing the user preset, the status lines and the information page.

namespace {

using E = CEditPanel;

constexpr const char* kStoreQuestion = "You are attempting to store the user preset  \ninto the selected device. Are "
                                       "you sure?  ";
constexpr const char* kEditorCaption = "Loudspeakers System Editor";

} // namespace

// ---------------------------------------------------------------- mute and solo

void CConsole::PressModeKey(ModeKey key, int i)
{
    if (i < 0 || i >= std::min(system_.GetFound(), system_.GetCount()))
        return;
    if (ShowIfNotScanned())
        return;
    // The icons, rows and keys follow the modes as the session tells them.
    session_.PressModeKey(key, i);
    // The mode the current loudspeaker has now, not the key's.
    if (i == systemPanel_.GetCurrent())
        ShowStatus(key == ModeKey::Mute ? E::kIdMute : E::kIdSolo);
}

bool CConsole::ShowIfNotScanned()
{
    // Records loaded without a scan: which loudspeaker each is for, nothing
    // knows, so nothing is sent until a scan says.
    if (system_.GetCount() == 0 || system_.HasDeviceId(0))
        return false;
    SetStatusLines("NOT SCANNED", "press SCAN");
    return true;
}

// ---------------------------------------------------------------- store

void CConsole::StorePreset()
{
    const MessageResult answer =
        platform_.dialogs->MessageBox(kStoreQuestion, kEditorCaption, MessageButtons::YesNo, MessageIcon::Exclamation);
    if (answer == MessageResult::Yes) {
        if (const auto last = session_.StorePreset()) {
            // Once both are on the line: where they went.
            const std::string where = system_.IsLinkOn() ? "group " + std::to_string(system_.GetCurrentGroup())
                                                         : system_.CurrentRecord()->info.Name();
            stored_.Watch(*last, [this, where] {
                if (!session_.IsScanning())
                    SetStatusLines("Stored in", where);
            });
        }
    }
    // Back to 0 whatever the answer; that notice starts no store.
    systemPanel_.StoreButton().UpdateValue(0.0f);
}

// ---------------------------------------------------------------- status text

void CConsole::ShowStatus(int id)
{
    // While a loudspeaker is loaded into the edit page its controls change
    // by the dozen and nothing is repainted: that says nothing to the user,
    // and lines changed then would not match the screen.
    if (statusText_ == 0 || !Redraw())
        return;
    const auto lines = StatusText(
        id, [this](int control) { return Value(control); },
        [this](int slot) { return system_.Record(slot).info.Name(); });
    if (!lines)
        return;
    if (systemPanel_.StatusLine1().GetText() != lines->line1)
        systemPanel_.StatusLine1().SetText(lines->line1);
    if (systemPanel_.StatusLine2().GetText() != lines->line2)
        systemPanel_.StatusLine2().SetText(lines->line2);
}

// ---------------------------------------------------------------- information page

void CConsole::ShowInfoPage()
{
    const int current = system_.GetCurrent();
    if (current < 0) {
        infoPanel_.ShowDataSheet();
        return;
    }
    const LoudspeakerData& record = system_.Record(current);
    infoPanel_.ShowLoudspeaker(system_.DeviceId(current), system_.GetCurrentGroup(), record.model, record.status);
}

// ---------------------------------------------------------------- double click

void CConsole::OnLButtonDblClk(unsigned, int x, int y)
{
    if (inputBlock_ & kBlockMouse)
        return;
    if (FindPanel(x, y) != &editPanel_)
        return;
    const int px = x - editPanel_.GetLeft();
    const int py = y - editPanel_.GetTop();
    // A dragged control with a neutral value (a band's 0 dB, no threshold)
    // goes back to it, as if the user had put it there.
    for (const ParameterControl& c : ParameterControls()) {
        const ParameterDescription& p = Describe(c.parameter);
        if (p.neutral < 0 || c.notice != ParameterNotice::Edited)
            continue;
        for (int k = 0; k < p.bands; ++k) {
            const int id = c.firstControl + k;
            CControl* control = editPanel_.Control(id);
            if (control == nullptr || !control->HitTest(px, py))
                continue;
            control->SetValue(static_cast<float>(p.toControl(p.neutral, LoudspeakerSettings{})));
            OnChildEdited(id);
            return;
        }
    }
}
