// trx-ctl: the loudspeaker line from the command line.
#include "base/WholeNumber.h"
#include "comm/LineMonitor.h"
#include "comm/PortSetting.h"
#include "comm/TransferRunner.h"
#include "model/FileReason.h"
#include "model/LoudspeakerSystem.h"
#include "model/ParameterDescriptions.h"
#include "model/ParameterValues.h"
#include "model/Parameters.h"
#include "model/ProjectFile.h"
#include "model/ProjectSend.h"
#include "model/SettingTexts.h"
#include "model/TransferImage.h"
#include "model/ValueTables.h"
#include "model/dsp/EqFit.h"
#include "model/dsp/FilterList.h"
#include "model/dsp/Measurement.h"
#include "platform/posix/PosixSerialPorts.h"
#include "platform/qt/QtSettingsStore.h"
#include "platform/qt/QtTimerService.h"
#include "server/RemoteServer.h"
#include "session/EditMessages.h"
#include "session/EqImport.h"
#include "session/PortMessages.h"
#include "session/ProjectTable.h"
#include "session/StatusPolling.h"
#include "tools/ctl/CtlCommandLine.h"
#include "tools/ctl/CtlLine.h"
#include "tools/ctl/CtlRemote.h"
#include "tools/ctl/CtlTerminal.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace ctl;
// Keys in the order written, as a person reads them.
using Json = nlohmann::ordered_json;

// Set by SIGINT and SIGTERM: the monitor ends.
volatile std::sig_atomic_t g_interrupted = 0;

// A signal handler may do very little, so this one only sets the flag. Monitor's wait looks at it
// every 50 ms and ends soon after.
void OnInterrupt(int)
{
    g_interrupted = 1;
}

// serve sleeps in the event loop until a signal writes here.
int g_wake[2] = {-1, -1};

// The flag alone would not wake an event loop that has no periodic check, so a byte also goes into
// the pipe whose read end Serve watches. write may be called from a signal handler, which Qt's own
// calls may not. The flag is set first, so Serve's test just before its loop sees a signal that
// came early.
void OnServeInterrupt(int)
{
    g_interrupted = 1;
    const char byte = 1;
    [[maybe_unused]] const auto written = write(g_wake[1], &byte, 1);
}

// A command's failure: its exit code and what the user is told.
struct Failure {
    int code = kDone;
    std::string text;
};

// The loudspeakers a TARGET names and where their messages go.
struct Target {
    // kAllDevices in the device field alone reaches every device of the group in the other field;
    // in both fields it reaches the whole line.
    DeviceAddress to;
    // A group or all, as LINK reaches a group.
    bool linked = false;
    // Slots in the system's records, not loudspeaker IDs; DeviceId turns one into the other. The
    // first member stands for the whole target where one record has to decide how a value is read.
    std::vector<int> members;
    std::string text;
};

// tolower is undefined for negative values, and a plain char holding a byte of a UTF-8 character
// may be negative, hence the unsigned char.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Gives "ID 3 (Left)" for a loudspeaker named Left and plain "ID 3" for one without a name.
std::string DeviceText(const CLoudspeakerSystem& system, int slot)
{
    const std::string name = system.Record(slot).info.Name();
    const std::string id = "ID " + std::to_string(system.DeviceId(slot));
    return name.empty() ? id : id + " (" + name + ")";
}

// The model as the device list's icon names it, else its code.
std::string ModelText(int model)
{
    const std::string name = ModelName(model);
    return name.empty() ? std::to_string(model) : name;
}

// A whole number as one, anything else as a decimal.
Json Number(double v)
{
    // Below 1e15 a double holds a whole number exactly and the number fits 64 bits, so the cast
    // loses nothing: 3.0 is written as 3, while 2.5 stays 2.5. Infinity and NaN fail the first
    // test and stay doubles, which the JSON library writes as null.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
        return static_cast<std::int64_t>(v);
    return v;
}

// Columns of text that may hold UTF-8: padded by characters, not bytes.
std::string Padded(const std::string& text, std::size_t width)
{
    // In UTF-8 the second and later bytes of a character have the form 10xxxxxx, so leaving those
    // out counts characters. "Bü" has three bytes but counts as two, and a width of 4 adds two
    // spaces. Text as wide as its column or wider is returned unpadded, and pushes the rest of its
    // row to the right.
    const auto characters = static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    return characters >= width ? text : text + std::string(width - characters, ' ');
}

// The models whose ranges differ (a high-pass or a low-pass crossover).
constexpr int kKnownModels = 8;

// One PARAM=VALUE of set, understood for one loudspeaker.
struct Edit {
    NamedParameter parameter;
    // The value as the record stores it, in the form that both the description's write and the
    // session's Edit take; `text` is the same value worded for the user.
    int value = 0;
    std::string text;
};

// The edits `arguments` (after the target) make of `lead`, in order, each
// read against what the ones before left; the first refusal, or empty.
std::string ParseEdits(const std::vector<std::string>& arguments, LoudspeakerData lead, std::vector<Edit>& edits)
{
    // `lead` is a copy, so values can be written into it without touching the session's record.
    // The names must have passed CheckOffline, because FindParameter's result is dereferenced
    // without a test. After a refusal `edits` holds the ones understood before it, so a caller
    // must look at the returned text first.
    edits.clear();
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const auto eq = a.find('=');
        const NamedParameter n = *FindParameter(a.substr(0, eq));
        const paramvalues::Parsed parsed = paramvalues::Parse(*n.description, n.band, lead, a.substr(eq + 1));
        if (!parsed.record)
            return n.description->Name(n.band) + ": " + parsed.problem;
        // Written into the copy at once, so that the next value is read against it: a delay unit
        // given earlier on the command line is in force for a delay given after it. Changing the
        // order of the arguments can therefore change what they mean.
        n.description->write(lead, static_cast<std::size_t>(n.band), *parsed.record);
        edits.push_back({n, *parsed.record, paramvalues::ValueText(*n.description, n.band, lead)});
    }
    return {};
}

// What an unknown parameter name most likely meant, or where they are listed.
std::string Suggestion(const std::string& name, const std::string& command)
{
    const std::string closest = Closest(name, ParameterNames());
    return closest.empty() ? " (trx-ctl " + command + " --help lists them)" : "; did you mean " + closest + "?";
}

// The loudspeaker IDs a TARGET names when it is an ID; none for a group or all.
std::optional<int> SingleId(const std::string& target)
{
    return WholeNumber(target, 0, 15);
}

class CCtl {
public:
    // The request is kept by reference and must outlive this object, which is why EqImport and
    // EqFit hold the request they build in a local while a second CCtl runs it. The two streams
    // are parameters so that RunCaptured can collect the output of a command in a file.
    CCtl(const Request& request, std::FILE* out, std::FILE* err) : request_(request), out_(out), err_(err) {}

    int Run();

private:
    // Before the port: what can be refused without the line.
    std::optional<Failure> CheckOffline();
    std::optional<Failure> OpenLine();
    // The scan a command needs: only the ID it addresses, unless a group,
    // all or the whole line is meant.
    std::optional<Failure> ScanLine(bool withStatus);
    CDeviceScan::Ids Addressed() const;
    // The port as the user named it, with its device where that differs.
    std::string PortShown() const;
    std::optional<Failure> ResolveTarget(const std::string& text, bool singleOnly, Target& target);
    int Fail(const Failure& failure);

    int Scan();
    int Get();
    int Set();
    int Name();
    int Group();
    int ModeKey(bool solo);
    int Store();
    int Save();
    int Send();
    int Diff();
    // The send of the project read to the loudspeakers scanned, matched
    // by the companion when there is one.
    CProjectSend PlannedSend();
    void PrintTable(const CProjectSend& send);
    int Transfer(bool firmware);
    int Monitor();
    int SceneList();
    int SceneRecall();
    int Serve();
    // eq import|export: a filter list fitted and sent as 'set' sends, or the
    // bands read as 'get' reads them, through the editor or the port alike.
    int Eq();
    int EqImport();
    int EqExport();
    // eq fit: the bands that correct a measurement, printed; sent as
    // EqImport sends only with --apply.
    int EqFit();
    // Runs `request` as its own command and keeps what it prints in `text`:
    // its exit code, or nothing when there was no room to keep it.
    std::optional<int> RunCaptured(const Request& request, std::string& text);
    // 'set' of the bands for loudspeaker `id`, in the words 'get' prints.
    Request SetOfBands(const std::string& id, const eqfit::BandSet& bands) const;

    void Print(const std::string& text) { std::fputs(text.c_str(), out_); }
    // Always valid UTF-8: a byte that is not (a file name's) becomes U+FFFD.
    void PrintJson(const Json& json) { Print(json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"); }
    // Notes go to the error stream, with --json too, so that the output stream carries nothing but
    // the command's answer.
    void Note(const std::string& text) { std::fprintf(err_, "trx-ctl: %s\n", text.c_str()); }
    bool Flush();

    const Request& request_;
    std::FILE* out_;
    std::FILE* err_;
    // Members are destroyed in reverse order, so line_ goes first, while the timers, ports and
    // dialogs it was given by reference still exist, and the ports go before the settings they
    // were built on. Keep the declarations in this order.
    std::unique_ptr<QtSettingsStore> settings_;
    std::unique_ptr<QtTimerService> timers_;
    std::unique_ptr<PosixSerialPorts> ports_;
    std::unique_ptr<CTerminalDialogs> dialogs_;
    std::unique_ptr<CCtlLine> line_;
    // "COM3", or the device or address as given with --port.
    std::string portNamed_;
    // Filled by CheckOffline for the commands that name a file and used by their handlers later,
    // so a bad file is refused before the port is touched and the file isn't read a second time.
    ProjectContents project_;
    CompanionContents companion_;
    // Transfer moves the bytes out of it, so one object can run one transfer only.
    TransferImage image_;
};

int CCtl::Fail(const Failure& failure)
{
    // With --json a failure is told twice: as an object on the output stream for a script, and as
    // text on the error stream.
    if (request_.json)
        PrintJson(Json{{"error", failure.text}, {"exit", failure.code}});
    std::fprintf(err_, "trx-ctl: %s\n", failure.text.c_str());
    // line_ is null when the failure came before OpenLine created it. When a handler fails, Run
    // closes the line a second time; that does no harm, since CCtlLine::Close shuts down only a
    // link that is still polling.
    if (line_)
        line_->Close();
    return failure.code;
}

// Returns the first reason to refuse the command, or nothing. Later methods rely on what passed
// here: they dereference FindParameter and WholeNumber without testing them again. The arguments
// are indexed without a look at their number, so each command's count has to be settled before
// this runs.
std::optional<Failure> CCtl::CheckOffline()
{
    const std::string& c = request_.command;
    const auto& a = request_.arguments;
    if (c == "get") {
        for (std::size_t i = 1; i < a.size(); ++i) {
            if (!FindParameter(a[i]))
                return Failure{kRefused, "unknown parameter " + a[i] + Suggestion(a[i], "get")};
        }
    } else if (c == "set") {
        for (std::size_t i = 1; i < a.size(); ++i) {
            const auto eq = a[i].find('=');
            if (eq == std::string::npos)
                return Failure{kUsage, "\"" + a[i] + "\" is not PARAM=VALUE"};
            const std::string name = a[i].substr(0, eq);
            const auto found = FindParameter(name);
            if (!found)
                return Failure{kRefused, "unknown parameter " + name + Suggestion(name, "set")};
            if (found->description->carrier == Carrier::None)
                return Failure{kRefused, name + " travels with the band gains, not on its own: set eqN.on instead"};
            if (found->description->carrier == Carrier::Group)
                return Failure{kRefused, "a group is set one loudspeaker at a time: trx-ctl group ID N"};
        }
        // A value no loudspeaker could take is refused here; one that only
        // some models or delay units take waits for the loudspeaker's record.
        std::vector<LoudspeakerData> kinds(1);
        // Builds one record for each pairing of a known model and a delay unit, behind the default
        // record that stands in front.
        for (int model = 0; model < kKnownModels; ++model) {
            for (int unit = 0; unit < kDelayUnitCount; ++unit) {
                LoudspeakerData& d = kinds.emplace_back();
                d.model = static_cast<std::uint8_t>(model);
                d.settings.delayUnit = static_cast<std::uint8_t>(unit);
            }
        }
        std::vector<Edit> ignored;
        // The refusal shown to the user is the default record's, whichever other records refuse as
        // well.
        const std::string problem = ParseEdits(a, kinds.front(), ignored);
        // One kind of loudspeaker has to take the whole list. Two values that each suit only a
        // different model are refused together, though either would pass alone.
        const bool taken = std::any_of(kinds.begin(), kinds.end(), [&a](const LoudspeakerData& d) {
            std::vector<Edit> edits;
            return ParseEdits(a, d, edits).empty();
        });
        if (!taken)
            return Failure{kRefused, problem};
    } else if (c == "name") {
        if (const std::string problem = LoudspeakerInfo::NameProblem(a[1]); !problem.empty())
            return Failure{kRefused, problem};
    } else if (c == "group") {
        const ParameterDescription& g = Describe(ParameterId::Group);
        if (!WholeNumber(a[1], g.minimum, g.maximum))
            return Failure{kRefused, "the group is a number from " + std::to_string(g.minimum) + " to " +
                                         std::to_string(g.maximum) + ", not \"" + a[1] + "\""};
    } else if (c == "mute" || c == "solo") {
        const std::string v = Lower(a[1]);
        if (v != "on" && v != "off")
            return Failure{kUsage, c + " takes on or off, not \"" + a[1] + "\""};
    } else if (c == "send" || c == "diff") {
        // The whole file is read to learn its length, at most 17 records kept.
        const std::string& path = a[0];
        std::error_code error;
        const auto file =
            ReadFilePrefix(path, (kMaxLoudspeakers + 1) * LoudspeakerSettings::kSize, ReadExtent::WholeLength, error);
        if (!file)
            return Failure{kRefused,
                           "cannot read " + FileDetail(path, FileFailureReason(path, FileAccess::Read, error))};
        project_ = ParseProject(file->bytes, file->length, kMaxLoudspeakers);
        // Counted from the length of the whole file, not from the bytes kept. A file of 1760 bytes
        // is thus reported as 40 records, although no more than 17 were read into memory.
        const std::uint64_t records = file->length / LoudspeakerSettings::kSize;
        // An empty file needs its own test, because 0 is a multiple of 44. A file of 100 bytes
        // holds two records and 12 bytes over, and is refused for those.
        if (project_.result != FileResult::Ok || file->length == 0)
            return Failure{kRefused, path + " is not a project: " + std::to_string(file->length) +
                                         " bytes are not a whole number of 44-byte records"};
        if (records > static_cast<std::uint64_t>(kMaxLoudspeakers))
            return Failure{kRefused,
                           path + " holds " + std::to_string(records) + " records; a line has 16 loudspeakers at most"};
        // A companion that can't be read does not stop a send or a diff: PlannedSend only prints
        // its problem, and the records go by their own order. For a scene it is a refusal, because
        // the scenes are kept in the companion.
        companion_ = LoadCompanionFile(path);
    } else if (c == "scene") {
        const std::string action = Lower(a[0]);
        if (action != "list" && action != "recall")
            return Failure{kUsage, "scene takes list or recall, not \"" + a[0] + "\""};
        // list takes two arguments and recall three. The test compares two truths: list with 2 and
        // recall with 3 pass, list with 3 and recall with 2 are refused. A count other than 2 or 3
        // is not told apart here.
        if ((action == "list") != (a.size() == 2))
            return Failure{kUsage, action == "list" ? "usage: trx-ctl scene list FILE.ksy"
                                                    : "usage: trx-ctl scene recall FILE.ksy NAME"};
        companion_ = LoadCompanionFile(a[1]);
        if (!companion_.problem.empty())
            return Failure{kRefused, companion_.problem};
        if (action == "recall") {
            const auto& scenes = companion_.companion.scenes;
            // The name has to match exactly, case included. SceneRecall relies on this test when
            // it uses the scene it looked up without checking that there is one.
            if (std::none_of(scenes.begin(), scenes.end(), [&](const Scene& s) { return s.name == a[2]; })) {
                std::vector<std::string> names;
                for (const Scene& s : scenes)
                    names.push_back(s.name);
                return Failure{kRefused,
                               "no scene named \"" + a[2] + "\" in " + CompanionPath(a[1]) + DidYouMean(a[2], names)};
            }
        }
    } else if (c == "dump" || c == "firmware") {
        const bool firmware = c == "firmware";
        image_ = firmware ? LoadFirmwareImage(a[1]) : LoadDumpImage(a[1]);
        if (image_.problem != ImageProblem::None) {
            std::string text = ImageProblemText(image_, a[1]);
            // With the editor's second line: the file and the system's reason.
            if (image_.problem == ImageProblem::OpenFailed)
                text += " " + FileDetail(a[1], FileFailureReason(a[1], FileAccess::Read, image_.error));
            // The message may be worded as several lines; joined by spaces it stays one line on
            // the error stream and one plain string in the JSON.
            std::replace(text.begin(), text.end(), '\n', ' ');
            return Failure{kRefused, text};
        }
    }
    // Only the form of the target is judged here. Whether such a loudspeaker or group is on the
    // line is known after the scan, and ResolveTarget answers that; it takes the number out of the
    // text without a further test, so it needs both of these checks.
    if (c == "get" || c == "set" || c == "mute" || c == "store") {
        Target unused;
        if (a[0] != "all" && a[0].rfind("group:", 0) != 0 && !WholeNumber(a[0], 0, 15))
            return Failure{kUsage, "\"" + a[0] + "\" is no TARGET: an ID from 0 to 15, group:N or all"};
        if (a[0].rfind("group:", 0) == 0 && !WholeNumber(a[0].substr(6), 0, 16))
            return Failure{kUsage, "\"" + a[0] + "\": a group is a number from 0 to 16"};
    }
    // These commands act on one loudspeaker, so a group or all is refused. solo belongs here too,
    // although ScanLine asks the whole line for it.
    if (c == "name" || c == "group" || c == "solo" || c == "dump" || c == "firmware") {
        if (!WholeNumber(a[0], 0, 15))
            return Failure{kUsage, "\"" + a[0] + "\" is no loudspeaker ID: a number from 0 to 15"};
    }
    return std::nullopt;
}

// Builds the parts in the order in which they need one another: settings, timers and ports, then
// the dialogs, then the line over all of them. A failure to open leaves line_ in place, because
// Fail still closes it and Problem reads the reason from it.
std::optional<Failure> CCtl::OpenLine()
{
    // The editor's settings are only read: a file unfit for them is named,
    // left as it is, and the defaults stand in for it.
    settings_ = std::make_unique<QtSettingsStore>(QtSettingsStore::Access::ReadOnly);
    if (!settings_->Problem().empty())
        Note("the editor's settings file " + settings_->Problem() + "; using the default settings");
    timers_ = std::make_unique<QtTimerService>();
    ports_ = std::make_unique<PosixSerialPorts>(*settings_);
    // The editor's port, or the one asked for: COMn by its number, anything
    // else as the device behind the editor's port for this run.
    int port = portsetting::Read(*settings_);
    if (!request_.port.empty()) {
        // The case of the letters does not matter: com3 and COM3 both mean port 3. COM300 lies
        // outside 1 to 255, and so is taken for a device path like any other text.
        const std::string lower = Lower(request_.port);
        if (lower.rfind("com", 0) == 0 && WholeNumber(lower.substr(3), 1, 255))
            port = *WholeNumber(lower.substr(3), 1, 255);
        else
            ports_->SetPathForThisRun(port, request_.port);
        portNamed_ = request_.port;
    } else if (!portsetting::IsConfigured(*settings_)) {
        return Failure{kPortError, "no port is configured: name one with --port (COMn, a device such as /dev/ttyUSB0, "
                                   "socket://HOST:PORT or rfc2217://HOST:PORT), or point COM1 at its device in the "
                                   "[Ports] section of " +
                                       settings_->FilePath() + " (COM1=/dev/ttyUSB0)"};
    } else {
        portNamed_ = "COM" + std::to_string(port);
    }
    dialogs_ = std::make_unique<CTerminalDialogs>(err_);
    line_ = std::make_unique<CCtlLine>(*timers_, *ports_, *dialogs_);
    if (!line_->Open(port))
        return Failure{kPortError, line_->Problem(portNamed_)};
    return std::nullopt;
}

std::string CCtl::PortShown() const
{
    // Gives "COM3 (/dev/ttyUSB0)" when a port number stands for a device, but just "/dev/ttyUSB0"
    // when that is what the user typed. Before the line exists there is no device to add.
    const std::string device = line_ ? line_->Line().Link().DevicePath() : std::string();
    return device.empty() || device == portNamed_ ? portNamed_ : portNamed_ + " (" + device + ")";
}

CDeviceScan::Ids CCtl::Addressed() const
{
    const std::string& c = request_.command;
    CDeviceScan::Ids ids;
    // A command for one loudspeaker asks that one alone; solo mutes every
    // other one found, so it needs them all, as send, save, scan and monitor do.
    const bool oneOnly =
        c == "get" || c == "set" || c == "mute" || c == "store" || c == "name" || c == "group" || c == "dump";
    const std::optional<int> id =
        oneOnly && !request_.arguments.empty() ? SingleId(request_.arguments[0]) : std::nullopt;
    // "get 5" sets bit 5 alone. "get all" and "get group:2" hold no single ID, so they set every
    // bit, as do the commands that are not in the list above.
    if (id)
        ids.set(static_cast<std::size_t>(*id));
    else
        ids.set();
    return ids;
}

// The first contact with the loudspeakers: it fills the session's records, on which ResolveTarget
// and the handlers work, so it has to come before them. `withStatus` adds a status request to each
// loudspeaker found, which scan needs for its temperature column and serve asks for as well.
std::optional<Failure> CCtl::ScanLine(bool withStatus)
{
    const CDeviceScan::Ids ids = Addressed();
    int found = 0;
    // The progress bar is shown only for a scan of the whole line. Its figure comes from the ID
    // being probed, so ID 8 of 16 shows 50 per cent.
    if (ids.all()) {
        CTerminalProgress progress(err_, "Scanning", false);
        found = line_->Scan([&progress](int id) { progress.Show(id * 100 / CDeviceScan::kIds); });
        progress.Finish();
    } else {
        found = line_->Scan({}, ids);
    }
    // Tested before the number found: a line lost halfway may have answered for some IDs, and the
    // user has to hear of the port rather than of silent loudspeakers. The exit code differs as
    // well.
    if (line_->LostLine())
        return Failure{kPortError, line_->Problem(portNamed_)};
    if (line_->SettingsRefused())
        Note(portmessages::SettingsRefusedText(PortShown()) +
             ": the device server passes the bytes at the speed its port has");
    // A single bit means that Addressed took the ID from the first argument, so SingleId surely
    // has a value here.
    if (found == 0 && ids.count() == 1)
        return Failure{kNoAnswer,
                       "no loudspeaker with ID " + std::to_string(*SingleId(request_.arguments[0])) + " answered"};
    if (found == 0)
        return Failure{kNoAnswer, "no loudspeaker answered on " + PortShown()};
    if (withStatus)
        line_->RequestStatus();
    return std::nullopt;
}

// Needs the records that ScanLine filled and a target whose form CheckOffline accepted. With
// `singleOnly` the text goes straight to the last branch, which takes it for an ID without testing
// it, so "all" must have been refused before.
std::optional<Failure> CCtl::ResolveTarget(const std::string& text, bool singleOnly, Target& target)
{
    CLoudspeakerSystem& system = line_->System();
    // Only slots below both counts are taken as loudspeakers that answered. The lookup by ID
    // further down may name a slot beyond them, which is why its result is compared with `found`
    // as well as with 0.
    const int found = std::min(system.GetFound(), system.GetCount());
    target = {};
    if (text == "all" && !singleOnly) {
        target.to = {kAllDevices, kAllDevices};
        target.linked = true;
        for (int i = 0; i < found; ++i)
            target.members.push_back(i);
        target.text = "all";
    } else if (text.rfind("group:", 0) == 0 && !singleOnly) {
        const int group = *WholeNumber(text.substr(6), 0, 16);
        // As LINK addresses a group: every device of it.
        target.to = {kAllDevices, static_cast<std::uint8_t>(group)};
        target.linked = true;
        for (int i = 0; i < found; ++i) {
            if (system.Record(i).info.group == group)
                target.members.push_back(i);
        }
        target.text = "group " + std::to_string(group);
        if (target.members.empty())
            return Failure{kNoAnswer, "no loudspeaker of group " + std::to_string(group) + " answered"};
    } else {
        const int id = *WholeNumber(text, 0, 15);
        const int slot = system.SlotOfDevice(id);
        if (slot < 0 || slot >= found)
            return Failure{kNoAnswer, "no loudspeaker with ID " + std::to_string(id) + " answered"};
        // The group comes from the record read in the scan, so the address fits the loudspeaker as
        // it is set now.
        target.to = {static_cast<std::uint8_t>(id), system.Record(slot).info.group};
        target.members.push_back(slot);
        target.text = DeviceText(system, slot);
    }
    return std::nullopt;
}

bool CCtl::Flush()
{
    return line_->Flush();
}

// Goes from the cheapest refusal to the dearest: the arguments and files first, then an editor
// that may hold the line, and the port last. Each handler scans for itself, since the commands
// differ in which IDs they need.
int CCtl::Run()
{
    // eq opens no line of its own. It turns its work into a get or a set and runs that through
    // another CCtl, which takes the whole path below, so this test has to stand before
    // CheckOffline.
    if (request_.command == "eq")
        return Eq();
    if (auto failure = CheckOffline())
        return Fail(*failure);
    // The scenes are in the file: no line needed to list them.
    if (request_.command == "scene" && Lower(request_.arguments[0]) == "list")
        return SceneList();
    // An editor holding the line acts for us; else the port is ours.
    // The editor serves a remote of its own.
    if (!request_.direct && request_.command != "serve") {
        // An exit code means that the editor has dealt with the command and the port must be left
        // alone. Without one the command goes on to open the port itself.
        if (const auto code = RunThroughEditor(request_, out_, err_))
            return *code;
    }
    if (auto failure = OpenLine())
        return Fail(*failure);
    const std::string& c = request_.command;
    // Stands as the result if no branch below matches the command.
    int code = kUsage;
    if (c == "scan")
        code = Scan();
    else if (c == "get")
        code = Get();
    else if (c == "set")
        code = Set();
    else if (c == "name")
        code = Name();
    else if (c == "group")
        code = Group();
    else if (c == "mute")
        code = ModeKey(false);
    else if (c == "solo")
        code = ModeKey(true);
    else if (c == "store")
        code = Store();
    else if (c == "save")
        code = Save();
    else if (c == "send")
        code = Send();
    else if (c == "diff")
        code = Diff();
    else if (c == "scene")
        code = SceneRecall();
    else if (c == "dump")
        code = Transfer(false);
    else if (c == "firmware")
        code = Transfer(true);
    else if (c == "monitor")
        code = Monitor();
    else if (c == "serve")
        code = Serve();
    // Closes the line after each handler, whether it succeeded or not, so the handlers need not do
    // it on their good paths.
    if (line_)
        line_->Close();
    return code;
}

// ---------------------------------------------------------------- scan

int CCtl::Scan()
{
    if (auto failure = ScanLine(true))
        return Fail(*failure);
    const CLoudspeakerSystem& system = line_->System();
    const int found = std::min(system.GetFound(), system.GetCount());
    constexpr const char* kLamps[] = {"green", "yellow", "red"};
    if (request_.json) {
        Json loudspeakers = Json::array();
        for (int i = 0; i < found; ++i) {
            const LoudspeakerData& d = system.Record(i);
            const auto& status = line_->Status(i);
            const std::string modelName = ModelName(d.model);
            Json entry{{"id", system.DeviceId(i)},
                       {"group", d.info.group},
                       {"name", d.info.Name()},
                       {"model", d.model},
                       {"modelName", modelName.empty() ? Json() : Json(modelName)},
                       {"release", ShownReleaseText(d.status)},
                       {"muted", d.mode == kModeMuted}};
            // A loudspeaker found by the scan may still miss the status request. Its fields are
            // then written as null rather than left out, so every entry has the same keys, and
            // "answering" tells the two cases apart.
            if (status) {
                entry["temperature"] = status->temperature;
                entry["temperatureLamp"] = kLamps[TemperatureLamp(status->temperature, d.model)];
                entry["protection"] = status->protection != 0;
            } else {
                entry["temperature"] = nullptr;
                entry["temperatureLamp"] = nullptr;
                entry["protection"] = nullptr;
            }
            entry["answering"] = status.has_value();
            loudspeakers.push_back(std::move(entry));
        }
        PrintJson(Json{{"port", PortShown()}, {"loudspeakers", std::move(loudspeakers)}});
        return kDone;
    }
    // The heading and the loudspeakers go through the same function, so their columns can't drift
    // apart. The last column is not padded, which keeps the rows free of trailing spaces.
    const auto row = [](const std::string& id, const std::string& group, const std::string& name,
                        const std::string& model, const std::string& release, const std::string& temp,
                        const std::string& prot) {
        return Padded(id, 4) + Padded(group, 6) + Padded(name, 17) + Padded(model, 6) + Padded(release, 9) +
               Padded(temp, 13) + prot + "\n";
    };
    Print(row("ID", "GROUP", "NAME", "MODEL", "RELEASE", "TEMP", "PROT"));
    for (int i = 0; i < found; ++i) {
        const LoudspeakerData& d = system.Record(i);
        const auto& status = line_->Status(i);
        // These two texts stay as they are when no status came.
        std::string temp = "-";
        std::string prot = "no answer";
        if (status) {
            temp = std::to_string(status->temperature) + " " + kLamps[TemperatureLamp(status->temperature, d.model)];
            prot = status->protection != 0 ? "tripped" : "ok";
        }
        Print(row(std::to_string(system.DeviceId(i)), std::to_string(d.info.group), d.info.Name(), ModelText(d.model),
                  ShownReleaseText(d.status), temp, prot));
    }
    return kDone;
}

// ---------------------------------------------------------------- get and set

int CCtl::Get()
{
    if (auto failure = ScanLine(false))
        return Fail(*failure);
    Target target;
    if (auto failure = ResolveTarget(request_.arguments[0], false, target))
        return Fail(*failure);
    std::vector<NamedParameter> asked;
    for (std::size_t i = 1; i < request_.arguments.size(); ++i)
        asked.push_back(*FindParameter(request_.arguments[i]));
    // Without names every parameter is listed, in the order of the descriptions, and one that
    // exists per band is listed once for each band.
    if (asked.empty()) {
        for (const ParameterDescription& p : ParameterDescriptions()) {
            for (int band = 0; band < p.bands; ++band)
                asked.push_back({&p, band});
        }
    }
    const CLoudspeakerSystem& system = line_->System();
    Json loudspeakers = Json::array();
    std::size_t width = 0;
    // The longest name asked for sets the column of the equals signs.
    for (const NamedParameter& n : asked)
        width = std::max(width, n.description->Name(n.band).size());
    for (const int slot : target.members) {
        const LoudspeakerData& d = system.Record(slot);
        Json settings = Json::object();
        // A heading appears only when there are several loudspeakers, so the output for one stays
        // plain name and value lines. An empty line precedes each heading but the first.
        if (!request_.json && target.members.size() > 1) {
            Print((slot == target.members.front() ? "[" : "\n[") + DeviceText(system, slot) + "]\n");
        }
        for (const NamedParameter& n : asked) {
            const ParameterDescription& p = *n.description;
            const std::string name = p.Name(n.band);
            if (request_.json) {
                Json value = Json::object();
                // A parameter with a number gets it along with its unit; any other has its text as
                // the value.
                if (const auto number = paramvalues::ValueNumber(p, n.band, d)) {
                    value["value"] = Number(*number);
                    value["unit"] = paramvalues::Unit(p, d);
                } else {
                    value["value"] = paramvalues::ValueText(p, n.band, d);
                }
                // Written in both cases. EqExport reads this text back through paramvalues::Parse,
                // so the key and its wording are part of how the two commands work together.
                value["text"] = paramvalues::ValueText(p, n.band, d);
                settings[name] = std::move(value);
            } else {
                Print(name + std::string(width - name.size(), ' ') + " = " + paramvalues::ValueText(p, n.band, d) +
                      "\n");
            }
        }
        if (request_.json)
            loudspeakers.push_back(Json{{"id", system.DeviceId(slot)},
                                        {"group", d.info.group},
                                        {"name", d.info.Name()},
                                        {"settings", std::move(settings)}});
    }
    if (request_.json)
        PrintJson(Json{{"loudspeakers", std::move(loudspeakers)}});
    return kDone;
}

int CCtl::Set()
{
    if (auto failure = ScanLine(false))
        return Fail(*failure);
    Target target;
    if (auto failure = ResolveTarget(request_.arguments[0], false, target))
        return Fail(*failure);
    CLoudspeakerSystem& system = line_->System();

    // Every value is understood before anything goes out, for the first
    // loudspeaker of the target: its delay unit and model decide.
    std::vector<Edit> edits;
    // The values are read against the first member's record only. For a group or all that record
    // decides their meaning, and a refusal leaves here before anything is queued.
    if (const std::string problem = ParseEdits(request_.arguments, system.Record(target.members.front()), edits);
        !problem.empty())
        return Fail({kRefused, problem});

    // The edits go out as the editor sends them for its current loudspeaker:
    // alone for an ID, with LINK on for a group, and for all to each group
    // in turn, the first loudspeaker of each standing for its group.
    std::vector<std::vector<int>> batches;
    // Sorts the members by group and keeps their order. Slots 0, 1 and 2 in groups 1, 2 and 1 give
    // the batches {0, 2} and {1}. With LINK on one edit serves a whole batch, so editing each
    // member in turn would send the same value again.
    if (target.linked) {
        for (const int slot : target.members) {
            const int group = system.Record(slot).info.group;
            auto same = std::find_if(batches.begin(), batches.end(), [&](const std::vector<int>& b) {
                return system.Record(b.front()).info.group == group;
            });
            if (same == batches.end())
                batches.push_back({slot});
            else
                same->push_back(slot);
        }
    } else {
        batches.push_back(target.members);
    }
    // One entry for each edit, shared by all batches: a single batch whose lead loudspeaker does
    // not get the value now is enough to turn it false.
    std::vector<bool> sent(edits.size(), true);
    CSystemSession& session = line_->Session();
    // Set before the first edit, because it decides whether an edit reaches the selected
    // loudspeaker alone or its group.
    session.SetLink(target.linked);
    for (const std::vector<int>& batch : batches) {
        // The session edits whatever is selected, so the selection and the current group have to
        // change before the edits of each batch.
        session.Select(batch.front());
        system.SetCurrentGroup(system.Record(batch.front()).info.group);
        for (std::size_t e = 0; e < edits.size(); ++e) {
            const ParameterDescription& p = *edits[e].parameter.description;
            const int band = edits[e].parameter.band;
            // Into the records, then on the line, as the editor's edits go.
            session.Edit(p.id, band, edits[e].value);
            // Read after the edit, so the question whether the value goes out now is asked of the
            // record as this edit and the ones before it left it.
            const LoudspeakerData& lead = system.Record(batch.front());
            // A band that is not heard keeps 0 dB on the loudspeaker until it is.
            if (!p.SentNow(lead, band))
                sent[e] = false;
        }
    }
    // The edits so far are only queued. Nothing is reported as set until the queue has run empty.
    if (!Flush())
        return Fail({kNoAnswer, "the line did not take the values in time"});

    Json set = Json::array();
    const LoudspeakerData& lead = system.Record(target.members.front());
    for (std::size_t e = 0; e < edits.size(); ++e) {
        const ParameterDescription& p = *edits[e].parameter.description;
        const int band = edits[e].parameter.band;
        const std::string name = p.Name(band);
        if (request_.json) {
            Json entry{{"parameter", name}, {"text", edits[e].text}};
            if (const auto v = paramvalues::ValueNumber(p, band, lead))
                entry["value"] = Number(*v);
            entry["sent"] = static_cast<bool>(sent[e]);
            set.push_back(std::move(entry));
        } else {
            Print(target.text + ": " + name + " = " + edits[e].text + "\n");
        }
        // The first three letters of the name are the band, so "eq1.gain" points the user to
        // "eq1.on". This rests on band numbers of one digit. The note is no failure: the exit code
        // stays 0, and with --json the entry says "sent": false.
        if (!sent[e])
            Note(name + " waits on the loudspeaker until the band is heard: " + name.substr(0, 3) +
                 ".on is off or the equaliser is bypassed");
    }
    if (request_.json)
        PrintJson(Json{{"target", target.text}, {"set", std::move(set)}});
    return kDone;
}

// ---------------------------------------------------------------- name, group, mute, solo, store

int CCtl::Name()
{
    if (auto failure = ScanLine(false))
        return Fail(*failure);
    Target target;
    if (auto failure = ResolveTarget(request_.arguments[0], true, target))
        return Fail(*failure);
    const std::string& name = request_.arguments[1];
    // SetName takes no slot and works on the selected loudspeaker, so Select has to come first.
    line_->Session().Select(target.members.front());
    line_->Session().SetName(name);
    if (!Flush())
        return Fail({kNoAnswer, "the line did not take the name in time"});
    if (request_.json) {
        PrintJson(Json{{"id", target.to.device}, {"name", name}});
    } else {
        Print("ID " + std::to_string(target.to.device) + ": name = " + name + "\n");
    }
    return kDone;
}

int CCtl::Group()
{
    if (auto failure = ScanLine(false))
        return Fail(*failure);
    Target target;
    if (auto failure = ResolveTarget(request_.arguments[0], true, target))
        return Fail(*failure);
    // CheckOffline has already read this text as a whole number in range, so stoi has nothing to
    // throw about.
    const int group = std::stoi(request_.arguments[1]);
    // To the one loudspeaker whose group changes, at its old group.
    line_->Session().Select(target.members.front());
    // target.to was resolved before this change and still holds the old group, so the reports
    // below use only its device part.
    line_->Session().SetGroup(group);
    if (!Flush())
        return Fail({kNoAnswer, "the line did not take the group in time"});
    if (request_.json) {
        PrintJson(Json{{"id", target.to.device}, {"group", group}});
    } else {
        Print("ID " + std::to_string(target.to.device) + ": group = " + std::to_string(group) + "\n");
    }
    return kDone;
}

int CCtl::ModeKey(bool solo)
{
    if (auto failure = ScanLine(false))
        return Fail(*failure);
    Target target;
    // `solo` also serves as the singleOnly argument: one loudspeaker is soloed at a time, while a
    // group or all may be muted.
    if (auto failure = ResolveTarget(request_.arguments[0], solo, target))
        return Fail(*failure);
    // CheckOffline lets only on and off through, so whatever is not on means off here.
    const bool on = Lower(request_.arguments[1]) == "on";
    CLoudspeakerSystem& system = line_->System();
    const int wanted = solo ? kModeSoloed : kModeMuted;
    using Key = CLoudspeakerSystem::ModeKey;
    // A key press toggles: it is pressed only where the mode is not yet the one asked for.
    for (const int slot : target.members) {
        // With "mute all on" and loudspeakers that are playing, muted and playing, the first and
        // third are pressed and the second is skipped; pressing it too would let it play again.
        const bool is = system.Record(slot).mode == wanted;
        if (is == on)
            continue;
        line_->Session().PressModeKey(solo ? Key::Solo : Key::Mute, slot);
    }
    if (solo && !on && system.Record(target.members.front()).mode != kModeSoloed)
        Note(target.text + " is not soloed: a solo lasts as long as the program that pressed it; "
                           "'trx-ctl mute all off' lets every loudspeaker play");
    if (!Flush())
        return Fail({kNoAnswer, "the line did not take the modes in time"});
    // Reports every loudspeaker the scan found rather than the target only, since a solo changes
    // the others as well.
    const int found = std::min(system.GetFound(), system.GetCount());
    constexpr const char* kModes[] = {"playing", "muted", "soloed"};
    Json loudspeakers = Json::array();
    for (int i = 0; i < found; ++i) {
        // Held to 0 to 2 so that a mode outside the three names can't index past the array; a
        // higher one is shown as soloed.
        const int mode = std::clamp(static_cast<int>(system.Record(i).mode), 0, 2);
        if (request_.json)
            loudspeakers.push_back(Json{{"id", system.DeviceId(i)}, {"mode", kModes[mode]}});
        else
            Print(DeviceText(system, i) + ": " + kModes[mode] + "\n");
    }
    if (request_.json)
        PrintJson(Json{{"loudspeakers", std::move(loudspeakers)}});
    return kDone;
}

int CCtl::Store()
{
    if (auto failure = ScanLine(false))
        return Fail(*failure);
    Target target;
    if (auto failure = ResolveTarget(request_.arguments[0], false, target))
        return Fail(*failure);
    // Asked after the target is resolved, so that the question can name the loudspeaker and nobody
    // confirms a store to one that is not there.
    if (!request_.yes) {
        // Without a terminal nobody sees the question, and the next line of a script's input would
        // be taken for the answer, so the command refuses instead.
        if (::isatty(STDIN_FILENO) == 0)
            return Fail({kRefused, "store overwrites the user preset: give --yes to store without a terminal to ask"});
        std::fprintf(err_, "Store the working settings into the user preset of %s? [y/N] ", target.text.c_str());
        // The question has no line end, so it is pushed out by hand before the program waits for
        // the answer.
        std::fflush(err_);
        std::string answer;
        std::getline(std::cin, answer);
        // An empty line, the end of the input or any other word counts as no. Declining is not an
        // error and exits 0.
        if (Lower(answer) != "y" && Lower(answer) != "yes") {
            Note("nothing stored");
            return kDone;
        }
    }
    for (const line::StoreCommand& command : editmessages::StorePreset(target.to))
        line_->Send(command);
    if (!Flush())
        return Fail({kNoAnswer, "the line did not take the store in time"});
    if (request_.json) {
        PrintJson(Json{{"stored", target.text}});
    } else {
        Print("Stored in " + target.text + "\n");
    }
    return kDone;
}

// ---------------------------------------------------------------- projects

int CCtl::Save()
{
    if (auto failure = ScanLine(false))
        return Fail(*failure);
    // The name with its extension is the one used from here on, so the messages below name the
    // file as it was written.
    const std::string path = WithDefaultExtension(request_.arguments[0], "ksy");
    const auto members = line_->System().ProjectMembers();
    std::error_code error;
    if (SaveProjectFile(path, members, line_->System().MembersCompanion(), error) != FileResult::Ok)
        return Fail({kRefused, "cannot write " + FileDetail(path, FileFailureReason(path, FileAccess::Write, error))});
    if (request_.json) {
        PrintJson(Json{{"file", path}, {"records", members.size()}});
    } else {
        Print("Saved " + std::to_string(members.size()) + " loudspeakers to " + path + "\n");
    }
    return kDone;
}

// Works out which record goes to which loudspeaker without sending anything; Diff, the dry run and
// the table before a real send all use it. Needs the records from ScanLine and the project that
// CheckOffline read.
CProjectSend CCtl::PlannedSend()
{
    if (!companion_.problem.empty())
        std::fprintf(err_, "trx-ctl: %s\n", companion_.problem.c_str());
    const CLoudspeakerSystem& system = line_->System();
    ProjectSendOptions options;
    // Only a pointer is handed over. It points into a member of this object, which outlives the
    // plan its callers hold.
    if (companion_.state == CompanionState::Read)
        options.companion = &companion_.companion;
    options.overridden = request_.overridden;
    // The settings read in the scan, given to the plan so that it can set them beside the
    // project's records.
    for (int i = 0; i < system.GetFound(); ++i)
        options.held.push_back(system.Record(i).settings);
    return CProjectSend(project_.records, system.FoundLoudspeakersWithModels(), std::move(options));
}

void CCtl::PrintTable(const CProjectSend& send)
{
    if (!request_.json) {
        for (const std::string& line : send.Table())
            Print(line + "\n");
        return;
    }
    // Null unless the companion was really read, so the table is not built from an empty one.
    const ProjectCompanion* companion = companion_.state == CompanionState::Read ? &companion_.companion : nullptr;
    PrintJson(ProjectTableJson(send, line_->System(), project_.records, companion, request_.overridden));
}

// Exits 0 whether or not anything differs; a script has to look at the output to tell.
int CCtl::Diff()
{
    if (auto failure = ScanLine(false))
        return Fail(*failure);
    PrintTable(PlannedSend());
    return kDone;
}

int CCtl::Send()
{
    if (auto failure = ScanLine(false))
        return Fail(*failure);
    // Prints the same table as diff and leaves before anything is queued.
    if (request_.dryRun) {
        PrintTable(PlannedSend());
        return kDone;
    }
    // Where a record goes is no longer plain from its row: say so first.
    const CProjectSend planned = PlannedSend();
    // The table goes to the error stream, as the result of the send goes to the other one. With
    // --json it is left out, but PlannedSend has by then printed any problem of the companion.
    if (!request_.json && companion_.state == CompanionState::Read) {
        for (const std::string& line : planned.Table())
            std::fprintf(err_, "%s\n", line.c_str());
    }
    ProjectSendOptions options;
    if (companion_.state == CompanionState::Read)
        options.companion = &companion_.companion;
    options.overridden = request_.overridden;
    // Shows whole per cent, rounded down: 3 of 8 blocks is 37. With nothing to send the total is
    // 0, and the bar is put at 100 instead of dividing by it.
    CTerminalProgress progress(err_, "Sending", false);
    // Run chooses the blocks and their order and calls the first function to deliver each one. The
    // false it returns when the line did not take the block is how a failure reaches the outcome.
    const ProjectSendOutcome outcome = CProjectSend::Run(
        project_.records, line_->System().FoundLoudspeakersWithModels(),
        [this](const ProjectSendBlock& block) {
            // Only what the loudspeaker does not hold yet, as an edit of the
            // editor sends it: single values, or the whole block for the
            // crossover or many values.
            LoudspeakerData& held = line_->System().Record(block.slot);
            // The block is applied to a copy, so that the difference between what the loudspeaker
            // holds and what it should hold can be taken. A loudspeaker that holds the block's
            // values already gives no difference.
            LoudspeakerData wanted = held;
            ApplySettingsPayload(wanted.settings, block.payload);
            for (const line::Message& message : editmessages::Difference(block.to, held, wanted))
                line_->Send(message);
            // The record follows what was queued, so a further block for the same loudspeaker is
            // compared with the new settings and not with those from the scan. It is changed
            // before the flush, and so even when the flush then fails.
            held.settings = wanted.settings;
            return line_->Flush();
        },
        [&progress](int done, int total) { progress.Show(total == 0 ? 100 : done * 100 / total); }, std::move(options));
    progress.Finish();
    if (request_.json) {
        Json sent = Json::array();
        // sent and sentRecords run in step: the same index gives the loudspeaker and the record it
        // received.
        for (std::size_t i = 0; i < outcome.sent.size(); ++i)
            sent.push_back(Json{{"id", outcome.sent[i].to.device}, {"record", outcome.sentRecords[i]}});
        Json loudspeakersLeftOver = Json::array();
        for (const ProjectSendTarget& t : outcome.loudspeakersLeftOver)
            loudspeakersLeftOver.push_back(t.to.device);
        PrintJson(Json{{"sent", std::move(sent)},
                       {"recordsLeftOver", outcome.recordsLeftOver},
                       {"recordsRefused", outcome.recordsRefused},
                       {"loudspeakersLeftOver", std::move(loudspeakersLeftOver)},
                       {"complete", outcome.complete}});
    } else {
        Print(ProjectSendResultText(outcome) + "\n");
    }
    // An incomplete send is an exit code of its own, although the result has been printed in full.
    return outcome.complete ? kDone : kNoAnswer;
}

// ---------------------------------------------------------------- scenes

int CCtl::SceneList()
{
    const std::vector<Scene>& scenes = companion_.companion.scenes;
    if (request_.json) {
        Json list = Json::array();
        for (const Scene& s : scenes) {
            Json ids = Json::array();
            // A negative ID marks a loudspeaker in the scene for which no ID is known, and it is
            // written as null so that the list keeps its length.
            for (const SceneLoudspeaker& l : s.loudspeakers)
                ids.push_back(l.id >= 0 ? Json(l.id) : Json(nullptr));
            list.push_back(Json{{"name", s.name}, {"loudspeakers", std::move(ids)}});
        }
        PrintJson(Json{{"file", request_.arguments[1]}, {"scenes", std::move(list)}});
        return kDone;
    }
    if (scenes.empty())
        Print("No scenes are kept beside " + request_.arguments[1] + "\n");
    for (const Scene& s : scenes)
        Print(s.name + " (" + std::to_string(s.loudspeakers.size()) +
              (s.loudspeakers.size() == 1 ? " loudspeaker)\n" : " loudspeakers)\n"));
    return kDone;
}

int CCtl::SceneRecall()
{
    if (auto failure = ScanLine(false))
        return Fail(*failure);
    const Scene* scene = nullptr;
    // The loop does not stop at the first match, so of two scenes with the same name the last one
    // is recalled. The pointer stays good because companion_ is not changed afterwards.
    for (const Scene& s : companion_.companion.scenes) {
        if (s.name == request_.arguments[2])
            scene = &s;
    }
    const auto recall = line_->Session().RecallScene(*scene);
    if (!recall)
        return Fail({kNoAnswer, "the scene cannot be recalled now"});
    // Kept for the exit code rather than acted on at once, so the user still learns which
    // loudspeakers were changed when the line did not take everything.
    const bool flushed = Flush();
    const CLoudspeakerSystem& system = line_->System();
    if (request_.json) {
        Json changed = Json::array();
        for (const int slot : recall->changed)
            changed.push_back(system.DeviceId(slot));
        PrintJson(Json{{"scene", scene->name}, {"changed", std::move(changed)}, {"leftOver", recall->leftOver}});
    } else {
        std::vector<int> ids;
        for (const int slot : recall->changed)
            ids.push_back(system.DeviceId(slot));
        Print(SceneRecallText(scene->name, ids, recall->leftOver));
    }
    return flushed ? kDone : kNoAnswer;
}

// ---------------------------------------------------------------- transfers

int CCtl::Transfer(bool firmware)
{
    Target target;
    if (firmware) {
        // A loudspeaker waiting in its loader answers no scan: its loader
        // prompts on its own, and the image goes to the ID alone.
        target.to = {static_cast<std::uint8_t>(*WholeNumber(request_.arguments[0], 0, 15)), 0};
    } else {
        // A dump goes to a loudspeaker that is running, so it is scanned for, and its group is
        // then part of the address.
        if (auto failure = ScanLine(false))
            return Fail(*failure);
        if (auto failure = ResolveTarget(request_.arguments[0], true, target))
            return Fail(*failure);
    }
    // Separate from the dialogs of the line, so that LastMessage below gives what the transfer
    // said and not something the port reported earlier.
    CTerminalDialogs dialogs(err_);
    CTransferRunner runner(*timers_, dialogs, line_->Line());
    runner.CreateDialog();
    const CTransferRunner::Target to{target.to.device, target.to.group,
                                     std::filesystem::path(request_.arguments[1]).filename().string()};
    // Empty until the transfer ends. The callback below fills it from inside the event loop, and 0
    // is the result for success.
    std::optional<int> result;
    const auto ended = [&result](int r) { result = r; };
    // The loader's first prompt is awaited as long as asked, not without end
    // as in the editor: nobody is there to cancel.
    const bool started =
        firmware ? runner.StartFirmware(std::move(image_.bytes), to, ended, request_.loaderWaitSeconds * 1000LL)
                 : runner.StartDump(std::move(image_.bytes), to, ended);
    if (!started)
        return Fail({kNoAnswer, "the transfer could not start"});
    // One day is 86,400,000 ms, which fits an int. If it runs out, the result is still empty; an
    // empty optional is not equal to 0, so the transfer counts as failed below.
    line_->RunUntil([&result] { return result.has_value(); }, 24 * 60 * 60 * 1000);
    const std::string message = dialogs.LastMessage();
    if (request_.json) {
        PrintJson(Json{{"id", to.device}, {"done", result == 0}, {"message", message}});
    } else if (!message.empty() && result == 0) {
        Print(message + "\n");
    }
    // With --json the message is already in the object, so it is not written a second time as
    // text.
    if (result != 0) {
        if (!request_.json)
            std::fprintf(err_, "trx-ctl: %s\n", message.empty() ? "the transfer failed" : message.c_str());
        return kNoAnswer;
    }
    return kDone;
}

// ---------------------------------------------------------------- monitor

int CCtl::Monitor()
{
    CLineMonitor monitor(
        *timers_, [this](ILineObserver* observer) { line_->Line().SetObserver(observer); },
        linedecode::ValueTexts{SettingValueText},
        [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        });
    // From here on an interrupt no longer ends the program but sets the flag. One that comes
    // during the scan takes effect once the scan has returned.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    monitor.Open();
    // Prints the rows added since the last call. It runs from the 50 ms timer and once more by
    // hand at the end.
    const auto print = [this, &monitor] {
        static constexpr const char* kWays[] = {"", "sent", "received"};
        const MonitorUpdate update = monitor.Update();
        const std::size_t count = monitor.RowCount();
        // With 100 rows and 5 of them new, rows 95 to 99 are printed. More may have been added
        // than the monitor still holds; the smaller number then starts the loop at row 0 instead
        // of below it.
        for (std::size_t i = count - std::min(update.appended, count); i < count; ++i) {
            const MonitorRow& row = monitor.Row(i);
            if (request_.json) {
                // Milliseconds as whole numbers, never in exponent form.
                PrintJson(Json{{"timeMs", row.timeMs},
                               {"wallClockMs", row.wallClockMs},
                               {"way", kWays[static_cast<int>(row.way)]},
                               {"device", row.device < 0 ? Json() : Json(row.device)},
                               {"group", row.group < 0 ? Json() : Json(row.group)},
                               {"message", row.message},
                               {"hex", row.hex},
                               {"marked", row.marked}});
            } else {
                Print(monitor.TextLine(row) + "\n");
            }
        }
        // Output into a pipe is buffered in large pieces, so without this a reader would see the
        // frames late.
        std::fflush(out_);
    };
    // The editor's scan and then its status polling, so that the line carries
    // what the editor would make it carry; every frame is shown as it goes.
    CStatusPolling polling(*timers_, line_->Line(), line_->System(), [] { return false; });
    // Started before the scan, so that the scan's own frames are printed while it runs.
    const ITimerService::Handle printer = timers_->StartWindowTimer(50, print);
    line_->Scan();
    if (line_->System().GetCount() > 0 && !line_->LostLine())
        polling.Start();
    // The wait runs in slices of one second. Its condition asks only about the interrupt, so a
    // lost line is noticed between two slices, after a second at most, and an interrupt within
    // about 50 ms.
    while (g_interrupted == 0 && !line_->LostLine())
        line_->RunUntil([] { return g_interrupted != 0; }, 1000, 50);
    // The order matters. The timer stops first so that it can't print in between, then the polling
    // ends and the line closes, which may still put frames on it. Only then are the last rows
    // printed, while the monitor is still open to give them.
    timers_->StopWindowTimer(printer);
    polling.Stop();
    line_->Close();
    print();
    monitor.Close();
    if (line_->LostLine())
        return Fail({kPortError, line_->Problem(portNamed_)});
    return kDone;
}

} // namespace

// ---------------------------------------------------------------- eq import, eq export

int CCtl::Eq()
{
    const auto& a = request_.arguments;
    if (a[0] != "import" && a[0] != "export" && a[0] != "fit")
        return Fail({kUsage, "eq takes import, export or fit, not \"" + a[0] + "\""});
    // Run branches to eq before CheckOffline, so the ID has to be checked here.
    if (!WholeNumber(a[1], 0, 15))
        return Fail({kUsage, "\"" + a[1] + "\" is no loudspeaker ID: a number from 0 to 15"});
    if (a[0] == "fit")
        return EqFit();
    return a[0] == "import" ? EqImport() : EqExport();
}

namespace {

// snprintf cuts off what does not fit the buffer instead of writing past it. Fixed(3, 1) gives
// "3.0".
std::string Fixed(double v, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

} // namespace

Request CCtl::SetOfBands(const std::string& id, const eqfit::BandSet& bands) const
{
    // A copy of the user's request, so the port, --json and --direct hold for the set as well and
    // it takes the same way to the loudspeaker.
    Request set = request_;
    set.command = "set";
    set.arguments = {id};
    set.fitOptionGiven = false;
    // A scratch record that is never sent: ValueText reads a value out of a record, so the bands
    // are put into one first. Its model and delay unit are the defaults.
    LoudspeakerData d;
    for (std::size_t k = 0; k < bands.size(); ++k) {
        const eqfit::BandSetting& b = bands[k];
        d.settings.band[k] = {static_cast<std::uint8_t>(b.on ? 1 : 0), b.type, b.gain, b.frequency, b.q};
    }
    // The order in which Edits lists the bands' values is kept, because ParseEdits reads each
    // argument against the ones before it.
    for (const eqimport::BandEdit& e : eqimport::Edits(bands)) {
        const ParameterDescription& p = Describe(e.parameter);
        set.arguments.push_back(p.Name(e.band) + "=" + paramvalues::ValueText(p, e.band, d));
    }
    return set;
}

std::optional<int> CCtl::RunCaptured(const Request& request, std::string& text)
{
    // The temporary file has no name to clean up and vanishes when it is closed.
    std::FILE* answer = std::tmpfile();
    if (answer == nullptr)
        return std::nullopt;
    // A whole command of its own, with its own settings and line. Only its output is caught; its
    // notes and errors still go to the user's error stream.
    CCtl command(request, answer, err_);
    const int code = command.Run();
    // A stream that was written must be flushed or repositioned before it is read, and reading has
    // to start at the beginning.
    std::fflush(answer);
    std::rewind(answer);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, answer)) > 0;)
        text.append(chunk, n);
    std::fclose(answer);
    return code;
}

int CCtl::EqFit()
{
    const std::string& id = request_.arguments[1];
    const std::string& measured = request_.arguments[2];
    const measurement::FileResult file = measurement::ReadFile(measured);
    // Both this file and the target curve are read before any loudspeaker is asked, so a bad file
    // costs no time on the line.
    if (!file.points)
        return Fail({kRefused, file.message});
    measurement::Target target;
    target.lowHz = request_.fitFromHz;
    target.highHz = request_.fitToHz;
    target.boostLimitDb = request_.fitBoostDb;
    target.tiltDbPerDecade = request_.fitTiltDbPerDecade;
    std::string targetText = request_.fitTiltGiven
                                 ? "a tilt of " + Fixed(request_.fitTiltDbPerDecade, 1) + " dB per decade"
                                 : std::string("flat");
    if (!request_.fitTargetFile.empty()) {
        const measurement::FileResult curve = measurement::ReadFile(request_.fitTargetFile);
        if (!curve.points)
            return Fail({kRefused, curve.message});
        // Brought onto the same grid as the measurement, so that the two can be compared point by
        // point.
        target.curve = measurement::OnGrid(*curve.points);
        targetText = request_.fitTargetFile;
    }
    const measurement::Correction fit = measurement::FitToTarget(measurement::OnGrid(*file.points), target);
    // Built whether or not it is sent. It is a local of this method because the CCtl that runs it
    // keeps only a reference.
    const Request set = SetOfBands(id, fit.bands);
    Json bands = Json::array();
    std::string lines;
    for (std::size_t k = 0; k < fit.bands.size(); ++k) {
        const eqfit::BandSetting& b = fit.bands[k];
        Json one{{"band", k + 1}, {"on", b.on}};
        std::string line = "band " + std::to_string(k + 1) + ": ";
        if (b.on) {
            // A fresh record for each band, only so that ValueText can word its values just as get
            // prints them.
            LoudspeakerData d;
            d.settings.band[k] = {1, b.type, b.gain, b.frequency, b.q};
            const char* separator = "";
            for (const ParameterId p :
                 {ParameterId::BandType, ParameterId::BandGain, ParameterId::BandFreq, ParameterId::BandQ}) {
                const std::string value = paramvalues::ValueText(Describe(p), static_cast<int>(k), d);
                // Name gives "eq1.gain", and dropping its first four characters leaves "gain", as
                // the band's number is already in the entry. Like the names themselves, this
                // counts on band numbers of one digit.
                one[Describe(p).Name(static_cast<int>(k)).substr(4)] = value;
                line += separator + (p == ParameterId::BandQ ? "Q " + value : value);
                separator = ", ";
            }
        } else {
            line += "off";
        }
        bands.push_back(std::move(one));
        lines += line + "\n";
    }
    if (request_.json) {
        Json targetJson = request_.fitTargetFile.empty() ? Json{{"tiltDbPerDecade", Number(target.tiltDbPerDecade)}}
                                                         : Json{{"file", request_.fitTargetFile}};
        Json doc{{"measurement", measured},
                 {"target", std::move(targetJson)},
                 {"fromHz", Number(target.lowHz)},
                 {"toHz", Number(target.highHz)},
                 {"boostLimitDb", Number(target.boostLimitDb)},
                 {"rmsErrorDb", Number(fit.rmsErrorDb)},
                 {"largestErrorDb", Number(fit.largestErrorDb)},
                 {"bands", std::move(bands)},
                 {"applied", request_.apply}};
        // Without --apply the document is complete: "applied" is false and no loudspeaker is
        // asked.
        if (!request_.apply) {
            PrintJson(doc);
            return kDone;
        }
        // One document: what 'set' answers goes inside the fit's.
        std::string text;
        // The request was copied with --json set, so what comes back is a JSON text and not lines
        // for a person.
        const std::optional<int> ran = RunCaptured(set, text);
        if (!ran)
            return Fail({kRefused, "no room for the loudspeaker's answer"});
        const int code = *ran;
        // With false as its last argument, parse returns a discarded value for text that is not
        // JSON instead of throwing.
        const Json reply = Json::parse(text, nullptr, false);
        // True only if the set ended with exit code 0; until here the entry said merely that
        // sending was asked for.
        doc["applied"] = code == kDone;
        if (!reply.is_discarded() && reply.is_object()) {
            for (const auto& [key, value] : reply.items())
                doc[key] = value;
        }
        PrintJson(doc);
        return code;
    }
    char error[160];
    std::snprintf(error, sizeof error, "error %g Hz to %g Hz: RMS %.2f dB, largest %.2f dB\n", target.lowHz,
                  target.highHz, fit.rmsErrorDb, fit.largestErrorDb);
    Print(measured + " fitted to " + targetText + ", boost up to " + Fixed(target.boostLimitDb, 1) + " dB\n");
    Print(error);
    Print(lines);
    if (!request_.apply) {
        Print("not sent: --apply sends the bands\n");
        return kDone;
    }
    // Pushes the fit out before the set writes to either stream, so a reader of both sees them in
    // that order.
    std::fflush(out_);
    CCtl sender(set, out_, err_);
    return sender.Run();
}

// Fits the filters of the list to the loudspeaker's bands, reports how well that went, and hands
// the bands on as a set. The report comes before the loudspeaker is asked, so it is printed even
// when the set then fails.
int CCtl::EqImport()
{
    const std::string& id = request_.arguments[1];
    const filterlist::FileResult file = filterlist::ReadFile(request_.arguments[2]);
    if (!file.list)
        return Fail({kRefused, file.message});
    const eqfit::FitResult fit = eqfit::Fit(*file.list);

    // The bands as 'set' takes them, in the words 'get' prints.
    Request set = request_;
    set.command = "set";
    set.arguments = {id};
    // Holds the fitted bands only so that ValueText can word them; the set reads the words back
    // against the loudspeaker's own record.
    LoudspeakerData d;
    for (std::size_t k = 0; k < fit.bands.size(); ++k) {
        const eqfit::BandSetting& b = fit.bands[k];
        d.settings.band[k] = {static_cast<std::uint8_t>(b.on ? 1 : 0), b.type, b.gain, b.frequency, b.q};
    }
    Json left = Json::array();
    for (const eqfit::LeftOut& l : fit.leftOut)
        left.push_back(Json{{"filter", l.number}, {"text", l.filter}, {"reason", l.reason}});
    std::string bands;
    for (const eqimport::BandEdit& e : eqimport::Edits(fit.bands)) {
        const ParameterDescription& p = Describe(e.parameter);
        set.arguments.push_back(p.Name(e.band) + "=" + paramvalues::ValueText(p, e.band, d));
        bands += (bands.empty() ? "" : " ") + set.arguments.back();
    }
    // With --json two objects come out, each on its own line: this one for the fit, then the one
    // the set prints.
    if (request_.json) {
        PrintJson(Json{{"file", request_.arguments[2]},
                       {"largestDifferenceDb", Number(fit.largestDifferenceDb)},
                       {"rmsDifferenceDb", Number(fit.rmsDifferenceDb)},
                       {"leftOut", std::move(left)}});
    } else {
        char difference[96];
        std::snprintf(difference, sizeof difference, "difference 20 Hz to 20 kHz: largest %.2f dB, RMS %.2f dB\n",
                      fit.largestDifferenceDb, fit.rmsDifferenceDb);
        Print(request_.arguments[2] + ": " + difference);
        for (const eqfit::LeftOut& l : fit.leftOut)
            Print("left out: filter " + std::to_string(l.number) + " (" + l.filter + "): " + l.reason + "\n");
    }
    std::fflush(out_);
    // This object has opened no line, so the second one is free to go through the editor or to
    // open the port itself.
    CCtl sender(set, out_, err_);
    return sender.Run();
}

int CCtl::EqExport()
{
    const std::string& id = request_.arguments[1];
    Request get = request_;
    get.command = "get";
    // Forced whatever the user asked for, because the answer is read by the code below. The user's
    // own choice is still in request_.
    get.json = true;
    get.arguments = {id, "eq.bypass"};
    for (const ParameterId p : {ParameterId::BandOn, ParameterId::BandType, ParameterId::BandGain,
                                ParameterId::BandFreq, ParameterId::BandQ}) {
        for (int k = 0; k < eqfit::kBands; ++k)
            get.arguments.push_back(Describe(p).Name(k));
    }
    // What 'get' prints, read back: the editor and the port answer alike.
    std::string text;
    const std::optional<int> ran = RunCaptured(get, text);
    if (!ran)
        return Fail({kRefused, "no room for the loudspeaker's answer"});
    const int code = *ran;
    // The error text has already gone to the error stream. Only the JSON form was caught in the
    // file, so it is passed on when the user wanted JSON.
    if (code != kDone) {
        if (request_.json)
            Print(text);
        return code;
    }
    const Json reply = Json::parse(text, nullptr, false);
    // Tests the shape of the answer before indexing into it, since the lookups below are made on a
    // constant value and can't add what is not there.
    if (!reply.is_object() || !reply.contains("loudspeakers") || reply["loudspeakers"].empty())
        return Fail({kNoAnswer, "no settings came back for ID " + id});
    const Json& settings = reply["loudspeakers"][0]["settings"];
    LoudspeakerData d;
    // The values are read back in the order they were asked for: the bypass, then on, type, gain,
    // frequency and Q, each for all bands. Each is parsed against the record that the ones before
    // it have filled, so a band's type is known when its gain is read.
    for (const NamedParameter& n : [&] {
             std::vector<NamedParameter> all;
             for (std::size_t i = 1; i < get.arguments.size(); ++i)
                 all.push_back(*FindParameter(get.arguments[i]));
             return all;
         }()) {
        const std::string name = n.description->Name(n.band);
        const std::string shown = settings.contains(name) ? settings[name].value("text", "") : std::string();
        const paramvalues::Parsed value = paramvalues::Parse(*n.description, n.band, d, shown);
        // A text that does not parse stops the export before the file is written, so no half-read
        // set of bands reaches the disk.
        if (!value.record)
            return Fail({kNoAnswer, "the loudspeaker's " + name + " came back as \"" + shown + "\""});
        n.description->write(d, static_cast<std::size_t>(n.band), *value.record);
    }
    const std::string& path = request_.arguments[2];
    if (const std::string problem = filterlist::WriteFile(path, eqfit::Export(eqimport::BandsOf(d))); !problem.empty())
        return Fail({kRefused, problem});
    if (request_.json)
        PrintJson(Json{{"id", std::stoi(id)}, {"file", path}});
    else
        Print("ID " + id + ": bands written to " + path + "\n");
    return kDone;
}

// ---------------------------------------------------------------- serve

int CCtl::Serve()
{
    RemoteOptions options;
    if (!request_.listen.empty()) {
        // ADDR:PORT, an IPv6 address in brackets.
        const std::string& l = request_.listen;
        // Searched from the end, because an IPv6 address has colons itself: "[::1]:8370" splits
        // into "[::1]" and "8370", and the brackets are taken off below.
        const auto colon = l.rfind(':');
        const std::string digits = colon == std::string::npos ? std::string() : l.substr(colon + 1);
        std::optional<int> port;
        // Five digits at most keep stoi from overflowing, and the last test then stops numbers
        // such as 99999. Testing for digits first also refuses signs and spaces, which stoi would
        // accept.
        if (!digits.empty() && digits.size() <= 5 &&
            std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; }) &&
            std::stoi(digits) <= 65535)
            port = std::stoi(digits);
        std::string address = colon == std::string::npos ? std::string() : l.substr(0, colon);
        if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
            address = address.substr(1, address.size() - 2);
        if (!port || address.empty())
            return Fail({kUsage, "--listen needs ADDR:PORT (127.0.0.1:8370, 0.0.0.0:8370, [::1]:8370), not " + l});
        options.address = address;
        options.port = *port;
    }
    options.certificateFile = request_.certificate;
    options.keyFile = request_.key;
    // The server works on the session's records, so the loudspeakers are read before it starts.
    if (auto failure = ScanLine(true))
        return Fail(*failure);
    // The paired devices are kept in the editor's settings, shared with it.
    QtSettingsStore devices(QtSettingsStore::Access::ReadWrite);
    CRemoteServer server(line_->Session(), *timers_, devices);
    if (!server.Start(options))
        return Fail({kRefused, "cannot serve the remote: " + server.Problem()});
    // The pipe has to exist before the handlers are installed, because OnServeInterrupt writes to
    // it.
    if (pipe(g_wake) != 0)
        return Fail({kRefused, "cannot serve the remote: no pipe for the signals"});
    std::signal(SIGINT, OnServeInterrupt);
    std::signal(SIGTERM, OnServeInterrupt);
    // The pairing address changes once a device paired with it.
    std::string shown = server.PairingUrl();
    Print(shown + "\n");
    // Whoever started the program through a pipe needs the address at once, and the event loop
    // below would otherwise leave it in the buffer.
    std::fflush(out_);
    // Runs whenever the server reports a change, so it compares the address with the one last
    // shown and speaks up only when there is a new one.
    server.SetChanged([&] {
        if (server.PairingUrl() != shown && !server.PairingUrl().empty()) {
            shown = server.PairingUrl();
            Note("a device paired; the next one pairs with " + shown);
        }
    });
    // A lost line is tried again until it is back, as the editor tries it,
    // and the pages stay connected meanwhile.
    line_->KeepLine();
    // Nothing wakes the program but the line, the pages and the signals.
    QEventLoop loop;
    QSocketNotifier interrupted(g_wake[0], QSocketNotifier::Read);
    // The byte from the signal handler makes the read end readable, and the quit then happens in
    // the event loop, outside the handler.
    QObject::connect(&interrupted, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    // A signal that came before this point has set the flag already, and the loop need not start
    // at all.
    if (g_interrupted == 0)
        loop.exec();
    line_->Session().StopPolling();
    // The callback refers to locals of this method, so it is taken away before the server stops
    // and the method returns. Run closes the line afterwards.
    server.SetChanged({});
    server.Stop();
    return kDone;
}

int main(int argc, char** argv)
{
    // Leaves out the program name, as Parse expects.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const Request request = Parse(args);
    // Help, the version and a wrong command line are dealt with before Qt is set up, since they
    // need neither the event loop nor the settings.
    switch (request.action) {
    case Request::Action::Help:
        std::fputs(Usage(request.command).c_str(), stdout);
        return kDone;
    case Request::Action::Version:
        std::fputs(Version().c_str(), stdout);
        return kDone;
    case Request::Action::Error:
        // A script that asked for JSON reads the refusal as it reads any other.
        if (request.json)
            std::puts(Json{{"error", request.error}, {"exit", static_cast<int>(kUsage)}}
                          .dump(-1, ' ', false, Json::error_handler_t::replace)
                          .c_str());
        std::fprintf(stderr, "trx-ctl: %s\nTry 'trx-ctl --help'.\n", request.error.c_str());
        return kUsage;
    case Request::Action::Run:
        break;
    }
    // Qt Core only: the event loop for the line's timers and the settings file.
    int qtArgc = 1;
    // Qt gets the program name alone, so it can't take one of trx-ctl's options for its own.
    // QCoreApplication keeps referring to these two variables, so they have to live as long as it
    // does. `ctl` is declared after the application and is destroyed before it, with its timers
    // and its line.
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication application(qtArgc, qtArgv);
    CCtl ctl(request, stdout, stderr);
    const int code = ctl.Run();
    std::fflush(stdout);
    return code;
}
