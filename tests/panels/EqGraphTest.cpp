/*
 * Checks how an equaliser graph turns its band settings into a curve with draggable markers, and
 * how it reports mouse edits. The graph is created on a plain panel whose owner records repaints
 * and events; tests set bands through Band, then read curve points, painted pixels or recorded
 * events. Painting goes to a bitmap in panel coordinates, while mouse calls made on the graph
 * itself count from its own top left corner. SetUp puts every band back to flat and off, and two
 * table tests call it again for each row.
 */
#include "panels/EqGraph.h"

#include "RecordingOwner.h"
#include "platform/Bitmap.h"
#include "platform/DrawContext.h"
#include "ui/Panel.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr int kGraphId = 51;
constexpr Rect kGraphRect{55, 30, 578, 175};
constexpr Colour kCurve = Rgb(200, 200, 200);
// OR-ed with kCurve this gives Rgb(0xD8, 0xE9, 0xFA), which differs from both inputs, so a curve
// painted over the background instead of OR-ed would not match.
constexpr Colour kBackground = Rgb(0x10, 0x21, 0x32);
constexpr Colour kKey = Rgb(255, 0, 255);
// Columns run logarithmically, 174 to a decade from 20 Hz, so 1000 Hz falls at 174 * log10(50) =
// 295.6, rounded to 296.
constexpr int kColumn1000Hz = 296;

// Frames count from 1. For 1 to 6 the channels stay within 0 to 255, from (40, 225, 7) to (240,
// 75, 42), and no frame matches the background, curve or key, so a pixel tells which frame was
// drawn.
Colour FrameColour(int frame)
{
    return Rgb(40 * frame, 255 - 30 * frame, 7 * frame);
}

// Six 14 × 14 frames, each a solid colour but for the key-coloured corner.
Bitmap MarkerStrip()
{
    Bitmap strip(6 * CEqGraph::kMarkerSize, CEqGraph::kMarkerSize);
    DrawContext dc(strip);
    for (int f = 1; f <= 6; ++f)
        dc.FillRect(Rect::FromSize((f - 1) * CEqGraph::kMarkerSize, 0, CEqGraph::kMarkerSize, CEqGraph::kMarkerSize),
                    FrameColour(f));
    dc.SetPixel(0, 0, kKey);
    return strip;
}

class EqGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel.Create(&owner, nullptr, Rect{0, 0, 640, 200}, 0);
        panel.Open(); // on screen: its repaints reach the owner
        graph->Create(&panel, kGraphRect, 50, kCurve, kGraphId);
        graph->MarkerImage().Adopt(MarkerStrip(), CEqGraph::kMarkerSize, CEqGraph::kMarkerSize);
        // Every band flat and off, as after loading a default record with all bands off.
        for (std::uint8_t k = 0; k < CEqModel::kBands; ++k)
            Band(k, CEqModel::kParametric, 18, static_cast<std::uint8_t>(8 + 21 * k), false);
    }

    // SetBand alone leaves the old response in place until ComputeBandResponse runs, and the on
    // flag decides whether the band counts in the sum. Gain 18 is flat, 30 is +12 dB and 6 is -12
    // dB.
    void Band(std::uint8_t k, std::uint8_t type, std::uint8_t gain, std::uint8_t freq, bool on, std::uint8_t q = 45)
    {
        graph->SetBand(k, type, gain, freq, q);
        graph->ComputeBandResponse(k);
        graph->SetBandEnabled(k, on ? 1 : 0);
    }

    Bitmap Paint(const Rect& clip = kGraphRect)
    {
        Bitmap surface(640, 200, kBackground);
        DrawContext dc(surface);
        graph->Draw(dc, clip);
        return surface;
    }

    // Rows of one graph column where the curve colour was OR-ed in.
    static std::vector<int> CurveRows(const Bitmap& surface, int column)
    {
        std::vector<int> rows;
        for (int y = 0; y < CEqGraph::kHeight; ++y) {
            // An exact match, so a curve pixel hidden under a marker is not counted.
            if (surface.Pixel(kGraphRect.left + column, kGraphRect.top + y) == (kBackground | kCurve))
                rows.push_back(y);
        }
        return rows;
    }

    // Declared first so that it is destroyed last: the panel is given a pointer to it.
    RecordingOwner owner;
    CPanel panel;
    std::unique_ptr<CEqGraph> graph = std::make_unique<CEqGraph>();
};

TEST_F(EqGraphTest, CurveRowsFollowTheSummedResponse)
{
    const struct {
        const char* what;
        int band3Gain;
        bool band3On;
        int boostedBands;
        // Row 72 is the zero line and each dB takes 4 rows, so +12 dB gives 72 - 48 = 24. Three
        // such bands reach about 144 rows up, to -71: curve points are not clamped to the graph's
        // height.
        int peakRow;
    } rows[] = {
        {"all off", 30, false, 0, 72},
        {"flat band on", 18, true, 0, 72},
        {"+12 dB at 1 kHz", 30, true, 0, 24},
        {"-12 dB at 1 kHz", 6, true, 0, 120},
        {"three bands boosting", 30, true, 2, -71},
    };
    for (const auto& row : rows) {
        SetUp();
        Band(3, CEqModel::kParametric, static_cast<std::uint8_t>(row.band3Gain), 72, row.band3On);
        for (std::uint8_t k = 0; k < row.boostedBands; ++k)
            Band(k, CEqModel::kParametric, 30, 72, true);
        const std::vector<Point> points = graph->CurvePoints();
        ASSERT_EQ(points.size(), 523u);
        EXPECT_EQ(points[kColumn1000Hz].y, row.peakRow) << row.what;
        EXPECT_EQ(points.front(), (Point{0, 72})) << row.what;
        EXPECT_EQ(points.back(), (Point{522, 72})) << row.what;
    }
}

TEST_F(EqGraphTest, CurveIsOredOverTheBackgroundAndKeepsTheGrid)
{
    Band(3, CEqModel::kParametric, 30, 72, true);
    const Bitmap surface = Paint();
    // The marker at (288, 7) covers rows 7 to 20 of this column, so the curve at row 24 is just
    // clear of it.
    EXPECT_EQ(CurveRows(surface, kColumn1000Hz), std::vector<int>{24});
    EXPECT_EQ(CurveRows(surface, 0), std::vector<int>{72});
    EXPECT_EQ(CurveRows(surface, 521), std::vector<int>{72});
    // Off the curve the background shows through untouched.
    EXPECT_EQ(surface.Pixel(kGraphRect.left + kColumn1000Hz, kGraphRect.top + 100), kBackground);
    EXPECT_EQ(surface.Pixel(kGraphRect.left + 10, kGraphRect.top + 10), kBackground);
}

TEST_F(EqGraphTest, AllBandsOffDrawsTheZeroLineAndNoMarker)
{
    const Bitmap surface = Paint();
    for (int column : {0, 100, 288, 400, 521})
        EXPECT_EQ(CurveRows(surface, column), std::vector<int>{72}) << column;
    // Counts over the whole surface, because a marker can stand out beyond the sides of the graph.
    const int colours = [&] {
        int n = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 640; ++x)
                n += surface.Pixel(x, y) != kBackground && surface.Pixel(x, y) != (kBackground | kCurve);
        return n;
    }();
    EXPECT_EQ(colours, 0);
}

TEST_F(EqGraphTest, MarkersOfEnabledBandsAreDrawnWholeWhateverTheClip)
{
    Band(0, CEqModel::kLowShelve, 18, 0, true);      // marker at x = -7: partly left of the graph
    Band(2, CEqModel::kParametric, 30, 72, true, 0); // marker at (288, 7), narrow
    Band(4, CEqModel::kParametric, 6, 72, false);
    // Covers columns 400 to 419 and rows 60 to 79, away from all three marker positions, so a
    // marker held back by the clip would be missing below.
    const Rect smallClip = Rect::FromSize(kGraphRect.left + 400, kGraphRect.top + 60, 20, 20);
    const Bitmap surface = Paint(smallClip);

    const struct {
        int band;
        Point marker;
        bool drawn;
    } rows[] = {{0, {-7, 55}, true}, {2, {288, 7}, true}, {4, {288, 103}, false}};
    for (const auto& row : rows) {
        EXPECT_EQ(graph->Model().Marker(row.band), row.marker);
        const int x = kGraphRect.left + row.marker.x;
        const int y = kGraphRect.top + row.marker.y;
        // Band 0 uses frame 1, hence the + 1. Offsets 1 and 13 probe two opposite corners of the
        // 14-pixel square; offset 0 would hit the key pixel of frame 1.
        const Colour expected = row.drawn ? FrameColour(row.band + 1) : kBackground;
        EXPECT_EQ(surface.Pixel(x + 1, y + 1), expected) << row.band;
        EXPECT_EQ(surface.Pixel(x + 13, y + 13), expected) << row.band;
    }
    // The key-coloured corner of frame 1 is left out.
    EXPECT_EQ(surface.Pixel(kGraphRect.left - 7, kGraphRect.top + 55), kBackground);
    // The curve is drawn only inside the clip.
    EXPECT_TRUE(CurveRows(surface, kColumn1000Hz).empty());
    EXPECT_EQ(CurveRows(surface, 410), std::vector<int>{graph->CurvePoints()[410].y});
    EXPECT_TRUE(CurveRows(surface, 430).empty());
}

TEST_F(EqGraphTest, RepaintCoversTheMarkersThatStandOutOfTheGraph)
{
    // Gain 6 to 30 keeps markers inside vertically; the frequency ends push them out sideways.
    const struct {
        // Frequency 0 puts the marker at x = -7, and 127 puts it at 515, where it ends at column
        // 528 while the graph ends at 522.
        std::uint8_t freq, gain;
    } rows[] = {{0, 30}, {1, 6}, {72, 18}, {126, 30}, {127, 6}};
    for (const auto& row : rows) {
        Band(0, CEqModel::kParametric, row.gain, row.freq, true);
        owner.repaints.clear();
        graph->Invalidate();
        ASSERT_EQ(owner.repaints.size(), 1u);
        const Rect r = owner.repaints[0];
        const Point m = graph->Model().Marker(0);
        const Rect marker =
            Rect::FromSize(kGraphRect.left + m.x, kGraphRect.top + m.y, CEqGraph::kMarkerSize, CEqGraph::kMarkerSize);
        // A union equal to r means that r already contains the other rectangle.
        EXPECT_EQ(r.Union(marker), r) << int(row.freq);
        EXPECT_EQ(r.Union(kGraphRect), r) << int(row.freq);
    }
}

TEST_F(EqGraphTest, CurveColourIsThePen)
{
    graph->SetCurveColour(Rgb(0, 0, 255));
    const Bitmap surface = Paint();
    EXPECT_EQ(surface.Pixel(kGraphRect.left + 50, kGraphRect.top + 72), kBackground | Rgb(0, 0, 255));
}

TEST_F(EqGraphTest, PressOnAnEnabledMarkerSelectsItsBandAndMovesReportEdits)
{
    // Markers: band 1 at (116, 55), band 2 at (120, 55) overlapping it, band 3 off at (288, 55).
    const struct {
        // The press area takes in one pixel more than the marker to the right and below: band 2 at
        // (120, 55) answers from 120 to 134 and from 55 to 69, so 134 hits and 135 misses. Where
        // two areas overlap, as at 120 and 130, the higher band wins.
        Point press;
        std::uint8_t selected;
    } rows[] = {
        {{116, 55}, 1},
        {{119, 69}, 1},
        {{120, 55}, 2},
        {{130, 69}, 2},
        {{134, 69}, 2},
        {{135, 60}, CEqGraph::kNoBand},
        {{118, 70}, CEqGraph::kNoBand},
        {{290, 60}, CEqGraph::kNoBand},
        {{10, 10}, CEqGraph::kNoBand},
    };
    for (const auto& row : rows) {
        SetUp();
        Band(1, CEqModel::kParametric, 18, 30, true);
        Band(2, CEqModel::kParametric, 18, 31, true);
        Band(3, CEqModel::kParametric, 18, 72, false);
        ASSERT_EQ(graph->Model().Marker(2).x, 120);
        owner.events.clear();

        graph->OnLButtonDown(0, row.press.x, row.press.y);
        EXPECT_EQ(graph->GetSelectedBand(), row.selected) << row.press.x << "," << row.press.y;
        // The graph is held even when the press hit no marker; the edit reports depend on a
        // selected band.
        EXPECT_TRUE(graph->IsHeld());
        graph->OnMouseMove(1, 200, 40);
        // Outside the graph on purpose: the move is still reported and its position is kept
        // unclamped.
        graph->OnMouseMove(1, -20, 300);
        const std::vector<int> expected =
            row.selected == CEqGraph::kNoBand ? std::vector<int>{} : std::vector<int>{kGraphId, kGraphId};
        EXPECT_EQ(owner.Ids("edited"), expected) << row.press.x << "," << row.press.y;
        if (row.selected != CEqGraph::kNoBand) {
            EXPECT_EQ(graph->GetLastMousePosition(), (Point{-20, 300}));
        }

        graph->OnLButtonUp(0, -20, 300);
        EXPECT_EQ(graph->GetSelectedBand(), CEqGraph::kNoBand);
        EXPECT_FALSE(graph->IsHeld());
        graph->OnMouseMove(0, 130, 60);
        EXPECT_EQ(owner.Ids("edited"), expected);
    }
}

TEST_F(EqGraphTest, RightButtonUpEndsADrag)
{
    Band(5, CEqModel::kHighShelve, 18, 115, true);
    graph->OnLButtonDown(0, 470, 60);
    ASSERT_EQ(graph->GetSelectedBand(), 5);
    // Pressing the right button during the drag changes nothing; its release ends the drag
    // although the left button was never released.
    graph->OnRButtonDown(0, 470, 60);
    EXPECT_EQ(graph->GetSelectedBand(), 5);
    graph->OnRButtonUp(0, 470, 60);
    EXPECT_EQ(graph->GetSelectedBand(), CEqGraph::kNoBand);
    EXPECT_FALSE(graph->IsHeld());
    graph->OnMouseMove(1, 480, 60);
    EXPECT_TRUE(owner.Ids("edited").empty());
}

TEST_F(EqGraphTest, DragGoesThroughThePanelRouting)
{
    Band(3, CEqModel::kParametric, 18, 72, true);
    panel.AddChild(graph.get());
    // Panel coordinates: the marker of band 3 stands at (55 + 288, 30 + 55).
    panel.OnLButtonDown(0, 55 + 290, 30 + 60);
    // Beyond the graph's right and bottom edges, 578 and 175, so the panel must go on sending
    // moves to the control that was pressed.
    panel.OnMouseMove(1, 600, 190);
    panel.OnLButtonUp(0, 600, 190);
    panel.OnMouseMove(0, 55 + 290, 30 + 60);
    EXPECT_EQ(owner.Ids("edited"), std::vector<int>{kGraphId});
    EXPECT_EQ(graph->GetLastMousePosition(), (Point{600 - 55, 190 - 30}));
}

} // namespace
