// The remote's server on loopback: raw HTTP and Qt's WebSocket client play
// the browser, the session runs on the fake clock with the simulated
// loudspeakers on the fake line.
#include "server/RemoteServer.h"

#include "SimulatedSession.h"
#include "comm/Messages.h"
#include "model/ParameterDescriptions.h"
#include "model/Parameters.h"
#include "platform/fake/FakeSettings.h"
#include "server/RemoteAccess.h"
#include "session/SessionService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

// Long enough for a loaded two-core machine; only a fault waits this long.
constexpr int kDeadlineMs = 10000;

// Client and server share this thread, so a wait has to keep the event loop turning; a plain sleep
// would stop the server from answering. The condition is tested before the clock, so one that
// already holds returns true without handling an event. False means the deadline passed.
bool WaitFor(const std::function<bool()>& done, int ms = kDeadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A status of 0 means no complete head arrived, as when the connection was refused. Header names
// are kept in lower case, and a repeated header keeps its last value.
struct Response {
    int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
};

// One request as a browser's bytes, the path exactly as written.
Response Http(int port, const std::string& method, const std::string& path, const std::string& cookie = {},
              const std::string& body = {}, const std::vector<std::string>& extra = {}, bool tls = false)
{
    // One socket type serves both cases: a QSslSocket opened with connectToHost stays plain TCP.
    QSslSocket socket;
    if (tls) {
        // The test's own certificate: not one a browser would trust.
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        // The server answers the handshake on this very thread.
        if (!WaitFor([&] { return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState; }) ||
            !socket.isEncrypted())
            return {};
    } else {
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        // Blocking is fine here, unlike in the TLS branch: the system completes a TCP connection
        // to a listening port before the server accepts it, so the event loop need not run.
        if (!socket.waitForConnected(kDeadlineMs))
            return {};
    }
    // The path is pasted in without encoding or tidying. A URL class could fold dots and slashes
    // away, and the hostile paths below would then not reach the server as written.
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (!cookie.empty())
        request += "Cookie: trx_token=" + cookie + "\r\n";
    for (const std::string& header : extra)
        request += header + "\r\n";
    if (!body.empty())
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n";
    request += "\r\n" + body;
    // The write only fills the socket's buffer; the bytes leave and the server reads them while
    // WaitFor turns the event loop below.
    socket.write(request.data(), static_cast<qint64>(request.size()));
    std::string got;
    Response r;
    // Runs on each turn of the wait: it adds the bytes that came and parses everything again from
    // the start, so a reply split over several packets needs no saved parser state.
    const auto complete = [&] {
        got += socket.readAll().toStdString();
        const auto end = got.find("\r\n\r\n");
        // Without a full head the wait goes on until the connection ends, and the status then
        // stays 0.
        if (end == std::string::npos)
            return socket.state() != QAbstractSocket::ConnectedState;
        r = {};
        // A trace: in "HTTP/1.1 200 OK", "A: b", blank line, "hi", the first line ends at 15 and
        // the head at 21. The loop takes 4 characters from 17, "A: b", moves to 21 and stops; the
        // body starts at 25.
        std::size_t at = got.find("\r\n");
        const std::string first = got.substr(0, at);
        // The three digits after the first space: "HTTP/1.1 303 See Other" gives 303.
        r.status = std::stoi(first.substr(first.find(' ') + 1, 3));
        while (at < end) {
            const std::size_t next = got.find("\r\n", at + 2);
            const std::string line = got.substr(at + 2, next - at - 2);
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (char& c : name)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // Skips the colon and one space, so "Location: /" gives "/". This relies on the
                // server writing exactly that form.
                r.headers[name] = line.substr(colon + 2);
            }
            at = next;
        }
        r.body = got.substr(end + 4);
        // Switching protocols: the head is all of it.
        if (r.status == 101)
            return true;
        // With a Content-Length the reply is done once that many body bytes are in, even if the
        // connection stays open. Without one, the end of the connection marks the end of the body.
        const auto length = r.headers.find("content-length");
        return length == r.headers.end() ? socket.state() != QAbstractSocket::ConnectedState
                                         : r.body.size() >= std::stoul(length->second);
    };
    WaitFor(complete);
    return r;
}

// Whether a message is the notice named.
bool IsNotice(const json& m, const char* name)
{
    // Looked up with find because many messages, such as replies, have no notice member, and the
    // const subscript of this JSON library requires the key to exist.
    const auto it = m.find("notice");
    return it != m.end() && *it == json(name);
}

// A text member of a message, empty when it has none.
std::string Text(const json& m, const char* key)
{
    const auto it = m.find(key);
    return it != m.end() && it->is_string() ? *it->get_ptr<const std::string*>() : std::string();
}

// A WebSocket page with what it heard.
struct Page {
    QWebSocket socket;
    // Messages in order of arrival. Ask empties the list, so a test that wants earlier notices
    // must read them before its next Ask.
    std::vector<json> heard;
    bool closed = false;

    // The constructor only starts the connection; Open waits for it. The handlers capture this, so
    // a page has to stay where it was built. Going by the origin given here, the server accepts or
    // refuses the upgrade.
    Page(int port, const std::string& token, const QString& origin, bool tls = false) : socket(origin)
    {
        if (tls) {
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            socket.setSslConfiguration(configuration);
        }
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { heard.push_back(json::parse(text.toStdString())); });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
        QNetworkRequest request(QUrl(QStringLiteral("%1://127.0.0.1:%2/ws").arg(tls ? "wss" : "ws").arg(port)));
        request.setRawHeader("Cookie", QByteArray("trx_token=") + QByteArray::fromStdString(token));
        socket.open(request);
    }
    bool Open()
    {
        // Testing closed inside the wait lets a connection that ends early fail at once instead of
        // after the whole deadline.
        return WaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState || closed; }) && !closed;
    }
    void Send(const json& message) { socket.sendTextMessage(QString::fromStdString(message.dump())); }
    // The reply to the request named, once it came.
    json Reply(const std::string& request)
    {
        // Stays null when the page closes or the deadline passes first, so a caller's comparison
        // with the expected reply fails.
        json found;
        WaitFor([&] {
            // Takes the first match, so an older reply of the same name would win. Ask avoids that
            // by clearing the list before it sends.
            for (const json& m : heard) {
                if (m.contains("reply") && m["reply"] == request) {
                    found = m;
                    return true;
                }
            }
            return closed;
        });
        return found;
    }
    json Ask(const json& message)
    {
        // Drops notices as well as old replies. Where notices gathered before a request matter, a
        // test uses Send and Reply instead.
        heard.clear();
        Send(message);
        return Reply(message["request"].get<std::string>());
    }
};

// Built afresh for each test, so paired devices, pairing tries and the undo history do not carry
// over. The server is declared after the session, timers and store it is given, and so is
// destroyed before them.
struct RemoteServerTest : ::testing::Test {
    SimulatedSession line;
    FakeSettingsStore settings;
    CRemoteServer server{line.session, line.timers, settings};
    int port = 0;

    void SetUp() override
    {
        ASSERT_TRUE(line.ConnectAndScan());
        RemoteOptions options;
        // Port 0 lets the system choose a free port, so test runs side by side do not collide. The
        // real number is read back once the server listens.
        options.port = 0;
        ASSERT_TRUE(server.Start(options)) << server.Problem();
        port = server.Port();
        // Empties the record of frames that connecting and scanning left, so that a later empty
        // Sent() proves the test itself put nothing on the line.
        line.Sent();
    }

    // Pairs as a browser does; the token from its cookie.
    std::string Pair(const std::string& device = "Tablet")
    {
        // The code is read at the moment of use, because each successful pairing replaces it. The
        // device name goes into the form body unescaped, so a caller must write a space as a plus.
        const Response r = Http(port, "POST", "/pair", {}, "code=" + server.PairingCode() + "&device=" + device);
        EXPECT_EQ(r.status, 303);
        const std::string cookie = r.headers.count("set-cookie") ? r.headers.at("set-cookie") : std::string();
        const auto begin = cookie.find("trx_token=");
        if (begin == std::string::npos)
            return {};
        const auto end = cookie.find(';', begin);
        // Ten is the length of "trx_token=". With "trx_token=abc; Path=/" begin is 0 and end is
        // 13, so 3 characters from position 10 give "abc".
        return cookie.substr(begin + 10, end - begin - 10);
    }
    // Reads the current port, and is right for plain HTTP only; the TLS test writes its own https
    // origin.
    QString Origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    // The status line's code the WebSocket's upgrade is answered with.
    int Upgrade(const std::string& token, const std::string& origin)
    {
        std::vector<std::string> headers = {"Upgrade: websocket", "Connection: Upgrade",
                                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==", "Sec-WebSocket-Version: 13"};
        // An empty origin leaves the header out altogether, which is a different case from sending
        // the word null.
        if (!origin.empty())
            headers.push_back("Origin: " + origin);
        // Http returns as soon as it has the 101 and its socket then goes out of scope, so an
        // accepted upgrade does not stay open as a page.
        return Http(port, "GET", "/ws", token, {}, headers).status;
    }
    // What went onto the line since last asked, once the pacer had its time.
    std::vector<SimulatedSession::Bytes> Sent() { return line.Sent(); }
    // The record holds a gain shifted by kNeutralGain: +3 dB is stored as kNeutralGain + 3. Bands
    // count from 0, so index 2 is the protocol's eq3.
    int Gain3(int slot) { return line.session.System().Record(slot).settings.band[2].gain; }
};

TEST_F(RemoteServerTest, TheOneTimeCodePairsADeviceWhoseCookieOpensThePage)
{
    const std::string url = server.PairingUrl();
    EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(port) + "/pair?code=" + server.PairingCode());
    const std::string code = server.PairingCode();
    EXPECT_EQ(code.size(), 8u);

    const Response form = Http(port, "GET", "/pair?code=" + code);
    EXPECT_EQ(form.status, 200);
    EXPECT_NE(form.body.find("value=\"" + code + "\""), std::string::npos) << "the code is filled in";
    // Anything but a code's letters is left out of the page.
    const Response tampered = Http(port, "GET", "/pair?code=%22%3E%3Cscript%3E");
    // The query decodes to a quote, a closing bracket and a script tag. Echoed as it came, it
    // would end the input's value and start a script in the page.
    EXPECT_EQ(tampered.body.find("<script>"), std::string::npos);

    // A plus stands for a space in a form body, so the device has to be listed as "Walking
    // tablet".
    const Response paired = Http(port, "POST", "/pair", {}, "code=" + code + "&device=Walking+tablet");
    // An assertion rather than an expectation, since the at() calls below throw when a header is
    // absent.
    ASSERT_EQ(paired.status, 303);
    EXPECT_EQ(paired.headers.at("location"), "/");
    const std::string cookie = paired.headers.at("set-cookie");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // cookie begins with its name. The fixed offset of 10 below depends on that.
    EXPECT_EQ(cookie.rfind("trx_token=", 0), 0u);
    for (const char* attribute : {"; HttpOnly", "; SameSite=Strict", "; Path=/"})
        EXPECT_NE(cookie.find(attribute), std::string::npos) << attribute;
    EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "no TLS here";
    const std::string token = cookie.substr(10, cookie.find(';') - 10);
    // 32 characters make 128 bits if each carries 4, as a hexadecimal digit does.
    EXPECT_GE(token.size(), 32u) << "at least 128 random bits";

    const Response page = Http(port, "GET", "/", token);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.headers.at("content-type").find("text/html"), std::string::npos);

    // Listed by its name; the store holds its hash, never the token.
    ASSERT_EQ(server.Devices().List().size(), 1u);
    EXPECT_EQ(server.Devices().List()[0].name, "Walking tablet");
    EXPECT_FALSE(server.Devices().List()[0].lastUse.empty());
    // Keys in the store count from 1, while the list, Find and Revoke count from 0: the first
    // device is Hash1 and index 0.
    EXPECT_EQ(settings.GetString("RemoteDevices", "Hash1"), CRemoteDevices::Hash(token));
    EXPECT_NE(settings.GetString("RemoteDevices", "Hash1"), token);

    // The code was for one device only.
    EXPECT_NE(server.PairingCode(), code);
    EXPECT_EQ(Http(port, "POST", "/pair", {}, "code=" + code + "&device=Phone").status, 403);
    // A new server on the same store knows the device.
    CRemoteDevices again(settings);
    EXPECT_EQ(again.Find(token), 0);
}

TEST_F(RemoteServerTest, WrongCodesAreRefusedAndTooManyPauseThePairing)
{
    // Uses up exactly the allowed tries, and the last of them is still answered 403; the 429
    // starts with the request after it.
    for (int i = 0; i < CRemoteServer::kPairingTries; ++i)
        EXPECT_EQ(Http(port, "POST", "/pair", {}, "code=AAAAAAAA&device=x").status, 403) << i;
    // Paused: even the right code waits.
    const Response paused = Http(port, "POST", "/pair", {}, "code=" + server.PairingCode() + "&device=x");
    EXPECT_EQ(paused.status, 429);
    EXPECT_TRUE(paused.headers.count("retry-after"));
    EXPECT_TRUE(server.Devices().List().empty());
    // The pause runs on the fake clock, so the test steps over it without waiting.
    line.timers.Advance(CRemoteServer::kPairingPauseMs);
    EXPECT_EQ(Http(port, "POST", "/pair", {}, "code=" + server.PairingCode() + "&device=x").status, 303);
}

TEST_F(RemoteServerTest, EveryFileButThePairingNeedsATokenAndNoPathReachesTheDisk)
{
    const std::string token = Pair();
    // A file that exists, one that does not and a system path all get the same 401, so the answer
    // tells an unpaired browser nothing about what is there.
    for (const std::string path : {"/", "/index.html", "/app.js", "/etc/passwd"}) {
        const Response r = Http(port, "GET", path);
        EXPECT_EQ(r.status, 401) << path;
        EXPECT_NE(r.body.find("pairing"), std::string::npos) << path;
        EXPECT_EQ(Http(port, "GET", path, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef").status,
                  401)
            << path << ": a token nobody was given";
    }
    // Sent with a valid token, so the 404 comes from looking up the path and not from the token
    // check. The list covers plain and encoded dots and slashes, doubled slashes, zero bytes and
    // detours through known names.
    for (const std::string path :
         {"/../etc/passwd", "/etc/passwd", "/%2e%2e/etc/passwd", "/%2e%2e%2fetc%2fpasswd", "/..%2f..%2fetc%2fpasswd",
          "//etc/passwd", "/./index.html/../../etc/passwd", "/server/page/index.html", "/pair.html", "/CMakeLists.txt",
          "/%00", "/index.html%00.png", "/ws/../../etc/passwd"}) {
        const Response r = Http(port, "GET", path, token);
        EXPECT_EQ(r.status, 404) << path;
        // A Unix password file has an entry beginning "root:", so its absence shows that no such
        // content slipped out under a 404.
        EXPECT_EQ(r.body.find("root:"), std::string::npos) << path;
    }
    // The method is refused for a path that does exist and with a valid token, so neither of those
    // can be the cause.
    EXPECT_EQ(Http(port, "POST", "/index.html", token, "x=1").status, 405);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(RemoteServerTest, TheUpgradeNeedsAPairedDeviceAndAnOriginOfTheServersOwn)
{
    const std::string token = Pair();
    const std::string own = Origin().toStdString();
    struct Case {
        const char* what;
        std::string token;
        std::string origin;
        int status;
    };
    // Each refused row spoils one thing while the rest is right, so the status shows which check
    // spoke: 401 for the token, 403 for the origin. Scheme, host and port all count, and a missing
    // origin is refused like a foreign one.
    const Case cases[] = {
        {"no token", "", own, 401},
        {"an unknown token", std::string(64, 'a'), own, 401},
        {"another site", token, "http://evil.example", 403},
        {"another port of this machine", token, "http://127.0.0.1:1", 403},
        {"https for http", token, "https://127.0.0.1:" + std::to_string(port), 403},
        {"no origin", token, "", 403},
        {"a null origin", token, "null", 403},
        {"the server's own", token, own, 101},
        {"the server's own by name", token, "http://localhost:" + std::to_string(port), 101},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Upgrade(c.token, c.origin), c.status) << c.what;
    EXPECT_TRUE(Sent().empty());

    // A revoked device is refused, and its open page closed at once.
    Page page(port, token, Origin());
    ASSERT_TRUE(page.Open());
    // Waits for exactly one because the two upgrades accepted above dropped their sockets, and the
    // server may still be counting them until it handles the disconnects.
    ASSERT_TRUE(WaitFor([&] { return server.ConnectedCount() == 1; }));
    // Index 0 is the one device this test paired.
    server.Revoke(0);
    EXPECT_TRUE(WaitFor([&] { return page.closed; }));
    EXPECT_EQ(server.ConnectedCount(), 0);
    EXPECT_EQ(Upgrade(token, own), 401);
    EXPECT_EQ(Http(port, "GET", "/", token).status, 401);
}

TEST_F(RemoteServerTest, APageSpeaksTheSessionProtocolAndItsSetIsAnUndoStepOfItsOwn)
{
    Page page(port, Pair(), Origin());
    ASSERT_TRUE(page.Open());
    // The greeting comes unasked and may arrive after the connection is up, so it gets its own
    // wait before anything is sent.
    ASSERT_TRUE(WaitFor([&] { return !page.heard.empty(); }));
    EXPECT_EQ(page.heard.front()["notice"], "hello");
    EXPECT_EQ(page.heard.front()["version"], CSessionService::kVersion);
    EXPECT_EQ(page.Ask({{"request", "monitor"}})["reply"], "monitor");
    EXPECT_EQ(page.Ask({{"request", "scan"}})["loudspeakers"].size(), 3u);

    // The seq is the page's own number and comes back in the reply. The values member is an array,
    // here of one object, which is why the braces nest so deep.
    const json set = page.Ask(
        {{"request", "set"}, {"seq", 4}, {"target", "1"}, {"values", {{{"parameter", "eq3.gain"}, {"value", "+3"}}}}});
    EXPECT_EQ(set["seq"], 4);
    EXPECT_EQ(set["set"][0]["text"], "+3 dB");
    EXPECT_EQ(Gain3(1), kNeutralGain + 3);
    const auto frames = Sent();
    // Builds the frame for device 1 that should carry the new gain. Finding it among those sent
    // shows that the set reached the loudspeaker as well as the session's record.
    const auto expected = messages::SettingsValueSet({1, 0}, kParamBandGain + 8, kNeutralGain + 3);
    EXPECT_NE(std::find(frames.begin(), frames.end(), expected), frames.end());
    ASSERT_TRUE(line.session.History().CanUndo());
    // The step carries the same name as an edit of that band in the editor; band index 2 is again
    // eq3.
    EXPECT_EQ(line.session.History().UndoName(), Describe(ParameterId::BandGain).StepName(2));
    line.session.Undo();
    EXPECT_EQ(Gain3(1), kNeutralGain);

    // The page hears the editor's own edits.
    page.heard.clear();
    // Edit works on the selected loudspeaker, so selecting 2 is what makes the notice below carry
    // id 2.
    line.session.Select(2);
    line.session.BeginGesture("Level");
    line.session.Edit(ParameterId::Level, 0, 10);
    line.session.EndGesture();
    EXPECT_TRUE(WaitFor([&] {
        return std::any_of(page.heard.begin(), page.heard.end(), [](const json& m) {
            return IsNotice(m, "parameter") && m["id"] == 2 && m["parameter"] == "level";
        });
    }));
}

TEST_F(RemoteServerTest, AStrayFileRequestIsRefusedAndNothingGoesOnTheLine)
{
    Page page(port, Pair(), Origin());
    ASSERT_TRUE(page.Open());
    // Each request names a file, some to be written and some to be read. All must be turned down
    // with the same exit code, whatever the direction.
    for (const json& request :
         {json{{"request", "save"}, {"file", "/tmp/remote.ksy"}}, json{{"request", "send"}, {"file", "/etc/passwd"}},
          json{{"request", "dump"}, {"id", 1}, {"file", "/tmp/x.kmw"}},
          json{{"request", "firmware"}, {"id", 1}, {"file", "/tmp/x.bin"}},
          json{{"request", "diff"}, {"file", "/tmp/remote.ksy"}},
          json{{"request", "scene"}, {"file", "/tmp/remote.ksy"}, {"name", "Show"}}}) {
        const json reply = page.Ask(request);
        EXPECT_EQ(reply["exit"], CSessionService::kElsewhere) << request.dump();
        EXPECT_TRUE(reply.contains("error")) << request.dump();
    }
    // A refused request leaves the connection open, unlike an oversized message or a flood, which
    // end it.
    EXPECT_FALSE(page.closed);
    EXPECT_TRUE(Sent().empty());
    // The save above would have created this file. The check needs the path to be absent before
    // the test runs.
    EXPECT_FALSE(std::filesystem::exists("/tmp/remote.ksy"));
}

TEST_F(RemoteServerTest, AnOversizedMessageIsAnsweredAndClosedAndNeverActedOn)
{
    // One byte over each of two limits: the remote server's and the session service's. Both must
    // end in the same close code, while the error text is checked only for a size the session
    // service would still take.
    for (const std::size_t size : {CRemoteServer::kMaxMessageBytes + 1, CSessionService::kMaxMessageBytes + 1}) {
        Page page(port, Pair(), Origin());
        ASSERT_TRUE(page.Open());
        ASSERT_TRUE(WaitFor([&] { return !page.heard.empty(); }));
        // A set whose padding makes it too long.
        json set = {{"request", "set"}, {"target", "1"}, {"values", {{{"parameter", "eq3.gain"}, {"value", "+3"}}}}};
        // The empty pad goes in first so that its key, quotes and comma are counted. If the
        // message is then 100 bytes and size is 165, 65 spaces fill it exactly, as a space takes
        // one byte in the JSON text.
        set["pad"] = "";
        set["pad"] = std::string(size - set.dump().size(), ' ');
        ASSERT_EQ(set.dump().size(), size);
        page.Send(set);
        EXPECT_TRUE(WaitFor([&] { return page.closed; })) << size;
        EXPECT_EQ(page.socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData) << size;
        if (size <= CSessionService::kMaxMessageBytes) {
            const json last = page.heard.back();
            // The reply member is present but null, so the error is not tied to any request.
            EXPECT_EQ(last["reply"], nullptr);
            EXPECT_NE(last["error"].get<std::string>().find("at most"), std::string::npos);
        }
        EXPECT_EQ(Gain3(1), kNeutralGain) << size;
        EXPECT_TRUE(Sent().empty()) << size;
    }
}

TEST_F(RemoteServerTest, AFloodIsAnsweredWithAnErrorAndClosedBeforeItReachesTheLine)
{
    Page page(port, Pair(), Origin());
    ASSERT_TRUE(page.Open());
    // The fake clock stands still: no token comes back during the burst.
    for (int i = 0; i < CRemoteServer::kBurstMessages; ++i)
        page.Send({{"request", "get"}, {"seq", i}, {"target", "1"}, {"parameters", {"level"}}});
    // The message one past the burst is a set on purpose: had it been carried out, the gain and
    // the line would show it.
    page.Send({{"request", "set"}, {"target", "1"}, {"values", {{{"parameter", "eq3.gain"}, {"value", "+3"}}}}});
    ASSERT_TRUE(WaitFor([&] { return page.closed; }));
    EXPECT_EQ(page.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    // The greeting has no reply member, so value() supplies a null that does not equal "get".
    const auto gets = std::count_if(page.heard.begin(), page.heard.end(),
                                    [](const json& m) { return m.value("reply", json()) == "get"; });
    // The whole burst is still answered; only what follows it is refused.
    EXPECT_EQ(gets, CRemoteServer::kBurstMessages);
    ASSERT_FALSE(page.heard.empty());
    EXPECT_NE(Text(page.heard.back(), "error").find("too many messages"), std::string::npos);
    EXPECT_EQ(Gain3(1), kNeutralGain);
    EXPECT_TRUE(Sent().empty());

    // A page that keeps to the rate is never cut off.
    Page calm(port, Pair("Phone"), Origin());
    ASSERT_TRUE(calm.Open());
    // Three times the burst, so an allowance that did not refill would run out after the first
    // third and close the page.
    for (int i = 0; i < 3 * CRemoteServer::kBurstMessages && !calm.closed; ++i) {
        // One message's share of the rate: at 20 a second it would be 50 ms. The division rounds
        // down, and the burst allowance covers the small shortfall.
        line.timers.Advance(1000 / CRemoteServer::kMessagesPerSecond);
        ASSERT_EQ(calm.Ask({{"request", "get"}, {"seq", i}, {"target", "1"}, {"parameters", {"level"}}})["seq"], i);
    }
    EXPECT_FALSE(calm.closed);
}

TEST_F(RemoteServerTest, TheCurveIsTheEditorsDesignAndCompareSwitchesAAndB)
{
    Page page(port, Pair(), Origin());
    ASSERT_TRUE(page.Open());
    page.Ask({{"request", "set"}, {"target", "1"}, {"values", {{{"parameter", "eq3.gain"}, {"value", "+6"}}}}});
    const json curve = page.Ask({{"request", "curve"}, {"seq", 2}, {"id", 1}});
    ASSERT_EQ(curve["frequencies"].size(), 523u);
    ASSERT_EQ(curve["eq"].size(), 523u);
    ASSERT_EQ(curve["total"].size(), 523u);
    EXPECT_NEAR(curve["frequencies"].front().get<double>(), 20.0, 0.05);
    EXPECT_NEAR(curve["frequencies"].back().get<double>(), 20000.0, 1.0);
    // Starts far below any gain expected here, so the first point of the curve replaces it.
    double peak = -100.0;
    for (const json& v : curve["eq"])
        peak = std::max(peak, v.get<double>());
    // The tolerance allows for the curve being sampled at fixed frequencies, which need not fall
    // exactly on the top of the band's peak.
    EXPECT_NEAR(peak, 6.0, 0.3) << "band 3's +6 dB";
    // The HI PASS cuts the lowest frequencies, which the equaliser alone leaves.
    EXPECT_LT(curve["total"].front().get<double>(), curve["eq"].front().get<double>() - 3.0);
    // No loudspeaker has ID 9. The page gets an exit code for that and not an empty curve.
    EXPECT_EQ(page.Ask({{"request", "curve"}, {"id", 9}})["exit"], CSessionService::kNoAnswer);

    // The protocol names a loudspeaker by its device ID, the session by its slot, so the ID is
    // translated before the session is asked.
    const int slot = line.session.System().SlotOfDevice(1);
    const json b = page.Ask({{"request", "compare"}, {"id", 1}, {"set", "B"}});
    EXPECT_EQ(b["set"], "B");
    EXPECT_TRUE(line.session.CompareSets().HearingB(slot));
    // A compare request names the set to hear and does not toggle, so repeating it must change
    // nothing.
    EXPECT_EQ(page.Ask({{"request", "compare"}, {"id", 1}, {"set", "B"}})["set"], "B") << "already B: stays";
    EXPECT_TRUE(line.session.CompareSets().HearingB(slot));
    EXPECT_EQ(page.Ask({{"request", "compare"}, {"id", 1}, {"set", "A"}})["set"], "A");
    EXPECT_FALSE(line.session.CompareSets().HearingB(slot));
    EXPECT_EQ(page.Ask({{"request", "compare"}, {"id", 1}, {"set", "C"}})["exit"], CSessionService::kUsage);
}

// The members a page reads of each loudspeaker, by ID.
std::map<int, json> ById(const json& loudspeakers)
{
    // An entry without an id throws in at(), which fails the test. Were an ID listed twice, the
    // later entry would stand.
    std::map<int, json> found;
    for (const json& l : loudspeakers)
        found[l.at("id").get<int>()] = l;
    return found;
}

TEST_F(RemoteServerTest, TheScanTellsEachModeAndGetTellsTheSetHeard)
{
    Page page(port, Pair(), Origin());
    ASSERT_TRUE(page.Open());
    page.Ask({{"request", "mute"}, {"target", "0"}, {"on", true}});
    const json modes = page.Ask({{"request", "solo"}, {"id", 2}, {"on", true}})["loudspeakers"];
    auto scanned = ById(page.Ask({{"request", "scan"}})["loudspeakers"]);
    // Has to hold before the map is indexed below, because the subscript would quietly add an
    // empty entry for a missing ID.
    ASSERT_EQ(scanned.size(), 3u);
    EXPECT_EQ(scanned[2]["mode"], "soloed");
    // Walks the loudspeakers from the solo reply and holds each against the scan, so that two
    // requests cannot tell a page different modes. The muted flag must be true for the mode
    // "muted" and false for the others.
    for (const json& l : modes) {
        SCOPED_TRACE(l.dump());
        EXPECT_EQ(scanned[l["id"].get<int>()]["mode"], l["mode"]) << "as the mute and solo replies tell it";
        EXPECT_EQ(scanned[l["id"].get<int>()]["muted"], l["mode"] == "muted");
    }

    ASSERT_EQ(page.Ask({{"request", "monitor"}})["reply"], "monitor");
    page.heard.clear();
    EXPECT_EQ(page.Ask({{"request", "compare"}, {"id", 1}, {"set", "B"}})["set"], "B");
    // Checked without a further wait, so the notice has to be in the list by the time the compare
    // reply is.
    EXPECT_TRUE(std::any_of(page.heard.begin(), page.heard.end(), [](const json& m) {
        return IsNotice(m, "loudspeaker") && m["id"] == 1 && m["change"] == "record";
    })) << "a watching page learns of the switch";
    // A page that connects later reads which set each one plays.
    Page later(port, Pair("Phone"), Origin());
    ASSERT_TRUE(later.Open());
    auto got = ById(later.Ask({{"request", "get"}, {"target", "all"}, {"parameters", {"level"}}})["loudspeakers"]);
    EXPECT_EQ(got[0]["set"], "A");
    EXPECT_EQ(got[1]["set"], "B");
    EXPECT_EQ(got[2]["set"], "A");
}

TEST_F(RemoteServerTest, AStatusNoticeComesOnlyWhenAReadingChanges)
{
    Page page(port, Pair(), Origin());
    ASSERT_TRUE(page.Open());
    // Muted, the simulated loudspeakers' protection follows the temperature alone.
    page.Ask({{"request", "mute"}, {"target", "all"}, {"on", true}});
    ASSERT_EQ(page.Ask({{"request", "monitor"}})["reply"], "monitor");
    // Every loudspeaker polled a few times; a reply sent after the notices
    // comes after them.
    const auto poll = [&] {
        page.heard.clear();
        // The polling runs on the fake clock, so these six seconds pass at once.
        line.timers.Advance(6000);
        // Sent without Ask, which would clear the list and lose the notices just gathered. The
        // scan's reply marks the point up to which notices are counted.
        page.Send({{"request", "scan"}});
        return page.Reply("scan");
    };
    const auto statusNotices = [&] {
        std::vector<json> found;
        for (const json& m : page.heard)
            if (IsNotice(m, "status"))
                found.push_back(m);
        return found;
    };
    poll();
    // An upper bound and not an exact count, since readings may already have been taken before the
    // page began to watch.
    EXPECT_LE(statusNotices().size(), 3u) << "the first readings, at most";
    poll();
    EXPECT_TRUE(statusNotices().empty()) << "the same readings again add nothing";

    // The simulated readings move with the simulator's time.
    line.sim.SetTime(20000);
    auto scanned = ById(poll()["loudspeakers"]);
    const std::vector<json> notices = statusNotices();
    EXPECT_EQ(notices.size(), 3u) << "once each, not at every poll";
    for (const json& n : notices) {
        SCOPED_TRACE(n.dump());
        // The scan reply came after the notices, so its values are the ones the notices must have
        // announced.
        const json& l = scanned[n["id"].get<int>()];
        EXPECT_EQ(n["temperature"], l["temperature"]);
        EXPECT_EQ(n["temperatureLamp"], l["temperatureLamp"]);
        EXPECT_EQ(n["protection"], l["protection"]);
    }
    EXPECT_EQ(ById(notices)[2]["temperatureLamp"], "yellow") << "a lamp that changed colour";
}

TEST_F(RemoteServerTest, TheGreetingSaysWhetherTheLineIsUp)
{
    const std::string token = Pair();
    // Opens a new page at each call, because the greeting is sent on connecting. It gives null
    // when the page does not open or hears nothing, and the comparison then fails.
    const auto greeting = [&] {
        Page page(port, token, Origin());
        if (!page.Open() || !WaitFor([&] { return !page.heard.empty(); }))
            return json();
        return page.heard.front();
    };
    EXPECT_EQ(greeting()["line"], "up");
    Page watching(port, token, Origin());
    ASSERT_TRUE(watching.Open());
    ASSERT_EQ(watching.Ask({{"request", "monitor"}})["reply"], "monitor");
    const auto heardLine = [&](const std::string& event) {
        // Searches the whole list on each turn, so it finds the notice whether it came before the
        // call or comes during the wait.
        return WaitFor([&] {
            return std::any_of(watching.heard.begin(), watching.heard.end(),
                               [&](const json& m) { return IsNotice(m, "line") && m["event"] == event; });
        });
    };

    line.line.Unplug();
    line.timers.Advance(100);
    ASSERT_TRUE(line.session.Line().IsLineLost());
    EXPECT_TRUE(heardLine("lost"));
    EXPECT_EQ(greeting()["line"], "lost");

    line.line.Plug();
    // Twice the retry interval, so at least one attempt falls after the plug is back in.
    line.timers.Advance(2 * CLineRecovery::kRetryMs);
    ASSERT_FALSE(line.session.Line().IsLineLost());
    EXPECT_TRUE(heardLine("back"));
    EXPECT_EQ(greeting()["line"], "up");
    EXPECT_FALSE(watching.closed);
}

TEST_F(RemoteServerTest, WhileTheEditorIsBusyAPageWaitsForItsReplyAndStaysConnected)
{
    bool busy = true;
    // The server asks this function for the state, and the local flag is captured by reference, so
    // changing it below takes effect without a second call.
    server.SetBusy([&busy] { return busy; });
    Page page(port, Pair(), Origin());
    ASSERT_TRUE(page.Open());
    page.Send({{"request", "monitor"}});
    // Eight steps of 250 ms give two seconds on the fake clock, with real event handling between
    // them, so the server has had ample chance to answer too early or to drop the page.
    for (int i = 0; i < 8; ++i) {
        line.timers.Advance(250);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_FALSE(page.closed);
    EXPECT_EQ(server.ConnectedCount(), 1);
    // Looks for replies and not for an empty list, as the greeting may already be there.
    EXPECT_TRUE(std::none_of(page.heard.begin(), page.heard.end(), [](const json& m) { return m.contains("reply"); }));
    busy = false;
    line.timers.Advance(250);
    // Waits for the answer to the request sent while busy. Asking again would hide it if that one
    // had been lost.
    EXPECT_EQ(page.Reply("monitor")["reply"], "monitor");
}

TEST_F(RemoteServerTest, AStoppedServerClosesItsPagesAndListensNoMore)
{
    Page page(port, Pair(), Origin());
    ASSERT_TRUE(page.Open());
    server.Stop();
    EXPECT_FALSE(server.IsListening());
    EXPECT_TRUE(server.PairingUrl().empty());
    // The server has stopped already, but the page learns of it through its own socket events,
    // hence the wait.
    EXPECT_TRUE(WaitFor([&] { return page.closed; }));
    // Nothing accepts the connection any more, so Http returns its empty response with status 0.
    EXPECT_EQ(Http(port, "GET", "/pair").status, 0);
}

TEST_F(RemoteServerTest, WithACertificateAndKeyItServesHttpsAndItsCookieIsSecure)
{
    // The fixture has already started a plain server. It is stopped and started again with TLS,
    // and the port must then be read anew because port 0 may yield a different one.
    server.Stop();
    RemoteOptions options;
    options.port = 0;
    options.certificateFile = TRX_TEST_CERTIFICATE;
    options.keyFile = TRX_TEST_KEY;
    ASSERT_TRUE(server.Start(options)) << server.Problem();
    port = server.Port();
    EXPECT_EQ(server.PairingUrl().rfind("https://127.0.0.1:", 0), 0u);
    // A plain request to the TLS port gets no HTTP head back, which Http reports as 0.
    EXPECT_EQ(Http(port, "GET", "/pair").status, 0) << "no plain HTTP beside it";
    const Response paired =
        Http(port, "POST", "/pair", {}, "code=" + server.PairingCode() + "&device=Tablet", {}, true);
    ASSERT_EQ(paired.status, 303);
    const std::string cookie = paired.headers.at("set-cookie");
    EXPECT_NE(cookie.find("; Secure"), std::string::npos);
    const std::string token = cookie.substr(10, cookie.find(';') - 10);
    EXPECT_EQ(Http(port, "GET", "/", token, {}, {}, true).status, 200);
    // The origin must be https here, since an origin whose scheme differs from the server's is
    // refused.
    Page page(port, token, QStringLiteral("https://127.0.0.1:%1").arg(port), true);
    ASSERT_TRUE(page.Open());
    EXPECT_EQ(page.Ask({{"request", "scan"}})["loudspeakers"].size(), 3u);

    // Files that are not a certificate and key are named.
    options.keyFile = TRX_TEST_CERTIFICATE;
    // The certificate file exists and can be read but holds no key, so the message must speak of
    // the missing key; the next case covers a file that is not there at all.
    EXPECT_FALSE(server.Start(options));
    EXPECT_NE(server.Problem().find("no PEM key"), std::string::npos) << server.Problem();
    options.keyFile = "/nonexistent/key.pem";
    EXPECT_FALSE(server.Start(options));
    EXPECT_NE(server.Problem().find("/nonexistent/key.pem"), std::string::npos) << server.Problem();
}

TEST(RemoteAccess, IsOffUntilTurnedOnAndKeepsItsSettings)
{
    SimulatedSession line;
    ASSERT_TRUE(line.ConnectAndScan());
    FakeSettingsStore settings;
    {
        // Lives in its own block so that it is gone before the second one is built. The store is
        // then the only way the settings can get from one to the other.
        CRemoteAccess remote(line.session, line.timers, settings);
        EXPECT_FALSE(remote.Settings().on);
        EXPECT_EQ(remote.Settings().address, "127.0.0.1") << "this machine only";
        EXPECT_TRUE(remote.PairingUrl().empty());
        int told = 0;
        remote.AddListener([&told] { ++told; });
        // Works on a copy; nothing changes until Apply is given it.
        RemoteAccessSettings on = remote.Settings();
        on.on = true;
        on.port = 0;
        std::string problem;
        ASSERT_TRUE(remote.Apply(on, problem)) << problem;
        // Asks for at least one call, since the number of notifications per Apply is not part of
        // the promise.
        EXPECT_GT(told, 0);
        EXPECT_EQ(remote.PairingUrl().rfind("http://127.0.0.1:", 0), 0u);
        // An address of no interface here is refused with the reason.
        on.address = "192.0.2.1";
        // This address belongs to a range reserved for documentation, so no interface should carry
        // it and listening on it fails.
        EXPECT_FALSE(remote.Apply(on, problem));
        EXPECT_NE(problem.find("192.0.2.1"), std::string::npos);
        EXPECT_EQ(remote.Problem(), problem);
        on.address = "127.0.0.1";
        // Puts back a working address before the block ends, so that the restart below has one it
        // can listen on.
        ASSERT_TRUE(remote.Apply(on, problem));
        const auto choices = remote.Addresses();
        ASSERT_GE(choices.size(), 2u);
        EXPECT_EQ(choices.front().address, "127.0.0.1");
        EXPECT_EQ(choices.back().address, "0.0.0.0");
    }
    // The next start serves again as it was left.
    CRemoteAccess again(line.session, line.timers, settings);
    EXPECT_TRUE(again.Settings().on);
    // No Apply was called on this object, so a pairing address shows that the constructor itself
    // started the server from the stored settings.
    EXPECT_FALSE(again.PairingUrl().empty());
}

} // namespace

// The tests bring their own main because Qt's sockets and event loop need a QCoreApplication,
// which has to exist before the first test and outlive the last.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
