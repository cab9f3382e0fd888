/*
 * Turns a threshold and ratio into one curve height per input level and plots them as a line, one
 * pixel column per level; SetCurve only stores the heights, which the next Draw reads.
 */
#include "ui/CompressorGraph.h"

CCompressorGraph::CCompressorGraph() : inputLevel_(compressor_curve::InputLevels())
{
    // The straight line until the panel passes real settings.
    SetCurve(0.0f, 1.0f);
}

void CCompressorGraph::Create(CPanel* owner, const Rect& rect, int layer, Colour lineColour, int id)
{
    lineColour_ = lineColour;
    CControl::Create(owner, nullptr, rect, layer, id);
}

void CCompressorGraph::SetCurve(float thresholdDb, float ratio)
{
    curveY_ = compressor_curve::CurveY(inputLevel_, thresholdDb, ratio);
}

std::vector<Point> CCompressorGraph::CurvePoints() const
{
    std::vector<Point> points;
    points.reserve(curveY_.size());
    for (std::size_t i = 0; i < curveY_.size(); ++i)
        points.push_back({static_cast<int>(i), TruncateToInt(curveY_[i])});
    return points;
}

void CCompressorGraph::Draw(DrawContext& dc, const Rect& clip)
{
    const Rect part = clip.Intersect(rect_);
    if (part.IsEmpty())
        return;
    // Drawn on black and ORed in, so the background shows around the line.
    Bitmap layer(rect_.Width(), rect_.Height(), Rgb(0, 0, 0));
    {
        // The inner scope ends this context before the blit below reads the bitmap.
        DrawContext ldc(layer);
        ldc.Polyline(CurvePoints(), lineColour_);
    }
    // The source offset is relative to the control: with rect_.left 100 and part.left 110, copying
    // starts at column 10 of the layer.
    dc.Blit(part.left, part.top, part.Width(), part.Height(), layer, part.left - rect_.left, part.top - rect_.top,
            RasterOp::Or);
}
