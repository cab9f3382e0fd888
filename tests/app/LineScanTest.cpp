/*
 * Runs a scan of the line for loudspeakers on a fake line with fake timers, and checks the bytes
 * written and the callbacks made. A test starts the scan, advances time in ticks and takes what
 * was written; taking empties the record, so the next check covers just what went out since. The
 * callbacks fill the fixture's lists, from which the order of the probes, the blinking and the end
 * of the scan are read afterwards.
 */
#include "session/LineScan.h"

#include "FakeLine.h"

#include <gtest/gtest.h>
#include <vector>

// The scan as the line sees it, without a window: what goes out, in which
// order, and what the caller hears.

namespace {

using Bytes = std::vector<std::uint8_t>;

class LineScanTest : public ::testing::Test, protected FakeLine {
protected:
    void SetUp() override { ASSERT_TRUE(Connect()); }

    CLoudspeakerSystem system;
    std::vector<int> probed;
    std::vector<int> blinks;
    int completed = 0;
    // Declared last: members are built in order of declaration and destroyed in reverse, so the
    // system and the lists that the callbacks write to outlive the scan.
    CLineScan scan{timers,
                   line,
                   system,
                   {[this](std::uint8_t id, int blink) {
                        probed.push_back(id);
                        blinks.push_back(blink);
                    },
                    [this] { ++completed; }}};
};

TEST_F(LineScanTest, ProbesEveryIdOnceThenCompletes)
{
    // A waiting message and a found count other than zero, so that the checks below show Start
    // clearing both.
    line.Enqueue(line::Encode(line::MuteSet{{1, 0}, true}), true);
    system.SetFound(3);
    scan.Start();
    EXPECT_TRUE(scan.IsScanning());
    EXPECT_FALSE(line.IsPacing());
    EXPECT_EQ(line.Queue().Size(), 0u) << "nothing queued before goes out after";
    EXPECT_EQ(system.GetFound(), 0);
    EXPECT_EQ(serial.TakeWritten(), line::Encode(line::EditorOnline{true}));

    Bytes expected;
    for (int id = 0; id < CDeviceScan::kIds; ++id)
        for (const std::uint8_t b : line::Encode(line::IdentifyProbe{static_cast<std::uint8_t>(id)}))
            expected.push_back(b);
    // The first probe on the first tick, then one every six ticks at most.
    timers.Advance(CDeviceScan::kTickMs);
    EXPECT_EQ(probed, (std::vector<int>{0}));
    timers.Advance(CDeviceScan::kIds * 6 * CDeviceScan::kTickMs);
    // Nothing was taken since the first tick, so these bytes hold the first probe as well as the
    // other 15.
    EXPECT_EQ(serial.TakeWritten(), expected);
    ASSERT_EQ(probed.size(), 16u);
    for (int id = 0; id < 16; ++id)
        EXPECT_EQ(probed[static_cast<std::size_t>(id)], id);
    EXPECT_NE(blinks.front(), blinks[1]) << "the key blinks once per probe";
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(scan.IsScanning());
    timers.Advance(10 * CDeviceScan::kTickMs);
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(serial.TakeWritten().empty());
}

TEST_F(LineScanTest, AScanOfSomeIdsProbesThemAloneAtTheScansPace)
{
    CDeviceScan::Ids ids;
    ids.set(3).set(9);
    scan.Start(ids);
    EXPECT_EQ(serial.TakeWritten(), line::Encode(line::EditorOnline{true}));
    timers.Advance(CDeviceScan::kTickMs);
    EXPECT_EQ(serial.TakeWritten(), line::Encode(line::IdentifyProbe{3})) << "on the first tick";
    // The next after the one probe's time, as in a full scan.
    timers.Advance(4 * CDeviceScan::kTickMs);
    // Counted from the start, the probes fall on ticks 1 and 6 and the scan completes on tick 12:
    // the first gap is five ticks, the last wait six.
    EXPECT_TRUE(serial.TakeWritten().empty());
    timers.Advance(CDeviceScan::kTickMs);
    EXPECT_EQ(serial.TakeWritten(), line::Encode(line::IdentifyProbe{9}));
    EXPECT_NE(blinks[0], blinks[1]) << "the key blinks once per probe";
    EXPECT_FALSE(scan.TakeIdentify(5)) << "an ID not asked is not taken";
    EXPECT_TRUE(scan.TakeIdentify(9));
    // It completes six ticks after its last probe.
    timers.Advance(5 * CDeviceScan::kTickMs);
    EXPECT_EQ(completed, 0);
    timers.Advance(CDeviceScan::kTickMs);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(probed, (std::vector<int>{3, 9}));
    EXPECT_TRUE(scan.IsFound(9));
}

TEST_F(LineScanTest, AnIdentifyCountsOncePerLoudspeakerAndOnlyWhileScanning)
{
    EXPECT_FALSE(scan.TakeIdentify(2));
    scan.Start();
    EXPECT_TRUE(scan.TakeIdentify(2));
    EXPECT_FALSE(scan.TakeIdentify(2));
    EXPECT_TRUE(scan.TakeIdentify(7));
    EXPECT_EQ(scan.FoundCount(), 2);
}

TEST_F(LineScanTest, StoppedEarlyItProbesNoMore)
{
    scan.Start();
    timers.Advance(3 * 6 * CDeviceScan::kTickMs);
    const std::size_t before = probed.size();
    scan.Stop();
    EXPECT_FALSE(scan.IsScanning());
    // Drops the probes sent before the stop, so that the empty check below is about the time after
    // it.
    serial.TakeWritten();
    timers.Advance(CDeviceScan::kIds * 6 * CDeviceScan::kTickMs);
    EXPECT_EQ(probed.size(), before);
    EXPECT_TRUE(serial.TakeWritten().empty());
    EXPECT_EQ(completed, 0);
}

} // namespace
