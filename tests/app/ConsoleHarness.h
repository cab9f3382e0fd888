#pragma once

#include "app/Console.h"
#include "platform/fake/FakePlatform.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// A main window on the fake platform, connected to COM1, driven by mouse
// events at the controls' places and checked by what reaches the line.
struct ConsoleHarness : ::testing::Test, FakePlatform {
    using Bytes = std::vector<std::uint8_t>;

    FakeSerialLine& line = ports.Port(1);
    std::unique_ptr<CConsole> console;

    void SetUp() override
    {
        console = std::make_unique<CConsole>(platform);
        host.SetClient(console.get());
        ASSERT_EQ(console->Create(host), 0);
        // Until the start-up logo goes it lies first under the pointer.
        timers.Advance(CConsole::kLogoMs);
        line.TakeWritten();
    }
    void TearDown() override { host.Close(); }

    CEditPanel& Edit() { return console->EditPanel(); }
    CSystemPanel& System() { return console->SystemPanel(); }
    CControl& Control(int id) { return *Edit().Control(id); }
    float Value(int id) { return Control(id).GetValue(); }
    LoudspeakerData& Record(int i) { return System().GetLoudspeaker(i).Data(); }

    // A press and release at a panel-local point.
    void ClickAt(const CPanel& panel, int x, int y)
    {
        console->OnLButtonDown(kMouseLeft, panel.GetLeft() + x, panel.GetTop() + y);
        console->OnLButtonUp(0, panel.GetLeft() + x, panel.GetTop() + y);
    }
    void Click(const CPanel& panel, const CWidget& control)
    {
        const Rect r = control.GetRect();
        ClickAt(panel, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void ClickEdit(int id) { Click(Edit(), Control(id)); }
    void ClickSystem(int id) { Click(System(), *System().FindControl(id)); }
    // Presses a fader off its thumb, so the thumb jumps there: an edit.
    void PressFader(int id, int dy)
    {
        const Rect r = Control(id).GetRect();
        const int x = Edit().GetLeft() + (r.left + r.right) / 2;
        const int y = Edit().GetTop() + (dy >= 0 ? r.top + dy : r.bottom + dy);
        console->OnLButtonDown(kMouseLeft, x, y);
        console->OnLButtonUp(0, x, y);
    }

    // Members 1 .. count-1 join as a scan would add them, in these groups.
    void AddMembers(const std::vector<int>& groups)
    {
        for (std::size_t i = 0; i < groups.size(); ++i) {
            if (i > 0) {
                ASSERT_TRUE(console->AddFoundLoudspeaker());
            }
            Record(static_cast<int>(i)).info.group = static_cast<std::uint8_t>(groups[i]);
        }
        System().SetCurrentGroup(Record(System().GetCurrent()).info.group);
    }

    // Lets the pacer write out the queue and returns the frames, in order.
    std::vector<Bytes> Sent()
    {
        timers.Advance(5 * 70);
        std::vector<Bytes> frames;
        Bytes frame;
        for (const std::uint8_t b : line.TakeWritten()) {
            frame.push_back(b);
            if (b == 0xF7) {
                frames.push_back(frame);
                frame.clear();
            }
        }
        return frames;
    }
};

// Bytes 2.. of a setting message up to its checksum: device, group, product,
// direction, page, item, data.
inline std::vector<std::uint8_t> Body(const std::vector<std::uint8_t>& frame)
{
    if (frame.size() < 4)
        return {};
    return {frame.begin() + 2, frame.end() - 2};
}
