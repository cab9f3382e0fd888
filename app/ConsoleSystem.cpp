#include "app/Console.h"
#include "comm/Frames.h"
#include "model/MuteSolo.h"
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

// Pages of the store command and the memory location of the user preset.
constexpr std::uint8_t kStoreSettingsPage = 0x02;
constexpr std::uint8_t kStoreInfoPage = 0x01;
constexpr std::uint8_t kUserPresetLocation = 1;

// A double click puts these back to their neutral value.
constexpr float kGainZeroDb = 18.0f;
constexpr float kThresholdOff = 0.0f;

} // namespace

// ---------------------------------------------------------------- mute and solo

void CConsole::PressModeKey(ModeKey key, int i)
{
    const int found = std::min(foundCount_, systemPanel_.GetCount());
    if (i < 0 || i >= found)
        return;
    std::array<std::int32_t, kMaxLoudspeakers> modes{};
    for (int j = 0; j < found; ++j)
        modes[static_cast<std::size_t>(j)] = systemPanel_.GetLoudspeaker(j).Data().mode;
    int soloCount = systemPanel_.GetSoloCount();
    const std::span<std::int32_t> found_modes(modes.data(), static_cast<std::size_t>(found));
    const std::vector<mutesolo::Message> sent =
        key == ModeKey::Mute ? mutesolo::Mute(found_modes, soloCount, i) : mutesolo::Solo(found_modes, soloCount, i);
    systemPanel_.SetSoloCount(soloCount);

    for (int j = 0; j < found; ++j) {
        LoudspeakerData& data = systemPanel_.GetLoudspeaker(j).Data();
        data.mode = modes[static_cast<std::size_t>(j)];
        // What a preset or project says of the loudspeaker must match its mode.
        data.info.muted = data.mode == kModeMuted ? 1 : 0;
    }
    for (const mutesolo::Message& message : sent) {
        messages::Address to{frames::kAll, frames::kAll};
        if (message.slot != mutesolo::kAll) {
            const CLoudspeaker& target = systemPanel_.GetLoudspeaker(message.slot);
            to.device =
                systemPanel_.IsLinkOn() ? frames::kAll : static_cast<std::uint8_t>(systemPanel_.DeviceId(message.slot));
            to.group = target.Info().group;
        }
        Send(messages::MuteSet(to, message.muted));
    }
    for (int j = 0; j < found; ++j) {
        ShowMode(j);
        systemPanel_.SetShownMode(j, systemPanel_.GetLoudspeaker(j).Data().mode);
    }
    // The mode the current loudspeaker has now, not the key's.
    if (i == systemPanel_.GetCurrent())
        ShowStatus(key == ModeKey::Mute ? E::kIdMute : E::kIdSolo);
}

// ---------------------------------------------------------------- store

void CConsole::StorePreset()
{
    const MessageResult answer =
        platform_.dialogs->MessageBox(kStoreQuestion, kEditorCaption, MessageButtons::YesNo, MessageIcon::Exclamation);
    if (answer == MessageResult::Yes) {
        if (const auto to = CurrentAddress()) {
            Send(messages::StoreCommand(*to, kStoreSettingsPage, kUserPresetLocation));
            std::vector<std::uint8_t> last = messages::StoreCommand(*to, kStoreInfoPage, kUserPresetLocation);
            Send(last);
            // Once both are on the line: where they went.
            const std::string where = systemPanel_.IsLinkOn()
                                          ? "group " + std::to_string(systemPanel_.GetCurrentGroup())
                                          : systemPanel_.GetCurrentLoudspeaker()->Info().Name();
            stored_.Watch(std::move(last), [this, where] {
                if (!scan_.IsScanning())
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
    if (statusText_ == 0 || redraw_ == 0)
        return;
    const auto lines = StatusText(
        id, [this](int control) { return Value(control); },
        [this](int slot) { return systemPanel_.GetLoudspeaker(slot).Info().Name(); });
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
    const int current = systemPanel_.GetCurrent();
    if (current < 0) {
        infoPanel_.ShowDataSheet();
        return;
    }
    const CLoudspeaker& loudspeaker = systemPanel_.GetLoudspeaker(current);
    infoPanel_.ShowLoudspeaker(systemPanel_.DeviceId(current), systemPanel_.GetCurrentGroup(),
                               loudspeaker.Data().status);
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
    struct Neutral {
        int id;
        float value;
    };
    std::array<Neutral, E::kBands + 1> neutrals{};
    for (int k = 0; k < E::kBands; ++k)
        neutrals[static_cast<std::size_t>(k)] = {E::kIdFirstBandGain + k, kGainZeroDb};
    neutrals[E::kBands] = {E::kIdThreshold, kThresholdOff};
    for (const Neutral& n : neutrals) {
        CControl* control = editPanel_.Control(n.id);
        if (control == nullptr || !control->HitTest(px, py))
            continue;
        control->SetValue(n.value);
        OnChildEdited(n.id);
        return;
    }
}
