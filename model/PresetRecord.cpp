/*
 * Maps a preset record to and from its bytes, field by field at fixed offsets. Read and Write
 * mirror each other, so an offset changed in one must change in the other, or saved presets come
 * back with shifted values. Four-byte fields run up to offset 67, then come two single bytes, the
 * two nested records, and four-byte groups again to the end.
 */
#include "model/PresetRecord.h"

#include "model/ByteOrder.h"

namespace {

constexpr std::size_t kModelAt = 68;
constexpr std::size_t kSettingsAt = 70;
// With 44 bytes of settings the information starts at 114, and its 26 bytes end at 140.
constexpr std::size_t kInfoAt = kSettingsAt + LoudspeakerSettings::kSize;
constexpr std::size_t kModeAt = kInfoAt + LoudspeakerInfo::kSize;
// The offsets 144, 148 and 152 below are plain numbers, so a nested record that changes size must
// stop the build here instead of overlapping them.
static_assert(kModeAt == 140);

} // namespace

PresetRecord PresetRecord::Read(std::span<const std::uint8_t, kSize> b)
{
    PresetRecord r;
    r.classId = ReadI32(b, 0);
    r.left = ReadI32(b, 4);
    r.top = ReadI32(b, 8);
    r.right = ReadI32(b, 12);
    r.bottom = ReadI32(b, 16);
    r.layer = ReadI32(b, 20);
    r.held = ReadI32(b, 24);
    r.focused = ReadI32(b, 28);
    r.attached = ReadI32(b, 32);
    r.enabled = ReadI32(b, 36);
    r.ownerRef = ReadU32(b, 40);
    r.pictureRef = ReadU32(b, 44);
    r.value = ReadF32(b, 48);
    r.minimum = ReadF32(b, 52);
    r.maximum = ReadF32(b, 56);
    r.step = ReadF32(b, 60);
    r.id = ReadI32(b, 64);
    r.model = b[kModelAt];
    r.undefined = b[kModelAt + 1];
    r.settings = LoudspeakerSettings::Read(b.subspan<kSettingsAt, LoudspeakerSettings::kSize>());
    r.info = LoudspeakerInfo::Read(b.subspan<kInfoAt, LoudspeakerInfo::kSize>());
    r.mode = ReadI32(b, kModeAt);
    // Status is four separate bytes, copied in order with no byte-order conversion.
    r.status = {b[144], b[145], b[146], b[147]};
    r.badgeRef = ReadU32(b, 148);
    r.shownMode = ReadI32(b, 152);
    return r;
}

void PresetRecord::Write(std::span<std::uint8_t, kSize> b) const
{
    WriteI32(b, 0, classId);
    WriteI32(b, 4, left);
    WriteI32(b, 8, top);
    WriteI32(b, 12, right);
    WriteI32(b, 16, bottom);
    WriteI32(b, 20, layer);
    WriteI32(b, 24, held);
    WriteI32(b, 28, focused);
    WriteI32(b, 32, attached);
    WriteI32(b, 36, enabled);
    WriteU32(b, 40, ownerRef);
    WriteU32(b, 44, pictureRef);
    WriteF32(b, 48, value);
    WriteF32(b, 52, minimum);
    WriteF32(b, 56, maximum);
    WriteF32(b, 60, step);
    WriteI32(b, 64, id);
    b[kModelAt] = model;
    b[kModelAt + 1] = undefined;
    settings.Write(b.subspan<kSettingsAt, LoudspeakerSettings::kSize>());
    info.Write(b.subspan<kInfoAt, LoudspeakerInfo::kSize>());
    WriteI32(b, kModeAt, mode);
    for (std::size_t i = 0; i < status.size(); ++i)
        b[144 + i] = status[i];
    WriteU32(b, 148, badgeRef);
    WriteI32(b, 152, shownMode);
}

std::array<std::uint8_t, PresetRecord::kSize> PresetRecord::Bytes() const
{
    std::array<std::uint8_t, kSize> bytes{};
    Write(bytes);
    return bytes;
}
