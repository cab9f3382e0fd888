#pragma once

#include "model/LoudspeakerData.h"
#include "model/Payloads.h"
#include "model/PresetRecord.h"
#include "ui/Control.h"

#include <array>
#include <cstdint>
#include <span>

// Icon states, kept as the control's value.
constexpr float kIconNormal = 0.0f;
constexpr float kIconCurrent = 1.0f;
constexpr float kIconLinked = 2.0f;

// One slot of the system: the loudspeaker's icon on the system panel. It
// shows and edits its slot's record in the system (CLoudspeakerSystem), or a
// record of its own while it is bound to none. The icon shows frame value + 1
// (normal, current, linked) with a mute or solo badge on top.
class CLoudspeaker : public CControl {
public:
    CLoudspeaker();

    // The rectangle is the image's frame size at (x, y).
    virtual void Create(CPanel* owner, CSkinImage* image, CSkinImage* badge, int x, int y, int layer, int id);

    void Draw(DrawContext& dc, const Rect& clip) override;
    void Enable() override;
    void Disable() override;
    void SetFocus() override;
    void KillFocus() override;
    void OnMouseMove(unsigned flags, int x, int y) override;
    void OnLButtonDown(unsigned flags, int x, int y) override;
    void OnLButtonUp(unsigned flags, int x, int y) override;

    // The badge the icon shows; repaints when it changes.
    void SetMode(std::int32_t mode);
    std::int32_t GetShownMode() const { return shownMode_; }
    // Normal frame, no badge, without notice or repaint: for an icon that
    // has left the panel.
    void ResetIcon();

    // The icon shows and edits `data` from now on.
    void Bind(LoudspeakerData& data) { data_ = &data; }

    LoudspeakerData& Data() { return *data_; }
    const LoudspeakerData& Data() const { return *data_; }
    LoudspeakerSettings& Settings() { return data_->settings; }
    const LoudspeakerSettings& Settings() const { return data_->settings; }
    LoudspeakerInfo& Info() { return data_->info; }
    const LoudspeakerInfo& Info() const { return data_->info; }

    // Takes another loudspeaker's data; the icon stays as it is.
    void CopyDataFrom(const CLoudspeaker& other) { *data_ = *other.data_; }

    // Default settings; the information block is left alone.
    void ResetSettings() { data_->settings = LoudspeakerSettings::Default(); }

    void ReadSettingsPayload(std::span<const std::uint8_t, kSettingsPayloadSize> payload);
    // Also takes the mode from the muted byte.
    void ReadInfoPayload(std::span<const std::uint8_t, kInfoPayloadSize> payload);

    // The preset record of this loudspeaker as it stands, icon state included.
    PresetRecord ToPresetRecord() const;
    // The icon's part of a preset record alone.
    PresetRecord IconRecord() const;
    // Takes model, settings, info, mode and status of a preset; the number
    // is the slot's, not the one the preset was exported from.
    void TakePreset(const PresetRecord& record, std::uint8_t number);

private:
    CSkinImage* badge_ = nullptr;
    std::int32_t shownMode_ = kModePlaying;
    LoudspeakerData own_;
    LoudspeakerData* data_ = &own_;
};
