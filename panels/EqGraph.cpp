#include "panels/EqGraph.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Rows far outside the bitmap are clipped anyway; bounding them keeps the
// conversion defined for any response, however extreme. Written without
// branches, so the loop over the columns runs on vector registers.
int CurveRow(double summed)
{
    constexpr double kBound = 1.0e6;
    const double row = CEqGraph::kZeroRow - 2.0 * summed;
    const double low = row < -kBound ? -kBound : row;
    const double bounded = low > kBound ? kBound : low;
    // Not a number (a response gone wrong) draws the 0 dB row; the
    // conversion cuts towards zero, as trunc would.
    return static_cast<int>(row != row ? CEqGraph::kZeroRow : bounded);
}

} // namespace

CEqGraph::CEqGraph()
{
    markerImage_.Load(skin::kBandMarkers);
}

void CEqGraph::Create(CPanel* owner, const Rect& rect, int layer, Colour curveColour, int id)
{
    curveColour_ = curveColour;
    CControl::Create(owner, nullptr, rect, layer, id);
}

std::vector<Point> CEqGraph::CurvePoints() const
{
    std::array<Point, kWidth> points;
    FillCurve(points);
    return {points.begin(), points.end()};
}

void CEqGraph::SetOverlays(std::vector<Overlay> overlays, int normaliseColumn)
{
    overlays_ = std::move(overlays);
    normaliseColumn_ = std::clamp(normaliseColumn, 0, kWidth - 1);
}

std::vector<double> CEqGraph::OverlayLevels(std::size_t k, bool withBands) const
{
    std::vector<double> levels(kWidth, 0.0);
    if (k >= overlays_.size() || overlays_[k].db.size() != static_cast<std::size_t>(kWidth))
        return levels;
    std::array<double, kWidth> sums{};
    if (withBands)
        model_.SummedResponses(sums);
    const std::vector<double>& db = overlays_[k].db;
    const auto c = static_cast<std::size_t>(normaliseColumn_);
    // The model's sums are twice the dB.
    const double level = db[c] + sums[c] / 2.0;
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = db[i] + sums[i] / 2.0 - level;
    return levels;
}

std::vector<Point> CEqGraph::OverlayPoints(std::size_t k, bool withBands) const
{
    const std::vector<double> levels = OverlayLevels(k, withBands);
    std::vector<Point> points(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i)
        points[i] = {static_cast<int>(i), CurveRow(2.0 * levels[i])};
    return points;
}

void CEqGraph::FillCurve(std::span<Point, kWidth> points) const
{
    std::array<double, kWidth> sums;
    model_.SummedResponses(sums);
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = {static_cast<int>(i), CurveRow(sums[i])};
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
    // The curve is OR-ed onto the background, so the grid stays visible; it is
    // cut off at the graph's own kWidth x kHeight, whatever the rectangle.
    const Rect area = clip.Intersect(rect_).Intersect(Rect::FromSize(rect_.left, rect_.top, kWidth, kHeight));
    if (area.IsEmpty())
        return;
    DrawOverlays(dc, area);
    std::array<Point, kWidth> points;
    FillCurve(points);
    dc.Polyline(points, curveColour_, Point{rect_.left, rect_.top}, area, RasterOp::Or);
}

void CEqGraph::DrawOverlays(DrawContext& dc, const Rect& area) const
{
    // Under the bands' curve, which is OR-ed on last and so stays whole.
    for (std::size_t k = 0; k < overlays_.size(); ++k) {
        dc.Polyline(OverlayPoints(k, false), overlays_[k].measured, Point{rect_.left, rect_.top}, area, RasterOp::Copy);
        dc.Polyline(OverlayPoints(k, true), overlays_[k].corrected, Point{rect_.left, rect_.top}, area, RasterOp::Copy);
    }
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
    // The owner offers the graph's menu (the measurements shown on it).
    NotifyMouseDown(flags | kMouseRight, x, y);
}

void CEqGraph::OnRButtonUp(unsigned, int, int)
{
    held_ = false;
    selectedBand_ = kNoBand;
}
