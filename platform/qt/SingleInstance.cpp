#include "platform/qt/SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

namespace {

constexpr int kConnectMs = 1000;
const QByteArray kRaise = QByteArrayLiteral("raise\n");

} // namespace

SingleInstance::SingleInstance(QString name) : name_(std::move(name))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::DefaultName()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QByteArray hash = QCryptographicHash::hash(config.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    return QStringLiteral("trx-editor-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

bool SingleInstance::AskRunningCopy()
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(kRaise);
    socket.waitForBytesWritten(kConnectMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::Acquire()
{
    if (server_)
        return true;
    if (AskRunningCopy())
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

void SingleInstance::OnConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->readAll().contains(kRaise.trimmed()))
                return;
            if (onRaise_)
                onRaise_();
            else
                raisePending_ = true;
        });
    }
}
