/*
 * Serves the remote's page over HTTP and carries its messages to the session service over
 * WebSockets, both on one port. The listener peeks at the head of each new connection, and
 * TakeConnection then gives it to the HTTP server, to the WebSocket upgrade or to Refuse. Pairing
 * trades the code shown by the editor for a token in a cookie, which later requests and upgrades
 * must bring. Open pages live in pages_, shared by the server and the peers object that the
 * service talks through. An entry leaves that map before its socket is closed, so that each end is
 * reported once.
 */
#include "server/RemoteServer.h"

#include "session/SessionService.h"
#include "session/SystemSession.h"

#include <QAbstractHttpServer>
#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace {

// The longest head of a request read before it is judged, the longest body
// of a pairing, and how long a connection may take to say what it wants.
constexpr qsizetype kMaxHeadBytes = 16 * 1024;
// Compared with the Content-Length of a plain HTTP request before the HTTP server gets the
// connection.
constexpr qint64 kMaxBodyBytes = 8 * 1024;
constexpr int kHeadMs = 10000;
// Counted in bytes of UTF-8, not in characters.
constexpr std::size_t kMaxDeviceName = 40;
// Exactly 32 characters, without I, O, 0 and 1. The number 32 stands again in CRemoteHttp::Serve
// and in NewCode, so a change of the set must reach both.
constexpr const char* kCodeLetters = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// Each letter is one of 32, so 5 bits, and a code holds 40 bits.
constexpr int kCodeLength = 8;
// Pair sets this cookie and DeviceOf reads it.
constexpr const char* kCookie = "trx_token";

struct File {
    QByteArray type;
    QByteArray bytes;
};

// Picks the type by the first suffix that fits, in the case written here. Respond forbids browsers
// to guess a type, so a script or style sheet with a suffix missing from this table would go out
// as plain bytes and not be used.
QByteArray TypeOf(const QString& name)
{
    static const std::pair<const char*, const char*> kTypes[] = {{".html", "text/html; charset=utf-8"},
                                                                 {".js", "text/javascript; charset=utf-8"},
                                                                 {".css", "text/css; charset=utf-8"},
                                                                 {".svg", "image/svg+xml"},
                                                                 {".png", "image/png"},
                                                                 {".json", "application/json"},
                                                                 {".ico", "image/x-icon"},
                                                                 {".woff2", "font/woff2"},
                                                                 {".txt", "text/plain; charset=utf-8"},
                                                                 {".webmanifest", "application/manifest+json"}};
    for (const auto& [suffix, type] : kTypes) {
        if (name.endsWith(QLatin1String(suffix)))
            return type;
    }
    return "application/octet-stream";
}

// Every file of the page, by its URL path; nothing else is ever served.
const std::map<QString, File>& PageFiles()
{
    // Filled at the first call and kept until the program ends, so references into it stay valid.
    // A request's path is only looked up as a key here and is not used to open a file.
    static const std::map<QString, File> files = [] {
        std::map<QString, File> found;
        QDirIterator it(QStringLiteral(":/trx-page"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // The resource prefix is cut off: ":/trx-page/index.html" is kept under "/index.html".
            // A file that cannot be opened is left out and so answers 404.
            if (file.open(QIODevice::ReadOnly))
                found[path.mid(static_cast<qsizetype>(std::char_traits<char>::length(":/trx-page")))] = {
                    TypeOf(path), file.readAll()};
        }
        return found;
    }();
    return files;
}

// The pairing form when the page brings none of its own.
constexpr const char* kPairForm =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
    "content=\"width=device-width\"><title>Pair</title></head><body><form method=\"post\" action=\"/pair\">"
    "<p><label>Code <input name=\"code\" value=\"{{code}}\"></label></p><p><label>Device <input "
    "name=\"device\"></label></p><p><button>Pair</button></p></form></body></html>";

// Title and text go in as markup, without escaping, so callers must pass fixed text and nothing
// taken from a request. The page shown after pairing relies on this for its link.
QByteArray HtmlPage(const char* title, const char* text)
{
    return QByteArray("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                      "content=\"width=device-width\"><title>") +
           title + "</title></head><body><h1>" + title + "</h1><p>" + text + "</p></body></html>";
}

// Shared by the HTTP answer and the refused upgrade, so both say the same.
const QByteArray kNotPaired =
    HtmlPage("Not paired", "This device is not paired with the editor. Open the pairing address that the editor shows "
                           "under Settings, Remote Access, or scan its QR code.");

// The last message a page gets before ClosePage ends its socket; it has the form of a failed
// reply, with a null reply and exit 1.
std::string ErrorMessage(const std::string& why)
{
    return nlohmann::json{{"reply", nullptr}, {"error", why}, {"exit", 1}}.dump();
}

// A request's head: its method, path and headers (names in lower case).
struct Head {
    QByteArray method;
    // As sent, so with the query still on it.
    QByteArray target;
    std::map<QByteArray, QByteArray> headers;
    // The name must be given in lower case, as ParseHead stores it. An absent header and an empty
    // one both give an empty value.
    QByteArray Value(const char* name) const
    {
        const auto it = headers.find(name);
        return it == headers.end() ? QByteArray() : it->second;
    }
};

// Lines are split at '\n' and trimming takes off the '\r'. A first line with fewer than two words
// leaves method and target empty, which TakeConnection then handles like any other plain request.
Head ParseHead(const QByteArray& head)
{
    Head h;
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return h;
    const QList<QByteArray> first = lines.front().trimmed().split(' ');
    if (first.size() >= 2) {
        h.method = first[0];
        h.target = first[1];
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Only the first colon splits, so a value such as "host:8080" stays whole. Lines with no
        // name before the colon are skipped, and of two headers with one name the later counts.
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            h.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    return h;
}

// For "a=1; trx_token=ab" and the name trx_token this gives "ab". The first cookie of that name
// counts, and only its first '=' splits, so a value may hold others.
QByteArray CookieValue(const QByteArray& cookies, const char* name)
{
    for (const QByteArray& part : cookies.split(';')) {
        const QByteArray p = part.trimmed();
        const qsizetype equals = p.indexOf('=');
        if (equals > 0 && p.left(equals) == name)
            return p.mid(equals + 1);
    }
    return {};
}

} // namespace

// ---------------------------------------------------------------- connections

// Takes each connection and waits for the head of its first request, which
// decides who serves it: the HTTP server, or the WebSocket's upgrade.
class CRemoteListener final : public QTcpServer {
public:
    CRemoteListener(CRemoteServer& owner, QSslConfiguration tls, bool useTls)
        : owner_(owner), tls_(std::move(tls)), useTls_(useTls)
    {
    }

    // A connection for the HTTP server, with what it sent still unread.
    void Hand(QTcpSocket* socket)
    {
        // The connection was held back until its head was read, so the HTTP server learns of it
        // only now, through newConnection.
        addPendingConnection(socket);
        if (hasPendingConnections())
            emit newConnection();
        // The bytes came in before the HTTP server was connected to this socket, and no signal
        // would follow until more arrive. Sent by hand, it makes the server read what is waiting;
        // it must come after newConnection.
        emit socket->readyRead();
    }

protected:
    // Sets the socket up without adding it to the pending connections, so the HTTP server does not
    // see it before Peek has found a whole head.
    void incomingConnection(qintptr handle) override
    {
        QTcpSocket* socket = nullptr;
        if (useTls_) {
            // The listener is the parent, so sockets still waiting for their head go when it does.
            auto* ssl = new QSslSocket(this);
            ssl->setSslConfiguration(tls_);
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
        }
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        // Frees a socket that ends before anyone takes it over. TakeConnection undoes this link
        // when a WebSocket gets the socket.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A child of the socket, so it cannot fire after the socket is gone. It starts before the
        // TLS handshake, whose time therefore counts too.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        timer->start(kHeadMs);
        // With this object as the receiver, Peek can later cut exactly this connection.
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, timer] { Peek(socket, timer); });
        if (useTls_)
            static_cast<QSslSocket*>(socket)->startServerEncryption();
    }

private:
    void Peek(QTcpSocket* socket, QTimer* timer)
    {
        // Peeking leaves the bytes in the socket, so whoever takes the connection reads the
        // request from its start. The 4 extra bytes leave room for the blank line after the head.
        const QByteArray seen = socket->peek(kMaxHeadBytes + 4);
        const qsizetype end = seen.indexOf("\r\n\r\n");
        // Not a whole head yet: the next readyRead looks again from the start. After a refusal the
        // timer keeps running and cuts off a peer that does not close.
        if (end < 0) {
            if (seen.size() > kMaxHeadBytes)
                owner_.Refuse(socket, 431, "Request Header Fields Too Large",
                              HtmlPage("Too large", "The request is too large."));
            return;
        }
        // Must come before the connection is passed on: Hand and TakeConnection emit readyRead
        // themselves, which would otherwise enter Peek again with a deleted timer.
        QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        delete timer;
        owner_.TakeConnection(socket, seen.left(end));
    }

    CRemoteServer& owner_;
    QSslConfiguration tls_;
    bool useTls_;
};

// Serves the page's files and the pairing.
class CRemoteHttp final : public QAbstractHttpServer {
public:
    explicit CRemoteHttp(CRemoteServer& owner) : owner_(owner) {}

protected:
    // Serve writes an answer on each of its paths, so the request always counts as handled.
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        Serve(request, socket);
        return true;
    }
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        Respond(request, socket, 404, "text/html; charset=utf-8", HtmlPage("Not found", "There is no such page."));
    }

private:
    using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

    void Serve(const QHttpServerRequest& request, QTcpSocket* socket);
    void Pair(const QHttpServerRequest& request, QTcpSocket* socket);
    void Respond(const QHttpServerRequest& request, QTcpSocket* socket, int status, const QByteArray& type,
                 const QByteArray& body, const Headers& extra = {});

    CRemoteServer& owner_;
};

// Writes one whole answer with the headers common to all of them; extra adds those of a single
// case, such as Allow or Set-Cookie.
void CRemoteHttp::Respond(const QHttpServerRequest& request, QTcpSocket* socket, int status, const QByteArray& type,
                          const QByteArray& body, const Headers& extra)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
    responder.writeHeader("Content-Type", type);
    // A HEAD request gets the length of the body it would have had, though the body itself is left
    // out below.
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    // Browsers keep no copy, so loading a page again comes back to the token check in Serve.
    responder.writeHeader("Cache-Control", "no-store");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("X-Frame-Options", "DENY");
    // The pairing address carries its code: no other site hears of it.
    responder.writeHeader("Referrer-Policy", "no-referrer");
    for (const auto& [name, value] : extra)
        responder.writeHeader(name, value);
    responder.writeBody(request.method() == QHttpServerRequest::Method::Head ? QByteArray() : body);
}

// Checks in a fixed order: the pairing address, then the token, then whether the file exists, then
// the method. An unpaired device thus gets 401 for other paths whether or not there is such a
// file, apart from the three assets of the form.
void CRemoteHttp::Serve(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const QString path = request.url().path(QUrl::FullyDecoded);
    const auto method = request.method();
    const bool reads = method == QHttpServerRequest::Method::Get || method == QHttpServerRequest::Method::Head;
    if (path == QLatin1String("/pair")) {
        if (method == QHttpServerRequest::Method::Post) {
            Pair(request, socket);
        } else if (reads) {
            const auto& files = PageFiles();
            // The page's own form wins over the built-in one. It is copied, so filling in the code
            // leaves the stored file as it was.
            const auto it = files.find(QStringLiteral("/pair.html"));
            QByteArray page = it == files.end() ? QByteArray(kPairForm) : it->second.bytes;
            // Only letters of a code are filled in: nothing else reaches the page.
            const QString given = request.query().queryItemValue(QStringLiteral("code")).toUpper();
            // This only fills in the field and does not compare with the current code; Pair does
            // that. Lower case is raised first, so "abcd2345" is filled in as "ABCD2345", while a
            // text with a 0 or a '<' leaves the field empty.
            const bool isCode =
                !given.isEmpty() && given.size() <= 16 && std::all_of(given.begin(), given.end(), [](QChar c) {
                    // The check against 128 comes before the narrowing to char, which could turn
                    // another character into one of the letters.
                    return c.unicode() < 128 &&
                           std::char_traits<char>::find(kCodeLetters, 32, static_cast<char>(c.unicode()));
                });
            page.replace("{{code}}", isCode ? given.toLatin1() : QByteArray());
            Respond(request, socket, 200, "text/html; charset=utf-8", page);
        } else {
            Respond(request, socket, 405, "text/plain; charset=utf-8", "GET or POST", {{"Allow", "GET, HEAD, POST"}});
        }
        return;
    }
    // The pairing form's own assets need no token.
    const bool open =
        path == QLatin1String("/pair.js") || path == QLatin1String("/pair.css") || path == QLatin1String("/style.css");
    if (!open) {
        // The index holds only until the device list changes, so it is used at once and not kept.
        const int device = owner_.DeviceOf(request.value("cookie"));
        if (device < 0) {
            Respond(request, socket, 401, "text/html; charset=utf-8", kNotPaired);
            return;
        }
        // Marked in memory only; the time reaches the store with the next write of the list.
        owner_.devices_.Touch(device);
    }
    const auto& files = PageFiles();
    const auto it = files.find(path == QLatin1String("/") ? QStringLiteral("/index.html") : path);
    // The form under its file name still holds the {{code}} placeholder, so it is served only as
    // /pair.
    if (it == files.end() || path == QLatin1String("/pair.html")) {
        Respond(request, socket, 404, "text/html; charset=utf-8", HtmlPage("Not found", "There is no such page."));
        return;
    }
    if (!reads) {
        Respond(request, socket, 405, "text/plain; charset=utf-8", "GET only", {{"Allow", "GET, HEAD"}});
        return;
    }
    Respond(request, socket, 200, it->second.type, it->second.bytes);
}

// Compares the posted code with the editor's and, when they match, adds a device and sends its
// token as a cookie. Wrong codes are counted for the whole server, not for each sender.
void CRemoteHttp::Pair(const QHttpServerRequest& request, QTcpSocket* socket)
{
    CRemoteServer& o = owner_;
    const std::int64_t now = o.timers_.NowMs();
    // Asked before the code is looked at, so during a pause the right code is turned away too.
    if (now < o.pausedUntilMs_) {
        // Rounded up to whole seconds: 1500 ms left gives 2 and 1 ms gives 1, so a browser that
        // waits as told does not come too early.
        const auto seconds = (o.pausedUntilMs_ - now + 999) / 1000;
        Respond(request, socket, 429, "text/html; charset=utf-8",
                HtmlPage("Too many tries", "Too many wrong codes: wait a minute, then try again."),
                {{"Retry-After", QByteArray::number(static_cast<qlonglong>(seconds))}});
        return;
    }
    // A form's spaces come as '+'.
    QByteArray body = request.body();
    // Done before the percent signs are decoded, so a plus sent as %2B stays a plus.
    body.replace('+', ' ');
    const QUrlQuery form(QString::fromUtf8(body));
    const std::string code =
        form.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).trimmed().toUpper().toStdString();
    // An empty code_ means that nothing can be paired; without the first test an empty field would
    // match it.
    if (o.code_.empty() || code != o.code_) {
        // The try that reaches the limit still gets 403, and the ones after it get 429 until the
        // pause ends. The count starts again at zero with the pause.
        if (++o.wrongCodes_ >= CRemoteServer::kPairingTries) {
            o.wrongCodes_ = 0;
            o.pausedUntilMs_ = now + CRemoteServer::kPairingPauseMs;
        }
        Respond(request, socket, 403, "text/html; charset=utf-8",
                HtmlPage("Wrong code", "That is not the code the editor shows. Go back and try again."));
        return;
    }
    std::string name = form.queryItemValue(QStringLiteral("device"), QUrl::FullyDecoded).simplified().toStdString();
    // Control characters go, since the name is stored and listed later.
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
               name.end());
    if (name.size() > kMaxDeviceName)
        name.resize(kMaxDeviceName);
    // Cut at a whole character.
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
        name.pop_back();
    if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0)
        name.pop_back();
    if (name.empty())
        name = "Browser";
    // The device is in the store before the browser gets its cookie. The token is not kept on this
    // side, so a lost cookie means pairing again.
    const std::string token = o.devices_.Add(name);
    o.wrongCodes_ = 0;
    // A code pairs one device: the next one needs the new code.
    o.NewCode();
    // Page scripts cannot read the cookie, and browsers do not send it with requests that come
    // from other sites. Its age is 365 days in seconds.
    QByteArray cookie = QByteArray(kCookie) + "=" + QByteArray::fromStdString(token) +
                        "; HttpOnly; SameSite=Strict; Path=/; Max-Age=31536000";
    // Only with TLS, because browsers do not send a Secure cookie over plain HTTP.
    if (o.tls_)
        cookie += "; Secure";
    // 303 makes the browser fetch "/" with GET, so a reload does not post the used code again.
    Respond(request, socket, 303, "text/html; charset=utf-8", HtmlPage("Paired", "<a href=\"/\">Open the remote</a>."),
            {{"Location", "/"}, {"Set-Cookie", cookie}});
    // Comes last, when the new device and the new code are both in place for whoever asks.
    o.Changed();
}

// ---------------------------------------------------------------- the pages, as the session service's peers

class CRemotePeers final : public ILocalServer {
public:
    // Registers itself with the server, whose upgrades and messages are turned away while peers_
    // is null.
    explicit CRemotePeers(CRemoteServer& owner) : owner_(owner) { owner_.peers_ = this; }
    ~CRemotePeers() override
    {
        // Cleared first, so that whatever the closing sockets set off finds no line and does not
        // call into this object.
        owner_.peers_ = nullptr;
        // The session let go of its line: the pages reconnect and ask again.
        std::vector<int> pages;
        // The ids are gathered first because Drop erases from pages_, which would break a loop
        // over it.
        for (const auto& [id, page] : owner_.pages_)
            pages.push_back(id);
        for (const int id : pages)
            Drop(id);
        owner_.Changed();
    }
    void SetEvents(Events events) override { events_ = std::move(events); }
    // Sends each line as a message of its own: "a\nb\n" goes out as "a" and "b". Text after the
    // last line break is sent too, so callers must pass whole lines. False means the page is gone.
    bool Write(int peer, std::string_view bytes) override
    {
        const auto it = owner_.pages_.find(peer);
        if (it == owner_.pages_.end() || !it->second.socket)
            return false;
        // One message a line from the service, one WebSocket message each.
        while (!bytes.empty()) {
            const std::size_t end = bytes.find('\n');
            const std::string_view line = bytes.substr(0, end);
            if (!line.empty())
                it->second.socket->sendTextMessage(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
            if (end == std::string_view::npos)
                break;
            bytes.remove_prefix(end + 1);
        }
        return true;
    }
    // Ends a page at the service's own wish, so events_.closed is not called for it. An unknown id
    // is ignored.
    void Drop(int peer) override
    {
        const auto it = owner_.pages_.find(peer);
        if (it == owner_.pages_.end())
            return;
        // Copied out because the erase destroys the page's entry. With the entry gone, the
        // socket's disconnected handler finds nothing and reports nothing.
        QPointer<QWebSocket> socket = it->second.socket;
        owner_.pages_.erase(it);
        if (socket) {
            socket->close();
            socket->deleteLater();
        }
        owner_.Changed();
    }
    const std::string& Path() const override { return path_; }

    // Like Received and Closed, passes a page's event on to the callbacks given to SetEvents; an
    // event without a callback is dropped.
    void Connected(int peer)
    {
        if (events_.connected)
            events_.connected(peer);
    }
    void Received(int peer, std::string_view bytes)
    {
        if (events_.received)
            events_.received(peer, bytes);
    }
    void Closed(int peer)
    {
        if (events_.closed)
            events_.closed(peer);
    }

private:
    CRemoteServer& owner_;
    Events events_;
    std::string path_ = "remote";
};

// ---------------------------------------------------------------- the server

CRemoteServer::CRemoteServer(CSystemSession& session, ITimerService& timers, ISettingsStore& settings)
    : session_(session), timers_(timers), devices_(settings)
{
}

CRemoteServer::~CRemoteServer()
{
    Stop();
}

// Stops the running server before anything is checked, so a failed start leaves no server at all,
// with the reason in problem_. The parts are built in order of need: listener, HTTP server,
// WebSocket server, origins, code and last the service.
bool CRemoteServer::Start(const RemoteOptions& options)
{
    Stop();
    problem_.clear();
    QHostAddress address;
    // Takes numeric addresses only; a host name is not looked up.
    if (!address.setAddress(QString::fromStdString(options.address))) {
        problem_ = "\"" + options.address + "\" is no address of this machine";
        return false;
    }
    if (options.port < 0 || options.port > 65535) {
        problem_ = "the port is a number from 1 to 65535";
        return false;
    }
    QSslConfiguration tls;
    // One of the two files is enough to ask for TLS. With the other missing the start fails below,
    // rather than falling back to plain HTTP.
    tls_ = !options.certificateFile.empty() || !options.keyFile.empty();
    if (tls_) {
        if (!QSslSocket::supportsSsl()) {
            problem_ = "this system offers no TLS";
            return false;
        }
        QFile certificateFile(QString::fromStdString(options.certificateFile));
        QFile keyFile(QString::fromStdString(options.keyFile));
        if (!certificateFile.open(QIODevice::ReadOnly)) {
            problem_ = "cannot read the certificate " + options.certificateFile;
            return false;
        }
        if (!keyFile.open(QIODevice::ReadOnly)) {
            problem_ = "cannot read the key " + options.keyFile;
            return false;
        }
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certificateFile.readAll(), QSsl::Pem);
        const QByteArray keyBytes = keyFile.readAll();
        // The key's kind is not known beforehand: it is read as RSA first and, if that gives
        // nothing, as EC.
        QSslKey key(keyBytes, QSsl::Rsa, QSsl::Pem);
        if (key.isNull())
            key = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
        if (chain.isEmpty() || key.isNull()) {
            problem_ = chain.isEmpty() ? options.certificateFile + " holds no PEM certificate"
                                       : options.keyFile + " holds no PEM key (RSA or EC)";
            return false;
        }
        tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(key);
        // Browsers are not asked for a certificate of their own; a device proves itself by its
        // token.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    }
    auto http = std::make_unique<CRemoteHttp>(*this);
    // Owned by nobody until bind, so it is deleted by hand when listening fails. From bind on it
    // belongs to the HTTP server.
    auto* listener = new CRemoteListener(*this, tls, tls_);
    if (!listener->listen(address, static_cast<quint16>(options.port))) {
        problem_ = "cannot listen on " + options.address + ":" + std::to_string(options.port) + ": " +
                   listener->errorString().toStdString();
        delete listener;
        return false;
    }
    // Only after listen, since the HTTP server can be bound only to a server that already listens.
    http->bind(listener);
    http_ = std::move(http);
    listener_ = listener;
    // This server never listens itself: it gets sockets from TakeConnection. They come with their
    // TLS already in place, hence the non-secure mode.
    sockets_ = std::make_unique<QWebSocketServer>(QStringLiteral("trx-editor"), QWebSocketServer::NonSecureMode);
    QObject::connect(sockets_.get(), &QWebSocketServer::newConnection, sockets_.get(), [this] { OnWebSocket(); });

    // The origins a page of this server has: its address, every address of
    // the machine when it listens on all, and localhost with the loopback.
    const QString scheme = tls_ ? QStringLiteral("https://") : QStringLiteral("http://");
    // Asked of the listener, so it is the port really held.
    const QString port = QString::number(Port());
    QList<QHostAddress> hosts;
    if (address == QHostAddress::Any || address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6)
        hosts = QNetworkInterface::allAddresses();
    else
        hosts = {address};
    // The list is made once for each start, so an address the machine gains later is not among its
    // origins until the next one.
    origins_.clear();
    std::string shown;
    for (const QHostAddress& host : hosts) {
        const QString text =
            host.protocol() == QAbstractSocket::IPv6Protocol ? "[" + host.toString() + "]" : host.toString();
        origins_.push_back(scheme + text + ":" + port);
        if (host.isLoopback())
            origins_.push_back(scheme + "localhost:" + port);
        // The pairing address should work from another device, so the first IPv4 address that is
        // not the loopback is shown.
        if (shown.empty() && host.protocol() == QAbstractSocket::IPv4Protocol && !host.isLoopback())
            shown = text.toStdString();
    }
    // With none of that kind, as when listening on the loopback only, the first address has to do.
    if (shown.empty())
        shown = hosts.isEmpty() ? "127.0.0.1" : hosts.front().toString().toStdString();
    address_ = shown;
    NewCode();
    // The server is itself the source of lines for the service: PathFor names the line and Listen
    // makes it. PathFor answers only while the listener is up, so the service is built after it.
    ILocalSockets& pages = *this;
    service_ = std::make_unique<CSessionService>(session_, timers_, pages, CSessionService::Peers::Remote);
    // SetBusy may have been called before there was a service.
    if (busy_)
        service_->SetBusy(busy_);
    Changed();
    return true;
}

// Takes down what Start built, in an order that matters, and does no harm when nothing runs.
// Start, the destructor and the owner all call it.
void CRemoteServer::Stop()
{
    // First, because the line made by Listen still uses pages_ when it is destroyed.
    service_.reset();
    for (auto& [id, page] : pages_) {
        if (page.socket) {
            page.socket->close();
            page.socket->deleteLater();
        }
    }
    pages_.clear();
    upgrading_.clear();
    // The links that clear upgrading_ hang on this object, so sockets destroyed after it no longer
    // reach back here.
    sockets_.reset();
    http_.reset();
    // The listener was deleted along with the HTTP server that owned it.
    listener_ = nullptr;
    // Pair accepts nothing while the code is empty.
    code_.clear();
    // Writes the last-use times that Touch left in memory.
    devices_.Flush();
}

// Kept for later starts as well, since each start makes a new service.
void CRemoteServer::SetBusy(std::function<bool()> busy)
{
    busy_ = std::move(busy);
    if (service_)
        service_->SetBusy(busy_);
}

bool CRemoteServer::IsListening() const
{
    return listener_ != nullptr && listener_->isListening();
}

int CRemoteServer::Port() const
{
    return IsListening() ? listener_->serverPort() : 0;
}

// Empty while not listening. The address carries the current code, so it changes with each pairing
// and each start.
std::string CRemoteServer::PairingUrl() const
{
    if (!IsListening())
        return {};
    return std::string(tls_ ? "https://" : "http://") + address_ + ":" + std::to_string(Port()) + "/pair?code=" + code_;
}

int CRemoteServer::ConnectedCount() const
{
    // Counts open pages, not devices: two tabs of one browser are two.
    return static_cast<int>(pages_.size());
}

// Takes the device off the list and closes its open pages. The device goes first, so a page that
// reconnects at once already fails the token check.
void CRemoteServer::Revoke(int index)
{
    const auto& list = devices_.List();
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        return;
    // Copied, because the entry it comes from is erased on the next line.
    const std::string hash = list[static_cast<std::size_t>(index)].hash;
    devices_.Revoke(index);
    // Gathered first, since ClosePage erases from pages_.
    std::vector<int> open;
    for (const auto& [id, page] : pages_) {
        if (page.hash == hash)
            open.push_back(id);
    }
    for (const int id : open)
        ClosePage(id, QWebSocketProtocol::CloseCodePolicyViolated, "this device's pairing was revoked");
    Changed();
}

void CRemoteServer::NewCode()
{
    // From the system's own source of randomness; letters that cannot be
    // taken for one another.
    code_.clear();
    // bounded(32) gives 0 to 31, one index for each of the letters.
    for (int i = 0; i < kCodeLength; ++i)
        code_ += kCodeLetters[QRandomGenerator::system()->bounded(32)];
}

void CRemoteServer::Changed()
{
    if (changed_)
        changed_();
}

// No cookie, or one of the wrong length, gives -1 like an unknown token.
int CRemoteServer::DeviceOf(const QByteArray& cookies) const
{
    return devices_.Find(CookieValue(cookies, kCookie).toStdString());
}

// Browsers let a page open a WebSocket to another site but name the page's origin in the request,
// so it is compared here. A request without an origin is refused too.
bool CRemoteServer::OwnOrigin(const QByteArray& origin) const
{
    const QString given = QString::fromLatin1(origin).toLower();
    return !given.isEmpty() &&
           std::any_of(origins_.begin(), origins_.end(), [&](const QString& own) { return own.toLower() == given; });
}

std::string CRemoteServer::PathFor(const std::string&) const
{
    return IsListening() ? "remote" : std::string();
}

// Both arguments are ignored. The new object registers itself as peers_, which opens the way for
// upgrades.
std::unique_ptr<ILocalServer> CRemoteServer::Listen(const std::string&, std::string&)
{
    return std::make_unique<CRemotePeers>(*this);
}

// Answers by hand, because the socket has not been given to the HTTP server yet.
void CRemoteServer::Refuse(QTcpSocket* socket, int status, const char* reason, const QByteArray& body)
{
    // Bytes that still arrive must not have the request judged a second time.
    QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " " + reason +
                  "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
    // Closes only after the waiting bytes are written, so the answer still gets out.
    socket->disconnectFromHost();
}

// Decides from the head alone who gets the connection. An upgrade must pass the path, the token,
// the origin and an open line, in that order, and the first that fails names the status.
void CRemoteServer::TakeConnection(QTcpSocket* socket, const QByteArray& head)
{
    const Head h = ParseHead(head);
    if (h.Value("upgrade").toLower() != "websocket") {
        // An absent length counts as 0.
        if (h.Value("content-length").toLongLong() > kMaxBodyBytes) {
            Refuse(socket, 413, "Content Too Large", HtmlPage("Too large", "The request is too large."));
            return;
        }
        listener_->Hand(socket);
        return;
    }
    if (QUrl(QString::fromLatin1(h.target)).path() != QLatin1String("/ws")) {
        Refuse(socket, 404, "Not Found", HtmlPage("Not found", "There is no such page."));
        return;
    }
    const int device = DeviceOf(h.Value("cookie"));
    if (device < 0) {
        Refuse(socket, 401, "Unauthorized", kNotPaired);
        return;
    }
    if (!OwnOrigin(h.Value("origin"))) {
        Refuse(socket, 403, "Forbidden", HtmlPage("Refused", "A page of another site may not reach the editor."));
        return;
    }
    if (peers_ == nullptr) {
        Refuse(socket, 503, "Service Unavailable", HtmlPage("No line", "The editor holds no line now."));
        return;
    }
    devices_.Touch(device);
    // The WebSocket server later gives out a new object for this connection, so the peer's address
    // and port are what link it to the device found here.
    const QString peer = socket->peerAddress().toString() + " " + QString::number(socket->peerPort());
    upgrading_[peer] = devices_.List()[static_cast<std::size_t>(device)].hash;
    // A handshake that fails leaves nothing behind.
    QObject::connect(socket, &QObject::destroyed, sockets_.get(), [this, peer] { upgrading_.remove(peer); });
    // From here the WebSocket side owns the socket, so the listener's way of freeing it must not
    // run as well.
    QObject::disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    sockets_->handleConnection(socket);
    // The request is already waiting in the socket, so the signal is given by hand, once the
    // WebSocket server listens for it.
    emit socket->readyRead();
}

// Turns each finished upgrade into a page: it gets an id, its limits and its handlers, and then
// the service is told.
void CRemoteServer::OnWebSocket()
{
    while (sockets_ && sockets_->hasPendingConnections()) {
        QWebSocket* socket = sockets_->nextPendingConnection();
        if (socket == nullptr)
            break;
        // Taken out, so one checked upgrade opens one page. A connection without an entry gives an
        // empty hash and is closed.
        const std::string hash =
            upgrading_.take(socket->peerAddress().toString() + " " + QString::number(socket->peerPort()));
        if (hash.empty() || peers_ == nullptr) {
            socket->close(QWebSocketProtocol::CloseCodeGoingAway);
            socket->deleteLater();
            continue;
        }
        // Qt's own bound ends a connection past the protocol's; a message
        // past the remote's smaller one is answered first.
        socket->setMaxAllowedIncomingMessageSize(CSessionService::kMaxMessageBytes);
        socket->setMaxAllowedIncomingFrameSize(CSessionService::kMaxMessageBytes);
        // Ids are not reset by Stop, so a late signal of an old page cannot hit a new one.
        const int id = nextPage_++;
        // The page starts with a full allowance of kBurstMessages.
        pages_[id] = Page{socket, hash, kBurstMessages, timers_.NowMs()};
        // The handlers keep the id and not the page, whose entry may be gone when they run.
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                         [this, id](const QString& text) { OnMessage(id, text); });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [this, id](const QByteArray&) {
            ClosePage(id, QWebSocketProtocol::CloseCodeDatatypeNotSupported, "messages are JSON text");
        });
        QObject::connect(socket, &QWebSocket::disconnected, socket, [this, id, socket] {
            socket->deleteLater();
            // ClosePage and Drop erase the entry before they close, so this goes on only when the
            // other side or the network ended the connection.
            if (pages_.erase(id) == 0)
                return;
            if (peers_ != nullptr)
                peers_->Closed(id);
            Changed();
        });
        Changed();
        // Tested again because Changed has just run the owner's callback.
        if (peers_ != nullptr)
            peers_->Connected(id);
    }
}

// Checks a page's message for size and rate and passes it to the service as one line. A page that
// breaks a limit is closed, not slowed down.
void CRemoteServer::OnMessage(int id, const QString& text)
{
    const auto it = pages_.find(id);
    if (it == pages_.end() || peers_ == nullptr)
        return;
    Page& page = it->second;
    std::string bytes = text.toStdString();
    if (bytes.size() > kMaxMessageBytes) {
        ClosePage(id, QWebSocketProtocol::CloseCodeTooMuchData,
                  "a message holds at most " + std::to_string(kMaxMessageBytes) + " bytes");
        return;
    }
    const std::int64_t now = timers_.NowMs();
    // The allowance refills with time, up to the burst: after 500 ms half of kMessagesPerSecond is
    // back. It is a double, so the parts gained between quick messages are not lost.
    page.tokens = std::min<double>(kBurstMessages, page.tokens + static_cast<double>(now - page.filledMs) *
                                                                     kMessagesPerSecond / 1000.0);
    page.filledMs = now;
    if (page.tokens < 1.0) {
        ClosePage(id, QWebSocketProtocol::CloseCodePolicyViolated,
                  "too many messages: at most " + std::to_string(kMessagesPerSecond) + " a second");
        // The page's entry is erased by now and the reference to it is dead.
        return;
    }
    page.tokens -= 1.0;
    // One message a line for the service: a line break in JSON is only
    // ever white space.
    std::replace(bytes.begin(), bytes.end(), '\n', ' ');
    // Only the line break added below may end the message; one inside it would make the service
    // see two.
    std::replace(bytes.begin(), bytes.end(), '\r', ' ');
    peers_->Received(id, bytes + "\n");
}

// Ends a page from the server's side: the service is told, and the page gets the reason as a
// message before the socket closes. An id already gone is ignored, so a second call does nothing.
void CRemoteServer::ClosePage(int id, int code, const std::string& why)
{
    const auto it = pages_.find(id);
    if (it == pages_.end())
        return;
    QPointer<QWebSocket> socket = it->second.socket;
    // Erased before the close, so that the disconnected handler does not report the same end
    // again.
    pages_.erase(it);
    if (peers_ != nullptr)
        peers_->Closed(id);
    if (socket) {
        socket->sendTextMessage(QString::fromStdString(ErrorMessage(why)));
        // A WebSocket close frame has room for 123 bytes of reason, so the text is cut to 120
        // characters; the message before it holds it in full.
        socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), QString::fromStdString(why).left(120));
        socket->deleteLater();
    }
    Changed();
}
