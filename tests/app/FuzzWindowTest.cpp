// The fuzz targets' main windows are made one after another in one process,
// each in the screen pixels the one before handed on: a window made after
// one that was left in every state an input can leave (a scan done, edits
// with LINK, undo and A/B, the line monitor open, the line lost and back,
// another page shown, message boxes) must see, paint and send what a window
// made first does, so that a finding reproduces from its input alone.
#include "fuzz/FuzzConsole.h"
#include "tools/linesim/LineSimulator.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr int kStepMs = 5;

// The simulated loudspeakers answer on the window's line.
struct SimulatedLine {
    CLineSimulator sim;
    FuzzConsole& fuzz;

    SimulatedLine(FuzzConsole& window, int count) : sim(Options(count)), fuzz(window)
    {
        sim.SetOutput([this](std::span<const std::uint8_t> bytes) { fuzz.line.Send(bytes); });
        fuzz.line.SetResponder([this](std::span<const std::uint8_t> bytes) { sim.Feed(bytes); });
    }
    ~SimulatedLine() { fuzz.line.SetResponder({}); }
    SimulatedLine(const SimulatedLine&) = delete;
    SimulatedLine& operator=(const SimulatedLine&) = delete;

    static SimOptions Options(int count)
    {
        SimOptions options;
        options.count = count;
        return options;
    }

    void Run(int ms)
    {
        for (int t = 0; t < ms; t += kStepMs) {
            sim.SetTime(fuzz.timers.NowMs());
            fuzz.timers.Advance(kStepMs);
        }
    }

    void Scan()
    {
        fuzz.console->PressScan();
        Run(FuzzConsole::kScanMs);
    }
};

// Plays the actions in `bytes` as the line target's user does.
void Play(FuzzConsole& fuzz, std::initializer_list<std::uint8_t> bytes)
{
    const std::vector<std::uint8_t> script(bytes);
    std::span<const std::uint8_t> input(script);
    while (!input.empty())
        fuzz.PlayAction(input);
}

// Drags edit control `id` of the edit page up by `dy` pixels, as one step.
void DragEdit(FuzzConsole& fuzz, int id, int dy)
{
    CEditPanel& page = fuzz.console->EditPanel();
    const CControl* control = page.Control(id);
    ASSERT_NE(control, nullptr);
    const Rect r = control->GetRect();
    const int x = page.GetLeft() + (r.left + r.right) / 2;
    const int y = page.GetTop() + (r.top + r.bottom) / 2;
    fuzz.console->OnLButtonDown(kMouseLeft, x, y);
    fuzz.console->OnMouseMove(kMouseLeft, x, y - dy);
    fuzz.console->OnLButtonUp(0, x, y - dy);
    fuzz.timers.Advance(kStepMs);
}

// A window left with as much of its own state as an input can leave.
void LeaveEverythingChanged(FuzzConsole& fuzz)
{
    fuzz.console->LineMonitor().Open();
    SimulatedLine line(fuzz, 3);
    line.Scan();
    // Edits, LINK, A/B, undo, clicks, keys and drags anywhere.
    DragEdit(fuzz, CEditPanel::kIdLevel, 30);
    fuzz.ClickSystem(kIdLink);
    DragEdit(fuzz, CEditPanel::kIdFirstBandGain + 2, -20);
    fuzz.console->CompareAB();
    DragEdit(fuzz, CEditPanel::kIdThreshold, 15);
    Play(fuzz, {1, 1, 3, 0x88, 0, 0xD0, 0, 2, 5, 0x88, 6, 0, 5, 3, 'x', 4, 2, 1, 0x88, 7, 200});
    // The line lost and back, with an edit meanwhile.
    fuzz.line.Unplug();
    line.Run(1500);
    DragEdit(fuzz, CEditPanel::kIdLevel, -10);
    fuzz.line.Plug();
    line.Run(1100);
    // A box: a project file that is not there.
    fuzz.dialogs.messageAnswers = {MessageResult::No};
    fuzz.console->OpenProject("/nonexistent/trx-fuzz-window-test.ksy");
    DragEdit(fuzz, CEditPanel::kIdFirstBandGain, 25);
    fuzz.console->Undo();
    fuzz.console->SystemPanel().PageSelector().SetValue(static_cast<float>(kPageInfo));
    line.Run(2 * CConsole::kStatusPollMs);
}

// What a window shows, sends and says through a short use of its own.
struct Seen {
    std::vector<std::vector<std::uint32_t>> pages;
    std::vector<std::uint8_t> written;
    std::vector<std::string> messages;
    std::string title;
};

std::vector<std::uint32_t> Pixels(const Bitmap& screen)
{
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(screen.Width() * screen.Height()));
    for (int y = 0; y < screen.Height(); ++y) {
        for (int x = 0; x < screen.Width(); ++x)
            pixels.push_back(static_cast<std::uint32_t>(screen.Pixel(x, y)));
    }
    return pixels;
}

Seen ShortUse(FuzzConsole& fuzz)
{
    Seen seen;
    seen.pages.push_back(Pixels(fuzz.host.Screen()));
    {
        SimulatedLine line(fuzz, 2);
        line.Scan();
        Play(fuzz, {1, 1, 3, 0x88, 0, 0xE0, 0, 2, 4, 0x88, 6, 2});
        line.Run(3 * CConsole::kStatusPollMs);
        for (const int page : {kPageStatus, kPageInfo, kPageEdit}) {
            fuzz.console->SystemPanel().PageSelector().SetValue(static_cast<float>(page));
            seen.pages.push_back(Pixels(fuzz.host.Screen()));
        }
        fuzz.host.PaintAll();
        seen.pages.push_back(Pixels(fuzz.host.Screen()));
    }
    seen.title = fuzz.host.Title();
    for (const FakeDialogs::Message& message : fuzz.dialogs.messages)
        seen.messages.push_back(message.caption + ": " + message.text);
    fuzz.host.Close();
    seen.written = fuzz.line.TakeWritten();
    return seen;
}

} // namespace

TEST(FuzzWindow, AWindowAfterABusyOneSeesPaintsAndSendsWhatAFreshOneDoes)
{
    FuzzWindowParts first;
    Seen fresh;
    {
        FuzzConsole window(first);
        fresh = ShortUse(window);
    }
    ASSERT_FALSE(fresh.written.empty());
    ASSERT_EQ(fresh.pages.size(), 5u);

    FuzzWindowParts parts;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            FuzzConsole busy(parts);
            LeaveEverythingChanged(busy);
            // It got where it was meant to.
            EXPECT_EQ(busy.console->FoundCount(), 3);
            EXPECT_TRUE(busy.console->History().CanUndo() || busy.console->History().CanRedo());
            EXPECT_TRUE(busy.console->LineMonitor().IsOpen());
            EXPECT_EQ(busy.console->SystemPanel().Page(), kPageInfo);
            EXPECT_FALSE(busy.dialogs.messages.empty());
        }
        // The closed window handed its screen on, and the next takes it.
        ASSERT_FALSE(parts.screen.IsNull());
        FuzzConsole window(parts);
        EXPECT_TRUE(parts.screen.IsNull());
        const Seen again = ShortUse(window);
        EXPECT_EQ(again.title, fresh.title);
        EXPECT_EQ(again.messages, fresh.messages);
        EXPECT_EQ(again.written, fresh.written);
        ASSERT_EQ(again.pages.size(), fresh.pages.size());
        for (std::size_t i = 0; i < fresh.pages.size(); ++i)
            EXPECT_TRUE(again.pages[i] == fresh.pages[i]) << "screen " << i;
    }
}
