// Mute and solo, store, the status lines, the information page and double
// clicks, on a whole main window on the fake platform.
#include "comm/Messages.h"
#include "tests/app/ConsoleHarness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using E = CEditPanel;
using D = CDeviceListPanel;

// The expected frame comes from messages::MuteSet rather than from written-out bytes, so these
// tests show which frames go out, to whom and in what order, not how they are encoded. 0x7F as the
// device addresses a whole group; 0x7F for both device and group addresses everyone.
Bytes Mute(std::uint8_t device, std::uint8_t group, bool on)
{
    return messages::MuteSet({device, group}, on);
}

// Adds the row keys of the list, hovering and double clicks to the harness. A page change stays in
// force: after PressRowSolo or PressRowMute the status page is still shown, so a test that returns
// to the edit page's keys calls ShowPage first.
struct SystemActions : ConsoleHarness {
    D& List() { return console->DeviceListPanel(); }
    void ShowPage(int page) { System().PageSelector().SetValue(static_cast<float>(page)); }
    void PressRowSolo(int i)
    {
        ShowPage(kPageStatus);
        Click(List(), List().SoloButton(i));
    }
    void PressRowMute(int i)
    {
        ShowPage(kPageStatus);
        Click(List(), List().MuteButton(i));
    }
    // Modes by slot, read from the records: 0 plays, 1 is muted, 2 is soloed.
    std::vector<int> Modes(int n)
    {
        std::vector<int> modes;
        for (int i = 0; i < n; ++i)
            modes.push_back(Record(i).mode);
        return modes;
    }
    // The keys of every row, the icons' badges, the records' muted bytes and
    // the edit page's keys all show the modes.
    void ExpectShownModes(int n)
    {
        // The record is the yardstick here, so a wrong mode that is shown alike everywhere would
        // pass. The tests therefore compare Modes() with fixed numbers before they call this.
        for (int i = 0; i < n; ++i) {
            const int mode = Record(i).mode;
            EXPECT_EQ(List().MuteButton(i).GetValue(), mode == kModeMuted ? 1.0f : 0.0f) << i;
            EXPECT_EQ(List().SoloButton(i).GetValue(), mode == kModeSoloed ? 1.0f : 0.0f) << i;
            EXPECT_EQ(System().GetLoudspeaker(i).GetShownMode(), mode) << i;
            EXPECT_EQ(Record(i).info.muted, mode == kModeMuted ? 1 : 0) << i;
        }
        // The edit page has one pair of keys, held against the mode of the current slot. A current
        // loudspeaker is a precondition.
        const int current = Record(System().GetCurrent()).mode;
        EXPECT_EQ(Value(E::kIdMute), current == kModeMuted ? 1.0f : 0.0f);
        EXPECT_EQ(Value(E::kIdSolo), current == kModeSoloed ? 1.0f : 0.0f);
    }
    std::string Line1() { return System().StatusLine1().GetText(); }
    std::string Line2() { return System().StatusLine2().GetText(); }
    void Hover(const CPanel& panel, const CWidget& control)
    {
        // A control's rectangle is relative to its panel. Adding the panel's corner gives the
        // window coordinates that the console's mouse handlers take.
        const Rect r = control.GetRect();
        console->OnMouseMove(0, panel.GetLeft() + (r.left + r.right) / 2, panel.GetTop() + (r.top + r.bottom) / 2);
    }
    void DoubleClick(int id)
    {
        const Rect r = Control(id).GetRect();
        const int x = Edit().GetLeft() + (r.left + r.right) / 2;
        const int y = Edit().GetTop() + (r.top + r.bottom) / 2;
        // The second press arrives as a button down and then as a double click. A control that
        // ignores double clicks therefore still sees two full presses at its centre.
        console->OnLButtonDown(kMouseLeft, x, y);
        console->OnLButtonUp(0, x, y);
        console->OnLButtonDown(kMouseLeft, x, y);
        console->OnLButtonDblClk(kMouseLeft, x, y);
        console->OnLButtonUp(0, x, y);
    }
};

TEST_F(SystemActions, FourSolosSendTheBroadcastsAndFollowTheModes)
{
    // The list holds the group of each member; the device IDs follow the slots, so slot 1 is
    // addressed as {1, 0}.
    AddMembers({0, 0, 0});
    // The first solo mutes everyone by broadcast and then opens its own loudspeaker: modes 1, 2,
    // 1. A second solo needs one frame, since the rest are muted already. Releasing row 1 while
    // row 2 is still soloed mutes row 1, and releasing the last solo opens everyone with a single
    // broadcast.
    const struct {
        int row;
        std::vector<Bytes> frames;
        std::vector<int> modes;
        int soloCount;
    } steps[] = {
        {1, {Mute(0x7F, 0x7F, true), Mute(1, 0, false)}, {1, 2, 1}, 1},
        {2, {Mute(2, 0, false)}, {1, 2, 2}, 2},
        {1, {Mute(1, 0, true)}, {1, 1, 2}, 1},
        {2, {Mute(0x7F, 0x7F, false)}, {0, 0, 0}, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.row);
        PressRowSolo(step.row);
        // Sent() hands over the frames since its last call, so each step is compared with its own
        // frames alone.
        EXPECT_EQ(Sent(), step.frames);
        EXPECT_EQ(Modes(3), step.modes);
        EXPECT_EQ(System().GetSoloCount(), step.soloCount);
        ExpectShownModes(3);
    }
}

TEST_F(SystemActions, MuteRulesTakeTheModeNotTheKey)
{
    AddMembers({0, 0, 0});
    // MUTE on the only soloed loudspeaker: everything plays, then it is muted.
    PressRowSolo(0);
    // Drops the frames of the solo, which are not under test here.
    Sent();
    PressRowMute(0);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Mute(0x7F, 0x7F, false), Mute(0, 0, true)}));
    EXPECT_EQ(Modes(3), (std::vector<int>{1, 0, 0}));
    ExpectShownModes(3);

    // Un-muted while two others are soloed, it joins them.
    PressRowSolo(1);
    // Slot 0 is still muted at this point. Its MUTE key then takes it from 1 to 2 and not to 0:
    // while others are soloed, a loudspeaker that is heard counts as soloed too, which makes the
    // solo count 3.
    PressRowSolo(2);
    PressRowMute(0);
    EXPECT_EQ(Modes(3), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(System().GetSoloCount(), 3);
    ExpectShownModes(3);

    // The edit page's keys act on the current loudspeaker (slot 0).
    Sent();
    // The row presses left the status page showing. Here slot 0 is one of three soloed
    // loudspeakers, so muting it needs only its own frame, without the opening broadcast that the
    // sole soloed one needed above.
    ShowPage(kPageEdit);
    ClickEdit(E::kIdMute);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Mute(0, 0, true)}));
    EXPECT_EQ(Modes(3), (std::vector<int>{1, 2, 2}));
    ExpectShownModes(3);
}

TEST_F(SystemActions, MuteTwiceWithLinkOnGoesToTheGroupAndBack)
{
    AddMembers({2, 2});
    ClickSystem(kIdLink);
    ClickEdit(E::kIdMute);
    ClickEdit(E::kIdMute);
    // One frame to device 0x7F of group 2 serves both members, and the second press undoes the
    // first in the same way. Both records have to follow, although only one key was pressed.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Mute(0x7F, 2, true), Mute(0x7F, 2, false)}));
    EXPECT_EQ(Modes(2), (std::vector<int>{0, 0}));
}

TEST_F(SystemActions, WithoutACurrentLoudspeakerTheEditKeysSendNothing)
{
    // Clear() leaves no current loudspeaker, so the keys have no address to send to.
    System().Clear();
    ClickEdit(E::kIdMute);
    ClickEdit(E::kIdSolo);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(SystemActions, StoreAsksFirstAndSendsSettingsThenInformation)
{
    AddMembers({2, 2, 0});
    ClickSystem(kIdLink);
    // The answers are used up in order: the first press of STORE is refused, the second confirmed.
    // With LINK on the address is {0x7F, 2}, which leaves out the third member in group 0.
    dialogs.messageAnswers = {MessageResult::No, MessageResult::Yes};

    ClickSystem(kIdStore);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "You are attempting to store the user preset  \ninto the selected device. Are you sure?  ");
    EXPECT_EQ(dialogs.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(System().StoreButton().GetValue(), 0.0f);

    ClickSystem(kIdStore);
    // The order counts: the frame with 0x02 goes before the one with 0x01.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{messages::StoreCommand({0x7F, 2}, 0x02, 1),
                                          messages::StoreCommand({0x7F, 2}, 0x01, 1)}));
    EXPECT_EQ(System().StoreButton().GetValue(), 0.0f);
    EXPECT_EQ(dialogs.messages.size(), 2u) << "putting the key back starts no second store";
}

TEST_F(SystemActions, TheStatusLinesNameTheControlAndItsValue)
{
    // Gain values are steps of 1 dB around 18: 30 shows 12 dB and 6 shows -12 dB. The Q runs the
    // other way, 25 showing 4.0 and 60 showing 0.4, while the threshold is shown as it stands.
    const struct {
        int id;
        float value;
        const char* line1;
        const char* line2;
    } rows[] = {
        {E::kIdFirstBandGain + 2, 30, "MASTER EQ3 Gain:", "12 dB"},
        {E::kIdFirstBandGain + 2, 6, "MASTER EQ3 Gain:", "-12 dB"},
        {E::kIdFirstBandQ, 25, "MASTER EQ1 Q:", "4.0"},
        {E::kIdFirstBandQ, 60, "MASTER EQ1 Q:", "0.4"},
        {E::kIdLevel, 0, "MASTER LEVEL:", "-120 dB"},
        {E::kIdFirstBandType + 5, 4, "MASTER EQ6 Type:", "  high cut"},
        {E::kIdCompMode, 1, "MULTICOMP Mode:", "  soft"},
        {E::kIdThreshold, -6, "MULTICOMP Thresh:", "-6 dB"},
        {E::kIdXoverFreq, 20, "HI PASS Freq:", "100 Hz"},
    };
    for (const auto& row : rows) {
        Control(row.id).UpdateValue(row.value);
        Hover(Edit(), Control(row.id));
        EXPECT_EQ(Line1(), row.line1) << row.id;
        EXPECT_EQ(Line2(), row.line2) << row.id;
    }
    // Delay in metres: the unit text keeps its leading spaces.
    Control(E::kIdDelayUnit).SetValue(1);
    Control(E::kIdDelay).UpdateValue(250);
    Hover(Edit(), Control(E::kIdDelay));
    EXPECT_EQ(Line1(), "DELAY:");
    EXPECT_EQ(Line2(), "250   mt");

    // A control without a row leaves the lines standing; so does a lamp.
    Hover(System(), System().PageSelector());
    Hover(Edit(), *Edit().Lamp(E::kIdFirstMeterLamp));
    EXPECT_EQ(Line2(), "250   mt");

    Record(0).info.SetName("Front L");
    Hover(System(), System().GetLoudspeaker(0));
    EXPECT_EQ(Line1(), "LOUDSPEAKER");
    EXPECT_EQ(Line2(), "Front L");
}

// Builds the console itself and does not call the harness's SetUp, so the test decides how much of
// the logo time has passed.
struct StartingConsole : SystemActions {
    void SetUp() override
    {
        console = std::make_unique<CConsole>(platform);
        host.SetClient(console.get());
        ASSERT_EQ(console->Create(host), 0);
    }
};

TEST_F(StartingConsole, TheStatusLinesStayBlankWhileTheLogoShows)
{
    // One millisecond before the end the hover must leave the line empty; one millisecond later
    // the same hover fills it. The second hover is needed because the first one left nothing
    // behind to show.
    timers.Advance(CConsole::kLogoMs - 1);
    Hover(Edit(), Control(E::kIdLevel));
    EXPECT_EQ(Line1(), "");
    timers.Advance(1);
    Hover(Edit(), Control(E::kIdLevel));
    EXPECT_EQ(Line1(), "MASTER LEVEL:");
}

TEST_F(SystemActions, TheInformationPageDescribesTheCurrentLoudspeaker)
{
    CInfoPanel& info = console->InfoPanel();
    // Reads the labels afresh at each call, top row first, so the same lambda serves before and
    // after each change.
    const auto texts = [&info] {
        std::vector<std::string> t;
        for (int row = 0; row < CInfoPanel::kRowCount; ++row)
            t.push_back(info.Label(row).GetText());
        return t;
    };
    EXPECT_EQ(texts(), (std::vector<std::string>{"0", "0", "OSTRA", "T10", "1.00"}));

    // The model's name follows the current loudspeaker's model code.
    AddMembers({0, 4});
    // The leading 1 and 2 of the status come back as the version "1.02", and model code 5 as
    // "S15". Slot 0 keeps "T10", so going back and forth shows that the page follows the
    // selection.
    Record(1).status = {1, 2, 0, 5};
    Record(1).model = 5;
    Click(System(), System().GetLoudspeaker(1));
    EXPECT_EQ(texts(), (std::vector<std::string>{"1", "4", "OSTRA", "S15", "1.02"}));
    Click(System(), System().GetLoudspeaker(0));
    EXPECT_EQ(info.Label(CInfoPanel::kRowModel).GetText(), "T10");
    Click(System(), System().GetLoudspeaker(1));

    // A new group has to reach the page at once, without the loudspeaker being selected again.
    Control(E::kIdGroup).SetValue(7);
    EXPECT_EQ(info.Label(CInfoPanel::kRowGroup).GetText(), "7");

    System().Clear();
    console->LoadLoudspeaker(0);
    // No current loudspeaker: the data sheet's own texts.
    EXPECT_EQ(texts(), (std::vector<std::string>{"3", "10", "OSTRA", "T:MARLO12", "1.00"}));
}

TEST_F(SystemActions, DoubleClicksPutGainAndThresholdToNeutralAsAnEdit)
{
    Control(E::kIdFirstBandOn + 1).UpdateValue(1);
    Control(E::kIdFirstBandGain + 1).UpdateValue(25);
    Control(E::kIdThreshold).UpdateValue(-9);
    Sent();

    // Gain 25 has to fall to 18, which is 0 dB. The two presses inside a double click may send
    // values of their own, so only the last frame is compared. Band index 1 lies four parameters
    // after the first, hence kParamBandGain + 4.
    DoubleClick(E::kIdFirstBandGain + 1);
    EXPECT_EQ(Value(E::kIdFirstBandGain + 1), 18.0f);
    std::vector<Bytes> frames = Sent();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), messages::SettingsValueSet({0, 0}, kParamBandGain + 4, 18));
    EXPECT_EQ(Line2(), "0 dB");

    DoubleClick(E::kIdThreshold);
    EXPECT_EQ(Value(E::kIdThreshold), 0.0f);
    frames = Sent();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), messages::SettingsValueSet({0, 0}, kParamCompThreshold, 0));

    // Nothing else takes a double click: the presses alone act.
    ClickEdit(E::kIdLevel);
    // The single click has already put the level where a press puts it. A double click adds only
    // more presses at that place, so the value must stay.
    const float level = Value(E::kIdLevel);
    DoubleClick(E::kIdLevel);
    EXPECT_EQ(Value(E::kIdLevel), level);
}

TEST_F(SystemActions, NamesAndInformationBlocksGoToTheCurrentLoudspeakerAlone)
{
    // Both members share group 3 and LINK is on, which would send a mute to the whole group. The
    // name must still go to {1, 3} alone, in one frame.
    AddMembers({3, 3});
    ClickSystem(kIdLink);
    Click(System(), System().GetLoudspeaker(1));
    Sent();
    Edit().NameEntry().SetText("Fill");
    console->OnChildValueChanged(E::kIdName);
    const std::vector<Bytes> frames = Sent();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], messages::NameSet({1, 3}, "Fill"));
    EXPECT_EQ(List().NameLabel(1).GetText(), "Fill");
}

TEST_F(SystemActions, TheNameEntryRefusesWhatTheLoudspeakerCannotHold)
{
    AddMembers({0});
    Sent();
    // Typing takes only what a name can hold, up to its 16 characters.
    CTextEdit& entry = Edit().NameEntry();
    entry.SetText("");
    entry.OnClick();
    // 0xC9 and 0x7F are refused and the letters around them kept, which leaves "Ab".
    for (const unsigned ch : {unsigned{'A'}, 0xC9u, unsigned{'b'}, 0x7Fu})
        entry.OnChar(ch, 1, 0);
    EXPECT_EQ(entry.GetText(), "Ab");
    // A name a preset brought in with a letter the line cannot carry is
    // not sent when confirmed; the status lines say what a name can hold.
    const std::string before = Record(0).info.Name();
    // SetText does not filter as typing does, so the letter gets into the entry. Confirming
    // therefore needs its own check, and the record must keep its old name.
    entry.SetText("Tour \xC9st");
    console->OnChildValueChanged(E::kIdName);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Line1(), "Name not sent");
    EXPECT_EQ(Record(0).info.Name(), before);
}

TEST_F(SystemActions, TheStatusLinesNameTheCurrentLoudspeakerAndItsModeNow)
{
    AddMembers({2, 2, 2});
    for (int i = 0; i < 3; ++i)
        Record(i).info.SetName("Speaker " + std::to_string(i + 1));
    ClickSystem(kIdFirstLoudspeaker + 1);
    EXPECT_EQ(Line1(), "LOUDSPEAKER");
    EXPECT_EQ(Line2(), "Speaker 2");

    // LINK marks the others of the group; the lines stay with the current one.
    for (int i = 0; i < 2; ++i) {
        // Pressed twice, so LINK is off again for the store that follows, and that store goes to
        // {1, 2} alone.
        ClickSystem(kIdLink);
        EXPECT_EQ(Line1(), "LOUDSPEAKER") << i;
        EXPECT_EQ(Line2(), "Speaker 2") << i;
    }

    // STORE says where it stored once both frames are on the line.
    dialogs.messageAnswers = {MessageResult::Yes};
    ClickSystem(kIdStore);
    EXPECT_EQ(Line2(), "Speaker 2");
    EXPECT_EQ(Sent(), (std::vector<Bytes>{messages::StoreCommand({0x01, 2}, 0x02, 1),
                                          messages::StoreCommand({0x01, 2}, 0x01, 1)}));
    // The second line reads "Speaker 2" before and after the store, so the first line is the one
    // that shows the change.
    EXPECT_EQ(Line1(), "Stored in");
    EXPECT_EQ(Line2(), "Speaker 2");
    // With LINK on it stored in the whole group.
    ClickSystem(kIdLink);
    dialogs.messageAnswers = {MessageResult::Yes};
    ClickSystem(kIdStore);
    Sent();
    EXPECT_EQ(Line1(), "Stored in");
    EXPECT_EQ(Line2(), "group 2");
    ClickSystem(kIdLink);

    // MUTE and un-MUTE show the mode the loudspeaker has now.
    ClickEdit(E::kIdMute);
    EXPECT_EQ(Line1(), "DEVICE Mode:");
    EXPECT_EQ(Line2(), "mute");
    ClickEdit(E::kIdMute);
    EXPECT_EQ(Line2(), "play");
    ClickEdit(E::kIdSolo);
    EXPECT_EQ(Line2(), "solo");
    ClickEdit(E::kIdSolo);
    EXPECT_EQ(Line2(), "play");
}

} // namespace
