#include "platform/qt/SingleInstance.h"

#include "platform/qt/SignalCloser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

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
    for (const QString& file : {QStringLiteral("/tmp/show.ksy"), odd}) {
        SingleInstance later(first.Name());
        EXPECT_FALSE(later.Acquire(file));
    }
    SingleInstance plain(first.Name());
    EXPECT_FALSE(plain.Acquire());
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
    EXPECT_EQ(raised, 1);
}

TEST(SingleInstance, SocketLeftByACrashedCopyDoesNotBlockTheNextStart)
{
    const QString name = UniqueName("stale");
    const QByteArray path = QFile::encodeName(QDir(QDir::tempPath()).filePath(name));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd); // bound, never listening, file left behind
    ASSERT_TRUE(QFile::exists(QFile::decodeName(path)));

    SingleInstance next(name);
    EXPECT_TRUE(next.Acquire());
    SingleInstance another(name);
    EXPECT_FALSE(another.Acquire());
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
    EXPECT_EQ(first, SingleInstance::DefaultName(QStringLiteral("socket://127.0.0.1:4001")));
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
        const SignalCloser closer([&] { ++calls; });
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
    for (int i = 0; i < 2000; ++i) {
        errno = EDOM;
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(errno, EDOM) << "after signal " << i;
    }
    EXPECT_TRUE(PumpUntil([&] { return calls >= 1; }));
}

} // namespace
