/*
 * Checks that a second copy of the editor hands its request over to the first through a local
 * socket, and that signals asking the process to end arrive as event loop callbacks. Acquire
 * returns false when a running copy took the request, and true when this copy should run, even if
 * it could not listen; Listening and Notice tell those two cases apart. Both ends live in this one
 * process, so the tests pump Qt events for messages to be delivered. Names carry a per-test word
 * so that tests do not meet on one socket.
 */
#include "platform/qt/SingleInstance.h"

#include "platform/qt/SignalCloser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The condition is tested before the clock, so one that already holds succeeds at once. After ten
// seconds the result is false, which makes a lost message a failed test and not a hang.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QString UniqueName(const char* what)
{
    // The process ID keeps test runs going on at the same time apart: "raise" in process 1234
    // gives trx-test-raise-1234.
    return QStringLiteral("trx-test-%1-%2").arg(QString::fromLatin1(what)).arg(::getpid());
}

TEST(SingleInstance, SecondCopyAsksTheFirstToRaiseAndStepsAside)
{
    SingleInstance first(UniqueName("raise"));
    ASSERT_TRUE(first.Acquire());
    int raised = 0;
    first.SetRaiseRequest([&] { ++raised; });

    SingleInstance second(first.Name());
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(PumpUntil([&] { return raised == 1; }));
}

TEST(SingleInstance, ASecondCopyStartedWithAProjectHandsItOver)
{
    SingleInstance first(UniqueName("open"));
    ASSERT_TRUE(first.Acquire());
    int raised = 0;
    QStringList opened;
    first.SetRaiseRequest([&] { ++raised; });
    first.SetOpenRequest([&](const QString& file) { opened << file; });

    // A path may hold anything but a NUL, a line break included.
    const QString odd = QStringLiteral("/tmp/show\nnight \u00e9t\u00e9.ksy");
    // Each later copy is destroyed before PumpUntil runs, so a message has to reach the first copy
    // even though its sender is gone.
    for (const QString& file : {QStringLiteral("/tmp/show.ksy"), odd}) {
        SingleInstance later(first.Name());
        EXPECT_FALSE(later.Acquire(file));
    }
    SingleInstance plain(first.Name());
    EXPECT_FALSE(plain.Acquire());
    // Every hand-over raises the window, with a file or without: two files and one plain start
    // make three, but only two entries in opened.
    EXPECT_TRUE(PumpUntil([&] { return raised == 3; }));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("/tmp/show.ksy"), odd}));
}

TEST(SingleInstance, ARaiseBeforeTheWindowExistsIsDeliveredLater)
{
    SingleInstance first(UniqueName("early"));
    ASSERT_TRUE(first.Acquire());
    SingleInstance second(first.Name());
    EXPECT_FALSE(second.Acquire());
    // Let the request arrive while nobody can act on it yet.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    int raised = 0;
    first.SetRaiseRequest([&] { ++raised; });
    // No events are processed after the callback is set, so SetRaiseRequest itself must deliver
    // the waiting request, and just once.
    EXPECT_EQ(raised, 1);
}

TEST(SingleInstance, SocketLeftByACrashedCopyDoesNotBlockTheNextStart)
{
    const QString name = UniqueName("stale");
    // This instance only supplies the path; it never acquires the name.
    const QByteArray path = QFile::encodeName(SingleInstance(name).Path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less leaves room for a terminating NUL, which the zeroed address already holds.
    ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    // bind creates the socket file and closing the descriptor does not remove it, which is the
    // state a crash leaves.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd); // bound, never listening, file left behind
    ASSERT_TRUE(QFile::exists(QFile::decodeName(path)));

    SingleInstance next(name);
    EXPECT_TRUE(next.Acquire());
    SingleInstance another(name);
    // Acquire also returns true for a copy that cannot listen, so only a refused further copy
    // proves that the stale file was replaced by a working socket.
    EXPECT_FALSE(another.Acquire());
}

TEST(SingleInstance, TheSocketLivesInAPrivateFolderOfTheUsersOwn)
{
    const QString folder = SingleInstance::RuntimeFolder();
    ASSERT_FALSE(folder.isEmpty());
    struct stat info {};
    // lstat does not follow links, so a link to a folder would fail the check below.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::getuid());
    // The mask keeps the rights of group and others: mode 0700 gives 0, while 0750 would give 050.
    EXPECT_EQ(info.st_mode & 077, 0u);
    EXPECT_EQ(SingleInstance(UniqueName("where")).Path(), QDir(folder).filePath(UniqueName("where")));
}

// A file, or a listener that is not the editor, in the socket's place: the
// new copy says so and runs as a first copy; what is there stays.
TEST(SingleInstance, APlaceTakenByAFileOrAStrangerLetsTheNewCopyStartOnItsOwn)
{
    SingleInstance byFile(UniqueName("file"));
    {
        // The inner block closes the file, so its bytes are on disk before Acquire looks at the
        // place.
        QFile squatter(byFile.Path());
        ASSERT_TRUE(squatter.open(QIODevice::WriteOnly));
        squatter.write("mine");
    }
    EXPECT_TRUE(byFile.Acquire(QStringLiteral("/home/user/private.ksy")));
    EXPECT_FALSE(byFile.Listening());
    EXPECT_TRUE(byFile.Notice().contains(byFile.Path())) << qPrintable(byFile.Notice());
    QFile left(byFile.Path());
    ASSERT_TRUE(left.open(QIODevice::ReadOnly));
    EXPECT_EQ(left.readAll(), QByteArray("mine"));
    left.remove();

    SingleInstance byStranger(UniqueName("stranger"));
    QLocalServer stranger;
    ASSERT_TRUE(stranger.listen(byStranger.Path()));
    QByteArray heard;
    // Answers each connection with a greeting that is not the editor's and gathers whatever is
    // sent back. Acquire must judge the greeting before it sends the project path.
    QObject::connect(&stranger, &QLocalServer::newConnection, [&] {
        QLocalSocket* peer = stranger.nextPendingConnection();
        peer->write("SSH-2.0-OpenSSH_9.2\r\n");
        QObject::connect(peer, &QLocalSocket::readyRead, [&heard, peer] { heard += peer->readAll(); });
    });
    EXPECT_TRUE(byStranger.Acquire(QStringLiteral("/home/user/private.ksy")));
    EXPECT_FALSE(byStranger.Listening());
    EXPECT_TRUE(byStranger.Notice().contains(QStringLiteral("not the editor"))) << qPrintable(byStranger.Notice());
    // Gives bytes that were already sent time to arrive, as an immediate check could miss them.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(heard, QByteArray()) << "the stranger learns nothing";
}

// Both ends check the other's user ID. Tests cannot be another user, so
// each end is told to expect someone else.
TEST(SingleInstance, APeerOfAnotherUserIsRefusedAtEitherEnd)
{
    // Any number other than the own user ID would do, since it is only compared and never used to
    // switch user.
    const uid_t someoneElse = ::getuid() + 1;
    {
        // The second argument is the user ID expected of the other end. Here the listening side
        // expects a stranger, so it turns away a genuine copy of the same user.
        SingleInstance first(UniqueName("server-side"), someoneElse);
        ASSERT_TRUE(first.Acquire());
        int raised = 0;
        QStringList opened;
        first.SetRaiseRequest([&] { ++raised; });
        first.SetOpenRequest([&](const QString& file) { opened << file; });
        SingleInstance later(first.Name());
        EXPECT_TRUE(later.Acquire(QStringLiteral("/tmp/show.ksy"))) << "refused, so it runs itself";
        EXPECT_FALSE(later.Notice().isEmpty());
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(raised, 0);
        EXPECT_TRUE(opened.isEmpty());
    }
    {
        SingleInstance first(UniqueName("client-side"));
        ASSERT_TRUE(first.Acquire());
        int raised = 0;
        first.SetRaiseRequest([&] { ++raised; });
        // Now the connecting side has the wrong expectation, and it must break off before sending
        // anything.
        SingleInstance later(first.Name(), someoneElse);
        EXPECT_TRUE(later.Acquire(QStringLiteral("/tmp/show.ksy")));
        EXPECT_TRUE(later.Notice().contains(QStringLiteral("another user"))) << qPrintable(later.Notice());
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(raised, 0) << "nothing was sent to it";
    }
}

// At most 64 KiB a message; a peer that sends more, or something else than
// a hand-over, is dropped without being heard.
TEST(SingleInstance, AnOversizedOrForeignMessageIsDropped)
{
    SingleInstance first(UniqueName("size"));
    ASSERT_TRUE(first.Acquire());
    int raised = 0;
    QStringList opened;
    first.SetRaiseRequest([&] { ++raised; });
    first.SetOpenRequest([&](const QString& file) { opened << file; });

    // True means that the peer was disconnected or a raise arrived; false means no connection, or
    // neither event in ten seconds. While raised stays 0, true can therefore only mean dropped.
    const auto send = [&](const QByteArray& bytes) {
        QLocalSocket peer;
        peer.connectToServer(first.Path());
        if (!peer.waitForConnected(1000))
            return false;
        peer.write(bytes);
        return PumpUntil([&] { return peer.state() == QLocalSocket::UnconnectedState || raised > 0; });
    };
    const qsizetype limit = SingleInstance::kMaxMessageBytes;
    // The text before the filler has 12 bytes and the NUL adds one, so this is 13 bytes over the
    // limit. Its beginning is well formed, so acting on the first line before the end has arrived
    // would show up as a raise.
    const QByteArray huge = "raise\nopen /" + QByteArray(limit, 'a') + '\0';
    EXPECT_TRUE(send(huge));
    EXPECT_TRUE(send("GET / HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(raised, 0);
    EXPECT_TRUE(opened.isEmpty());

    // Just within the limit it is taken.
    const QByteArray path = "/" + QByteArray(limit - 32, 'b');
    // 11 bytes of text, limit - 31 of path and the NUL make limit - 19 bytes.
    EXPECT_TRUE(send("raise\nopen " + path + '\0'));
    EXPECT_TRUE(PumpUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.value(0).size(), path.size());
}

TEST(SingleInstance, APeerThatSaysNothingInItsTimeIsDropped)
{
    SingleInstance first(UniqueName("silent"));
    std::vector<std::function<void()>> drops;
    // Collects the drop functions in place of a running timer, so the test decides when a peer's
    // time is up and needs no real wait.
    first.SetPeerDeadline([&](QLocalSocket&, std::function<void()> drop) { drops.push_back(std::move(drop)); });
    ASSERT_TRUE(first.Acquire());
    int raised = 0;
    first.SetRaiseRequest([&] { ++raised; });

    QLocalSocket silent;
    silent.connectToServer(first.Path());
    ASSERT_TRUE(silent.waitForConnected(1000));
    // Waits for both the deadline and the greeting: the listening side speaks first, before the
    // peer has sent a byte.
    ASSERT_TRUE(PumpUntil([&] { return drops.size() == 1 && silent.bytesAvailable() > 0; }));
    // Greeted, it stays connected for as long as its time runs ...
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(silent.state(), QLocalSocket::ConnectedState);
    // ... and is dropped when it is up, having said nothing.
    drops.front()();
    EXPECT_TRUE(PumpUntil([&] { return silent.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(raised, 0);

    // A drop that comes after the peer left does nothing, and the next copy
    // is heard as ever.
    drops.front()();
    SingleInstance second(UniqueName("silent"));
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(PumpUntil([&] { return raised == 1; }));
    // Each connection gets a drop of its own, the silent peer's and the second copy's. Calling the
    // old one twice did not touch the newer connection.
    ASSERT_EQ(drops.size(), 2u);
}

TEST(SingleInstance, DefaultNameIsPerUser)
{
    EXPECT_TRUE(SingleInstance::DefaultName().startsWith(QStringLiteral("trx-editor-%1-").arg(::getuid())));
}

TEST(SingleInstance, ACopyForAnotherLineRunsBesideTheFirst)
{
    const QString first = SingleInstance::DefaultName(QStringLiteral("socket://127.0.0.1:4001"));
    const QString second = SingleInstance::DefaultName(QStringLiteral("socket://127.0.0.1:4002"));
    EXPECT_TRUE(first.startsWith(SingleInstance::DefaultName() + QLatin1Char('-')));
    EXPECT_NE(first, second);
    // The same line must give the same name in every copy, or two copies would never find each
    // other.
    EXPECT_EQ(first, SingleInstance::DefaultName(QStringLiteral("socket://127.0.0.1:4001")));
    // The suffix keeps these sockets apart from those of an editor really running on such a line.
    SingleInstance one(first + QStringLiteral("-test"));
    SingleInstance other(second + QStringLiteral("-test"));
    SingleInstance again(first + QStringLiteral("-test"));
    EXPECT_TRUE(one.Acquire());
    EXPECT_TRUE(other.Acquire()) << "another line: a window of its own";
    EXPECT_FALSE(again.Acquire()) << "the same line: handed over";
}

TEST(SignalCloser, TerminationSignalsArriveOnTheEventLoop)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        int calls = 0;
        // A new closer is made for each signal, so the handlers must also install again after an
        // earlier closer is gone.
        const SignalCloser closer([&] { ++calls; });
        // Without an installed handler, the signal raised next would end the whole test program,
        // so this has to be an ASSERT.
        ASSERT_TRUE(closer.IsActive());
        ASSERT_EQ(::raise(signal), 0);
        EXPECT_TRUE(PumpUntil([&] { return calls == 1; })) << signal;
    }
}

// Signals that come faster than the loop reads them fill the pipe; the
// handler's failing write must leave errno of the interrupted code alone,
// and the loop still sees one close request.
TEST(SignalCloser, ASignalNeverChangesErrnoEvenWhenThePipeIsFull)
{
    int calls = 0;
    const SignalCloser closer([&] { ++calls; });
    ASSERT_TRUE(closer.IsActive());
    // No events are processed inside the loop, so nothing empties the pipe between signals. raise
    // returns only after the handler has run, so errno can be checked right away.
    for (int i = 0; i < 2000; ++i) {
        errno = EDOM;
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(errno, EDOM) << "after signal " << i;
    }
    // Signals may merge into fewer calls, so the exact count is left open.
    EXPECT_TRUE(PumpUntil([&] { return calls >= 1; }));
}

} // namespace
