#include "model/LoudspeakerSystem.h"

#include "model/PresetFile.h"
#include "model/ProjectFile.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// The system's data and rules, with no window: membership and device IDs,
// the current loudspeaker, the linked write, mute and solo, the clipboard,
// projects, presets and replies.

namespace {

using ModeKey = CLoudspeakerSystem::ModeKey;
using MuteMessage = CLoudspeakerSystem::MuteMessage;

// A system of members with these groups, all found, each answering to the
// device ID given (or its slot number).
CLoudspeakerSystem MakeSystem(const std::vector<int>& groups, const std::vector<int>& ids = {})
{
    CLoudspeakerSystem system;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const int slot = static_cast<int>(i);
        EXPECT_TRUE(system.Add());
        system.Record(slot).info.group = static_cast<std::uint8_t>(groups[i]);
        if (i < ids.size())
            system.SetDeviceId(slot, ids[i]);
    }
    system.SetFound(system.GetCount());
    return system;
}

TEST(LoudspeakerSystem, MembersWithGapsInTheirIdsAreFoundByTheirIds)
{
    CLoudspeakerSystem system = MakeSystem({0, 0, 1}, {0, 2, 9});
    struct Case {
        int device;
        int slot;
    };
    const Case cases[] = {{0, 0}, {2, 1}, {9, 2}, {1, -1}, {3, -1}, {15, -1}, {16, -1}, {-1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(system.SlotOfDevice(c.device), c.slot) << "device " << c.device;
    EXPECT_EQ(system.DeviceId(1), 2);
    EXPECT_EQ(system.DeviceId(16), -1);

    // An ID beyond the line's sixteen is not taken.
    system.SetDeviceId(1, 16);
    EXPECT_EQ(system.DeviceId(1), 2);
    // A slot that is no member answers nothing, whatever its ID.
    system.SetDeviceId(5, 7);
    EXPECT_EQ(system.SlotOfDevice(7), -1);

    // Emptied, each slot answers to its own number again.
    system.Clear();
    EXPECT_EQ(system.GetCount(), 0);
    EXPECT_EQ(system.GetCurrent(), -1);
    EXPECT_EQ(system.DeviceId(1), 1);
    EXPECT_EQ(system.DeviceId(2), 2);
}

TEST(LoudspeakerSystem, TakesSixteenMembersAndNoMore)
{
    CLoudspeakerSystem system;
    for (int i = 0; i < kMaxLoudspeakers; ++i)
        EXPECT_TRUE(system.Add()) << i;
    EXPECT_FALSE(system.Add());
    EXPECT_EQ(system.GetCount(), 16);
}

TEST(LoudspeakerSystem, SelectingTakesTheGroupAndAnsweringAddresses)
{
    CLoudspeakerSystem system = MakeSystem({3, 5}, {4, 7});
    EXPECT_FALSE(system.CurrentAddress());
    EXPECT_FALSE(system.CurrentAloneAddress());
    EXPECT_EQ(system.CurrentRecord(), nullptr);

    EXPECT_TRUE(system.Select(1));
    EXPECT_FALSE(system.Select(1)); // already current
    EXPECT_FALSE(system.Select(16));
    EXPECT_EQ(system.GetCurrent(), 1);
    EXPECT_EQ(system.GetCurrentGroup(), 5);
    EXPECT_EQ(system.CurrentRecord(), &system.Record(1));

    struct Case {
        bool link;
        DeviceAddress address;
        DeviceAddress alone;
    };
    const Case cases[] = {{false, {7, 5}, {7, 5}}, {true, {0x7F, 5}, {7, 5}}};
    for (const Case& c : cases) {
        system.SetLink(c.link);
        EXPECT_EQ(system.CurrentAddress(), c.address) << c.link;
        EXPECT_EQ(system.CurrentAloneAddress(), c.alone) << c.link;
    }
    // A status request names the slot's own group, the current one's as the
    // system keeps it.
    system.SetCurrentGroup(6);
    EXPECT_EQ(system.StatusAddress(1), (DeviceAddress{7, 6}));
    EXPECT_EQ(system.StatusAddress(0), (DeviceAddress{4, 3}));
}

TEST(LoudspeakerSystem, LinkedWriteReachesTheFoundLoudspeakersOfTheCurrentGroup)
{
    struct Case {
        const char* what;
        bool link;
        int current;
        int found;
        std::vector<bool> written;
    };
    const Case cases[] = {
        {"LINK off writes nothing", false, 0, 4, {false, false, false, false}},
        {"LINK on: the group, the current one included", true, 0, 4, {true, false, true, false}},
        {"another group", true, 1, 4, {false, true, false, true}},
        {"only the found ones", true, 0, 2, {true, false, false, false}},
        {"no current loudspeaker", true, -1, 4, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        CLoudspeakerSystem system = MakeSystem({1, 2, 1, 2});
        system.SetFound(c.found);
        system.SetLink(c.link);
        if (c.current >= 0)
            system.Select(c.current);
        system.LinkedWrite([](LoudspeakerData& d) { d.settings.level = 9; });
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(system.Record(j).settings.level == 9, c.written[static_cast<std::size_t>(j)])
                << c.what << ", slot " << j;
    }
}

TEST(LoudspeakerSystem, MuteAndSoloCountTheSoloedAndSayWhatToSend)
{
    // Three playing loudspeakers on IDs 1, 4 and 6 of groups 2, 3 and 2.
    CLoudspeakerSystem system = MakeSystem({2, 3, 2}, {1, 4, 6});
    constexpr DeviceAddress kAll{0x7F, 0x7F};
    struct Press {
        ModeKey key;
        int slot;
        std::vector<std::int32_t> modes;
        int soloCount;
        std::vector<MuteMessage> sent;
    };
    const Press presses[] = {
        // The first solo mutes everything in one broadcast, then un-mutes the soloed one.
        {ModeKey::Solo, 1, {1, 2, 1}, 1, {{kAll, true}, {{4, 3}, false}}},
        {ModeKey::Solo, 2, {1, 2, 2}, 2, {{{6, 2}, false}}},
        {ModeKey::Solo, 1, {1, 1, 2}, 1, {{{4, 3}, true}}},
        // Un-muted while another is soloed, it joins the soloed.
        {ModeKey::Mute, 0, {2, 1, 2}, 2, {{{1, 2}, false}}},
        {ModeKey::Mute, 0, {1, 1, 2}, 1, {{{1, 2}, true}}},
        // Muting the only soloed one sets everything playing, then mutes it.
        {ModeKey::Mute, 2, {0, 0, 1}, 0, {{kAll, false}, {{6, 2}, true}}},
        {ModeKey::Mute, 2, {0, 0, 0}, 0, {{{6, 2}, false}}},
        // Beyond the found loudspeakers nothing happens.
        {ModeKey::Solo, 3, {0, 0, 0}, 0, {}},
    };
    int n = 0;
    for (const Press& p : presses) {
        ++n;
        EXPECT_EQ(system.PressModeKey(p.key, p.slot), p.sent) << "press " << n;
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(system.Record(j).mode, p.modes[static_cast<std::size_t>(j)]) << "press " << n << ", slot " << j;
            EXPECT_EQ(system.Record(j).info.muted, p.modes[static_cast<std::size_t>(j)] == kModeMuted ? 1 : 0);
        }
        EXPECT_EQ(system.GetSoloCount(), p.soloCount) << "press " << n;
    }
    // With LINK on the loudspeaker's message goes to its whole group.
    system.SetLink(true);
    EXPECT_EQ(system.PressModeKey(ModeKey::Mute, 1), (std::vector<MuteMessage>{{{0x7F, 3}, true}}));
}

TEST(LoudspeakerSystem, CopyPasteAndResetActOnTheCurrentSettings)
{
    CLoudspeakerSystem system = MakeSystem({0, 0});
    // Nothing to act on without a current loudspeaker, nothing to paste before a copy.
    system.CopySettings();
    EXPECT_FALSE(system.HasClipboard());
    system.Select(0);
    system.Record(0).settings.level = 12;
    system.PasteSettings();
    EXPECT_EQ(system.Record(0).settings.level, 12);

    system.CopySettings();
    EXPECT_TRUE(system.HasClipboard());
    system.Record(0).settings.level = 20; // the clipboard is a copy
    system.Select(1);
    system.PasteSettings();
    EXPECT_EQ(system.Record(1).settings.level, 12);
    system.ResetSettings();
    EXPECT_EQ(system.Record(1).settings, LoudspeakerSettings::Default());
    EXPECT_EQ(system.Record(0).settings.level, 20);
    // The information block stays as it is.
    system.Record(1).info.SetName("KEEP");
    system.ResetSettings();
    EXPECT_EQ(system.Record(1).info.Name(), "KEEP");
}

TEST(LoudspeakerSystem, AProjectWrittenIsReadBackIntoAnotherSystem)
{
    CLoudspeakerSystem saved = MakeSystem({0, 1, 2});
    for (int i = 0; i < 3; ++i)
        saved.Record(i).settings.band[static_cast<std::size_t>(i)].gain = static_cast<std::uint8_t>(20 + i);
    const std::vector<std::uint8_t> file = BuildProject(saved.ProjectMembers());
    EXPECT_EQ(file.size(), 3 * LoudspeakerSettings::kSize);

    CLoudspeakerSystem loaded = MakeSystem({5, 5, 5, 5, 5}, {9, 8, 7, 6, 5});
    loaded.SetSoloCount(2);
    EXPECT_TRUE(loaded.TakeProject(ParseProject(file)));
    EXPECT_EQ(loaded.GetCount(), 3);
    EXPECT_EQ(loaded.GetCurrent(), 0);
    EXPECT_EQ(loaded.GetSoloCount(), 0);
    // Each slot keeps the device ID its loudspeaker answers to.
    EXPECT_EQ(loaded.DeviceId(0), 9);
    EXPECT_EQ(loaded.DeviceId(2), 7);
    EXPECT_EQ(loaded.SlotOfDevice(8), 1);
    EXPECT_EQ(loaded.SlotOfDevice(6), -1); // slot 3 is no member now
    EXPECT_EQ(loaded.ProjectMembers(), saved.ProjectMembers());

    // A short file keeps the records before the short one, with no current loudspeaker.
    std::vector<std::uint8_t> shorter(file.begin(), file.end() - 1);
    CLoudspeakerSystem partial;
    EXPECT_FALSE(partial.TakeProject(ParseProject(shorter)));
    EXPECT_EQ(partial.GetCount(), 2);
    EXPECT_EQ(partial.GetCurrent(), -1);
    EXPECT_EQ(partial.Record(1).settings, saved.Record(1).settings);
}

TEST(LoudspeakerSystem, AProjectGoesToTheFoundLoudspeakersAtTheirIds)
{
    CLoudspeakerSystem system = MakeSystem({4, 6}, {5, 15});
    system.Record(1).info.SetName("SUB");
    system.Select(0);
    system.SetCurrentGroup(2); // the edit page's group, not yet stored
    const std::vector<ProjectSendTarget> found = system.FoundLoudspeakers();
    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(found[0], (ProjectSendTarget{0, {5, 2}, ""}));
    EXPECT_EQ(found[1], (ProjectSendTarget{1, {15, 6}, "SUB"}));
    system.SetFound(1);
    EXPECT_EQ(system.FoundLoudspeakers().size(), 1U);
}

TEST(LoudspeakerSystem, APresetExportedIsImportedIntoTheCurrentSlot)
{
    CLoudspeakerSystem from = MakeSystem({4}, {3});
    EXPECT_FALSE(from.ExportPreset({}));
    from.Select(0);
    LoudspeakerData& d = from.Record(0);
    d.model = 5;
    d.settings.delay = 1383;
    d.info.SetName("FRONT LEFT");
    d.mode = kModeMuted;
    d.status = {1, 2, 3, 4};
    PresetRecord icon;
    icon.left = 25;
    icon.id = 100;
    const auto exported = from.ExportPreset(icon);
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->left, 25); // the icon's part is the caller's
    EXPECT_EQ(exported->id, 100);
    EXPECT_EQ(exported->info.Name(), "FRONT LEFT");
    const PresetContents read = ParsePreset(exported->Bytes());
    ASSERT_EQ(read.result, FileResult::Ok);

    CLoudspeakerSystem into = MakeSystem({0, 0}, {0, 11});
    EXPECT_FALSE(into.ImportPreset(read.record)); // no current loudspeaker
    into.Select(1);
    EXPECT_TRUE(into.ImportPreset(read.record));
    const LoudspeakerData& taken = into.Record(1);
    EXPECT_EQ(taken.model, 5);
    EXPECT_EQ(taken.settings, d.settings);
    EXPECT_EQ(taken.info.Name(), "FRONT LEFT");
    EXPECT_EQ(taken.info.number, 11); // the slot's ID, not the exporter's
    EXPECT_EQ(taken.mode, kModeMuted);
    EXPECT_EQ(taken.status, d.status);
    EXPECT_EQ(into.GetCurrentGroup(), 4);
    // The other slot is untouched.
    EXPECT_EQ(into.Record(0).settings, LoudspeakerSettings::Default());
    EXPECT_EQ(into.Record(0).model, 0);
}

TEST(LoudspeakerSystem, RepliesBeforeAnIdentifyWaitInTheSlotTheLoudspeakerJoins)
{
    CLoudspeakerSystem system = MakeSystem({0});
    system.SetDeviceId(0, 2);
    InfoPayload info{};
    info[17] = 6; // group
    info[18] = 1; // muted
    // Outside a scan a stranger's reply has no slot; a member's has its own.
    EXPECT_EQ(system.SlotForReply(5, false), -1);
    EXPECT_EQ(system.SlotForReply(2, true), 0);

    // During a scan it waits in the next free slot...
    const int staged = system.SlotForReply(5, true);
    EXPECT_EQ(staged, 1);
    system.ReadInfoPayload(staged, 5, info);
    EXPECT_EQ(system.Record(1).info.group, 6);
    EXPECT_EQ(system.Record(1).info.number, 5);
    EXPECT_EQ(system.Record(1).mode, kModeMuted);
    // ...and is kept when the same loudspeaker then identifies itself.
    EXPECT_EQ(system.TakeIdentified(5, 3), 1);
    EXPECT_EQ(system.Record(1).info.group, 6);
    EXPECT_EQ(system.Record(1).model, 3);
    EXPECT_EQ(system.DeviceId(1), 5);
    ASSERT_TRUE(system.Add());
    EXPECT_EQ(system.SlotOfDevice(5), 1);

    // What another loudspeaker sent does not pass for the one that identifies.
    EXPECT_EQ(system.SlotForReply(7, true), 2);
    system.ReadInfoPayload(2, 7, info);
    EXPECT_EQ(system.TakeIdentified(8, 0), 2);
    EXPECT_EQ(system.Record(2).info.group, 0);
    EXPECT_EQ(system.Record(2).info.number, 8);
    EXPECT_EQ(system.Record(2).mode, kModePlaying);
}

TEST(LoudspeakerSystem, ASlotTakenByANewLoudspeakerStartsClean)
{
    SettingsPayload newSettings = SettingsToPayload(LoudspeakerSettings::Default());
    newSettings[33] = 17;
    struct Case {
        const char* what;
        bool repliesCame; // its information and settings replies, before it identified itself
    };
    for (const Case c : {Case{"its information and settings replies lost", false}, Case{"no identity reply", true}}) {
        SCOPED_TRACE(c.what);
        // The previous occupant of slot 1, with everything a scan fills.
        CLoudspeakerSystem system = MakeSystem({0, 4}, {0, 2});
        LoudspeakerData& old = system.Record(1);
        old.info.SetName("OLD ONE");
        old.settings.level = 40;
        old.status = {1, 2, 3, 4};
        old.model = 6;

        // A rescan: slot 0 answers as before, then ID 9 takes slot 1.
        system.Clear();
        system.EndStaging();
        ASSERT_EQ(system.TakeIdentified(0, 1), 0);
        ASSERT_TRUE(system.Add());
        if (c.repliesCame) {
            ASSERT_EQ(system.SlotForReply(9, true), 1);
            system.ReadSettingsPayload(1, newSettings);
        }
        ASSERT_EQ(system.TakeIdentified(9, 2), 1);
        const LoudspeakerData& taken = system.Record(1);
        EXPECT_EQ(taken.info.Name(), "");
        EXPECT_EQ(taken.info.group, 0) << "polls go out with the new one's group, not the old one's";
        EXPECT_EQ(taken.info.number, 9);
        EXPECT_EQ(taken.model, 2);
        EXPECT_EQ(taken.status, (std::array<std::uint8_t, 4>{})) << "RELEASE is not the old one's";
        EXPECT_EQ(taken.settings.level, c.repliesCame ? 17 : LoudspeakerSettings::Default().level);
    }
}

TEST(LoudspeakerSystem, ASettingsReplyTurnsEveryBandOn)
{
    CLoudspeakerSystem system = MakeSystem({0});
    LoudspeakerSettings sent = LoudspeakerSettings::Default();
    sent.band[2].gain = 25;
    system.Record(0).settings.band[4].on = 0;
    system.Record(0).settings.eqBypass = 1;
    system.ReadSettingsPayload(0, SettingsToPayload(sent));
    EXPECT_EQ(system.Record(0).settings.band[2].gain, 25);
    EXPECT_EQ(system.Record(0).settings.band[4].on, 1);
    EXPECT_EQ(system.Record(0).settings.eqBypass, 1); // not in the payload
}

TEST(LoudspeakerSystem, ASlotThatStoppedAnsweringIsKnownAsSuch)
{
    CLoudspeakerSystem system = MakeSystem({0, 0});
    EXPECT_TRUE(system.IsAnswering(1));
    system.SetAnswering(1, false);
    EXPECT_FALSE(system.IsAnswering(1));
    EXPECT_TRUE(system.IsAnswering(0));
    EXPECT_FALSE(system.IsAnswering(16));
    system.SetAnswering(1, true);
    EXPECT_TRUE(system.IsAnswering(1));
}

} // namespace

namespace {

// What the project's other sections (measurements) need to follow a record
// to the slot it went to.
TEST(LoudspeakerSystem, EachProjectRecordsSlotIsKnown)
{
    ProjectContents project{FileResult::Ok, std::vector<LoudspeakerSettings>(3)};
    project.records[0].level = 10;
    project.records[1].level = 20;
    project.records[2].level = 30;
    ProjectCompanion companion;
    companion.records = {{7, "B", 0, -1, ""}, {3, "A", 0, -1, ""}, {12, "GONE", 0, -1, ""}};

    // Scanned: by ID to their loudspeakers, the one left over after them.
    CLoudspeakerSystem scanned = MakeSystem({0, 0}, {3, 7});
    ASSERT_TRUE(scanned.TakeProject(project, companion));
    EXPECT_EQ(scanned.SlotOfProjectRecord(0), 1);
    EXPECT_EQ(scanned.SlotOfProjectRecord(1), 0);
    EXPECT_EQ(scanned.SlotOfProjectRecord(2), 2);
    EXPECT_EQ(scanned.Record(scanned.SlotOfProjectRecord(0)).settings.level, 10);

    // Not scanned, or without a companion: record k in slot k.
    CLoudspeakerSystem offline;
    ASSERT_TRUE(offline.TakeProject(project, companion));
    ASSERT_TRUE(scanned.TakeProject(project));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(offline.SlotOfProjectRecord(k), k);
        EXPECT_EQ(scanned.SlotOfProjectRecord(k), k);
    }
    EXPECT_EQ(offline.SlotOfProjectRecord(3), -1);
    EXPECT_EQ(offline.SlotOfProjectRecord(-1), -1);
}

} // namespace
