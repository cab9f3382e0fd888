// The session service on the fake platform: peers play trx-ctl on a fake
// local socket, the simulated loudspeakers answer on the fake line, and a
// listener stands for the editor's window.
#include "session/SessionService.h"

#include "comm/Messages.h"
#include "model/Parameters.h"
#include "model/Payloads.h"
#include "model/ProjectFile.h"
#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeLocalSockets.h"
#include "platform/fake/FakeSerialPorts.h"
#include "platform/fake/FakeTimers.h"
#include "session/SystemSession.h"
#include "tools/linesim/LineSimulator.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// How far the fake clock is moved after StartScan for the scan to have ended. SetUp counts the
// members right after it, so a value too small fails every test of the fixture there.
constexpr int kScanMs = 4800;

// Keeps parameter changes alone, as slot and name. The band counts from 0 and the name from 1, so
// a gain edit of band index 2 on slot 1 is heard as "1 eq3.gain".
struct Window final : ISessionListener {
    std::vector<std::string> heard;
    void OnParameterChanged(int slot, ParameterId parameter, int band) override
    {
        heard.push_back(std::to_string(slot) + " " + Describe(parameter).Name(band));
    }
};

// The order of the members matters: the session is built from the timers, ports and dialogs above
// it, and the simulator and line must be there before SetUp joins them. Bytes from the session go
// through the line into `written` and the simulator, whose answers come back through the same
// line. A peer's request takes the other way in, through the fake socket and the service.
struct SessionServiceTest : ::testing::Test {
    FakeTimerService timers;
    FakeSerialPorts ports;
    FakeDialogs dialogs;
    FakeLocalSockets sockets;
    FakeSerialLine& line = ports.Port(1);
    CSystemSession session{timers, ports, dialogs};
    // IDs 0 and 1 share group 0 and ID 2 is alone in group 3, so a test can tell one loudspeaker,
    // its group and the rest apart.
    CLineSimulator sim{[] {
        SimOptions options;
        options.count = 3;
        options.groups = {0, 0, 3};
        return options;
    }()};
    Window window;
    std::string written;
    // A pointer, because the service is made only after the scan and must be gone before the
    // session it works on.
    std::unique_ptr<CSessionService> service;

    void SetUp() override
    {
        sim.SetOutput([this](std::span<const std::uint8_t> frame) { line.Send(frame); });
        // Only what the session sends is kept in `written`. The simulator's answers go straight to
        // the line, so a frame found there was sent and not merely answered.
        line.SetResponder([this](std::span<const std::uint8_t> bytes) {
            written.append(bytes.begin(), bytes.end());
            sim.Feed(bytes);
        });
        session.AddListener(&window);
        ASSERT_TRUE(session.Connect(1));
        ASSERT_EQ(session.StartScan(), CSystemSession::ScanStart::Started);
        timers.Advance(kScanMs);
        ASSERT_EQ(session.System().GetCount(), 3);
        // Made while the line is already held: the service has to open its socket for that line at
        // once, without waiting for the next connect, as the next check demands.
        service = std::make_unique<CSessionService>(session, timers, sockets);
        ASSERT_NE(sockets.Server(), nullptr);
        // Lets half a second of line traffic pass, then forgets it, so that a test finds only the
        // bytes and notices it caused itself.
        timers.Advance(500);
        written.clear();
        window.heard.clear();
    }
    void TearDown() override
    {
        // The service goes first, while the session still exists. The window has to be removed by
        // hand: it is declared after the session and so destroyed before it, which would leave the
        // session with a pointer to a dead listener.
        service.reset();
        session.RemoveListener(&window);
    }

    // Valid only while a line is held, since the fake has no server after a shutdown and this
    // would dereference null.
    FakeLocalServer& Server() { return *sockets.Server(); }
    // A peer that has read its greeting.
    int Peer()
    {
        // The greeting is taken here so that Messages and Ask never see it. The whole text is
        // parsed as one value, so anything written after the greeting at connect would make the
        // parse throw.
        const int peer = Server().Connect();
        const json hello = json::parse(Server().TakeWritten(peer));
        EXPECT_EQ(hello["notice"], "hello");
        EXPECT_EQ(hello["version"], CSessionService::kVersion);
        return peer;
    }
    // Every message the peer was written since last asked.
    std::vector<json> Messages(int peer)
    {
        std::vector<json> messages;
        const std::string text = Server().TakeWritten(peer);
        // One message for each newline. Text after the last newline is not a message yet and is
        // dropped, since TakeWritten has already handed it over.
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            messages.push_back(json::parse(text.substr(at, end - at)));
        return messages;
    }
    // Returns the first message with a "reply" and loses the notices around it. The clock is not
    // moved, so this suits only requests answered at once; for one that waits it returns a json
    // null, and the test must send and collect by itself.
    json Ask(int peer, const json& request)
    {
        Server().Send(peer, request.dump() + "\n");
        const std::vector<json> messages = Messages(peer);
        for (const json& m : messages) {
            if (m.contains("reply"))
                return m;
        }
        return {};
    }
    // Whether the line carried `frame` after the pacer had its time.
    bool Carried(const Bytes& frame)
    {
        // Moves the clock for everything else too. The search covers all bytes since `written` was
        // last cleared, so a test that expects a frame sent once before has to clear it first, or
        // the old one is found.
        timers.Advance(300);
        return written.find(std::string(frame.begin(), frame.end())) != std::string::npos;
    }
    // The raw value of band 3, index 2. It counts in dB with 18 as 0 dB: +3 dB is 21, -2 dB is 16
    // and +6 dB is 24.
    int Gain3(int slot) { return session.System().Record(slot).settings.band[2].gain; }
};

TEST_F(SessionServiceTest, ListensForTheLineHeldAndLetsGoWithIt)
{
    EXPECT_EQ(sockets.Listened(), std::vector<std::string>{sockets.PathFor(ports.DevicePath(1))});
    EXPECT_EQ(service->Path(), sockets.PathFor(ports.DevicePath(1)));
    // Another port: the socket moves with the line.
    ports.Port(2);
    ASSERT_TRUE(session.Connect(2));
    EXPECT_EQ(service->Path(), sockets.PathFor(ports.DevicePath(2)));
    // Letting the line go takes the socket with it, so no peer can connect to a session that holds
    // no loudspeakers.
    session.Shutdown(false);
    EXPECT_EQ(sockets.Server(), nullptr);
    EXPECT_TRUE(service->Path().empty());
}

TEST_F(SessionServiceTest, ASetOnOneIdIsAnUndoStepOfItsOwnReachingThatLoudspeakerAloneAndLeavesTheWindowAsItWas)
{
    // The window edits loudspeaker 2 with LINK on; the peer's ID 1 shares
    // group 0 with ID 0, which LINK must not reach.
    session.SetLink(true);
    // The scan left slot 2 current, so the set on ID 1 goes to a loudspeaker the window is not
    // showing. Both the selection and LINK have to be as before once the reply is there.
    const int peer = Peer();
    const json reply = Ask(
        peer,
        {{"request", "set"}, {"seq", 7}, {"target", "1"}, {"values", {{{"parameter", "eq3.gain"}, {"value", "+3"}}}}});
    EXPECT_EQ(reply["reply"], "set");
    EXPECT_EQ(reply["seq"], 7);
    EXPECT_EQ(reply["set"][0]["text"], "+3 dB");
    EXPECT_EQ(Gain3(1), 21);
    EXPECT_EQ(Gain3(0), 18) << "LINK is not asked for by an ID";
    EXPECT_EQ(session.System().GetCurrent(), 2);
    EXPECT_TRUE(session.System().IsLinkOn());
    EXPECT_NE(std::find(window.heard.begin(), window.heard.end(), "1 eq3.gain"), window.heard.end());
    // Addressed to ID 1 in group 0, not to the group. The 8 leads from the first band's gain to
    // that of band index 2, and 21 is the +3 dB asked for.
    EXPECT_TRUE(Carried(messages::SettingsValueSet({1, 0}, kParamBandGain + 8, 21)));

    ASSERT_TRUE(session.History().CanUndo());
    EXPECT_EQ(session.History().UndoName(), Describe(ParameterId::BandGain).StepName(2));
    written.clear();
    // The undo comes from the window's side while slot 2 is current, and still has to reach slot
    // 1, where the step was made.
    session.Undo();
    EXPECT_EQ(Gain3(1), 18);
    EXPECT_TRUE(Carried(messages::SettingsValueSet({1, 0}, kParamBandGain + 8, 18)));
}

TEST_F(SessionServiceTest, AGroupTargetGoesOutAsLinkAddressesTheGroup)
{
    const int peer = Peer();
    const json reply = Ask(
        peer, {{"request", "set"}, {"target", "group:0"}, {"values", {{{"parameter", "eq3.gain"}, {"value", "-2"}}}}});
    EXPECT_EQ(reply["target"], "group 0");
    EXPECT_EQ(Gain3(0), 16);
    EXPECT_EQ(Gain3(1), 16);
    EXPECT_EQ(Gain3(2), 18) << "group 3 is not group 0";
    // One frame for the whole group instead of one for each member: all devices, narrowed to group
    // 0. LINK is off here, so the address comes from the target and not from the switch.
    EXPECT_TRUE(Carried(messages::SettingsValueSet({kAllDevices, 0}, kParamBandGain + 8, 16)));
    EXPECT_FALSE(session.System().IsLinkOn());
}

TEST_F(SessionServiceTest, GetAnswersFromTheRecordsWithoutTheLine)
{
    // A value only the record holds: the loudspeaker has 0 dB.
    session.System().Record(0).settings.band[2].gain = 24;
    const int peer = Peer();
    const json reply = Ask(peer, {{"request", "get"}, {"target", 0}, {"parameters", {"eq3.gain"}}});
    ASSERT_EQ(reply["loudspeakers"].size(), 1u);
    EXPECT_EQ(reply["loudspeakers"][0]["id"], 0);
    EXPECT_EQ(reply["loudspeakers"][0]["settings"]["eq3.gain"]["text"], "+6 dB");
    EXPECT_EQ(reply["loudspeakers"][0]["settings"]["eq3.gain"]["unit"], "dB");
}

TEST_F(SessionServiceTest, RefusedRequestsSayWhyWithTheirExitAndChangeNothing)
{
    // The exit tells the kinds of refusal apart. In these cases 1 is a request that is malformed
    // or lacks something, 2 one left to the window's File menu, 3 an ID nobody has, and 4 a
    // parameter, value, name or file that cannot be taken.
    struct Case {
        json request;
        int exit;
        const char* says;
    };
    // Several cases sit just past a limit: "Seventeen letters" has 17 characters where 16 are
    // allowed. The name with \xc3\x89 is short enough but holds a letter outside ASCII, so it must
    // fail for that reason and not for its length.
    const Case cases[] = {
        {{{"request", "set"}, {"target", "1"}, {"values", {{{"parameter", "eq3.gian"}, {"value", "1"}}}}},
         4,
         "unknown parameter eq3.gian"},
        {{{"request", "set"}, {"target", "1"}, {"values", {{{"parameter", "eq3.gain"}, {"value", "+30"}}}}},
         4,
         "out of range"},
        {{{"request", "set"}, {"target", "9"}, {"values", {{{"parameter", "level"}, {"value", "-6"}}}}},
         3,
         "no loudspeaker with ID 9"},
        {{{"request", "get"}, {"target", "twelve"}}, 1, "TARGET"},
        {{{"request", "name"}, {"id", 1}, {"name", "Seventeen letters"}}, 4, "16 characters"},
        {{{"request", "name"}, {"id", 1}, {"name", "Tour \xc3\x89st"}}, 4, "ASCII"},
        {{{"request", "group"}, {"id", 1}, {"group", 17}}, 4, "the group is a number"},
        {{{"request", "mute"}, {"target", "all"}}, 1, "on"},
        {{{"request", "dump"}, {"id", 1}, {"file", "/tmp/x.kmw"}}, 2, "File menu"},
        {{{"request", "firmware"}, {"id", 1}, {"file", "/tmp/x.kmw"}}, 2, "File menu"},
        {{{"request", "save"}, {"file", "relative.ksy"}}, 1, "absolute path"},
        {{{"request", "send"}}, 1, "absolute path"},
        {{{"request", "send"}, {"file", "/nonexistent/trx/p.ksy"}}, 4, "cannot read"},
        {{{"request", "fly"}}, 1, "unknown request"},
    };
    const int peer = Peer();
    // A copy taken before the first case, so the refused names can be shown not to have reached
    // the record of ID 1.
    const LoudspeakerData before = session.System().Record(1);
    for (const Case& c : cases) {
        const json reply = Ask(peer, c.request);
        EXPECT_EQ(reply["exit"], c.exit) << c.request.dump();
        EXPECT_NE(reply.value("error", "").find(c.says), std::string::npos) << reply.dump();
    }
    EXPECT_TRUE(Server().IsOpen(peer)) << "a refused request is no reason to hang up";
    EXPECT_FALSE(session.History().CanUndo());
    EXPECT_EQ(session.System().Record(1).info.Name(), before.info.Name());
    EXPECT_FALSE(Carried(messages::SettingsValueSet({1, 0}, kParamBandGain + 8, 21)));
}

TEST_F(SessionServiceTest, MalformedOversizedAndSilentPeersAreDropped)
{
    // Not the protocol: told once, then let go.
    const int garbled = Peer();
    Server().Send(garbled, "GET / HTTP/1.1\n");
    EXPECT_EQ(Messages(garbled).at(0)["exit"], 1);
    EXPECT_FALSE(Server().IsOpen(garbled));

    // More than a message may hold, without its end.
    const int flood = Peer();
    // Filled exactly to the limit without a newline the peer stays, and one byte more drops it.
    // The limit therefore holds while a message is still being gathered, not only once it is
    // complete.
    Server().Send(flood, std::string(CSessionService::kMaxMessageBytes, '{'));
    EXPECT_TRUE(Server().IsOpen(flood)) << "at the limit";
    Server().Send(flood, "{");
    EXPECT_FALSE(Server().IsOpen(flood));

    // Connected and silent; a message begun and never ended.
    const int mute = Peer();
    const int halting = Peer();
    Server().Send(halting, "{\"request\":");
    // Starting a message does not buy more time: both peers are past the same limit. The extra 250
    // leaves room for a check that does not fall on the exact millisecond.
    timers.Advance(CSessionService::kPeerMs + 250);
    EXPECT_FALSE(Server().IsOpen(mute));
    EXPECT_FALSE(Server().IsOpen(halting));

    // One that asked and now idles goes after the long wait; one that
    // watches stays.
    const int idle = Peer();
    // These two connect only now, after the clock was moved past kPeerMs, or they would have been
    // dropped as silent ones before they could ask.
    const int watching = Peer();
    Ask(idle, {{"request", "get"}, {"target", 1}, {"parameters", {"level"}}});
    Ask(watching, {{"request", "monitor"}});
    timers.Advance(CSessionService::kIdleMs + 250);
    EXPECT_FALSE(Server().IsOpen(idle));
    EXPECT_TRUE(Server().IsOpen(watching));
    // The watcher alone is left, so the peers dropped above are no longer counted either.
    EXPECT_EQ(service->PeerCount(), 1u);
}

TEST_F(SessionServiceTest, AWatchingPeerHearsEditsAndTheFramesTheLineCarries)
{
    const int watcher = Peer();
    const json reply = Ask(watcher, {{"request", "monitor"}});
    EXPECT_EQ(reply["reply"], "monitor");
    const int editor = Peer();
    Ask(editor, {{"request", "set"}, {"target", "1"}, {"values", {{{"parameter", "eq3.gain"}, {"value", "+3"}}}}});
    timers.Advance(300);
    std::string hex;
    // Room for a space, two digits and the closing zero. The first byte has no space before it, so
    // 0x01 0x15 would become "01 15", the form the notice is compared with.
    char byte[4];
    for (const std::uint8_t b : messages::SettingsValueSet({1, 0}, kParamBandGain + 8, 21)) {
        std::snprintf(byte, sizeof byte, hex.empty() ? "%02X" : " %02X", b);
        hex += byte;
    }
    bool parameter = false;
    bool frame = false;
    for (const json& m : Messages(watcher)) {
        // The kind of notice is tested first because operator[] on a const json needs the key to
        // exist, and a frame notice need not have an "id".
        if (m["notice"] == "parameter" && m["id"] == 1 && m["parameter"] == "eq3.gain")
            parameter = m["text"] == "+3 dB";
        if (m["notice"] == "frame" && m["way"] == "sent" && m["hex"] == hex)
            frame = true;
    }
    EXPECT_TRUE(parameter);
    EXPECT_TRUE(frame);
    // The last watcher gone, the line has nobody listening again.
    Server().HangUp(watcher);
    // The editing peer is still connected but does not watch, so the observer has to go with the
    // last watcher and not with the last peer.
    EXPECT_EQ(session.Line().Link().Observer(), nullptr);
}

TEST_F(SessionServiceTest, RequestsWaitWhileTheEditorIsBusyAndAScanAnswersAtItsEnd)
{
    bool busy = true;
    // The service asks this each time instead of being told, so changing the variable is enough:
    // the waiting request is taken up as the clock moves on.
    service->SetBusy([&busy] { return busy; });
    const int peer = Peer();
    // Sent without Ask, since the reply has to wait and Ask would return a null.
    Server().Send(peer, json{{"request", "mute"}, {"target", "1"}, {"on", true}}.dump() + "\n");
    timers.Advance(1000);
    EXPECT_TRUE(Messages(peer).empty()) << "a dialog is open";
    EXPECT_NE(session.System().Record(1).mode, kModeMuted);
    busy = false;
    timers.Advance(300);
    const std::vector<json> answered = Messages(peer);
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0]["loudspeakers"][1]["mode"], "muted");

    ASSERT_EQ(session.StartScan(), CSystemSession::ScanStart::Started);
    // The scan was begun by the session, not by this peer. The request waits for the running one
    // and is answered with its result, and its "seq" comes back unchanged, here a string and
    // elsewhere a number.
    Server().Send(peer, json{{"request", "scan"}, {"seq", "s"}}.dump() + "\n");
    EXPECT_TRUE(Messages(peer).empty()) << "the scan runs";
    timers.Advance(kScanMs);
    const std::vector<json> scanned = Messages(peer);
    ASSERT_FALSE(scanned.empty());
    EXPECT_EQ(scanned[0]["reply"], "scan");
    EXPECT_EQ(scanned[0]["seq"], "s");
    EXPECT_EQ(scanned[0]["loudspeakers"].size(), 3u);
}

} // namespace

// A folder of the test's own for the project files.
struct ProjectFolder {
    // The process ID and the test's name keep tests apart that run at the same time. The name
    // exists only while a test runs, so this has to be made inside a test body.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("trx-service-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ProjectFolder() { std::filesystem::create_directories(path); }
    // Runs also when a failed ASSERT returns early, so no files are left behind.
    ~ProjectFolder() { std::filesystem::remove_all(path); }
    std::string File(const char* name) const { return (path / name).string(); }
};

TEST_F(SessionServiceTest, SaveWritesTheRecordsAsTheEditorsSaveAndNamesTheReasonItCannot)
{
    const ProjectFolder folder;
    const int peer = Peer();
    const std::string file = folder.File("show.ksy");
    const json reply = Ask(peer, {{"request", "save"}, {"seq", 2}, {"file", file}});
    EXPECT_EQ(reply["file"], file);
    EXPECT_EQ(reply["records"], 3);
    const ProjectContents saved = LoadProjectFile(file);
    ASSERT_EQ(saved.result, FileResult::Ok);
    // Compared as built projects, so that exactly what a project file carries is held against the
    // session's own members.
    EXPECT_EQ(BuildProject(saved.records), BuildProject(session.System().ProjectMembers()));

    // A folder is no file to write onto: refused with the system's reason.
    const json refused = Ask(peer, {{"request", "save"}, {"file", folder.path.string()}});
    EXPECT_EQ(refused["exit"], 4);
    EXPECT_NE(refused.value("error", "").find("cannot write"), std::string::npos) << refused.dump();
    // The failed save must not have removed or replaced the folder that was in its way.
    EXPECT_TRUE(std::filesystem::is_directory(folder.path));
}

TEST_F(SessionServiceTest, SendPutsTheFilesRecordsOnTheLineAndIntoTheRecordsWithoutAWordFromTheWindow)
{
    const ProjectFolder folder;
    // The project: the loudspeakers as they are, but ID 1's band 3 at +6 dB.
    std::vector<LoudspeakerSettings> records = session.System().ProjectMembers();
    records[1].band[2].gain = 24;
    const std::string file = folder.File("venue.ksy");
    ASSERT_EQ(SaveProjectFile(file, records), FileResult::Ok);
    // LINK off and slot 2 selected: the level of 10 and its undo step belong to ID 2 alone and are
    // not in the file, so the send has something to overrule.
    session.SetLink(false);
    session.Select(2);
    session.BeginGesture("Level");
    session.Edit(ParameterId::Level, 0, 10);
    session.EndGesture();
    ASSERT_TRUE(session.History().CanUndo());

    const int peer = Peer();
    Server().Send(peer, json{{"request", "send"}, {"seq", 5}, {"file", file}}.dump() + "\n");
    json reply;
    // The reply comes only when the send has ended, so the clock moves in steps of 50 ms, at most
    // 100 of them or 5 seconds. A json made without a value is null, which marks that no reply has
    // come.
    for (int i = 0; i < 100 && reply.is_null(); ++i) {
        timers.Advance(50);
        for (const json& m : Messages(peer)) {
            if (m.contains("reply"))
                reply = m;
        }
    }
    ASSERT_FALSE(reply.is_null()) << "the send answered when it ended";
    EXPECT_EQ(reply["seq"], 5);
    EXPECT_EQ(reply["complete"], true);
    EXPECT_EQ(reply["sent"].size(), 3u);
    EXPECT_EQ(reply["recordsLeftOver"], json::array());
    EXPECT_NE(reply.value("text", "").find("ID 1"), std::string::npos) << reply.dump();
    EXPECT_EQ(Gain3(1), 24) << "the records hold what the loudspeakers were sent";
    EXPECT_EQ(session.System().Record(2).settings, records[2]) << "the window's unsent level gave way to the file";
    EXPECT_FALSE(session.History().CanUndo()) << "no step of the old records is undone onto the new";
    EXPECT_TRUE(dialogs.messages.empty()) << "no message box waits for someone at the screen";
    // Only what ID 1 did not hold: its band 3's gain.
    EXPECT_TRUE(
        Carried(messages::SettingsValueSet({1, 0}, static_cast<std::uint8_t>(BandParameter(kParamBandGain, 2)), 24)));
    // Had the whole block gone out, the gain would be right as well; this shows that the
    // difference alone was sent.
    EXPECT_FALSE(Carried(messages::SettingsBlockSet({1, 0}, SettingsToPayload(records[1]))));
    EXPECT_FALSE(session.IsSendingProject());
}

TEST_F(SessionServiceTest, DryRunAndDiffAnswerWithTheTableAndSendNothing)
{
    const ProjectFolder folder;
    std::vector<LoudspeakerSettings> records = session.System().ProjectMembers();
    records[1].band[2].gain = 24;
    const std::string file = folder.File("venue.ksy");
    std::error_code error;
    // The companion is saved along with the records, and the rows below then report a match by ID.
    ASSERT_EQ(SaveProjectFile(file, records, session.System().MembersCompanion(), error), FileResult::Ok);
    const int peer = Peer();
    // Both requests go through the same checks, as a dry run and a diff must give the same table
    // and leave everything alone.
    for (const json& request :
         {json{{"request", "send"}, {"dryRun", true}, {"file", file}}, json{{"request", "diff"}, {"file", file}}}) {
        SCOPED_TRACE(request.dump());
        const json reply = Ask(peer, request);
        ASSERT_TRUE(reply.contains("records")) << reply.dump();
        ASSERT_EQ(reply["records"].size(), 3u);
        EXPECT_EQ(reply["records"][1]["by"], "id");
        EXPECT_EQ(reply["records"][1]["changes"], 1);
        EXPECT_EQ(reply["records"][1]["main"], json::array({"EQ band 3"}));
        EXPECT_EQ(reply["records"][0]["changes"], 0);
        ASSERT_EQ(reply["table"].size(), 3u);
        EXPECT_NE(reply["table"][1].get<std::string>().find("1 setting changes (EQ band 3)"), std::string::npos);
        // Carried moves the clock, so a frame that was merely queued would show up here too.
        EXPECT_FALSE(Carried(
            messages::SettingsValueSet({1, 0}, static_cast<std::uint8_t>(BandParameter(kParamBandGain, 2)), 24)));
        EXPECT_NE(Gain3(1), 24) << "nothing taken";
        EXPECT_FALSE(session.IsSendingProject());
    }
}

TEST_F(SessionServiceTest, ASceneOfTheFileIsRecalledAsTheWindowRecallsIt)
{
    const ProjectFolder folder;
    const std::string file = folder.File("venue.ksy");
    session.SetLink(false);
    session.Select(1);
    session.BeginGesture("Level");
    session.Edit(ParameterId::Level, 0, 10);
    session.EndGesture();
    ASSERT_TRUE(session.StoreScene("Speech"));
    ProjectCompanion companion = session.System().MembersCompanion();
    companion.scenes = session.Scenes().List();
    std::error_code error;
    ASSERT_EQ(SaveProjectFile(file, session.System().ProjectMembers(), companion, error), FileResult::Ok);
    // Moves the level away from the scene's 10, or the recall would find nothing to change and
    // send nothing.
    session.BeginGesture("Level");
    session.Edit(ParameterId::Level, 0, 30);
    session.EndGesture();
    timers.Advance(300);
    // The first edit already sent level 10 to ID 1. Without this, Carried would find that old
    // frame and pass even if the recall sent nothing.
    written.clear();

    const int peer = Peer();
    const json reply = Ask(peer, {{"request", "scene"}, {"seq", 3}, {"file", file}, {"name", "Speech"}});
    EXPECT_EQ(reply["scene"], "Speech") << reply.dump();
    EXPECT_EQ(reply["changed"], json::array({1}));
    EXPECT_TRUE(Carried(messages::SettingsValueSet({1, 0}, kParamLevel, 10)));
    EXPECT_EQ(session.System().Record(1).settings.level, 10);
    EXPECT_EQ(session.RecalledScene(), "Speech");
    // The recall is one named step, so the window's user can take back what the peer recalled.
    EXPECT_EQ(session.History().UndoName(), "Recall Scene Speech");

    const json unknown = Ask(peer, {{"request", "scene"}, {"file", file}, {"name", "Night"}});
    EXPECT_EQ(unknown["exit"], 4);
    EXPECT_NE(unknown.value("error", "").find("no scene named \"Night\""), std::string::npos) << unknown.dump();
}
