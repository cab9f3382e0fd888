/*
 * Compares two states of a loudspeaker record and checks the exact list of messages that brings
 * the device from one to the other. Few changes go out as single values, while many changes or a
 * crossover change go as one settings block. Comparing stored sets and storing a preset have their
 * own fixed sequences. The lists are compared whole, so a missing, extra or misplaced message
 * fails the test.
 */
#include "session/EditMessages.h"

#include "model/Payloads.h"

#include <gtest/gtest.h>
#include <vector>

// What a loudspeaker is told when its record changes as a whole, without a
// window: which messages, in which order.

namespace {

using Messages = std::vector<line::Message>;
// Each expected message carries this address, even when the change moves the record to another
// group.
constexpr DeviceAddress kAlone{4, 2};

// The common starting point; each case copies it and changes only what it is about.
LoudspeakerData Record()
{
    LoudspeakerData d;
    d.info.group = 2;
    d.info.SetName("LEFT");
    return d;
}

TEST(EditMessages, ADifferenceIsToldByTheFewestMessages)
{
    const LoudspeakerData from = Record();
    const struct {
        const char* what;
        void (*change)(LoudspeakerData&);
        Messages sent;
    } cases[] = {
        {"nothing", [](LoudspeakerData&) {}, {}},
        {"one gain",
         [](LoudspeakerData& d) { d.settings.band[2].gain = 24; },
         {line::SettingsValueSet{kAlone, 12, 24}}},
        {"a band switched off that stood at 0 dB changes nothing on the line",
         [](LoudspeakerData& d) { d.settings.band[1].on = 0; },
         {}},
        {"the delay, once for its three bytes",
         [](LoudspeakerData& d) { d.settings.delay = 1383; },
         {line::SettingsValueSet{kAlone, 28, 1383}}},
        {"a switch and the preset",
         [](LoudspeakerData& d) {
             d.info.loudnessOn = 1;
             d.info.preset = 3;
         },
         {line::InfoValueSet{kAlone, 21, 1}, line::InfoValueSet{kAlone, 23, 3}}},
        {"the name, then the group last",
         [](LoudspeakerData& d) {
             // Set in the opposite order to the expected messages, level, name, group, so the
             // order must come from Difference and not from the order of the edits.
             d.info.group = 5;
             d.info.SetName("RIGHT");
             d.settings.level = 3;
         },
         {line::SettingsValueSet{kAlone, 33, 3}, line::NameSet{kAlone, "RIGHT"}, line::GroupSet{kAlone, 5}}},
    };
    for (const auto& c : cases) {
        LoudspeakerData to = from;
        c.change(to);
        EXPECT_EQ(editmessages::Difference(kAlone, from, to), c.sent) << c.what;
    }
}

TEST(EditMessages, TheCrossoverOrManyValuesGoAsAWholeBlock)
{
    const LoudspeakerData from = Record();
    LoudspeakerData crossover = from;
    // One crossover value is enough for the whole block, although a single gain goes alone.
    crossover.settings.xoverFreq = 20;
    EXPECT_EQ(editmessages::Difference(kAlone, from, crossover),
              (Messages{line::SettingsBlockSet{kAlone, SettingsToPayload(crossover.settings)}}));

    LoudspeakerData many = from;
    // The <= is meant: it changes one band more than the limit, which is the first count that
    // calls for a block.
    for (std::size_t k = 0; k <= editmessages::kMostSingleValues; ++k)
        many.settings.band[k].q = 40;
    EXPECT_EQ(editmessages::Difference(kAlone, from, many),
              (Messages{line::SettingsBlockSet{kAlone, SettingsToPayload(many.settings)}}));
    LoudspeakerData four = from;
    for (std::size_t k = 0; k < editmessages::kMostSingleValues; ++k)
        four.settings.band[k].q = 40;
    // Exactly at the limit the values still go one by one. The literal 4 also pins the limit
    // itself, so changing the constant fails here.
    EXPECT_EQ(editmessages::Difference(kAlone, from, four).size(), 4u);
}

TEST(EditMessages, AnotherSetHeardSendsItsBlockAndItsSwitches)
{
    LoudspeakerData before = Record();
    LoudspeakerData now = before;
    // A lone level change would be a single message in Difference. CompareSet sends the full block
    // all the same.
    now.settings.level = 9;
    now.info.feedbackOn = 1;
    now.info.preset = 2; // not one of the set's switches
    EXPECT_EQ(
        editmessages::CompareSet(kAlone, before, now),
        (Messages{line::SettingsBlockSet{kAlone, SettingsToPayload(now.settings)}, line::InfoValueSet{kAlone, 22, 1}}));
}

TEST(EditMessages, StoringSendsTheSettingsThenTheInformation)
{
    // Two commands that differ only in the page, and their order is part of the check.
    EXPECT_EQ(editmessages::StorePreset(kAlone),
              (std::vector<line::StoreCommand>{{kAlone, line::StoreCommand::kSettingsPage, 1},
                                               {kAlone, line::StoreCommand::kInfoPage, 1}}));
}

} // namespace
