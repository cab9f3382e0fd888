#pragma once

#include "comm/LineMonitor.h"
#include "comm/LineReplies.h"
#include "platform/LocalSockets.h"
#include "platform/Timers.h"
#include "session/SessionListener.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CSystemSession;

// The running editor shares its line: while the session holds a line, other
// programs of the same user (trx-ctl, scripts) reach the session through a
// local socket named after that line, one JSON message a line of text (see
// doc/session-protocol.md). A request acts through the session's own edit
// calls, each as one undo step of its own, and answers from its records;
// a peer that watches hears what changes and what the line carries.
class CSessionService final : public ISessionListener {
public:
    static constexpr int kVersion = 1;
    // The longest message a peer may send; a peer that sends more is dropped.
    static constexpr std::size_t kMaxMessageBytes = 64 * 1024;
    // A peer's first message, and the rest of a message begun, are due
    // within this; a peer that keeps them waiting is dropped.
    static constexpr int kPeerMs = 1000;
    // A peer that asks nothing, watches nothing and waits for nothing this
    // long is dropped.
    static constexpr int kIdleMs = 60000;
    // How often the line's frames go out to the peers that monitor it.
    static constexpr int kFramesEveryMs = 50;

    // The exit codes a refused request carries, trx-ctl's own.
    enum Exit : int { kUsage = 1, kElsewhere = 2, kNoAnswer = 3, kRefused = 4 };

    // Who the peers are: programs of this user, or remotes (the page in a
    // browser), which never touch files, dumps or firmware and hear no frames.
    enum class Peers { Local, Remote };

    CSessionService(CSystemSession& session, ITimerService& timers, ILocalSockets& sockets, Peers peers = Peers::Local);
    ~CSessionService() override;
    CSessionService(const CSessionService&) = delete;
    CSessionService& operator=(const CSessionService&) = delete;

    // Listens for the line the session holds now, moves with it to another
    // line, or stops when it holds none. Runs by itself on the session's
    // line events.
    void Follow();
    // The socket listened on; empty when none.
    std::string Path() const;
    // Why there is no socket while a line is held; empty otherwise.
    const std::string& Problem() const { return problem_; }
    std::size_t PeerCount() const { return peers_.size(); }
    // While `busy` says so (a dialog or a transfer is open) requests wait,
    // in their order, and are answered once the editor is idle again.
    void SetBusy(std::function<bool()> busy) { busy_ = std::move(busy); }

    // ISessionListener
    void OnParameterChanged(int slot, ParameterId parameter, int band) override;
    void OnRecordChanged(int slot) override;
    void OnModeChanged(int slot) override;
    void OnAnsweringChanged(int slot) override;
    void OnMembersChanged() override;
    void OnMemberAdded(int slot) override;
    void OnScanEnded() override;
    void OnStatus(int slot, const line::StatusReply& reply) override;
    void OnLineEvent(int event) override;
    void OnLineTaken() override { Follow(); }

private:
    struct Peer {
        std::string pending;
        // When the peer connected or last finished a message; when the
        // message now begun began (-1: none begun).
        std::int64_t lastMs = 0;
        std::int64_t begunMs = -1;
        bool spoke = false;
        bool watching = false;
        // A project send it asked for is under way.
        bool sending = false;
        // Scan requests waiting for the scan's end: their sequence values.
        std::vector<std::string> scans;
        // Messages waiting for the editor to be idle.
        std::deque<std::string> held;
    };

    void Stop();
    void OnConnected(int peer);
    void OnReceived(int peer, std::string_view bytes);
    void OnClosed(int peer);
    void Take(int peer, const std::string& message);
    // Answers what waits while the editor is idle.
    void TakeHeld(int peer);
    void Drop(int peer);
    void CheckPeers();
    void StartChecks();
    void Write(int peer, const std::string& json);
    void Broadcast(const std::string& json);
    void Notice(const std::string& json);
    void StartMonitor();
    void StopMonitorIfUnwatched();
    void SendFrames();
    std::string ScanReply(const std::string& seq) const;
    std::string PortText() const;

    CSystemSession& session_;
    ITimerService& timers_;
    ILocalSockets& sockets_;
    Peers kind_;
    std::unique_ptr<ILocalServer> server_;
    std::string line_;
    std::string problem_;
    std::map<int, Peer> peers_;
    ITimerService::Handle checks_ = 0;
    std::function<bool()> busy_;
    std::array<std::optional<line::StatusReply>, 16> status_{};
    // The line's frames for the peers that monitor it.
    std::unique_ptr<CLineMonitor> monitor_;
    ILineObserver* tap_ = nullptr;
    ITimerService::Handle frames_ = 0;
    // Gone with the service: a send that ends later answers nobody.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
