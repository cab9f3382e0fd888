/*
 * Carries out one command by asking a running editor that holds the loudspeakers' line, over a
 * local socket whose path is derived from that line. RunThroughEditor connects, checks the
 * greeting and its protocol version, then hands the connection to CRemote. Both sides speak JSON,
 * one object per line: a single request goes out, and notices and a reply come back. Transfers
 * follow progress notices until the reply, while monitoring goes on printing frames until a signal
 * or the end of the connection. Results go to out, remarks and errors to err, and the number
 * returned is the exit code; an empty result means that no such editor was reached.
 */
#include "tools/ctl/CtlRemote.h"

#include "comm/PortSetting.h"
#include "comm/TransferRunner.h"
#include "model/FileStore.h"
#include "platform/posix/PosixLocalSockets.h"
#include "platform/posix/PosixSerialPorts.h"
#include "platform/qt/QtSettingsStore.h"
#include "session/Scenes.h"
#include "tools/ctl/CtlTerminal.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace ctl {

namespace {

using json = nlohmann::ordered_json;

// The editor's longest answer is a scan it is running: sixteen probes.
constexpr int kReplyMs = 30000;
// The editor greets at once unless its window thread is busy.
constexpr int kGreetingMs = 5000;
// The limit handed to every ReadLine here, the greeting's included: 1,048,576 bytes.
constexpr std::size_t kMaxLineBytes = 1024 * 1024;
// doc/session-protocol.md
constexpr int kProtocolVersion = 2;

// Written by the signal handler and read by Monitor's loop; volatile sig_atomic_t is a type that a
// handler may portably write.
volatile std::sig_atomic_t g_stop = 0;

// Only sets the flag, because little else is allowed inside a signal handler; Monitor does the
// actual leaving.
void OnStop(int)
{
    g_stop = 1;
}

std::string Lower(std::string s)
{
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Indent -1 keeps the object on one line, which the line-based exchange depends on. Bytes that are
// not UTF-8 become the replacement character instead of raising an exception, so even an error
// message about a bad name can be printed.
std::string Dump(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// With id 3 and name "Left" this gives "ID 3 (Left)"; with an empty or absent name it gives just
// "ID 3".
std::string DeviceText(const json& loudspeaker)
{
    const std::string id = "ID " + std::to_string(loudspeaker.value("id", -1));
    const std::string name = loudspeaker.value("name", "");
    return name.empty() ? id : id + " (" + name + ")";
}

// What the command asks of the editor; none for a command that cannot go
// through it at all.
json RequestOf(const Request& r)
{
    // The arguments are indexed and converted without checks, so their number and their numeric
    // form must have been settled before; std::stoi throws on text that is no number. A command
    // without a branch below, such as scan or monitor, is sent with its name and seq alone.
    const std::string& c = r.command;
    const auto& a = r.arguments;
    json m = {{"request", c}};
    if (c == "get") {
        m["target"] = a[0];
        m["parameters"] = json::array();
        for (std::size_t i = 1; i < a.size(); ++i)
            m["parameters"].push_back(a[i]);
    } else if (c == "set") {
        m["target"] = a[0];
        m["values"] = json::array();
        for (std::size_t i = 1; i < a.size(); ++i) {
            // Splits at the first '=', so "a=b=c" becomes parameter "a" with value "b=c". The
            // argument must contain one: without it, eq + 1 wraps to 0 and the whole text would
            // serve as both parameter and value.
            const auto eq = a[i].find('=');
            m["values"].push_back({{"parameter", a[i].substr(0, eq)}, {"value", a[i].substr(eq + 1)}});
        }
    } else if (c == "name") {
        m["id"] = std::stoi(a[0]);
        m["name"] = a[1];
    } else if (c == "group") {
        m["id"] = std::stoi(a[0]);
        m["group"] = std::stoi(a[1]);
    } else if (c == "mute") {
        m["target"] = a[0];
        m["on"] = Lower(a[1]) == "on";
    } else if (c == "solo") {
        m["id"] = std::stoi(a[0]);
        m["on"] = Lower(a[1]) == "on";
    } else if (c == "store") {
        m["target"] = a[0];
    } else if (c == "save") {
        // The editor's folder is not ours: the path goes whole.
        m["file"] = std::filesystem::absolute(WithDefaultExtension(a[0], "ksy")).string();
    } else if (c == "send" || c == "diff") {
        m["file"] = std::filesystem::absolute(a[0]).string();
        if (r.dryRun)
            m["dryRun"] = true;
        // Sent only when there is something to override, so an ordinary request carries no such
        // field.
        if (!r.overridden.empty())
            m["override"] = r.overridden;
    } else if (c == "scene") {
        m["file"] = std::filesystem::absolute(a[1]).string();
        m["name"] = a[2];
    } else if (c == "dump" || c == "firmware") {
        m["id"] = std::stoi(a[0]);
        m["file"] = std::filesystem::absolute(a[1]).string();
        if (c == "firmware")
            m["wait"] = r.loaderWaitSeconds;
    }
    // A constant is enough, since one request is sent per connection; Run strips the number from
    // the reply again.
    m["seq"] = 1;
    return m;
}

// One command's conversation with the editor. It keeps a reference to the request, and borrows
// both streams without closing them, so all three must outlive it.
class CRemote {
public:
    CRemote(const Request& request, std::FILE* out, std::FILE* err) : r_(request), out_(out), err_(err) {}

    int Run(localsockets::CLocalClient& editor, const std::string& port);

private:
    // Returns the code it is given, so that callers can report and leave in one statement. Here 4
    // is a refusal before anything was sent, 2 a request not taken or a monitor connection lost, 3
    // a missing answer; an error reply brings its own code. In JSON mode the error goes to out as
    // an object as well as to err as text.
    int Fail(int code, const std::string& text)
    {
        if (r_.json)
            Print(Dump({{"error", text}, {"exit", code}}) + "\n");
        std::fprintf(err_, "trx-ctl: %s\n", text.c_str());
        return code;
    }
    void Print(const std::string& text) { std::fputs(text.c_str(), out_); }
    void Note(const std::string& text) { std::fprintf(err_, "trx-ctl: %s\n", text.c_str()); }
    std::optional<json> Reply(localsockets::CLocalClient& editor);
    void PrintText(const json& reply);
    int Monitor(localsockets::CLocalClient& editor);
    int Sent(json& reply);
    // A dump or firmware image through the editor: its progress as the
    // transfer alone shows it, its end as the transfer alone says it.
    int Transfer(localsockets::CLocalClient& editor);
    // send --dry-run and diff: the table the editor made.
    int Table(json& reply);

    const Request& r_;
    std::FILE* out_;
    std::FILE* err_;
    std::string port_;
};

// Waits for the first object with a "reply" key and drops whatever comes before it. The time limit
// applies to each line read, so every notice starts the wait anew. Text that does not parse yields
// a discarded value instead of an exception, which is no object and is skipped too.
std::optional<json> CRemote::Reply(localsockets::CLocalClient& editor)
{
    for (;;) {
        const auto line = editor.ReadLine(kReplyMs, kMaxLineBytes);
        if (!line)
            return std::nullopt;
        json message = json::parse(*line, nullptr, false);
        // Notices may come first; the reply names the request.
        if (message.is_object() && message.contains("reply"))
            return message;
    }
}

// A name that is no UTF-8 would reach the editor as another name.
bool IsUtf8(const std::string& text)
{
    // The default dump is strict and throws on invalid UTF-8, so it serves as the test; Dump above
    // would quietly replace the bytes.
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

// Everything that can refuse the command comes before the request is written, so a refusal or a
// declined question leaves the editor untouched. After that the command decides who reads the
// answer.
int CRemote::Run(localsockets::CLocalClient& editor, const std::string& port)
{
    port_ = port;
    // Where the command names a file: dump ID FILE, firmware ID FILE, scene recall FILE NAME.
    const bool second = r_.command == "dump" || r_.command == "firmware" || r_.command == "scene";
    const bool named = second || r_.command == "save" || r_.command == "send" || r_.command == "diff";
    // Index of the file among the arguments: 1 where an ID or a scene verb precedes it, otherwise
    // 0.
    const std::size_t at = second ? 1 : 0;
    if (named && r_.arguments.size() > at && !IsUtf8(r_.arguments[at]))
        return Fail(4, "the editor holding " + port_ + " takes file names in UTF-8, and " + Dump(r_.arguments[at]) +
                           " is not: rename the file, or close the editor");
    if (r_.command == "store" && !r_.yes) {
        // Without a terminal nobody can answer, so the command fails instead of reading its
        // consent from a pipe.
        if (::isatty(STDIN_FILENO) == 0)
            return Fail(4, "store overwrites the user preset: give --yes to store without a terminal to ask");
        std::fprintf(err_, "Store the working settings into the user preset of %s? [y/N] ", r_.arguments[0].c_str());
        std::fflush(err_);
        std::string answer;
        // At end of input the answer stays empty, which counts as no.
        std::getline(std::cin, answer);
        if (Lower(answer) != "y" && Lower(answer) != "yes") {
            Note("nothing stored");
            return 0;
        }
    }
    if (!editor.WriteAll(Dump(RequestOf(r_)) + "\n"))
        return Fail(2, "the editor holding " + port_ + " did not take the request");
    // Must branch off before Reply, which would discard the progress notices and apply its time
    // limit to a long transfer.
    if (r_.command == "dump" || r_.command == "firmware")
        return Transfer(editor);
    std::optional<json> reply = Reply(editor);
    if (!reply)
        return Fail(3, "the editor holding " + port_ + " did not answer in time");
    if (reply->contains("error"))
        return Fail(reply->value("exit", 3), reply->value("error", ""));
    // The reply only confirms the request; the frames follow as notices on the same connection, so
    // it must stay open.
    if (r_.command == "monitor")
        return Monitor(editor);
    // These two belong to the exchange and not to the result, so they are removed before the rest
    // is printed as JSON.
    reply->erase("reply");
    reply->erase("seq");
    if (const std::string problem = reply->value("companionProblem", ""); !problem.empty())
        Note(problem);
    reply->erase("companionProblem");
    if (r_.command == "diff" || (r_.command == "send" && r_.dryRun))
        return Table(*reply);
    if (r_.command == "send")
        return Sent(*reply);
    if (r_.command == "scene") {
        std::vector<int> ids;
        // A list missing from the reply reads as null, over which the loop makes no turn.
        for (const json& id : (*reply)["changed"])
            ids.push_back(id.get<int>());
        std::vector<std::string> leftOver;
        for (const json& l : (*reply)["leftOver"])
            leftOver.push_back(l.get<std::string>());
        Print(r_.json ? Dump(*reply) + "\n" : SceneRecallText(reply->value("scene", ""), ids, leftOver));
        return 0;
    }
    // The file as the user named it, as without the editor.
    if (r_.command == "save")
        (*reply)["file"] = WithDefaultExtension(r_.arguments[0], "ksy");
    if (r_.json)
        Print(Dump(*reply) + "\n");
    else
        PrintText(*reply);
    if (r_.command == "set") {
        // An edit without "sent" counts as sent. The first three characters of the name select the
        // switch to mention: "eq2.gain" would give "eq2.on".
        for (const json& edit : (*reply)["set"]) {
            const std::string name = edit.value("parameter", "");
            if (!edit.value("sent", true))
                Note(name + " waits on the loudspeaker until the band is heard: " + name.substr(0, 3) +
                     ".on is off or the equaliser is bypassed");
        }
    }
    return 0;
}

// Fields read with [] must be present in the reply, if only as null, because looking up a missing
// key in a const json is undefined; value() supplies a default for the others.
void CRemote::PrintText(const json& reply)
{
    const std::string& c = r_.command;
    if (c == "scan") {
        // The widths must match those of the row format below, which differs only in taking ID and
        // GROUP as numbers.
        constexpr const char* kFormat = "%-3s %-5s %-16s %-5s %-8s %-12s %s\n";
        char row[200];
        std::snprintf(row, sizeof row, kFormat, "ID", "GROUP", "NAME", "MODEL", "RELEASE", "TEMP", "PROT");
        Print(row);
        for (const json& l : reply["loudspeakers"]) {
            // The editor polls the loudspeaker it shows; one that answers but
            // was not asked yet has no reading, which is not a silence.
            std::string temp = "-";
            std::string prot = l.value("answering", false) ? "-" : "no answer";
            // A numeric reading replaces both defaults set above, whatever "answering" says.
            if (l["temperature"].is_number()) {
                temp = std::to_string(l["temperature"].get<int>()) + " " + l.value("temperatureLamp", "");
                prot = l.value("protection", false) ? "tripped" : "ok";
            }
            const std::string model =
                l["modelName"].is_string() ? l["modelName"].get<std::string>() : std::to_string(l.value("model", 0));
            std::snprintf(row, sizeof row, "%-3d %-5d %-16s %-5s %-8s %-12s %s\n", l.value("id", 0),
                          l.value("group", 0), l.value("name", "").c_str(), model.c_str(),
                          l.value("release", "-").c_str(), temp.c_str(), prot.c_str());
            Print(row);
        }
    } else if (c == "get") {
        const json& loudspeakers = reply["loudspeakers"];
        for (std::size_t i = 0; i < loudspeakers.size(); ++i) {
            const json& l = loudspeakers[i];
            // A heading appears only when there are several loudspeakers, with an empty line
            // before each one after the first.
            if (loudspeakers.size() > 1)
                Print((i == 0 ? "[" : "\n[") + DeviceText(l) + "]\n");
            // The longest name sets the column, so the equals signs line up: beside a name of nine
            // characters, one of four gets five spaces.
            std::size_t width = 0;
            for (const auto& [name, value] : l["settings"].items())
                width = std::max(width, name.size());
            for (const auto& [name, value] : l["settings"].items())
                Print(name + std::string(width - name.size(), ' ') + " = " + value.value("text", "") + "\n");
        }
    } else if (c == "set") {
        for (const json& edit : reply["set"])
            Print(reply.value("target", "") + ": " + edit.value("parameter", "") + " = " + edit.value("text", "") +
                  "\n");
    } else if (c == "name") {
        Print("ID " + std::to_string(reply.value("id", 0)) + ": name = " + reply.value("name", "") + "\n");
    } else if (c == "group") {
        Print("ID " + std::to_string(reply.value("id", 0)) + ": group = " + std::to_string(reply.value("group", 0)) +
              "\n");
    } else if (c == "mute" || c == "solo") {
        for (const json& l : reply["loudspeakers"])
            Print(DeviceText(l) + ": " + l.value("mode", "") + "\n");
    } else if (c == "store") {
        Print("Stored in " + reply.value("stored", "") + "\n");
    } else if (c == "save") {
        Print("Saved " + std::to_string(reply.value("records", 0)) + " loudspeakers to " + reply.value("file", "") +
              "\n");
    }
}

int CRemote::Table(json& reply)
{
    // Has to be a copy, since the next statement erases the original from the reply. JSON output
    // then holds the remaining fields without the table meant for reading.
    const json table = reply["table"];
    reply.erase("table");
    if (r_.json) {
        Print(Dump(reply) + "\n");
    } else {
        for (const json& line : table)
            Print(line.get<std::string>() + "\n");
    }
    return 0;
}

// Takes the prose out of the reply first, so JSON output carries only the data. The reason for
// stopping goes to err in either mode, and the exit code is 0 only if the editor reports
// completion.
int CRemote::Sent(json& reply)
{
    const std::string text = reply.value("text", "");
    const std::string stopped = reply.value("stopped", "");
    reply.erase("text");
    reply.erase("stopped");
    if (!stopped.empty())
        Note(stopped);
    if (r_.json)
        Print(Dump(reply) + "\n");
    else
        Print(text + "\n");
    return reply.value("complete", false) ? 0 : 3;
}

int CRemote::Transfer(localsockets::CLocalClient& editor)
{
    const bool firmware = r_.command == "firmware";
    const int device = std::stoi(r_.arguments[0]);
    // Declared outside the block so that it outlasts the progress bar, which is destroyed before
    // any closing message is written.
    std::optional<json> reply;
    {
        CTerminalProgress bar(err_,
                              firmware ? CTransferRunner::FirmwareTitle(device) : CTransferRunner::DumpTitle(device));
        bar.Say(firmware ? CTransferRunner::kLoaderWaitingText : CTransferRunner::kWaitingText);
        // A loader may be awaited for an hour, and a dump's last chunk is
        // verified before it is answered: no time-out but the editor's own.
        for (;;) {
            const auto line = editor.ReadLine(-1, kMaxLineBytes);
            if (!line)
                break;
            json message = json::parse(*line, nullptr, false);
            if (!message.is_object())
                continue;
            if (message.contains("reply")) {
                reply = std::move(message);
                break;
            }
            // Progress for another device is ignored, so the bar follows only the transfer asked
            // for here.
            if (message.value("notice", "") == "transfer" && message.value("id", -1) == device)
                bar.Show(message.value("percent", 0));
        }
    }
    if (!reply)
        return Fail(3, "the editor holding " + port_ + " let go of the transfer");
    if (reply->contains("error"))
        return Fail(reply->value("exit", 3), reply->value("error", ""));
    const bool done = reply->value("complete", false);
    std::string message = reply->value("text", "");
    // Line breaks become spaces so that the message stays on one line.
    std::replace(message.begin(), message.end(), '\n', ' ');
    if (r_.json) {
        Print(Dump({{"id", device}, {"done", done}, {"message", message}}) + "\n");
    } else if (done && !message.empty()) {
        Print(message + "\n");
    } else if (!done) {
        Note(message.empty() ? "the transfer failed" : message);
    }
    // A transfer that ended incomplete gives 3 even though the editor answered properly.
    return done ? 0 : 3;
}

int CRemote::Monitor(localsockets::CLocalClient& editor)
{
    // Cleared before the handlers are installed, so a signal arriving straight afterwards is not
    // wiped out.
    g_stop = 0;
    std::signal(SIGINT, OnStop);
    std::signal(SIGTERM, OnStop);
    // Every frame the editor's line carries, as it goes.
    for (;;) {
        const auto line = editor.ReadLine(-1, kMaxLineBytes, [] { return g_stop != 0; });
        // Tested before the missing line, so that a stop by signal ends with 0 and is not reported
        // as a lost connection.
        if (g_stop != 0)
            return 0;
        if (!line)
            return Fail(2, "the editor let go of " + port_);
        json message = json::parse(*line, nullptr, false);
        if (!message.is_object() || message.value("notice", "") != "frame")
            continue;
        if (r_.json) {
            message.erase("notice");
            message.erase("text");
            Print(Dump(message) + "\n");
        } else {
            Print(message.value("text", "") + "\n");
        }
        // Output to a pipe or file is buffered in blocks, so without the flush a reader would see
        // frames late and in bursts.
        std::fflush(out_);
    }
}

} // namespace

// Resolves the line to use: the port from the settings if none was requested. "COM7" becomes "7"
// and yields the device path of port 7, while "/dev/ttyUSB0" and "COM300" are returned as given.
std::string RequestedLine(const Request& request)
{
    const QtSettingsStore settings(QtSettingsStore::Access::ReadOnly);
    PosixSerialPorts ports(settings);
    // COMn by its number, anything else as a device or address of its own.
    int port = portsetting::Read(settings);
    if (!request.port.empty()) {
        const std::string lower = Lower(request.port);
        const std::string digits = lower.rfind("com", 0) == 0 ? lower.substr(3) : std::string();
        // The order matters: at most three characters, all of them digits, are established before
        // std::stoi runs, so it can neither throw nor overflow.
        if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), ::isdigit) ||
            std::stoi(digits) < 1 || std::stoi(digits) > 255)
            return request.port;
        port = std::stoi(digits);
    }
    return ports.DevicePath(port);
}

// An empty result leaves the command to the caller, as nothing has been sent; a number means that
// the command was settled here, whether it succeeded or failed.
std::optional<int> RunThroughEditor(const Request& request, std::FILE* out, std::FILE* err)
{
    const std::string line = RequestedLine(request);
    const std::string path = localsockets::SessionSocketPath(line);
    localsockets::CLocalClient editor;
    if (path.empty() || !editor.Connect(path))
        return std::nullopt;
    // Whatever listens there must greet as the editor.
    const auto greeting = editor.ReadLine(kGreetingMs, kMaxLineBytes);
    // No greeting in time gives a null value, which fails the object test below just as unparsable
    // text does.
    const json hello = greeting ? json::parse(*greeting, nullptr, false) : json();
    if (!hello.is_object() || hello.value("notice", "") != "hello" || hello.value("program", "") != "trx-editor")
        return std::nullopt;
    // A greeting without a version counts as 0 and is refused. This returns a code and not an
    // empty result, because an editor is known to hold the line.
    if (hello.value("version", 0) != kProtocolVersion) {
        std::fprintf(err, "trx-ctl: the editor holding %s speaks version %d of the session protocol, not %d\n",
                     hello.value("port", line).c_str(), hello.value("version", 0), kProtocolVersion);
        return 2;
    }
    CRemote remote(request, out, err);
    // Messages name the port as the editor calls it, or the requested line if the greeting has
    // none.
    return remote.Run(editor, hello.value("port", line));
}

} // namespace ctl
