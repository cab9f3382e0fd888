/*
 * Drives a headless Chromium over its DevTools WebSocket so that a test can load pages, run script
 * and send mouse and touch input. Start has to succeed first: it launches the process, finds its
 * port, connects and attaches to a page, whose session id Call then adds to its commands. Commands
 * go out through Send, which numbers them and runs the Qt event loop until the reply with the same
 * number has been stored by the socket's message handler. Callers therefore see blocking calls,
 * while Qt events keep being served. Failures come back as false, an empty optional or empty
 * bytes, with the reason left in error_.
 */
#include "DevTools.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kChromium = "/usr/bin/chromium";

// Runs the event loop until `done` holds or the deadline passes.
template <typename Done> bool Spin(Done done, std::chrono::milliseconds deadline)
{
    const auto until = Clock::now() + deadline;
    while (!done()) {
        // The time left is worked out anew on each round, so a stream of events cannot stretch the
        // deadline. A condition already true on entry succeeds even with a deadline of zero.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0)
            return false;
        QEventLoop loop;
        // WaitForMoreEvents blocks until something happens, so this timer guarantees a wake-up
        // after at most 100 ms. With 250 ms left and no traffic, `done` is tested again after
        // about 100, 200 and 250 ms.
        QTimer::singleShot(std::min<long long>(left.count(), 100), &loop, &QEventLoop::quit);
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The id is the same for each point, so the browser takes successive touch events as one finger
// moving.
QJsonObject Point(double x, double y)
{
    return {{"x", x}, {"y", y}, {"id", 1}, {"radiusX", 4}, {"radiusY", 4}, {"force", 1}};
}

} // namespace

CHeadlessBrowser::CHeadlessBrowser()
{
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
        const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
        // Replies carry the id of their command; protocol events have none and are dropped here.
        // Send picks the reply up by its id.
        if (m.contains("id"))
            replies_[m.value("id").toInt()] = m;
    });
}

// The order matters: the process must be gone before its profile folder is removed, or it could
// still be writing there. It gets ten seconds to end after SIGTERM, then SIGKILL.
CHeadlessBrowser::~CHeadlessBrowser()
{
    socket_.abort();
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const auto until = Clock::now() + std::chrono::seconds(10);
        int status = 0;
        // With WNOHANG, waitpid gives 0 while the child still runs. The pid (now reaped) or -1
        // ends the loop.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            ::poll(nullptr, 0, 20);
        }
    }
    // The overload taking an error code is used so that a failed removal does not throw out of the
    // destructor.
    std::error_code ignored;
    if (!profile_.empty())
        fs::remove_all(profile_, ignored);
}

bool CHeadlessBrowser::Installed()
{
    return ::access(kChromium, X_OK) == 0;
}

bool CHeadlessBrowser::Start()
{
    // mkdtemp replaces the six X in place, so it needs a writable string, which afterwards holds
    // the folder's real name.
    std::string pattern = (fs::temp_directory_path() / "trx-chromium-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = "no folder for the browser's profile";
        return false;
    }
    profile_ = pattern;
    std::vector<std::string> args = {kChromium,
                                     "--headless",
                                     "--remote-debugging-port=0",
                                     "--user-data-dir=" + profile_.string(),
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-gpu",
                                     "--disable-dev-shm-usage",
                                     "--disable-extensions",
                                     "--disable-background-networking",
                                     "--disable-background-timer-throttling",
                                     "--disable-renderer-backgrounding",
                                     "--disable-backgrounding-occluded-windows",
                                     "--password-store=basic",
                                     "--use-mock-keychain",
                                     "about:blank"};
    // Chromium refuses its sandbox to root.
    if (::geteuid() == 0)
        args.insert(args.begin() + 1, "--no-sandbox");
    // These pointers borrow the strings in `args`, so they are taken only after the last insert,
    // which may move the strings. Building the list before the fork also spares the child any
    // allocation.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Reached in the child only. execv returns only when it fails, and _exit then ends the
        // child without running the parent's exit handlers or destructors.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(kChromium, argv.data());
        ::_exit(127);
    }
    if (pid_ < 0) {
        error_ = "fork failed";
        return false;
    }

    // The browser writes its port and the browser target's path once it listens.
    const fs::path portFile = profile_ / "DevToolsActivePort";
    std::string port;
    std::string path;
    const auto until = Clock::now() + kDeadline;
    while (Clock::now() < until) {
        std::ifstream in(portFile);
        if (std::getline(in, port) && std::getline(in, path) && !port.empty() && !path.empty())
            break;
        // A half-written file can yield a port but no path. Clearing the port keeps the check
        // after the loop from taking that for success.
        port.clear();
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            // The child has just been reaped, so its number may be given to another process; -1
            // keeps the destructor from signalling it.
            pid_ = -1;
            error_ = "chromium ended before it listened";
            return false;
        }
        ::poll(nullptr, 0, 20);
    }
    if (port.empty()) {
        error_ = "chromium wrote no DevToolsActivePort";
        return false;
    }
    socket_.open(QUrl(QString::fromStdString("ws://127.0.0.1:" + port + path)));
    if (!Spin([this] { return socket_.state() == QAbstractSocket::ConnectedState; }, kDeadline)) {
        error_ = "no DevTools connection: " + socket_.errorString().toStdString();
        return false;
    }

    // The empty session addresses the browser itself, since no page is attached yet.
    const auto targets = Send("Target.getTargets", {}, {});
    if (!targets)
        return false;
    QString page;
    for (const QJsonValue t : targets->value("targetInfos").toArray()) {
        if (t.toObject().value("type").toString() == "page")
            page = t.toObject().value("targetId").toString();
    }
    if (page.isEmpty()) {
        const auto made = Send("Target.createTarget", {{"url", "about:blank"}}, {});
        if (!made)
            return false;
        page = made->value("targetId").toString();
    }
    // With `flatten`, the page's messages share this one socket and are told apart by the
    // sessionId that Send adds.
    const auto attached = Send("Target.attachToTarget", {{"targetId", page}, {"flatten", true}}, {});
    if (!attached)
        return false;
    session_ = attached->value("sessionId").toString();
    return Call("Page.enable").has_value() && Call("Runtime.enable").has_value();
}

std::optional<QJsonObject> CHeadlessBrowser::Send(const QString& method, const QJsonObject& params,
                                                  const QString& session)
{
    // Ids are not reused, so an answer arriving after its command timed out stays in replies_
    // under its own id and cannot pass for a later command's.
    const int id = ++nextId_;
    QJsonObject m{{"id", id}, {"method", method}, {"params", params}};
    if (!session.isEmpty())
        m["sessionId"] = session;
    socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
    if (!Spin([this, id] { return replies_.count(id) > 0; }, kDeadline)) {
        error_ = method.toStdString() + ": no answer from the browser";
        return std::nullopt;
    }
    const QJsonObject reply = replies_[id];
    replies_.erase(id);
    if (reply.contains("error")) {
        error_ = method.toStdString() + ": " +
                 reply.value("error").toObject().value("message").toString().toStdString();
        return std::nullopt;
    }
    // A command that returns nothing yields an empty object, which still counts as success, unlike
    // nullopt.
    return reply.value("result").toObject();
}

std::optional<QJsonObject> CHeadlessBrowser::Call(const QString& method, const QJsonObject& params)
{
    return Send(method, params, session_);
}

// Touch emulation is switched on whatever `mobile` says, so Touch can be used with a desktop
// viewport too.
bool CHeadlessBrowser::SetViewport(int width, int height, double scale, bool mobile)
{
    return Call("Emulation.setDeviceMetricsOverride",
                {{"width", width}, {"height", height}, {"deviceScaleFactor", scale}, {"mobile", mobile}})
               .has_value() &&
           Call("Emulation.setTouchEmulationEnabled", {{"enabled", true}, {"maxTouchPoints", 5}}).has_value();
}

bool CHeadlessBrowser::Navigate(const QString& url)
{
    const auto r = Call("Page.navigate", {{"url", url}});
    if (!r)
        return false;
    // A page that cannot be loaded is reported inside a successful reply, so testing the reply
    // alone would miss it.
    if (r->contains("errorText")) {
        error_ = "navigation failed: " + r->value("errorText").toString().toStdString();
        return false;
    }
    return WaitUntil("document.readyState === 'complete'");
}

std::optional<QJsonValue> CHeadlessBrowser::Evaluate(const QString& expression)
{
    // `awaitPromise` holds the reply back until a promise settles, which WaitUntil relies on;
    // `returnByValue` brings the result as JSON instead of a handle to an object in the page.
    const auto r = Call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
    if (!r)
        return std::nullopt;
    if (r->contains("exceptionDetails")) {
        error_ = "script threw: " +
                 QJsonDocument(r->value("exceptionDetails").toObject()).toJson(QJsonDocument::Compact).toStdString();
        return std::nullopt;
    }
    return r->value("result").toObject().value("value");
}

// The expression is pasted inside `!!( )`, so it must be a single expression, not statements. One
// that throws counts as not holding yet. It is inserted after the number, so a percent sign and
// digit within it are left alone.
bool CHeadlessBrowser::WaitUntil(const QString& expression, std::chrono::milliseconds deadline)
{
    // The page checks the condition itself, on its own timers, and answers
    // once it holds or the deadline has passed.
    const QString script = QString("new Promise(done => { const until = Date.now() + %1;"
                                   " const check = () => { let holds = false;"
                                   " try { holds = !!(%2); } catch (e) {}"
                                   " if (holds) done(true); else if (Date.now() > until) done(false);"
                                   " else setTimeout(check, 20); }; check(); })")
                               .arg(deadline.count())
                               .arg(expression);
    const auto until = Clock::now() + deadline;
    // A navigation under way ends the script's context: ask again.
    while (Clock::now() < until) {
        const auto v = Evaluate(script);
        if (v && v->toBool())
            return true;
        // A false answer means that the page itself waited out the deadline, so it is final. No
        // value at all means that Evaluate failed, and the script is sent again after a short
        // pause.
        if (v && !v->toBool()) {
            error_ = "not within the deadline: " + expression.toStdString();
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    error_ = "not within the deadline: " + expression.toStdString();
    return false;
}

// Gives viewport coordinates, as Mouse and Touch expect: a box with left 10 and width 80 has its
// centre at x = 50. The selector becomes a script string by way of a one-element JSON array:
// `["#go"]` without its brackets is `"#go"`, with any quotes inside already escaped.
std::optional<std::pair<double, double>> CHeadlessBrowser::Centre(const QString& selector)
{
    // Scrolled into view only when it is not wholly there, so that input
    // sent to a control already in sight meets it where it was measured.
    const auto v = Evaluate(QString("(() => { const e = document.querySelector(%1); if (!e) return null;"
                                    " let r = e.getBoundingClientRect();"
                                    " if (r.top < 0 || r.bottom > innerHeight || r.left < 0 || r.right > innerWidth) {"
                                    " e.scrollIntoView({block: 'center'}); r = e.getBoundingClientRect(); }"
                                    " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                                .arg(QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact))
                                         .mid(1)
                                         .chopped(1)));
    // The script returns null when nothing matches, which is not an array. A failed Evaluate ends
    // here too, and its message is replaced.
    if (!v || !v->isArray()) {
        error_ = "no element " + selector.toStdString();
        return std::nullopt;
    }
    const QJsonArray a = v->toArray();
    return std::make_pair(a.at(0).toDouble(), a.at(1).toDouble());
}

// `buttons` is the set of buttons held down, 1 being the left one; a move with 1 is a drag, with 0
// a hover.
std::optional<QJsonObject> CHeadlessBrowser::Mouse(const QString& type, double x, double y, int buttons)
{
    QJsonObject p{{"type", type}, {"x", x}, {"y", y}, {"buttons", buttons}, {"pointerType", "mouse"}};
    if (type != "mouseMoved") {
        p["button"] = "left";
        p["clickCount"] = 1;
    }
    return Call("Input.dispatchMouseEvent", p);
}

std::optional<QJsonObject> CHeadlessBrowser::Touch(const QString& type,
                                                   std::optional<std::pair<double, double>> at)
{
    // The list holds the fingers still on the screen, so it stays empty for touchEnd.
    QJsonArray points;
    if (at)
        points.append(Point(at->first, at->second));
    return Call("Input.dispatchTouchEvent", {{"type", type}, {"touchPoints", points}});
}

bool CHeadlessBrowser::Click(double x, double y)
{
    // Each step is sent only after the browser has answered the one before, and the first failure
    // stops the rest.
    return Mouse("mouseMoved", x, y, 0) && Mouse("mousePressed", x, y, 1) && Mouse("mouseReleased", x, y, 0);
}

bool CHeadlessBrowser::Tap(double x, double y)
{
    return Touch("touchStart", std::make_pair(x, y)) && Touch("touchEnd", std::nullopt);
}

bool CHeadlessBrowser::MouseDrag(std::pair<double, double> from, std::pair<double, double> to, int steps)
{
    if (!Mouse("mouseMoved", from.first, from.second, 0) || !Mouse("mousePressed", from.first, from.second, 1))
        return false;
    // Counting from 1 makes the last move land exactly on `to`: four steps from 0 to 100 give 25,
    // 50, 75 and 100. With no steps the button is pressed at `from` and released at `to`.
    for (int i = 1; i <= steps; ++i) {
        const double f = static_cast<double>(i) / steps;
        if (!Mouse("mouseMoved", from.first + (to.first - from.first) * f, from.second + (to.second - from.second) * f,
                   1))
            return false;
    }
    return Mouse("mouseReleased", to.first, to.second, 0).has_value();
}

bool CHeadlessBrowser::TouchDrag(std::pair<double, double> from, std::pair<double, double> to, int steps)
{
    if (!Touch("touchStart", from))
        return false;
    for (int i = 1; i <= steps; ++i) {
        const double f = static_cast<double>(i) / steps;
        if (!Touch("touchMove", std::make_pair(from.first + (to.first - from.first) * f,
                                               from.second + (to.second - from.second) * f)))
            return false;
    }
    // touchEnd carries no position, so the finger lifts where the last touchMove left it; with no
    // steps that is `from`.
    return Touch("touchEnd", std::nullopt).has_value();
}

QByteArray CHeadlessBrowser::Screenshot()
{
    const auto r = Call("Page.captureScreenshot", {{"format", "png"}, {"captureBeyondViewport", false}});
    if (!r)
        return {};
    // The image arrives as base64 text within the JSON reply; the caller gets the PNG bytes, or an
    // empty array if the command failed.
    return QByteArray::fromBase64(r->value("data").toString().toLatin1());
}
