#include "fuzz/FuzzConsole.h"

#include "platform/Fonts.h"

#include <QGuiApplication>
#include <cstdlib>

void StartFuzzPlatform()
{
    static int argc = 1;
    static char name[] = "trx-fuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit Qt's thread storage is gone before statics are.
    new QGuiApplication(argc, argv);
    fonts::AddProgramFonts();
}

FuzzConsole::FuzzConsole(const StartOptions& options) : console(std::make_unique<CConsole>(platform))
{
    host.SetClient(console.get());
    if (console->Create(host, options) != 0)
        std::abort();
}

FuzzConsole::~FuzzConsole()
{
    host.Close();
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
    for (const int page : {kPageStatus, kPageInfo, kPageEdit}) {
        pages.SetValue(static_cast<float>(page));
        host.PaintAll();
    }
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
