#include "fuzz/FuzzConsole.h"

#include "platform/Fonts.h"

#include <QGuiApplication>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <unistd.h>

void StartFuzzPlatform()
{
    static int argc = 1;
    static char name[] = "trx-fuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit Qt's thread storage is gone before statics are.
    new QGuiApplication(argc, argv);
    fonts::AddProgramFonts();
    // Every input's main window registers the faces and removes them again
    // as it closes; held, they stay, and so do Qt's caches of their glyphs.
    fonts::HoldProgramFonts(true);
}

std::filesystem::path FuzzScratchFolder()
{
    const std::filesystem::path shared = "/dev/shm";
    std::error_code error;
    if (std::filesystem::is_directory(shared, error) && ::access(shared.c_str(), W_OK | X_OK) == 0)
        return shared;
    return std::filesystem::temp_directory_path();
}

FuzzWindowParts& ProcessWindowParts()
{
    // Never destroyed, as the application object is not.
    static FuzzWindowParts* const parts = new FuzzWindowParts;
    return *parts;
}

FuzzConsole::FuzzConsole(FuzzWindowParts& parts, const StartOptions& options)
    : FakePlatform(std::move(parts.screen)), console(std::make_unique<CConsole>(platform)), parts_(parts)
{
    host.SetClient(console.get());
    if (console->Create(host, options) != 0)
        std::abort();
}

FuzzConsole::~FuzzConsole()
{
    host.Close();
    console.reset();
    parts_.screen = host.TakeScreen();
}

void FuzzConsole::ClickSystem(int id)
{
    CSystemPanel& system = console->SystemPanel();
    const CControl* control = system.FindControl(id);
    if (control == nullptr)
        std::abort();
    const Rect r = control->GetRect();
    const int x = system.GetLeft() + (r.left + r.right) / 2;
    const int y = system.GetTop() + (r.top + r.bottom) / 2;
    console->OnLButtonDown(kMouseLeft, x, y);
    console->OnLButtonUp(0, x, y);
}

void FuzzConsole::PaintEveryPage()
{
    CSegmentSelector& pages = console->SystemPanel().PageSelector();
    // Choosing a page paints the pages' area with it, as the program
    // paints it: a whole-window paint after each would only paint the same
    // pixels again.
    for (const int page : {kPageStatus, kPageInfo, kPageEdit})
        pages.SetValue(static_cast<float>(page));
    // The rest of the window (the system panel, the black around) once.
    host.PaintAll();
}

void FuzzConsole::CheckSystem() const
{
    CSystemPanel& system = console->SystemPanel();
    const int count = system.GetCount();
    const int current = system.GetCurrent();
    if (count < 0 || count > kMaxLoudspeakers || current < -1 || current >= kMaxLoudspeakers)
        std::abort();
    if (console->DeviceListPanel().GetRowCount() != count)
        std::abort();
}

namespace {

constexpr int kActionTickMs = 5;

std::uint8_t Take(std::span<const std::uint8_t>& input)
{
    const std::uint8_t byte = input.front();
    input = input.subspan(1);
    return byte;
}

} // namespace

void FuzzConsole::PlayAction(std::span<const std::uint8_t>& input)
{
    // How many bytes each action takes after its own.
    static constexpr std::array<std::size_t, 8> kArguments = {3, 5, 4, 3, 3, 2, 1, 1};
    if (input.empty())
        return;
    const int action = input.front() & 7;
    if (input.size() < 1 + kArguments[static_cast<std::size_t>(action)]) {
        input = {};
        return;
    }
    Take(input);
    CPanel* const panels[] = {&console->SystemPanel(), &console->EditPanel(), &console->DeviceListPanel(),
                              &console->InfoPanel()};
    // A point inside a control: panel, child, and where in its rectangle.
    const auto pointOnControl = [&](int& x, int& y) {
        const CPanel& panel = *panels[Take(input) % 4];
        const auto& children = panel.GetChildren();
        const std::uint8_t which = Take(input);
        const std::uint8_t where = Take(input);
        if (children.empty()) {
            x = panel.GetLeft();
            y = panel.GetTop();
            return;
        }
        const Rect r = children[which % children.size()]->GetRect();
        const int w = std::max(r.right - r.left, 1);
        const int h = std::max(r.bottom - r.top, 1);
        x = panel.GetLeft() + r.left + (where & 15) * w / 16;
        y = panel.GetTop() + r.top + (where >> 4) * h / 16;
    };
    int x = 0;
    int y = 0;
    switch (action) {
    case 0: // click on a control
        pointOnControl(x, y);
        console->OnLButtonDown(kMouseLeft, x, y);
        console->OnLButtonUp(0, x, y);
        break;
    case 1: { // drag from a control, in four moves
        pointOnControl(x, y);
        const int dx = static_cast<std::int8_t>(Take(input));
        const int dy = static_cast<std::int8_t>(Take(input));
        console->OnLButtonDown(kMouseLeft, x, y);
        for (int step = 1; step <= 4; ++step) {
            console->OnMouseMove(kMouseLeft, x + dx * step / 2, y + dy * step / 2);
            timers.Advance(kActionTickMs);
        }
        console->OnLButtonUp(0, x + 2 * dx, y + 2 * dy);
        break;
    }
    case 2: { // click anywhere, a little outside the window too
        const int px = (Take(input) << 8 | Take(input)) % 1000 - 20;
        const int py = (Take(input) << 8 | Take(input)) % 740 - 20;
        console->OnMouseMove(0, px, py);
        console->OnLButtonDown(kMouseLeft, px, py);
        console->OnLButtonUp(0, px, py);
        break;
    }
    case 3: // right click on a control
        pointOnControl(x, y);
        console->OnRButtonDown(kMouseRight, x, y);
        console->OnRButtonUp(0, x, y);
        break;
    case 4: // double click on a control
        pointOnControl(x, y);
        console->OnLButtonDown(kMouseLeft, x, y);
        console->OnLButtonUp(0, x, y);
        console->OnLButtonDblClk(kMouseLeft, x, y);
        console->OnLButtonUp(0, x, y);
        break;
    case 5: { // a key and the character it types
        static constexpr std::array<unsigned, 9> kKeys = {kKeyBack, kKeyTab,   kKeyReturn, kKeyEscape, kKeyLeft,
                                                          kKeyUp,   kKeyRight, kKeyDown,   kKeyDelete};
        const std::uint8_t key = Take(input);
        const std::uint8_t ch = Take(input);
        console->OnKeyDown(key < 0x80 ? kKeys[key % kKeys.size()] : key, 1, 0);
        if (ch != 0)
            console->OnChar(ch, 1, 0);
        break;
    }
    case 6: { // an edit command
        static constexpr std::array<int, 5> kCommands = {kCmdEditUndo, kCmdEditRedo, kCmdCompareAB, kCmdCopyAToB,
                                                         kCmdCopyBToA};
        console->OnCommand(kCommands[Take(input) % kCommands.size()]);
        break;
    }
    default: // a pause, up to 1.28 s
        timers.Advance((Take(input) + 1) * kActionTickMs);
        break;
    }
    timers.Advance(kActionTickMs);
}
