// What another copy sends reaches the running copy's hand-over socket: the
// real server with its peer check, its greeting, its limits and its reading
// of the requests, through a real local socket of this process.
//
// Byte 0 sets how the bytes travel: bits 0-5 the size of each piece written
// before the socket is read again, 1 to 64 (times 16 with bit 6); bit 7: the
// peer stays connected after its last piece until the server has read it.
// The rest is what the peer sends.
#include "platform/qt/SingleInstance.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <unistd.h>

namespace {

SingleInstance* server = nullptr;
int raised = 0;
QStringList opened;

void Pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "trx-fuzz-handover";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's thread storage is gone before statics are.
    new QCoreApplication(argc, argv);
    server = new SingleInstance(QStringLiteral("trx-fuzz-handover-%1").arg(::getpid()));
    if (!server->Acquire() || !server->Listening())
        std::abort();
    server->SetRaiseRequest([] { ++raised; });
    server->SetOpenRequest([](const QString& file) {
        // A request is never empty and never longer than a message may be.
        if (file.isEmpty() || file.size() > SingleInstance::kMaxMessageBytes)
            std::abort();
        opened << file;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t piece = (1u + (data[0] & 63u)) * ((data[0] & 64u) != 0 ? 16u : 1u);
    const bool stay = (data[0] & 128u) != 0;
    std::span<const std::uint8_t> bytes(data + 1, size - 1);

    raised = 0;
    opened.clear();
    QLocalSocket peer;
    peer.connectToServer(server->Path());
    if (!peer.waitForConnected(1000))
        std::abort();
    while (!bytes.empty() && peer.state() == QLocalSocket::ConnectedState) {
        const std::size_t n = std::min(piece, bytes.size());
        peer.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(n));
        peer.flush();
        bytes = bytes.subspan(n);
        Pump();
    }
    for (int round = 0; stay && round < 4; ++round)
        Pump();
    peer.abort();
    Pump();
    Pump();
    // One raise per connection at most.
    if (raised > 1)
        std::abort();
    return 0;
}
