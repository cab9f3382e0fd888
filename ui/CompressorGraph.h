#pragma once

#include "ui/CompressorCurve.h"
#include "ui/Control.h"

#include <vector>

// The compressor's transfer curve, output against input, over the top 18 dB
// of a 73 x 73 pixel field. The line is added onto the panel background.
// Takes no input; value and limits are not used.
class CCompressorGraph : public CControl {
public:
    CCompressorGraph();

    void Create(CPanel* owner, const Rect& rect, int layer, Colour lineColour, int id);
    void Draw(DrawContext& dc, const Rect& clip) override;

    // Recomputes the curve; the caller repaints.
    void SetCurve(float thresholdDb, float ratio);

    // The polyline in control coordinates.
    std::vector<Point> CurvePoints() const;
    const compressor_curve::Levels& GetCurveY() const { return curveY_; }

private:
    Colour lineColour_ = Rgb(255, 255, 255);
    compressor_curve::Levels curveY_{};
    compressor_curve::Levels inputLevel_{};
};
