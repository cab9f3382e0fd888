#include "session/StatusPolling.h"

#include "FakeLine.h"

#include <gtest/gtest.h>
#include <vector>

// The status polling without a window: which loudspeaker each 200 ms
// request goes to, on the edit page and on the others.

namespace {

using Bytes = std::vector<std::uint8_t>;

class StatusPollingTest : public ::testing::Test, protected FakeLine {
protected:
    void SetUp() override
    {
        // Members on IDs 3, 5 and 9 of groups 1, 2 and 1.
        ASSERT_TRUE(AddFoundMembers(system, {{3, 1}, {5, 2}, {9, 1}}));
        system.Select(1);
        ASSERT_TRUE(Connect());
    }

    // A request is written on the pacer's first beat after its tick: each
    // period looked at below holds one tick and that write.
    void StartPolling()
    {
        polling.Start();
        timers.Advance(10);
        serial.TakeWritten();
    }

    // The requests written over `ticks` polling periods, by device ID.
    std::vector<int> Polled(int ticks)
    {
        std::vector<int> devices;
        for (int t = 0; t < ticks; ++t) {
            timers.Advance(CStatusPolling::kPeriodMs);
            const Bytes written = serial.TakeWritten();
            for (int id = 0; id < 16; ++id) {
                const DeviceAddress to = system.StatusAddress(system.SlotOfDevice(id));
                if (system.SlotOfDevice(id) >= 0 && written == line::Encode(line::StatusRequest{to}))
                    devices.push_back(id);
            }
            if (written.empty())
                devices.push_back(-1);
        }
        return devices;
    }

    CLoudspeakerSystem system;
    bool editPage = false;
    CStatusPolling polling{timers, line, system, [this] { return editPage; }};
};

TEST_F(StatusPollingTest, OffTheEditPageTheFoundMembersAreAskedInTurn)
{
    StartPolling();
    EXPECT_TRUE(polling.IsRunning());
    EXPECT_EQ(Polled(5), (std::vector<int>{3, 5, 9, 3, 5}));
    // Fewer found: the turn starts again within them.
    system.SetFound(2);
    EXPECT_EQ(Polled(3), (std::vector<int>{3, 5, 3}));
    polling.Stop();
    EXPECT_FALSE(polling.IsRunning());
    EXPECT_EQ(Polled(2), (std::vector<int>{-1, -1}));
}

TEST_F(StatusPollingTest, OnTheEditPageTheCurrentOneIsAskedAndASilentMemberEveryFifthTick)
{
    editPage = true;
    StartPolling();
    EXPECT_EQ(Polled(5), (std::vector<int>{5, 5, 5, 5, 5})) << "nobody is silent";
    system.SetAnswering(2, false);
    EXPECT_EQ(Polled(5), (std::vector<int>{5, 5, 5, 5, 9}));
    // The current loudspeaker's request names the group the system keeps for it.
    system.SetCurrentGroup(4);
    timers.Advance(CStatusPolling::kPeriodMs);
    EXPECT_EQ(serial.TakeWritten(), line::Encode(line::StatusRequest{{5, 4}}));
}

TEST_F(StatusPollingTest, OnTheEditPageTheSilentMembersTakeTurns)
{
    // One gone for good must not keep the other from being asked again.
    editPage = true;
    system.SetAnswering(0, false);
    system.SetAnswering(2, false);
    StartPolling();
    EXPECT_EQ(Polled(20), (std::vector<int>{5, 5, 5, 5, 3, 5, 5, 5, 5, 9, 5, 5, 5, 5, 3, 5, 5, 5, 5, 9}));
    // The one that answers again drops out of the turn.
    system.SetAnswering(2, true);
    EXPECT_EQ(Polled(10), (std::vector<int>{5, 5, 5, 5, 3, 5, 5, 5, 5, 3}));
}

TEST_F(StatusPollingTest, AHeldPollingKeepsItsBeatAndAsksNothing)
{
    StartPolling();
    polling.Hold(true);
    EXPECT_EQ(Polled(3), (std::vector<int>{-1, -1, -1}));
    EXPECT_TRUE(polling.IsRunning());
    polling.Hold(false);
    EXPECT_EQ(Polled(2).size(), 2U);
}

TEST_F(StatusPollingTest, NothingIsAskedWithoutMembers)
{
    system.Clear();
    system.SetFound(0);
    StartPolling();
    EXPECT_EQ(Polled(2), (std::vector<int>{-1, -1}));
    editPage = true;
    EXPECT_EQ(Polled(2), (std::vector<int>{-1, -1}));
}

} // namespace
