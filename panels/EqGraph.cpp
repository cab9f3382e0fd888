#include "panels/EqGraph.h"

#include <cmath>

namespace {

// Rows far outside the bitmap are clipped anyway; bounding them keeps the
// conversion defined for any response, however extreme.
int CurveRow(double summed)
{
    const double row = CEqGraph::kZeroRow - 2.0 * summed;
    if (std::isnan(row))
        return static_cast<int>(CEqGraph::kZeroRow);
    constexpr double kBound = 1.0e6;
    return static_cast<int>(std::trunc(std::fmin(std::fmax(row, -kBound), kBound)));
}

} // namespace

CEqGraph::CEqGraph()
{
    markerImage_.Load(kMarkerImageId, kMarkerSize, kMarkerSize);
}

void CEqGraph::Create(CPanel* owner, const Rect& rect, int layer, Colour curveColour, int id)
{
    curveColour_ = curveColour;
    CControl::Create(owner, nullptr, rect, layer, id);
}

std::vector<Point> CEqGraph::CurvePoints() const
{
    std::vector<Point> points;
    points.reserve(CEqModel::kGridPoints);
    for (int i = 0; i < CEqModel::kGridPoints; ++i)
        points.push_back({i, CurveRow(model_.SummedResponse(i))});
    return points;
}

void CEqGraph::Invalidate()
{
    constexpr int kLeftOverhang = 7;
    constexpr int kRightOverhang = 6;
    InvalidateRect({rect_.left - kLeftOverhang, rect_.top, rect_.right + kRightOverhang, rect_.bottom});
}

void CEqGraph::Draw(DrawContext& dc, const Rect& clip)
{
    DrawCurve(dc, clip);
    DrawMarkers(dc);
}

void CEqGraph::DrawCurve(DrawContext& dc, const Rect& clip) const
{
    const Rect area = clip.Intersect(rect_);
    if (area.IsEmpty())
        return;
    // Drawn black-on-nothing first, then OR-ed: black leaves the grid as it is.
    Bitmap curve(kWidth, kHeight, Rgb(0, 0, 0));
    {
        DrawContext memory(curve);
        memory.Polyline(CurvePoints(), curveColour_);
    }
    dc.Blit(area.left, area.top, area.Width(), area.Height(), curve, area.left - rect_.left, area.top - rect_.top,
            RasterOp::Or);
}

void CEqGraph::DrawMarkers(DrawContext& dc) const
{
    // Whole markers, whatever the clip: one may stand partly outside the graph.
    for (int k = 0; k < CEqModel::kBands; ++k) {
        if (model_.BandEnabled(k) == 0)
            continue;
        const Point m = model_.Marker(k);
        markerImage_.DrawFrame(dc, k + 1, rect_.left + m.x, rect_.top + m.y);
    }
}

bool CEqGraph::MarkerHit(int band, int x, int y) const
{
    if (model_.BandEnabled(band) == 0)
        return false;
    const Point m = model_.Marker(band);
    return x >= m.x && x <= m.x + kMarkerSize && y >= m.y && y <= m.y + kMarkerSize;
}

void CEqGraph::OnLButtonDown(unsigned flags, int x, int y)
{
    // Where markers overlap the later band wins.
    for (int k = 0; k < CEqModel::kBands; ++k) {
        if (MarkerHit(k, x, y))
            selectedBand_ = static_cast<std::uint8_t>(k);
    }
    CControl::OnLButtonDown(flags, x, y);
}

void CEqGraph::OnMouseMove(unsigned, int x, int y)
{
    if (selectedBand_ == kNoBand)
        return;
    lastMouse_ = {x, y};
    RaiseEdited();
}

void CEqGraph::OnLButtonUp(unsigned flags, int x, int y)
{
    selectedBand_ = kNoBand;
    CControl::OnLButtonUp(flags, x, y);
}

void CEqGraph::OnRButtonDown(unsigned flags, int x, int y)
{
    CControl::OnRButtonDown(flags, x, y);
}

void CEqGraph::OnRButtonUp(unsigned, int, int)
{
    held_ = false;
    selectedBand_ = kNoBand;
}
