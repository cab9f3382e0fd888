#pragma once

#include "platform/LocalSockets.h"
#include "platform/RemoteAccess.h"
#include "platform/SettingsStore.h"
#include "platform/Timers.h"
#include "server/RemoteDevices.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class CSessionService;
class CSystemSession;
class CRemoteHttp;
class CRemoteListener;
class CRemotePeers;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// Where the remote listens and how.
struct RemoteOptions {
    static constexpr int kDefaultPort = RemoteAccessSettings::kDefaultPort;
    // Loopback unless the user names an address of a network.
    std::string address = "127.0.0.1";
    int port = kDefaultPort;
    // TLS when both are named (PEM files).
    std::string certificateFile;
    std::string keyFile;
};

// The remote: the page and its assets from the program's resources over
// HTTP, pairing by a one-time code, and the session's protocol over a
// WebSocket for the paired devices. Every request but pairing needs a
// paired device's token, the WebSocket an Origin of this server's own, and
// the messages a remote sends are bounded in size and rate. Everything runs
// on the window thread.
class CRemoteServer final : private ILocalSockets {
public:
    // A remote's message holds at most this many bytes.
    static constexpr std::size_t kMaxMessageBytes = 16 * 1024;
    // The rate a remote may keep up, and the burst it may send at once.
    static constexpr int kMessagesPerSecond = 60;
    static constexpr int kBurstMessages = 120;
    // Wrong pairing codes before pairing pauses, and how long it pauses.
    static constexpr int kPairingTries = 5;
    static constexpr int kPairingPauseMs = 60000;

    CRemoteServer(CSystemSession& session, ITimerService& timers, ISettingsStore& settings);
    ~CRemoteServer() override;
    CRemoteServer(const CRemoteServer&) = delete;
    CRemoteServer& operator=(const CRemoteServer&) = delete;

    // Listens; false with Problem() saying why.
    bool Start(const RemoteOptions& options);
    void Stop();
    bool IsListening() const;
    const std::string& Problem() const { return problem_; }
    // The port listened on (the one chosen when 0 was asked).
    int Port() const;
    // http://ADDR:PORT/pair?code=CODE, or https; empty when not listening.
    std::string PairingUrl() const;
    const std::string& PairingCode() const { return code_; }
    // The pages connected now.
    int ConnectedCount() const;
    CRemoteDevices& Devices() { return devices_; }
    const CRemoteDevices& Devices() const { return devices_; }
    // While `busy` says so, the pages' requests wait for the editor.
    void SetBusy(std::function<bool()> busy);
    // Revokes a device: its open pages are closed at once.
    void Revoke(int index);
    // Told when the pages connected, the devices or the pairing code change.
    void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    friend class CRemoteHttp;
    friend class CRemoteListener;
    friend class CRemotePeers;

    struct Page {
        QPointer<QWebSocket> socket;
        std::string hash;
        double tokens = kBurstMessages;
        std::int64_t filledMs = 0;
    };

    // ILocalSockets, for the session service the pages talk to.
    std::string PathFor(const std::string& line) const override;
    std::unique_ptr<ILocalServer> Listen(const std::string& path, std::string& problem) override;

    // The head of a connection's first request is in: the WebSocket's
    // upgrade is judged here, anything else goes to the HTTP server.
    void TakeConnection(QTcpSocket* socket, const QByteArray& head);
    void Refuse(QTcpSocket* socket, int status, const char* reason, const QByteArray& body);
    void OnWebSocket();
    void OnMessage(int page, const QString& text);
    void ClosePage(int page, int code, const std::string& why);
    void NewCode();
    // The device a cookie header names, -1 when none.
    int DeviceOf(const QByteArray& cookies) const;
    bool OwnOrigin(const QByteArray& origin) const;
    void Changed();

    CSystemSession& session_;
    ITimerService& timers_;
    CRemoteDevices devices_;
    std::unique_ptr<CRemoteHttp> http_;
    // Owned by the HTTP server it is bound to.
    CRemoteListener* listener_ = nullptr;
    std::unique_ptr<QWebSocketServer> sockets_;
    std::unique_ptr<CSessionService> service_;
    CRemotePeers* peers_ = nullptr;
    std::map<int, Page> pages_;
    int nextPage_ = 1;
    // Devices of the upgrades handed to the WebSocket server, by peer port.
    QHash<QString, std::string> upgrading_;
    bool tls_ = false;
    std::string address_;
    QList<QString> origins_;
    std::string code_;
    int wrongCodes_ = 0;
    std::int64_t pausedUntilMs_ = 0;
    std::string problem_;
    std::function<void()> changed_;
    std::function<bool()> busy_;
};
