#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

class QLocalServer;
class QLocalSocket;

// One running copy per user and settings folder. The running copy holds a
// lock file beside a local socket, in a folder only the user can enter, for
// as long as it runs, and listens on the socket; a later copy connects,
// makes sure it is talking to this user's own editor, asks it to come to the
// front (and to open the project it was started with) and steps aside. Only
// the copy that takes the lock may listen, so copies started at the same
// moment find one another; a socket is cleared only while its lock is free
// (a crashed copy's). Both ends check the other end's user ID and refuse
// anyone else.
class SingleInstance {
public:
    // What the first copy does when another one asks for it.
    using RaiseRequest = std::function<void()>;
    // What the first copy does with a project another copy was started with.
    using OpenRequest = std::function<void(const QString& file)>;

    // The most a copy may send; a peer that sends more is dropped.
    static constexpr qsizetype kMaxMessageBytes = 64 * 1024;
    // A peer that has not said anything useful by then is dropped.
    static constexpr int kPeerMs = 1000;
    // How long a copy that took the lock waits for the greeting of whatever
    // listens on the socket: no running copy holds the place, so nothing
    // there is known to be the editor.
    static constexpr int kGreetingMs = 500;
    // How long a copy waits for the copy that holds the lock to listen and
    // greet: that one is alive, and may itself be starting up on a busy
    // machine, its event loop not yet running.
    static constexpr int kHolderMs = 10000;

    // `name` is a socket path, or a bare name placed in RuntimeFolder().
    // `peerUser` is the user ID the other end must have: this user's own
    // except in tests of the check.
    explicit SingleInstance(QString name = DefaultName(QString()), uid_t peerUser = ::getuid());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this copy is the one that runs; false when another copy was
    // found and asked to raise itself and to open `file` (when not empty).
    // When the socket's place is held by something that is not this user's
    // live editor, this copy runs too, without being found, and Notice()
    // says why.
    bool Acquire(const QString& file = {});
    void SetRaiseRequest(RaiseRequest onRaise);
    void SetOpenRequest(OpenRequest onOpen);
    // Starts a peer's time for its say: `drop` is to run after kPeerMs
    // unless the peer is gone by then. A single-shot timer on the peer's
    // socket unless set otherwise (a test holds the drops and runs them).
    using PeerDeadline = std::function<void(QLocalSocket& peer, std::function<void()> drop)>;
    void SetPeerDeadline(PeerDeadline deadline) { peerDeadline_ = std::move(deadline); }
    // In place of kHolderMs (a test of a holder that never answers).
    void SetHolderWait(int ms) { holderMs_ = ms; }

    // Why this copy runs on its own although it could not take the socket;
    // empty when it did or when it handed over.
    const QString& Notice() const { return notice_; }
    // True while this copy listens for later ones.
    bool Listening() const { return server_ != nullptr; }

    // "trx-editor-<uid>-<hash of the settings folder>": copies with private
    // settings folders (the demo's) do not see each other. A copy started
    // for one line (`line`, its --port) adds "-<hash of the line>": a copy
    // for another line opens a window of its own.
    static QString DefaultName(const QString& line = {});
    // $XDG_RUNTIME_DIR when it is the user's own private folder, else
    // <temp>/trx-editor-<uid>, made with mode 0700 and checked to be the
    // user's own folder and not a link; empty when neither can be had.
    static QString RuntimeFolder();
    const QString& Name() const { return name_; }
    // The socket's path; empty when there is no private folder for it.
    const QString& Path() const { return path_; }
    // The lock file beside it, which the running copy holds (flock).
    QString LockPath() const { return path_.isEmpty() ? QString() : path_ + QStringLiteral(".lock"); }

private:
    // NoOne: nothing listens; Gone: hung up without a greeting; Silent: no
    // greeting in the time given.
    enum class Answer { NoOne, Handed, NotOurs, Gone, Silent };
    Answer AskRunningCopy(const QString& file, int greetingMs);
    bool OpenLock();
    void CloseLock();
    // Listens once this copy holds the lock; true either way (the copy runs).
    bool Listen();
    void OnConnection();
    void Take(QLocalSocket& socket, QByteArray& received, bool& raised);

    QString name_;
    QString path_;
    uid_t peerUser_;
    QString notice_;
    int holderMs_ = kHolderMs;
    // Held from taking the place to the end; closed after the server, whose
    // closing removes the socket file while the place is still this copy's.
    int lock_ = -1;
    std::unique_ptr<QLocalServer> server_;
    RaiseRequest onRaise_;
    OpenRequest onOpen_;
    PeerDeadline peerDeadline_;
    bool raisePending_ = false;
    QStringList openPending_;
};
