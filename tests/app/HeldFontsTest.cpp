// Main windows made one after another in one process with the program's
// faces held (as the fuzz targets make one per input) must be what a window
// made with freshly registered faces is: the same pixels, the same bytes on
// the line, no "Font non presente!!" box.
#include "app/Console.h"
#include "platform/Fonts.h"
#include "platform/fake/FakePlatform.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// What a window shows and sends from its start until the logo has gone,
// with the edit page, the device list and the information page painted.
struct Seen {
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint8_t> written;
    std::vector<std::string> messages;
    std::string title;
};

Seen RunWindow()
{
    FakePlatform fake;
    auto console = std::make_unique<CConsole>(fake.platform);
    fake.host.SetClient(console.get());
    EXPECT_EQ(console->Create(fake.host), 0);
    fake.timers.Advance(CConsole::kLogoMs);
    Seen seen;
    for (const int page : {kPageStatus, kPageInfo, kPageEdit}) {
        console->SystemPanel().PageSelector().SetValue(static_cast<float>(page));
        fake.host.PaintAll();
        const Bitmap& screen = fake.host.Screen();
        for (int y = 0; y < screen.Height(); ++y) {
            for (int x = 0; x < screen.Width(); ++x)
                seen.pixels.push_back(static_cast<std::uint32_t>(screen.Pixel(x, y)));
        }
    }
    fake.host.Close();
    seen.written = fake.ports.Port(1).TakeWritten();
    for (const FakeDialogs::Message& message : fake.dialogs.messages)
        seen.messages.push_back(message.text);
    seen.title = fake.host.Title();
    return seen;
}

} // namespace

TEST(HeldFonts, WindowsAfterTheFirstSeeAndSendWhatAFreshOneDoes)
{
    ASSERT_TRUE(fonts::ProgramFontsLoaded()); // the test main registers them
    // The first window removes the faces as it closes, as the editor does.
    const Seen fresh = RunWindow();
    EXPECT_FALSE(fonts::ProgramFontsLoaded());
    EXPECT_TRUE(fresh.messages.empty());
    ASSERT_FALSE(fresh.pixels.empty());

    EXPECT_EQ(fonts::AddProgramFonts(), 6);
    fonts::HoldProgramFonts(true);
    for (int window = 0; window < 3; ++window) {
        SCOPED_TRACE(window);
        const Seen again = RunWindow();
        EXPECT_TRUE(fonts::ProgramFontsLoaded());
        EXPECT_TRUE(again.messages.empty());
        EXPECT_EQ(again.title, fresh.title);
        EXPECT_EQ(again.written, fresh.written);
        EXPECT_TRUE(again.pixels == fresh.pixels);
    }
    // Released, the faces go as before.
    fonts::HoldProgramFonts(false);
    EXPECT_TRUE(fonts::RemoveProgramFonts());
    EXPECT_FALSE(fonts::ProgramFontsLoaded());
    EXPECT_EQ(fonts::AddProgramFonts(), 6);
}
