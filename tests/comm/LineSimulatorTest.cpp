/*
 * Drives the line simulator in-process and checks its replies, the state it holds, its log, its
 * command-line options and the pacing of bytes. The fixture builds a simulator from adjusted
 * options, feeds it frames and gathers what it sends and logs through callbacks, so a reply counts
 * only if it comes while the frame is being fed. Time is set by hand and faults come from a seed,
 * which makes runs repeatable. Tests read frames by byte position: device at 2, group at 3, page
 * at 6, item at 7, data from 8, then one checksum byte and F7.
 */
#include "tools/linesim/LineSimulator.h"

#include "comm/Frames.h"
#include "tools/linesim/LinePace.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The six header bytes land at positions 2 to 7 of the frame, behind F0 31. A frame with n data
// bytes is therefore 8 + n + 2 bytes long.
Bytes Message(std::uint8_t device, std::uint8_t group, std::uint8_t direction, std::uint8_t page, std::uint8_t item,
              const Bytes& data)
{
    return frames::BuildDeviceFrame(Bytes{device, group, 0x03, direction, page, item}, data);
}

// Direction 0x01 marks a message that carries values; the loudspeakers' info and settings replies
// have the same byte there.
Bytes Set(std::uint8_t device, std::uint8_t group, std::uint8_t page, std::uint8_t item, const Bytes& data)
{
    return Message(device, group, 0x01, page, item, data);
}

// Direction 0x00 with page and item 0x01 and no data: a request of 10 bytes, answered by one
// reply.
Bytes StatusRequest(std::uint8_t device, std::uint8_t group)
{
    return Message(device, group, 0x00, 0x01, 0x01, {});
}

// Values stay within seven bits, as data bytes between F0 and F7 must: Counting(3, 0x7E) gives 7E,
// 7F, 00. Distinct neighbours show a block that was stored one byte off.
Bytes Counting(std::size_t n, std::uint8_t first)
{
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<std::uint8_t>((first + i) & 0x7F);
    return data;
}

// The ID must be one the simulator was built with, since what Find returns is dereferenced
// unchecked.
const SimLoudspeaker& Of(CLineSimulator& sim, int id)
{
    return *sim.Find(id);
}

class LineSimulatorTest : public ::testing::Test {
protected:
    LineSimulatorTest() { Make({}); }

    // Replaces the simulator, so settings, clock and random sequence begin anew. A test may call
    // it repeatedly; what it learned from the previous simulator is gone except for `log`, which
    // is not cleared.
    void Make(const std::function<void(SimOptions&)>& adjust)
    {
        SimOptions options;
        // By position: ID 0 is model 2 in group 0, ID 1 is model 5 in group 0 and ID 2 is model 1
        // in group 3. The expectations below rest on these numbers.
        options.models = {2, 5, 1};
        options.names = {"Left", "Right", "Sub"};
        options.groups = {0, 0, 3};
        // An empty std::function throws when called, and the constructor and many table rows pass
        // one.
        if (adjust)
            adjust(options);
        sim = std::make_unique<CLineSimulator>(options);
        // The span does not own its bytes, so the frame is copied into `sent`.
        sim->SetOutput([this](std::span<const std::uint8_t> frame) { sent.emplace_back(frame.begin(), frame.end()); });
        // The same formatter is called directly, so the log test compares complete lines.
        sim->SetLogger(
            [this](CLineSimulator::Direction direction, std::span<const std::uint8_t> frame, std::string_view note) {
                log.push_back(CLineSimulator::FormatFrame(direction, frame, note));
            });
        sent.clear();
    }

    // Returns the replies to this one frame. `sent` is emptied first, so replies to an earlier
    // frame are not counted again.
    std::vector<Bytes> Exchange(const Bytes& frame)
    {
        sent.clear();
        sim->Feed(frame);
        return sent;
    }

    // Held by pointer so that Make can put a new one in its place.
    std::unique_ptr<CLineSimulator> sim;
    std::vector<Bytes> sent;
    // Grows over the whole test; LogShowsEveryFrameInHex counts on nothing having been logged
    // before its own two frames.
    std::vector<std::string> log;
};

// Asks ID 1, whose model 5 and name "Right" differ from its neighbours', so an answer from the
// wrong loudspeaker would show.
TEST_F(LineSimulatorTest, ProbeIsAnsweredWithInfoSettingsAndIdentifyInThatOrder)
{
    const std::vector<Bytes> replies = Exchange(frames::BuildIdentifyProbe(1));
    ASSERT_EQ(replies.size(), 3u);
    for (const Bytes& reply : replies) {
        EXPECT_TRUE(frames::IsValidDeviceReply(reply));
        EXPECT_EQ(reply[2], 1);
    }
    EXPECT_EQ(Bytes(replies[0].begin() + 4, replies[0].begin() + 8), (Bytes{0x03, 0x01, 0x01, 0x12}));
    // 8 header bytes + 26 of information + checksum and F7.
    EXPECT_EQ(replies[0].size(), 36u);
    EXPECT_EQ(std::string(replies[0].begin() + 8, replies[0].begin() + 13), "Right");
    // The name fills bytes 0 to 15 of the block; this is byte 16, the first one after it.
    EXPECT_EQ(replies[0][8 + 16], 1);
    EXPECT_EQ(Bytes(replies[1].begin() + 4, replies[1].begin() + 8), (Bytes{0x03, 0x01, 0x02, 0x12}));
    // 8 + 36 settings bytes + 2. Bytes 11 to 14 of the frame are thus settings 3 to 6, the four of
    // band 1.
    EXPECT_EQ(replies[1].size(), 46u);
    // Band 1 of the power-on settings: low shelf, 0 dB, 31 Hz, Q 4.0.
    EXPECT_EQ(Bytes(replies[1].begin() + 11, replies[1].begin() + 15), (Bytes{1, 18, 8, 25}));
    EXPECT_EQ(replies[2][6], 0x0F);
    // The identify reply carries the model at position 4, where the two blocks before it have
    // 0x03.
    EXPECT_EQ(replies[2][4], 5);
}

// A probe that is heard gives three replies, a status or identity request one; the count alone
// tells the cases apart.
TEST_F(LineSimulatorTest, OnlyTheNamedLoudspeakerAnswersAWellFormedRequest)
{
    Bytes badProbe = frames::BuildIdentifyProbe(1);
    // The byte before F7 is the checksum; one flipped bit leaves the rest of the frame intact.
    badProbe[badProbe.size() - 2] ^= 0x01;
    const struct {
        const char* what;
        std::function<void(SimOptions&)> adjust;
        Bytes frame;
        std::size_t replies;
    } cases[] = {
        {"absent ID", {}, frames::BuildIdentifyProbe(7), 0},
        {"bad checksum", {}, badProbe, 0},
        {"silent ID", [](SimOptions& o) { o.silent = {1}; }, frames::BuildIdentifyProbe(1), 0},
        {"probe to all", {}, frames::BuildIdentifyProbe(0x7F), 0},
        {"status request in its group", {}, StatusRequest(2, 3), 1},
        {"status request with another group byte", {}, StatusRequest(2, 0), 1},
        {"every reply dropped", [](SimOptions& o) { o.dropPercent = 100; }, frames::BuildIdentifyProbe(0), 0},
        {"chosen IDs",
         [](SimOptions& o) {
             // IDs need not run from 0: with 4 and 9 on the line, a probe to 9 is answered in
             // full.
             o.ids = {4, 9};
         },
         frames::BuildIdentifyProbe(9), 3},
        {"identity request", {}, {0xF0, 0x7E, 0x02, 0x06, 0x01, 0xF7}, 1},
    };
    for (const auto& c : cases) {
        // Built afresh for each row, so that `silent` or `dropPercent` of one row does not reach
        // the next.
        Make(c.adjust);
        EXPECT_EQ(Exchange(c.frame).size(), c.replies) << c.what;
    }
}

// Loudspeaker 0 is off from 1000 to 1299 ms and again from 2000, loudspeaker 1 from 1500 to 1799
// and again from 2500. The steps sit on both sides of these edges.
TEST_F(LineSimulatorTest, OffTheLineALoudspeakerHearsAndSaysNothingUntilThePatternBringsItBack)
{
    // 300 ms of every 1000, the second loudspeaker's turn 500 ms later.
    Make([](SimOptions& o) {
        o.silentMs = 300;
        o.silentEveryMs = 1000;
        o.silentStepMs = 500;
    });
    // Loudspeakers answer by ID whatever the group byte, so 0 serves for both.
    const auto answers = [&](int id) { return Exchange(StatusRequest(static_cast<std::uint8_t>(id), 0)).size(); };
    // Parameter 33 set to 9 for everyone in any group. It is sent once below, while one
    // loudspeaker is away and the other listens.
    const Bytes level = Set(0x7F, 0x7F, 0x02, 0x00, {33, 9, 0, 0});
    EXPECT_EQ(answers(0), 1U) << "off until switched on";
    sim->SetTime(1000);
    // The switch is thrown at 1000 ms, and loudspeaker 0 is off from that very moment while
    // loudspeaker 1 still has 500 ms to go.
    sim->SwitchSilentPattern();
    const struct {
        int at;
        bool off0;
        bool off1;
    } steps[] = {{1000, true, false},  {1299, true, false}, {1300, false, false}, {1500, false, true},
                 {1800, false, false}, {2000, true, false}, {2599, false, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        sim->SetTime(step.at);
        EXPECT_EQ(answers(0), step.off0 ? 0U : 1U);
        EXPECT_EQ(answers(1), step.off1 ? 0U : 1U);
    }
    // What goes by while it is away is not heard, and it keeps what it had.
    sim->SetTime(2000);
    // The clock was put back from 2599 to 2000 for this: loudspeaker 0 is off there and
    // loudspeaker 1 is on.
    Exchange(level);
    EXPECT_NE(Of(*sim, 0).settings[33], 9);
    EXPECT_EQ(Of(*sim, 1).settings[33], 9);
    // Switched off, everyone is back at once.
    sim->SwitchSilentPattern();
    EXPECT_EQ(answers(0), 1U);
    EXPECT_EQ(answers(1), 1U);
    // The state itself must be cleared too, beyond the loudspeaker answering again.
    EXPECT_FALSE(Of(*sim, 0).offLine);
}

// With no silent times in the options, the switch works as a plain toggle for the whole line.
TEST_F(LineSimulatorTest, WithoutAPatternTheSwitchTakesEveryoneOffTheLine)
{
    sim->SwitchSilentPattern();
    EXPECT_TRUE(Exchange(frames::BuildIdentifyProbe(2)).empty());
    // The universal identity request to device 7F, which addresses every device, must find nobody
    // either.
    EXPECT_TRUE(Exchange({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}).empty());
    sim->SwitchSilentPattern();
    EXPECT_EQ(Exchange(frames::BuildIdentifyProbe(2)).size(), 3U);
}

// Each row feeds one frame to a new simulator and looks at the state afterwards. On the settings
// and info pages item 0x00 takes a parameter number followed by its value, and the number is the
// byte's place in the block: {4, 25} ends up in settings[4]. Item 0x12 replaces the whole block.
TEST_F(LineSimulatorTest, MessagesChangeTheAddressedLoudspeakers)
{
    // Parameter 32 with value 40, followed by 40 coefficient bytes that are kept apart from the
    // settings.
    Bytes crossover = {32, 40};
    const Bytes coefficients = Counting(40, 1);
    crossover.insert(crossover.end(), coefficients.begin(), coefficients.end());
    Bytes name = {'A', 'B', 'C', 'D'};
    // The name field has 16 bytes; the zeros behind "ABCD" overwrite the old name and end the
    // string read back.
    name.resize(16, 0);
    const struct {
        const char* what;
        Bytes frame;
        std::function<bool(CLineSimulator&)> holds;
    } cases[] = {
        {"gain of band 1", Set(1, 0, 0x02, 0x00, {4, 25, 0, 0}),
         [](CLineSimulator& s) { return Of(s, 1).settings[4] == 25; }},
        {"delay in three groups", Set(1, 0, 0x02, 0x00, {28, 0x67, 0x0A, 0x00}),
         [](CLineSimulator& s) {
             // Three groups of seven bits; taken low group first, 0x67 + 0x0A * 128 = 1383.
             return Bytes(Of(s, 1).settings.begin() + 28, Of(s, 1).settings.begin() + 31) == Bytes{0x67, 0x0A, 0};
         }},
        {"crossover with its sections", Set(0, 0, 0x02, 0x00, crossover),
         [&](CLineSimulator& s) {
             return Of(s, 0).settings[32] == 40 &&
                    Bytes(Of(s, 0).crossover.begin(), Of(s, 0).crossover.end()) == coefficients;
         }},
        {"name", Set(2, 3, 0x01, 0x03, name),
         [](CLineSimulator& s) { return std::string(reinterpret_cast<const char*>(Of(s, 2).info.data())) == "ABCD"; }},
        {"group", Set(2, 3, 0x01, 0x00, {0x11, 5}), [](CLineSimulator& s) { return Of(s, 2).Group() == 5; }},
        {"mute everything", Set(0x7F, 0x7F, 0x01, 0x00, {0x12, 1}),
         [](CLineSimulator& s) { return Of(s, 0).Muted() && Of(s, 1).Muted() && Of(s, 2).Muted(); }},
        {"linked group only", Set(0x7F, 0, 0x02, 0x00, {33, 12, 0, 0}),
         [](CLineSimulator& s) {
             // Device 0x7F with group 0 reaches IDs 0 and 1, which are in group 0, and passes by
             // ID 2 in group 3.
             return Of(s, 0).settings[33] == 12 && Of(s, 1).settings[33] == 12 && Of(s, 2).settings[33] == 0;
         }},
        {"one ID whatever the group byte", Set(2, 0, 0x02, 0x00, {33, 12, 0, 0}),
         [](CLineSimulator& s) { return Of(s, 2).settings[33] == 12 && Of(s, 1).settings[33] == 0; }},
        {"group change sent with the old group", Set(2, 3, 0x01, 0x00, {0x11, 5}),
         [](CLineSimulator& s) { return Of(s, 2).Group() == 5 && Of(s, 0).Group() == 0; }},
        {"other group of a linked frame", Set(0x7F, 3, 0x02, 0x00, {33, 12, 0, 0}),
         [](CLineSimulator& s) {
             // The reverse of the row for group 0: the same frame with group 3 reaches ID 2 alone.
             return Of(s, 0).settings[33] == 0 && Of(s, 1).settings[33] == 0 && Of(s, 2).settings[33] == 12;
         }},
        {"settings block", Set(1, 0, 0x02, 0x12, Counting(38, 0)),
         [](CLineSimulator& s) { return Of(s, 1).settings[35] == 35 && Of(s, 1).settings[0] == 0; }},
        {"info block", Set(1, 0, 0x01, 0x12, Counting(26, 0x41)),
         [](CLineSimulator& s) { return Of(s, 1).info[0] == 0x41 && Of(s, 1).info[25] == 0x41 + 25; }},
        {"store settings", Set(0, 0, 0x02, 0x11, {1}),
         [](CLineSimulator& s) { return Of(s, 0).storedSettings.count(1) == 1 && Of(s, 0).storedInfo.empty(); }},
        {"store info", Set(0, 0, 0x01, 0x11, {1}), [](CLineSimulator& s) { return Of(s, 0).storedInfo.count(1) == 1; }},
        {"editor online", frames::BuildEditorOnline(true), [](CLineSimulator& s) { return s.EditorOnline(); }},
    };
    for (const auto& c : cases) {
        Make({});
        // None of these messages is answered; a reply here would be an error even if the state
        // came out right.
        EXPECT_TRUE(Exchange(c.frame).empty()) << c.what;
        EXPECT_TRUE(c.holds(*sim)) << c.what;
    }
}

TEST_F(LineSimulatorTest, StatusMovesOverTimeAndFollowsTheSettings)
{
    // Within a minute the temperature passes red, yellow and green on both
    // scales (model 5 on the common one, model 1 on its own), and the
    // protection trips only on a peak or at the very bottom.
    struct Scale {
        int id;
        int yellowFrom;
        int greenFrom;
        std::set<int> lamps;
    };
    // Limits of the two temperature scales. On the first, a reading of 25 counts as lamp 2, 26 to
    // 36 as lamp 1 and 37 or more as lamp 0, so a lower reading is the hotter one.
    Scale scales[] = {{1, 26, 37, {}}, {2, 62, 77, {}}};
    std::vector<Bytes> replies;
    // 61 instants, one second apart. Both loudspeakers are asked at each, so they go through the
    // same minute.
    for (std::int64_t ms = 0; ms <= 60000; ms += 1000) {
        sim->SetTime(ms);
        for (Scale& scale : scales) {
            const std::vector<Bytes> reply = Exchange(StatusRequest(static_cast<std::uint8_t>(scale.id), 0));
            ASSERT_EQ(reply.size(), 1u);
            ASSERT_TRUE(frames::IsValidDeviceReply(reply[0]));
            // Eight data bytes: 8 + 8 + 2. The temperature is the second, protection the third,
            // the level the fourth.
            ASSERT_EQ(reply[0].size(), 18u);
            const int t = reply[0][9];
            scale.lamps.insert(t < scale.yellowFrom ? 2 : t < scale.greenFrom ? 1 : 0);
            // Protection may show only with a level of 104 or more, or more than two steps below
            // the yellow limit: under 24 on the first scale, under 60 on the second.
            if (reply[0][10] != 0) {
                EXPECT_TRUE(reply[0][11] >= 104 || t < scale.yellowFrom - 2) << ms;
            }
            EXPECT_LE(reply[0][11], 110);
            if (scale.id == 1)
                replies.push_back(reply[0]);
        }
    }
    for (const Scale& scale : scales)
        EXPECT_EQ(scale.lamps, (std::set<int>{0, 1, 2})) << "loudspeaker " << scale.id;
    // The feedback remover has caught a few frequencies by now.
    EXPECT_NE(frames::Get14(&replies.back()[14]), 0);

    // The clock stays at 60000 ms, so what changes in the next reply comes from these two messages
    // and not from time.
    Exchange(Set(1, 0, 0x01, 0x02, {0x00, 0x01}));
    Exchange(Set(1, 0, 0x01, 0x00, {0x12, 1}));
    // at() throws when no reply came, where [] would read past the end.
    const Bytes quiet = Exchange(StatusRequest(1, 0)).at(0);
    EXPECT_EQ(frames::Get14(&quiet[14]), 0) << "filters cleared";
    EXPECT_EQ(quiet[11], 0) << "muted";
}

TEST_F(LineSimulatorTest, CorruptedRepliesFailTheirChecksumAndRepeatWithTheSeed)
{
    Make([](SimOptions& o) { o.corruptPercent = 100; });
    for (const Bytes& reply : Exchange(frames::BuildIdentifyProbe(0)))
        EXPECT_FALSE(frames::IsValidDeviceReply(reply));

    // Writes 40 requests as a pattern, 'x' for answered and '.' for dropped. Make restarts the
    // random sequence from the seed, so equal seeds must give equal patterns.
    const auto answered = [this](std::uint32_t seed) {
        Make([seed](SimOptions& o) {
            o.dropPercent = 50;
            o.seed = seed;
        });
        std::string pattern;
        for (int i = 0; i < 40; ++i)
            pattern += Exchange(StatusRequest(0, 0)).empty() ? '.' : 'x';
        return pattern;
    };
    const std::string first = answered(7);
    EXPECT_EQ(first, answered(7));
    // Both signs must occur; a simulator that dropped nothing, or everything, would repeat itself
    // just as well.
    EXPECT_NE(first.find('x'), std::string::npos);
    EXPECT_NE(first.find('.'), std::string::npos);
}

TEST_F(LineSimulatorTest, LogShowsEveryFrameInHex)
{
    Bytes badProbe = frames::BuildIdentifyProbe(2);
    // The XOR of 31 02 7F 00 00 0E is 42; the flipped bit makes it the 43 in the expected line.
    // For ID 7 it is 47, and that frame is logged without a note although nobody answers.
    badProbe[badProbe.size() - 2] ^= 0x01;
    sim->Feed(badProbe);
    sim->Feed(frames::BuildIdentifyProbe(7));
    EXPECT_EQ(log, (std::vector<std::string>{"in  F0 31 02 7F 00 00 0E 43 F7 (bad checksum, ignored)",
                                             "in  F0 31 07 7F 00 00 0E 47 F7"}));
}

// Values are taken both as "--ids 3,7" and as "--ids=3,7". Rows that must fail leave `holds`
// empty, since it is called only after a successful parse.
TEST(SimOptions, ParsesTheCommandLine)
{
    const struct {
        std::vector<std::string> args;
        bool ok;
        std::function<bool(const SimOptions&)> holds;
    } cases[] = {
        {{},
         true,
         [](const SimOptions& o) {
             return o.Ids() == std::vector<int>{0, 1, 2};
         }},
        {{"--count", "5"}, true, [](const SimOptions& o) { return o.Ids().size() == 5; }},
        {{"--ids=3,7"},
         true,
         [](const SimOptions& o) {
             return o.Ids() == std::vector<int>{3, 7};
         }},
        {{"--models", "1,4", "--groups", "2,16"},
         true,
         [](const SimOptions& o) {
             return o.models == std::vector<int>{1, 4} && o.groups == std::vector<int>{2, 16};
         }},
        {{"--names", "Left,Right"}, true, [](const SimOptions& o) { return o.names.size() == 2; }},
        {{"--silent", "1,2", "--seed", "9", "--drop-replies", "30", "--corrupt-checksums=5"},
         true,
         [](const SimOptions& o) {
             return o.silent == std::set<int>{1, 2} && o.seed == 9 && o.dropPercent == 30 && o.corruptPercent == 5;
         }},
        {{"--link", "/tmp/x", "--log", "/tmp/y"},
         true,
         [](const SimOptions& o) { return o.link == "/tmp/x" && o.log == "/tmp/y"; }},
        {{"--help"}, true, [](const SimOptions& o) { return o.help; }},
        {{"--loader", "4", "--nak", "2,9", "--cancel", "12:3", "--verify-fail", "5", "--stop-answering", "0",
          "--received", "/tmp/r"},
         true,
         [](const SimOptions& o) {
             // "12:3" splits into code 12 and place 3; without the second number, as in the next
             // row, the place is 1.
             return o.loader == 4 && o.naks == std::vector<int>{2, 9} && o.cancelCode == 12 && o.cancelAt == 3 &&
                    o.verifyFailAt == 5 && o.stopAnsweringAfter == 0 && o.received == "/tmp/r";
         }},
        {{"--cancel", "20"}, true, [](const SimOptions& o) { return o.cancelCode == 20 && o.cancelAt == 1; }},
        {{"--silent-pattern", "5000:20000:1250"},
         true,
         [](const SimOptions& o) { return o.silentMs == 5000 && o.silentEveryMs == 20000 && o.silentStepMs == 1250; }},
        {{"--silent-pattern", "300:1000"},
         true,
         [](const SimOptions& o) { return o.silentMs == 300 && o.silentEveryMs == 1000 && o.silentStepMs == 0; }},
        {{"--silent-pattern", "5000"}, false, {}},
        {{"--silent-pattern", "0:1000"}, false, {}},
        {{"--silent-pattern", "2000:1000"}, false, {}},
        {{"--silent-pattern", "1:2:3:4"}, false, {}},
        {{"--cancel", "20:0"}, false, {}},
        {{"--loader", "16"}, false, {}},
        {{"--nak", "0"}, false, {}},
        {{"--count", "0"}, false, {}},
        {{"--count", "17"}, false, {}},
        {{"--models", "8"}, false, {}},
        {{"--ids", "1,x"}, false, {}},
        {{"--names", "a name longer than sixteen"}, false, {}},
        {{"--drop-replies", "101"}, false, {}},
        {{"--count"}, false, {}},
        {{"--bogus"}, false, {}},
    };
    for (const auto& c : cases) {
        // New options for each row, so a row sees defaults plus its own arguments.
        SimOptions options;
        std::string error;
        // front() on an empty vector is undefined, and the first row has no arguments.
        const std::string shown = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(ParseSimOptions(c.args, options, error), c.ok) << shown;
        if (c.ok)
            EXPECT_TRUE(c.holds(options)) << shown;
        else
            EXPECT_FALSE(error.empty()) << shown;
    }
}

// The default 0 stands for no limit and cannot be given on the command line: "0" is refused like
// 299, which is too slow, and a word.
TEST(SimOptions, BaudIsTheLinesSpeedOrAsFastAsTheTerminal)
{
    SimOptions options;
    std::string error;
    EXPECT_EQ(options.baud, 0);
    ASSERT_TRUE(ParseSimOptions({"--baud", "19200"}, options, error));
    EXPECT_EQ(options.baud, 19200);
    for (const char* bad : {"0", "299", "fast"})
        EXPECT_FALSE(ParseSimOptions({"--baud", bad}, options, error)) << bad;
}

// At 19200 bit/s and 10 bits a byte a byte takes 520833 ns (and a third).
TEST(LinePace, HandsOverNoFasterThanTheLineCarries)
{
    // Times are in nanoseconds. Take gets the time and the number of bytes waiting and returns how
    // many may go now; the waiting numbers below shrink by what was taken: 14, 13, 9, 1.
    constexpr std::int64_t kMs = 1000000;
    CLinePace pace(19200);
    EXPECT_EQ(pace.Take(0, 14), 0u) << "idle: nothing came";
    pace.Arrived(1 * kMs);
    EXPECT_EQ(pace.Take(1 * kMs, 14), 0u) << "the first byte takes a byte time";
    EXPECT_EQ(pace.NextDue(), 1 * kMs + 520834);
    EXPECT_EQ(pace.Take(pace.NextDue(), 14), 1u);
    // Five byte times have passed and one byte is gone already, so four are due.
    EXPECT_EQ(pace.Take(1 * kMs + 520834 * 5, 13), 4u);
    // A 14-byte frame is carried 7.29 ms after it came, not before.
    EXPECT_EQ(pace.Take(1 * kMs + 7291666, 9), 8u);
    // 14 bytes need 7291666.67 ns. One nanosecond earlier, 13 were due and 5 taken, hence the 8
    // above; now the last may go.
    EXPECT_EQ(pace.Take(1 * kMs + 7291667, 1), 1u);
    // Bytes that come before the line was found idle follow the others back
    // to back; once none wait it is idle.
    pace.Arrived(9 * kMs);
    // Counted on from the first arrival, byte 15 is due at 8.81 ms and byte 16 at 9.33 ms, so one
    // goes at 9 ms and the other at 10.
    EXPECT_EQ(pace.Take(9 * kMs, 2), 1u);
    EXPECT_EQ(pace.Take(10 * kMs, 1), 1u);
    EXPECT_EQ(pace.Take(11 * kMs, 0), 0u);
    EXPECT_FALSE(pace.Busy());
    pace.Arrived(20 * kMs);
    // After an idle spell the count starts at the new arrival; the 9 ms of silence earn no bytes
    // in advance.
    EXPECT_EQ(pace.Take(20 * kMs + 520833, 3), 0u);
    EXPECT_EQ(pace.Take(20 * kMs + 520834, 3), 1u);
}

} // namespace
