#include "app/HandOverQueue.h"

#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeTimers.h"
#include "platform/qt/SingleInstance.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Message boxes that stay open while `whileOpen` runs, as a modal loop
// would run posted work and socket reads meanwhile.
class ModalDialogs final : public IDialogs {
public:
    MessageResult MessageBox(const std::string& text, const std::string&, MessageButtons, MessageIcon) override
    {
        ++open;
        mostOpen = std::max(mostOpen, open);
        boxes.push_back(text);
        if (whileOpen)
            whileOpen();
        --open;
        return MessageResult::No;
    }
    MessageResult DetailedMessageBox(const std::string& text, const std::string&, const std::string& caption,
                                     MessageButtons buttons, MessageIcon icon) override
    {
        return MessageBox(text, caption, buttons, icon);
    }
    std::optional<std::string> OpenFile(const std::string& filter, const std::string& ext,
                                        const std::string& folder) override
    {
        ++open;
        if (whileOpen)
            whileOpen();
        --open;
        return fake.OpenFile(filter, ext, folder);
    }
    std::optional<std::string> SaveFile(const std::string& f, const std::string& e, const std::string& n,
                                        const std::string& folder) override
    {
        return fake.SaveFile(f, e, n, folder);
    }
    void About(const AboutInfo& info) override { fake.About(info); }
    bool Configuration(PortConfiguration& configuration) override { return fake.Configuration(configuration); }
    std::unique_ptr<IProgressDialog> CreateProgressDialog() override { return fake.CreateProgressDialog(); }

    std::function<void()> whileOpen;
    int open = 0;
    int mostOpen = 0;
    std::vector<std::string> boxes;
    FakeDialogs fake;
};

struct HandOvers : testing::Test {
    HandOvers()
    {
        queue.SetHandler([this](const std::string& file) {
            ++depth;
            deepest = std::max(deepest, depth);
            opened.push_back(file);
            // Opening asks first, as the editor does about unsaved changes.
            queue.Dialogs().MessageBox("Save changes to the current Project?", "", MessageButtons::YesNo,
                                       MessageIcon::Exclamation);
            --depth;
        });
    }

    FakeTimerService timers;
    ModalDialogs dialogs;
    CHandOverQueue queue{dialogs, timers};
    std::vector<std::string> opened;
    int depth = 0;
    int deepest = 0;
};

// Each hand-over arrives while the box of the one before is open: they are
// opened one after another, each box closed before the next one shows.
TEST_F(HandOvers, FiftyArrivingDuringOpenBoxesAreOpenedOneAfterAnotherWithOneBoxAtATime)
{
    int sent = 0;
    dialogs.whileOpen = [&] {
        if (sent < 50)
            queue.Offer("/shows/" + std::to_string(sent++) + ".ksy");
        timers.RunPosted();
    };
    queue.Offer("/shows/first.ksy");
    timers.RunPosted();
    ASSERT_EQ(opened.size(), 51u);
    EXPECT_EQ(opened.front(), "/shows/first.ksy");
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(opened[static_cast<std::size_t>(i) + 1], "/shows/" + std::to_string(i) + ".ksy");
    EXPECT_EQ(dialogs.mostOpen, 1);
    EXPECT_EQ(deepest, 1);
    EXPECT_FALSE(queue.Held());
}

// Many arriving during one box (copies started together): every one waits
// and is opened in turn once the box is closed, one box at a time.
TEST_F(HandOvers, WhileADialogIsOpenEveryFileWaitsAndIsOpenedInTurnAfterIt)
{
    dialogs.whileOpen = [&] {
        for (int i = 0; i < 50; ++i) {
            queue.Offer("/shows/" + std::to_string(i) + ".ksy");
            timers.RunPosted();
        }
        EXPECT_TRUE(queue.Busy());
        EXPECT_TRUE(opened.empty());
        dialogs.whileOpen = nullptr;
    };
    // A file dialog the user opened, not one of ours.
    EXPECT_FALSE(queue.Dialogs().OpenFile("Show (*.ksy)|*.ksy||", "ksy"));
    EXPECT_EQ(queue.Held(), "/shows/49.ksy");
    EXPECT_EQ(queue.Waiting(), 50u);
    timers.RunPosted();
    std::vector<std::string> all;
    for (int i = 0; i < 50; ++i)
        all.push_back("/shows/" + std::to_string(i) + ".ksy");
    EXPECT_EQ(opened, all);
    EXPECT_EQ(dialogs.mostOpen, 1);
}

// A transfer's dialog returns at once but is open until the transfer ends.
TEST_F(HandOvers, ATransferHoldsThemInTurnUntilItsDialogCloses)
{
    auto progress = queue.Dialogs().CreateProgressDialog();
    progress->Open();
    queue.Offer("/shows/a.ksy");
    queue.Offer("/shows/b.ksy");
    timers.RunPosted();
    EXPECT_TRUE(opened.empty());
    progress->End(0);
    timers.RunPosted();
    EXPECT_EQ(opened, (std::vector<std::string>{"/shows/a.ksy", "/shows/b.ksy"}));
    // Gone with a dialog open: what it held back still gets its turn.
    progress->Open();
    queue.Offer("/shows/c.ksy");
    progress.reset();
    timers.RunPosted();
    EXPECT_EQ(opened.back(), "/shows/c.ksy");
}

// Through the real socket: fifty later copies, each started while the box
// the one before caused is open. Each box runs the event loop, as a modal
// one does; every hand-over is opened, one after another.
TEST_F(HandOvers, FiftyLaterCopiesThroughTheSocketGetOneBoxAtATime)
{
    SingleInstance first(QStringLiteral("trx-test-handover-%1").arg(::getpid()));
    ASSERT_TRUE(first.Acquire());
    first.SetOpenRequest([this](const QString& file) { queue.Offer(file.toStdString()); });
    int started = 0;
    dialogs.whileOpen = [&] {
        if (started < 50) {
            const std::string file = "/shows/" + std::to_string(started++) + ".ksy";
            SingleInstance later(first.Name());
            ASSERT_FALSE(later.Acquire(QString::fromStdString(file)));
            // The box stays open until its hand-over has come in and is held.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (queue.Held() != file && std::chrono::steady_clock::now() < until) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                timers.RunPosted();
            }
            EXPECT_EQ(queue.Held(), file);
        }
        timers.RunPosted();
    };
    queue.Offer("/shows/first.ksy");
    timers.RunPosted();
    ASSERT_EQ(opened.size(), 51u);
    EXPECT_EQ(opened.back(), "/shows/49.ksy");
    EXPECT_EQ(dialogs.mostOpen, 1);
    EXPECT_EQ(deepest, 1);
}

} // namespace
