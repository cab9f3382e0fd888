// The remote's page in a real headless Chromium, paired with `trx-ctl serve`
// on a simulated line: what the finger does on the page reaches the
// loudspeakers as the editor's own edits do, and what happens elsewhere
// shows on the page.
#include "DevTools.h"
#include "EditorProcess.h"

#include <QCoreApplication>
#include <QString>

#include <netinet/in.h>
#include <sys/prctl.h>

namespace {

// A free TCP port on loopback, kept by nobody once this returns.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// trx-ctl with the test's configuration and runtime folders, so that it
// finds the session the server holds.
pid_t StartCtlProcess(const ConfigFolder& config, std::vector<std::string> args, int* out)
{
    int pipeEnds[2] = {-1, -1};
    if (out != nullptr && pipe(pipeEnds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid != 0) {
        if (out != nullptr) {
            close(pipeEnds[1]);
            *out = pipeEnds[0];
        }
        return pid;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", config.Path().c_str(), 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(out != nullptr ? pipeEnds[1] : null, STDOUT_FILENO);
    const int err = open((config.Path() / "ctl.err").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(err >= 0 ? err : null, STDERR_FILENO);
    args.insert(args.begin(), TRX_CTL_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(TRX_CTL_PROGRAM, argv.data());
    _exit(127);
}

int WaitForExitCode(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// `trx-ctl serve` on the simulated line, on a port of loopback; stopped
// as a person stops it, with an interrupt.
class ServeProcess {
public:
    ServeProcess(const ConfigFolder& config, const SimulatedLine& sim, int port)
    {
        int out = -1;
        pid_ = StartCtlProcess(config,
                               {"--port", sim.Link().string(), "serve", "--listen", "127.0.0.1:" + std::to_string(port)},
                               &out);
        if (pid_ <= 0)
            return;
        // The address with its pairing code, on a line of its own.
        std::string text;
        pollfd p{out, POLLIN, 0};
        const auto until = Clock::now() + kDeadline;
        while (Clock::now() < until) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (poll(&p, 1, static_cast<int>(std::max<long long>(left, 1))) <= 0)
                break;
            char buffer[256];
            const ssize_t n = read(out, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
            const auto at = text.find("http://");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                url_ = text.substr(at, text.find('\n', at) - at);
                break;
            }
        }
        close(out);
    }
    ~ServeProcess() { Stop(); }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    const std::string& Url() const { return url_; }
    int Stop()
    {
        if (pid_ <= 0)
            return -1;
        kill(pid_, SIGINT);
        const int code = WaitForExitCode(pid_);
        pid_ = -1;
        return code;
    }
    bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
    std::string url_;
};

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

std::string S(const std::optional<QJsonValue>& v)
{
    return v && v->isString() ? v->toString().toStdString() : std::string();
}

class RemotePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CHeadlessBrowser::Installed())
            GTEST_SKIP() << "needs Debian's chromium at /usr/bin/chromium";
        sim = std::make_unique<SimulatedLine>(config, 3);
        ASSERT_TRUE(sim->WaitForLink()) << "the simulated line did not start";
        port = FreePort();
        ASSERT_GT(port, 0);
        server = std::make_unique<ServeProcess>(config, *sim, port);
        ASSERT_EQ(server->Url().rfind("http://127.0.0.1:" + std::to_string(port) + "/pair?code=", 0), 0u)
            << "trx-ctl serve printed \"" << server->Url() << "\"\n"
            << config.ReadFile("ctl.err");
        ASSERT_TRUE(browser.Start()) << browser.Error();
        ASSERT_TRUE(browser.SetViewport(390, 844, 2, true)) << browser.Error();
    }

    // Opens the printed address, keeps the code it fills in, names the
    // device and taps PAIR: the console follows with its loudspeakers.
    void Pair()
    {
        ASSERT_TRUE(browser.Navigate(Q(server->Url()))) << browser.Error();
        const std::string code = server->Url().substr(server->Url().find("code=") + 5);
        ASSERT_TRUE(browser.WaitUntil("document.getElementById('code').value === '" + Q(code) + "'"))
            << browser.Error();
        ASSERT_TRUE(browser.Evaluate("document.getElementById('device').value = 'Test phone'")) << browser.Error();
        const auto pair = browser.Centre("#pair");
        ASSERT_TRUE(pair) << browser.Error();
        ASSERT_TRUE(browser.Tap(pair->first, pair->second)) << browser.Error();
        ASSERT_TRUE(browser.WaitUntil("location.pathname === '/' && document.body.dataset.conn === 'live' &&"
                                      " document.querySelectorAll('#speaker-list li').length === 3"))
            << browser.Error() << "\n"
            << S(browser.Evaluate("location.href + ' ' + document.body.innerText.slice(0, 400)"));
    }

    // Opens the page anew: a new connection, greeted and asking everything again.
    void Reopen()
    {
        const std::string url = server->Url();
        ASSERT_TRUE(browser.Navigate(Q(url.substr(0, url.find("/pair")) + "/"))) << browser.Error();
    }

    // Taps loudspeaker `id` in the list and waits for its settings.
    void Choose(int id)
    {
        const auto at = browser.Centre(QString("#speaker-list li[data-id='%1'] .pick").arg(id));
        ASSERT_TRUE(at) << browser.Error();
        ASSERT_TRUE(browser.Tap(at->first, at->second)) << browser.Error();
        ASSERT_TRUE(browser.WaitUntil(QString("document.getElementById('cur-id').textContent === 'ID %1' &&"
                                              " document.getElementById('eq3-gain').getAttribute('aria-valuenow') !== '-1'"
                                              " && window.trxRemote.curve() !== null")
                                          .arg(id)))
            << browser.Error();
    }

    // A script that opens another connection to the server, asks `request`
    // (a JavaScript object) once greeted, and gives the reply as JSON text.
    static QString Another(const QString& request)
    {
        return "new Promise((done, fail) => { const w = new WebSocket('ws://' + location.host + '/ws');"
               " w.onerror = () => fail('no connection'); w.onmessage = e => { const m = JSON.parse(e.data);"
               " if (m.notice === 'hello') w.send(JSON.stringify(" +
               request + ")); else if (m.reply !== undefined) { w.close(); done(e.data); } }; })";
    }

    // How far a band's gain fader moves for one step of its 25.
    double GainStep()
    {
        const auto step = browser.Evaluate("(() => { const f = document.getElementById('eq3-gain');"
                                           " return (f.clientHeight - f.querySelector('.cap').offsetHeight) / 24; })()");
        return step ? step->toDouble() : 0;
    }

    std::string Text(const char* selector)
    {
        return S(browser.Evaluate(QString("document.querySelector(\"%1\").textContent").arg(selector)));
    }

    ConfigFolder config;
    std::unique_ptr<SimulatedLine> sim;
    int port = -1;
    std::unique_ptr<ServeProcess> server;
    CHeadlessBrowser browser;
};

TEST_F(RemotePage, PairingWithTheCodeListsTheThreeSimulatedLoudspeakers)
{
    Pair();
    if (HasFatalFailure())
        return;
    const auto rows = browser.Evaluate("[...document.querySelectorAll('#speaker-list li')].map(li =>"
                                       " li.querySelector('.sid').textContent + ' ' +"
                                       " li.querySelector('.sname').textContent + ' ' + li.dataset.answering)"
                                       ".join('|')");
    EXPECT_EQ(S(rows), "ID 0 Left yes|ID 1 Right yes|ID 2 Sub yes");
    // The token is the server's cookie, out of the page's reach.
    EXPECT_EQ(S(browser.Evaluate("document.cookie")), "");
    EXPECT_NE(Text("#port"), "—") << "the line's port is shown";
}

TEST_F(RemotePage, AWrongCodeDoesNotPair)
{
    const std::string url = server->Url();
    ASSERT_TRUE(browser.Navigate(Q(url))) << browser.Error();
    // The form as the page posts it, with another code.
    const auto status = browser.Evaluate("fetch('/pair', {method: 'POST', redirect: 'manual', body: new"
                                         " URLSearchParams({code: 'x' + document.getElementById('code').value,"
                                         " device: 'Intruder'})}).then(r => String(r.status))");
    EXPECT_EQ(S(status), "403") << browser.Error();
    // The console stays closed to this browser.
    ASSERT_TRUE(browser.Navigate(Q(url.substr(0, url.find("/pair")) + "/"))) << browser.Error();
    EXPECT_FALSE(browser.Evaluate("!!document.getElementById('speaker-list')")->toBool());
}

TEST_F(RemotePage, DraggingBandThreesGainOnLoudspeakerOnePutsTheEditorsFrameOnTheWire)
{
    Pair();
    if (HasFatalFailure())
        return;
    Choose(1);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(Text("#bands .band[data-band='3'] .value"), "0 dB");

    // A finger on band 3's cap, up three of the fader's steps.
    const auto cap = browser.Centre("#eq3-gain .cap");
    ASSERT_TRUE(cap) << browser.Error();
    const double step = GainStep();
    ASSERT_GT(step, 2);
    ASSERT_TRUE(browser.TouchDrag(*cap, {cap->first, cap->second - 3 * step}, 6)) << browser.Error();

    // The frame the editor's own test of that fader expects, to loudspeaker 1 in group 0.
    const std::string frame = LogLine("in ", messages::SettingsValueSet({1, 0}, kParamBandGain + 8, 21));
    EXPECT_TRUE(sim->WaitForLog({frame})) << sim->Log().substr(sim->Log().size() > 3000 ? sim->Log().size() - 3000 : 0);
    EXPECT_TRUE(browser.WaitUntil("document.querySelector(\"#bands .band[data-band='3'] .value\").textContent"
                                  " === '+3 dB' && document.getElementById('status-2').textContent === '+3 dB'"))
        << browser.Error();
    // The last gain of band 3 on the line is the finger's, and no other
    // loudspeaker heard one.
    const std::string log = sim->Log();
    std::size_t last = 0;
    int lastGain = -1;
    for (int gain = kGainMin; gain <= kGainMax; ++gain) {
        const auto at = log.rfind(LogLine("in ", messages::SettingsValueSet({1, 0}, kParamBandGain + 8,
                                                                            static_cast<std::uint16_t>(gain))));
        if (at != std::string::npos && at >= last) {
            last = at;
            lastGain = gain;
        }
        for (const std::uint8_t other : {std::uint8_t{0}, std::uint8_t{2}})
            EXPECT_EQ(log.find(LogLine("in ", messages::SettingsValueSet({other, 0}, kParamBandGain + 8,
                                                                         static_cast<std::uint16_t>(gain)))),
                      std::string::npos);
    }
    EXPECT_EQ(lastGain, 21);
}

TEST_F(RemotePage, ALongDragStaysWithinTheServersLimitOnMessages)
{
    Pair();
    if (HasFatalFailure())
        return;
    Choose(1);
    if (HasFatalFailure())
        return;
    const auto connections = browser.Evaluate("window.trxRemote.connections()");
    ASSERT_TRUE(connections);
    // Up and down the whole fader, again and again, then to +3 dB: a drag
    // moves it from where it is, wherever on the fader it begins.
    const double step = GainStep();
    const auto fader = browser.Centre("#eq3-gain");
    ASSERT_TRUE(fader) << browser.Error();
    // What the fader hears, for a failure to tell.
    ASSERT_TRUE(browser.Evaluate("window.heard = []; for (const type of ['pointerdown', 'pointerup', 'pointercancel'])"
                                 " document.getElementById('eq3-gain').addEventListener(type, e => window.heard.push("
                                 "type + ' ' + Math.round(e.clientY) + ' ' + document.getElementById('eq3-gain')"
                                 ".getAttribute('aria-valuenow')), true); true"));
    for (int i = 0; i < 6; ++i) {
        const double by = (i % 2 == 0 ? -12 : 12) * step;
        ASSERT_TRUE(browser.MouseDrag(*fader, {fader->first, fader->second + by}, 48)) << browser.Error();
    }
    ASSERT_TRUE(browser.MouseDrag(*fader, {fader->first, fader->second - 3 * step}, 6)) << browser.Error();
    EXPECT_TRUE(browser.WaitUntil("document.querySelector(\"#bands .band[data-band='3'] .value\").textContent"
                                  " === '+3 dB' && document.getElementById('status-2').textContent === '+3 dB'"))
        << browser.Error() << "\n"
        << S(browser.Evaluate("document.getElementById('status-1').textContent + ' ' +"
                              " document.getElementById('status-2').textContent + ', connection ' +"
                              " document.body.dataset.conn + ', line ' + document.body.dataset.line +"
                              " ', answering ' + window.trxRemote.state.speakers.get(1).answering +"
                              " '\\n' + window.heard.join('\\n')"));
    EXPECT_TRUE(sim->WaitForLog({LogLine("in ", messages::SettingsValueSet({1, 0}, kParamBandGain + 8, 21))}));
    // The page was never cut off for flooding the server.
    EXPECT_EQ(browser.Evaluate("window.trxRemote.connections()")->toInt(), connections->toInt());
    EXPECT_EQ(S(browser.Evaluate("document.body.dataset.conn")), "live");
}

TEST_F(RemotePage, AnEditOnAnotherRemoteAppearsOnThePage)
{
    Pair();
    if (HasFatalFailure())
        return;
    Choose(1);
    if (HasFatalFailure())
        return;
    // Another page of the same device, on a connection of its own: a peer
    // of the session as any other.
    const auto reply = browser.Evaluate(Another("{request: 'set', seq: 1, target: '1', values: [{parameter:"
                                                " 'eq3.gain', value: '+5'}, {parameter: 'level', value: '-9'}]}"));
    ASSERT_TRUE(reply) << browser.Error();
    EXPECT_NE(S(reply).find("\"text\":\"+5 dB\""), std::string::npos) << S(reply);
    EXPECT_TRUE(sim->WaitForLog({LogLine("in ", messages::SettingsValueSet({1, 0}, kParamBandGain + 8, 23))}));
    EXPECT_TRUE(browser.WaitUntil("document.querySelector(\"#bands .band[data-band='3'] .value\").textContent"
                                  " === '+5 dB' && document.getElementById('level-text').textContent === '-9 dB'"))
        << browser.Error();
    // The graph is asked for again and shows the band's peak.
    EXPECT_TRUE(browser.WaitUntil("(() => { const c = window.trxRemote.curve(); return c && c.id === 1 &&"
                                  " Math.max(...c.eq) > 4.5; })()"))
        << browser.Error();

    // A name given elsewhere shows in the list.
    ASSERT_TRUE(browser.Evaluate(Another("{request: 'name', seq: 1, id: 2, name: 'Fill'}"))) << browser.Error();
    EXPECT_TRUE(browser.WaitUntil("document.querySelector(\"#speaker-list li[data-id='2'] .sname\").textContent"
                                  " === 'Fill'"))
        << browser.Error();
}

TEST_F(RemotePage, WithLinkAnEditReachesTheWholeGroup)
{
    Pair();
    if (HasFatalFailure())
        return;
    Choose(1);
    if (HasFatalFailure())
        return;
    const auto link = browser.Centre("#link");
    ASSERT_TRUE(link) << browser.Error();
    ASSERT_TRUE(browser.Tap(link->first, link->second)) << browser.Error();
    ASSERT_TRUE(browser.WaitUntil("document.getElementById('link').getAttribute('aria-pressed') === 'true' &&"
                                  " document.querySelectorAll('#speaker-list li.linked').length === 2"))
        << browser.Error();
    // Band 3's frequency one step up, on the key: all three are in group 0.
    const std::string before = S(browser.Evaluate("window.trxRemote.state.speakers.get(1).settings['eq3.freq'].text"));
    const std::string unchanged = StateSettings(sim->State(), 1);
    ASSERT_FALSE(unchanged.empty());
    const auto up = browser.Centre("#band-freq .step:last-child");
    ASSERT_TRUE(up) << browser.Error();
    ASSERT_TRUE(browser.Tap(up->first, up->second)) << browser.Error();
    ASSERT_TRUE(browser.WaitUntil("document.querySelector('#band-freq .value').textContent !== '" + Q(before) + "'"))
        << browser.Error();
    const std::string after = Text("#band-freq .value");
    // Each loudspeaker of the group says so in its own notice.
    for (const int id : {0, 2})
        EXPECT_TRUE(browser.WaitUntil(QString("window.trxRemote.state.speakers.get(%1).settings['eq3.freq'].text"
                                              " === '%2'")
                                          .arg(id)
                                          .arg(Q(after))))
            << id << ": " << browser.Error();
    // And the loudspeakers hold it, once the send queue has put it on the line.
    std::string state;
    for (const auto until = Clock::now() + kDeadline; Clock::now() < until; poll(nullptr, 0, 50)) {
        state = sim->State();
        if (StateSettings(state, 0) == StateSettings(state, 1) && StateSettings(state, 2) == StateSettings(state, 1) &&
            StateSettings(state, 1) != unchanged)
            break;
    }
    EXPECT_EQ(StateSettings(state, 0), StateSettings(state, 1));
    EXPECT_EQ(StateSettings(state, 2), StateSettings(state, 1));
}

TEST_F(RemotePage, MuteFromThePageReachesTheLoudspeaker)
{
    Pair();
    if (HasFatalFailure())
        return;
    Choose(1);
    if (HasFatalFailure())
        return;
    const auto mute = browser.Centre("#mute");
    ASSERT_TRUE(mute) << browser.Error();
    ASSERT_TRUE(browser.Click(mute->first, mute->second)) << browser.Error();
    EXPECT_TRUE(sim->WaitForLog({LogLine("in ", messages::MuteSet({1, 0}, true))}));
    EXPECT_TRUE(browser.WaitUntil("document.getElementById('mute').getAttribute('aria-pressed') === 'true' &&"
                                  " document.querySelector(\"#speaker-list li[data-id='1']\").dataset.mode === 'muted'"))
        << browser.Error();
    // And off again, with the list's own key this time.
    const auto listMute = browser.Centre("#speaker-list li[data-id='1'] .mute");
    ASSERT_TRUE(listMute) << browser.Error();
    ASSERT_TRUE(browser.Tap(listMute->first, listMute->second)) << browser.Error();
    EXPECT_TRUE(sim->WaitForLog({LogLine("in ", messages::MuteSet({1, 0}, true)),
                                 LogLine("in ", messages::MuteSet({1, 0}, false))}));
    EXPECT_TRUE(browser.WaitUntil("document.getElementById('mute').getAttribute('aria-pressed') === 'false'"))
        << browser.Error();
}

TEST_F(RemotePage, TheLineLostAndBackShowsOnThePage)
{
    Pair();
    if (HasFatalFailure())
        return;
    // The simulator goes with its terminal.
    sim.reset();
    const QString lost = "document.body.dataset.conn === 'live' && document.body.dataset.line === 'lost' &&"
                         " document.getElementById('banner').textContent.startsWith('LINE LOST') &&"
                         " document.getElementById('conn-text').textContent === 'LINE LOST'";
    EXPECT_TRUE(browser.WaitUntil(lost)) << browser.Error() << "\n"
                                         << S(browser.Evaluate("document.getElementById('banner').textContent"));
    // A page that connects meanwhile is told by the greeting.
    Reopen();
    EXPECT_TRUE(browser.WaitUntil(lost)) << browser.Error();
    const auto before = browser.Evaluate("window.trxRemote.connections()");
    ASSERT_TRUE(before && before->isDouble()) << browser.Error();
    // The page stays connected while trx-ctl serve tries the line again; a
    // new simulator at the same link brings it back, live, to the same server.
    sim = std::make_unique<SimulatedLine>(config, 3);
    ASSERT_TRUE(sim->WaitForLink());
    EXPECT_TRUE(browser.WaitUntil("document.body.dataset.conn === 'live' && document.body.dataset.line === 'ok' &&"
                                  " document.getElementById('banner').hidden &&"
                                  " document.querySelectorAll(\"#speaker-list li[data-answering='yes']\").length === 3"))
        << browser.Error() << "\n"
        << S(browser.Evaluate("document.getElementById('banner').textContent"));
    EXPECT_TRUE(server->Running()) << config.ReadFile("ctl.err");
    const auto after = browser.Evaluate("window.trxRemote.connections()");
    ASSERT_TRUE(after && after->isDouble()) << browser.Error();
    EXPECT_EQ(after->toDouble(), before->toDouble()) << "the page had to connect again";
}

TEST_F(RemotePage, SoloTheSetHeardAndTheReadingsShowOnAPageOpenedAnew)
{
    Pair();
    if (HasFatalFailure())
        return;
    Choose(1);
    if (HasFatalFailure())
        return;
    const auto b = browser.Centre("#ab-b");
    ASSERT_TRUE(b) << browser.Error();
    ASSERT_TRUE(browser.Tap(b->first, b->second)) << browser.Error();
    ASSERT_TRUE(browser.WaitUntil("document.getElementById('ab-b').getAttribute('aria-pressed') === 'true'"))
        << browser.Error();
    const auto solo = browser.Centre("#solo");
    ASSERT_TRUE(solo) << browser.Error();
    ASSERT_TRUE(browser.Tap(solo->first, solo->second)) << browser.Error();
    ASSERT_TRUE(browser.WaitUntil("document.getElementById('solo').getAttribute('aria-pressed') === 'true'"))
        << browser.Error();
    // Opened again, the page asks which set each loudspeaker plays and
    // whether it is soloed.
    Reopen();
    EXPECT_TRUE(browser.WaitUntil("document.body.dataset.conn === 'live' &&"
                                  " document.getElementById('cur-id').textContent === 'ID 1' &&"
                                  " document.getElementById('solo').getAttribute('aria-pressed') === 'true' &&"
                                  " document.getElementById('ab-b').getAttribute('aria-pressed') === 'true' &&"
                                  " document.getElementById('ab-a').getAttribute('aria-pressed') === 'false'"))
        << browser.Error();
    Choose(0);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(browser.WaitUntil("document.getElementById('ab-a').getAttribute('aria-pressed') === 'true'"))
        << browser.Error();

    // The simulated temperature wanders: a new reading reaches the page as
    // it changes, and its lamp shows the colour it was told.
    const QString reading = "window.trxRemote.state.speakers.get(0).temperature";
    ASSERT_TRUE(browser.WaitUntil(reading + " !== null && " + reading + " !== undefined")) << browser.Error();
    const auto first = browser.Evaluate(reading);
    ASSERT_TRUE(first && first->isDouble()) << browser.Error();
    EXPECT_TRUE(browser.WaitUntil(reading + " !== " + QString::number(first->toDouble()))) << browser.Error();
    EXPECT_TRUE(browser.WaitUntil("document.querySelector(\"#speaker-list li[data-id='0'] .lamp.temp\")"
                                  ".classList.contains(window.trxRemote.state.speakers.get(0).temperatureLamp)"))
        << browser.Error();
}

TEST_F(RemotePage, ALoudspeakerThatStopsAnsweringShowsAtOnce)
{
    Pair();
    if (HasFatalFailure())
        return;
    Choose(2);
    if (HasFatalFailure())
        return;
    // All of them off the line, and back.
    sim->Signal(SIGUSR2);
    EXPECT_TRUE(browser.WaitUntil("document.querySelector(\"#speaker-list li[data-id='2']\").dataset.answering"
                                  " === 'no' && !document.getElementById('offline').hidden"))
        << browser.Error();
    sim->Signal(SIGUSR2);
    EXPECT_TRUE(browser.WaitUntil("document.querySelector(\"#speaker-list li[data-id='2']\").dataset.answering"
                                  " === 'yes' && document.getElementById('offline').hidden"))
        << browser.Error();
}

TEST_F(RemotePage, ThePageReconnectsAfterTheServerRestarts)
{
    Pair();
    if (HasFatalFailure())
        return;
    Choose(1);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(server->Stop(), 0);
    EXPECT_TRUE(browser.WaitUntil("document.body.dataset.conn === 'down' && !document.getElementById('banner').hidden"))
        << browser.Error();
    // Changed while the page was away: it asks everything again.
    const pid_t ctl = StartCtlProcess(config, {"--port", sim->Link().string(), "set", "1", "level=-9"}, nullptr);
    ASSERT_EQ(WaitForExitCode(ctl), 0) << config.ReadFile("ctl.err");

    server = std::make_unique<ServeProcess>(config, *sim, port);
    ASSERT_FALSE(server->Url().empty()) << config.ReadFile("ctl.err");
    EXPECT_TRUE(browser.WaitUntil("document.body.dataset.conn === 'live' &&"
                                  " document.querySelectorAll('#speaker-list li').length === 3 &&"
                                  " document.getElementById('level-text').textContent === '-9 dB'"))
        << browser.Error() << "\n"
        << S(browser.Evaluate("document.getElementById('banner').textContent"));
}

// The editor's own remote: a device paired with trx-ctl serve is paired
// with the editor too (they keep their devices in the same settings), and
// its page comes back by itself when the editor listens where serve did.
TEST_F(RemotePage, ThePageAndTheEditorsScreenFollowEachOther)
{
    if (!HaveCommand("Xvfb") || !HaveCommand("xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    Pair();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(server->Stop(), 0);
    ASSERT_TRUE(browser.WaitUntil("document.body.dataset.conn === 'down'")) << browser.Error();

    const PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    std::ofstream(config.IniFile(), std::ios::app) << "\n[Ports]\nCOM1=" << sim->Link().string()
                                                    << "\n\n[Remote]\nOn=1\nAddress=127.0.0.1\nPort=" << port << "\n";
    const pid_t editor = StartEditor(config, "--scan", display.Name());
    ASSERT_GT(editor, 0);
    // The scan over, the edit page polls loudspeaker 2.
    EXPECT_TRUE(sim->WaitForLog({"in  F0 31 02 00 03 00 01 01 30 F7"})) << config.ReadFile("editor.err");
    EXPECT_TRUE(browser.WaitUntil("document.body.dataset.conn === 'live' &&"
                                  " document.querySelectorAll(\"#speaker-list li[data-answering='yes']\").length === 3"))
        << browser.Error() << "\n"
        << config.ReadFile("editor.err");
    Choose(2);
    if (!HasFatalFailure()) {
        // One step up on the page: the frame of the editor's own wheel notch over that fader.
        const auto up = browser.Centre("#eq3-gain .cap");
        ASSERT_TRUE(up) << browser.Error();
        ASSERT_TRUE(browser.MouseDrag(*up, {up->first, up->second - GainStep()}, 3)) << browser.Error();
        EXPECT_TRUE(browser.WaitUntil("document.querySelector(\"#bands .band[data-band='3'] .value\").textContent"
                                      " === '+1 dB'"))
            << browser.Error();
        EXPECT_TRUE(sim->WaitForLog({LogLine("in ", messages::SettingsValueSet({2, 0}, kParamBandGain + 8, 19))}));
        // The editor's fader shows it: its status lines, with the pointer over
        // band 3's gain fader of the edit page (window points).
        const std::string window = kEditorWindow;
        ASSERT_TRUE(display.Xdotool("mousemove --window " + window + " " + std::to_string(245 + 199) + " " +
                                    std::to_string(50 + 400)));
        EXPECT_TRUE(StatusLinesShown(display, "MASTER EQ3 Gain:", "1 dB"));
        // And a wheel notch there in the editor shows on the page.
        ASSERT_TRUE(display.Xdotool("click 4"));
        EXPECT_TRUE(sim->WaitForLog({LogLine("in ", messages::SettingsValueSet({2, 0}, kParamBandGain + 8, 20))}));
        EXPECT_TRUE(browser.WaitUntil("document.querySelector(\"#bands .band[data-band='3'] .value\").textContent"
                                      " === '+2 dB'"))
            << browser.Error();
    }
    kill(editor, SIGTERM);
    EXPECT_EQ(WaitForExitCode(editor), 0);
}

// The console at a phone's and a tablet's width, for a person to look at:
// written to the folder TRX_SCREENSHOTS names, when it does.
TEST_F(RemotePage, ScreenshotsAtPhoneAndTabletWidths)
{
    Pair();
    if (HasFatalFailure())
        return;
    Choose(1);
    if (HasFatalFailure())
        return;
    const auto drag = browser.Centre("#eq3-gain .cap");
    ASSERT_TRUE(drag);
    ASSERT_TRUE(browser.MouseDrag(*drag, {drag->first, drag->second - 40}, 4)) << browser.Error();
    ASSERT_TRUE(browser.WaitUntil("document.querySelector(\"#bands .band[data-band='3'] .value\").textContent"
                                  " !== '0 dB'"))
        << browser.Error();
    const struct {
        int width;
        int height;
        bool mobile;
        const char* name;
        bool lower;
    } sizes[] = {{390, 844, true, "remote-390.png", false},
                 {390, 844, true, "remote-390-lower.png", true},
                 {1024, 1366, false, "remote-1024.png", false}};
    for (const auto& size : sizes) {
        ASSERT_TRUE(browser.SetViewport(size.width, size.height, 1, size.mobile)) << browser.Error();
        ASSERT_TRUE(browser.Evaluate(QString("window.scrollTo(0, %1); window.dispatchEvent(new Event('resize')); true")
                                         .arg(size.lower ? "document.documentElement.scrollHeight" : "0")));
        // Nothing sticks out sideways at either width.
        EXPECT_TRUE(browser.WaitUntil(QString("document.documentElement.scrollWidth <= %1").arg(size.width)))
            << size.width << ": " << S(browser.Evaluate("String(document.documentElement.scrollWidth)"));
        // Every control a finger takes is at least 44 px each way.
        EXPECT_EQ(S(browser.Evaluate("[...document.querySelectorAll('button')].filter(b => b.offsetParent !== null)"
                                     ".map(b => b.getBoundingClientRect()).filter(r => r.width < 44 || r.height < 44)"
                                     ".length.toString()")),
                  "0")
            << size.width;
        const QByteArray png = browser.Screenshot();
        ASSERT_GT(png.size(), 1000) << browser.Error();
        EXPECT_TRUE(png.startsWith("\x89PNG"));
        if (const char* folder = std::getenv("TRX_SCREENSHOTS")) {
            std::ofstream(fs::path(folder) / size.name, std::ios::binary).write(png.constData(), png.size());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
