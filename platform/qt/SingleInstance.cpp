#include "platform/qt/SingleInstance.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <memory>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kConnectMs = 1000;
const QByteArray kRaise = QByteArrayLiteral("raise\n");
// "open " and the file's path, ended by a NUL: a path may hold a line break,
// never a NUL.
const QByteArray kOpen = QByteArrayLiteral("open ");

} // namespace

SingleInstance::SingleInstance(QString name) : name_(std::move(name))
{
}

SingleInstance::~SingleInstance() = default;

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

bool SingleInstance::AskRunningCopy(const QString& file)
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(kRaise);
    if (!file.isEmpty())
        socket.write(kOpen + QFile::encodeName(file) + '\0');
    socket.waitForBytesWritten(kConnectMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::Acquire(const QString& file)
{
    if (server_)
        return true;
    if (AskRunningCopy(file))
        return false;
    // Nobody answered: whatever socket file is there is stale.
    QLocalServer::removeServer(name_);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name_)) {
        // Without the socket this copy still runs; it just cannot be found.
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
        // What a copy sent may arrive in pieces: it is taken as it completes.
        auto received = std::make_shared<QByteArray>();
        auto raised = std::make_shared<bool>(false);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, received, raised] {
            received->append(socket->readAll());
            Take(*received, *raised);
        });
    }
}

void SingleInstance::Take(QByteArray& received, bool& raised)
{
    if (!raised && received.startsWith(kRaise)) {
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
