#include "platform/qt/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <utility>

namespace {

// The running copy greets whoever connects, so that a copy can tell it from
// anything else listening there.
const QByteArray kHello = QByteArrayLiteral("trx-editor\n");
const QByteArray kRaise = QByteArrayLiteral("raise\n");
// "open " and the file's path, ended by a NUL: a path may hold a line break,
// never a NUL.
const QByteArray kOpen = QByteArrayLiteral("open ");

std::optional<uid_t> PeerUser(qintptr descriptor)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (descriptor < 0 || ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::nullopt;
    return peer.uid;
}

// A folder that is the user's own, not a link, and closed to everyone else.
bool IsPrivateFolder(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0;
}

void Drop(QLocalSocket* socket)
{
    socket->abort();
    socket->deleteLater();
}

} // namespace

SingleInstance::SingleInstance(QString name, uid_t peerUser) : name_(std::move(name)), peerUser_(peerUser)
{
    if (name_.contains(QLatin1Char('/'))) {
        path_ = name_;
    } else {
        const QString folder = RuntimeFolder();
        if (!folder.isEmpty())
            path_ = QDir(folder).filePath(name_);
    }
}

SingleInstance::~SingleInstance()
{
    server_.reset();
    CloseLock();
}

QString SingleInstance::DefaultName(const QString& line)
{
    const auto hashOf = [](const QString& text) {
        return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    };
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QString name = QStringLiteral("trx-editor-%1-%2").arg(::getuid()).arg(hashOf(config));
    if (!line.isEmpty())
        name += QLatin1Char('-') + hashOf(line);
    return name;
}

QString SingleInstance::RuntimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && IsPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    // Made by whoever comes first: if someone else made it, or put a link
    // there, it fails the check and is not used.
    const QByteArray own =
        QFile::encodeName(QDir(QDir::tempPath()).filePath(QStringLiteral("trx-editor-%1").arg(::getuid())));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return IsPrivateFolder(own) ? QFile::decodeName(own) : QString();
}

SingleInstance::Answer SingleInstance::AskRunningCopy(const QString& file, int greetingMs)
{
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(kPeerMs))
        return Answer::NoOne;
    // Whoever listens there must be this user and must greet as the editor.
    if (PeerUser(socket.socketDescriptor()) != peerUser_) {
        notice_ = QStringLiteral("the hand-over socket %1 is held by another user").arg(path_);
        return Answer::NotOurs;
    }
    // Waited for in an event loop of its own, so that a running copy in this
    // very process (as in tests) can answer too.
    QByteArray hello;
    bool gone = false;
    QEventLoop wait;
    QTimer::singleShot(greetingMs, &wait, &QEventLoop::quit);
    const auto read = [&] {
        hello.append(socket.read(kHello.size() - hello.size()));
        if (hello.size() >= kHello.size() || !kHello.startsWith(hello))
            wait.quit();
    };
    QObject::connect(&socket, &QLocalSocket::readyRead, &wait, read);
    QObject::connect(&socket, &QLocalSocket::disconnected, &wait, [&] {
        gone = true;
        wait.quit();
    });
    if (socket.bytesAvailable() > 0)
        read();
    if (hello.size() < kHello.size() && kHello.startsWith(hello))
        wait.exec();
    if (hello.isEmpty())
        return gone || socket.state() != QLocalSocket::ConnectedState ? Answer::Gone : Answer::Silent;
    if (hello != kHello) {
        notice_ = QStringLiteral("the hand-over socket %1 is held by a program that is not the editor").arg(path_);
        return Answer::NotOurs;
    }
    socket.write(kRaise);
    if (!file.isEmpty())
        socket.write(kOpen + QFile::encodeName(file) + '\0');
    socket.waitForBytesWritten(kPeerMs);
    socket.disconnectFromServer();
    return Answer::Handed;
}

bool SingleInstance::OpenLock()
{
    if (lock_ >= 0)
        return true;
    // Never through a link, never blocking on a pipe someone put there.
    const QByteArray place = QFile::encodeName(LockPath());
    const int fd = ::open(place.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        ::close(fd);
        return false;
    }
    lock_ = fd;
    return true;
}

void SingleInstance::CloseLock()
{
    // The file stays: removing it would let two copies lock two files.
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
}

bool SingleInstance::Acquire(const QString& file)
{
    if (server_)
        return true;
    if (path_.isEmpty()) {
        notice_ = QStringLiteral("there is no private folder for the hand-over socket");
        return true;
    }
    if (!OpenLock()) {
        notice_ = QStringLiteral("the hand-over lock %1 could not be opened").arg(LockPath());
        return true;
    }
    QElapsedTimer waited;
    waited.start();
    constexpr int kHangUps = 3;
    int hungUp = 0;
    for (;;) {
        const bool holder = ::flock(lock_, LOCK_EX | LOCK_NB) == 0;
        const int left = std::max(0, holderMs_ - static_cast<int>(waited.elapsed()));
        const Answer answer = AskRunningCopy(file, holder ? kGreetingMs : left);
        if (answer == Answer::Handed) {
            CloseLock();
            return false;
        }
        if (holder && answer == Answer::NoOne)
            return Listen();
        if (holder || answer == Answer::NotOurs) {
            // Something else listens there: it stays, and is not told anything.
            if (notice_.isEmpty())
                notice_ =
                    QStringLiteral("the hand-over socket %1 is held by a program that is not the editor").arg(path_);
            CloseLock();
            return true;
        }
        // A holder that hangs up unheard again and again refuses this copy;
        // once is a holder that has just ended.
        if (answer == Answer::Gone && ++hungUp >= kHangUps) {
            notice_ = QStringLiteral("the copy of the editor holding %1 refuses the hand-over").arg(LockPath());
            CloseLock();
            return true;
        }
        if (waited.elapsed() >= holderMs_) {
            notice_ = QStringLiteral("the copy of the editor holding %1 does not answer").arg(LockPath());
            CloseLock();
            return true;
        }
        // The holder is between taking the lock and listening, or has just
        // ended and lets go of the lock.
        ::poll(nullptr, 0, 10);
    }
}

bool SingleInstance::Listen()
{
    // This copy holds the lock and nobody answered: a socket file there was
    // left by a copy that ended without removing it. Anything else in its
    // place is not ours to remove.
    const QByteArray place = QFile::encodeName(path_);
    struct stat info {};
    if (::lstat(place.constData(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) {
            notice_ = QStringLiteral("%1 is in the place of the hand-over socket").arg(path_);
            CloseLock();
            return true;
        }
        ::unlink(place.constData());
    }
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path_)) {
        // Without the socket this copy still runs; it just cannot be found.
        notice_ = QStringLiteral("the hand-over socket %1 could not be made").arg(path_);
        CloseLock();
        return true;
    }
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] { OnConnection(); });
    server_ = std::move(server);
    return true;
}

void SingleInstance::SetRaiseRequest(RaiseRequest onRaise)
{
    onRaise_ = std::move(onRaise);
    if (raisePending_ && onRaise_) {
        raisePending_ = false;
        onRaise_();
    }
}

void SingleInstance::SetOpenRequest(OpenRequest onOpen)
{
    onOpen_ = std::move(onOpen);
    if (!onOpen_)
        return;
    const QStringList pending = std::exchange(openPending_, {});
    for (const QString& file : pending)
        onOpen_(file);
}

void SingleInstance::OnConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (PeerUser(socket->socketDescriptor()) != peerUser_) {
            Drop(socket);
            continue;
        }
        socket->write(kHello);
        // A peer gets a second for its say; one that idles or floods is dropped.
        if (peerDeadline_) {
            // Whoever holds the drop may run it after the socket is gone.
            peerDeadline_(*socket, [peer = QPointer<QLocalSocket>(socket)] {
                if (peer)
                    Drop(peer);
            });
        } else {
            QTimer::singleShot(kPeerMs, socket, [socket] { Drop(socket); });
        }
        auto received = std::make_shared<QByteArray>();
        auto raised = std::make_shared<bool>(false);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, received, raised] {
            received->append(socket->read(kMaxMessageBytes + 1 - received->size()));
            if (received->size() > kMaxMessageBytes) {
                Drop(socket);
                return;
            }
            Take(*socket, *received, *raised);
        });
    }
}

void SingleInstance::Take(QLocalSocket& socket, QByteArray& received, bool& raised)
{
    if (!raised && received.size() >= kRaise.size()) {
        if (!received.startsWith(kRaise)) {
            Drop(&socket);
            return;
        }
        raised = true;
        received.remove(0, kRaise.size());
        if (onRaise_)
            onRaise_();
        else
            raisePending_ = true;
    }
    for (qsizetype end = received.indexOf('\0'); raised && end >= 0; end = received.indexOf('\0')) {
        const QByteArray message = received.left(end);
        received.remove(0, end + 1);
        if (!message.startsWith(kOpen) || message.size() == kOpen.size())
            continue;
        const QString file = QFile::decodeName(message.mid(kOpen.size()));
        if (onOpen_)
            onOpen_(file);
        else
            openPending_ << file;
    }
}
