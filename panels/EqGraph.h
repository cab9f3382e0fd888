#pragma once

#include "model/dsp/EqModel.h"
#include "platform/WindowHost.h"
#include "ui/Control.h"
#include "ui/SkinImage.h"

#include <cstdint>
#include <span>
#include <vector>

// The large display at the top of the edit panel: the summed response of the
// six master equaliser bands over 20 Hz … 20 kHz, one column per grid point,
// with the numbered marker of every band that is on. The grid and its labels
// are the panel's background; the curve is OR-ed onto it so they stay visible.
class CEqGraph : public CControl {
public:
    static constexpr int kWidth = CEqModel::kGridPoints;
    static constexpr int kHeight = skin::edit::kEqGraph.Height();
    static constexpr int kMarkerSize = skin::kBandMarkers.frameWidth;
    static_assert(kWidth == skin::edit::kEqGraph.Width(), "one graph column per grid point");
    static constexpr std::uint8_t kNoBand = 255;
    // 0 dB sits half-way between rows 72 and 73; R is twice the dB, 2 px per unit.
    static constexpr double kZeroRow = 72.5;

    CEqGraph();

    // The control has no frame image: it draws its own curve and markers.
    void Create(CPanel* owner, const Rect& rect, int layer, Colour curveColour, int id);
    // Takes effect at the next repaint.
    void SetCurveColour(Colour colour) { curveColour_ = colour; }
    Colour GetCurveColour() const { return curveColour_; }

    // The band operations of the model; the caller repaints with Invalidate.
    void SetBandEnabled(std::uint8_t band, std::int32_t on) { model_.SetBandEnabled(band, on); }
    void SetBand(std::uint8_t band, std::uint8_t type, std::uint8_t gain, std::uint8_t frequency, std::uint8_t q)
    {
        model_.SetBand(band, type, gain, frequency, q);
    }
    void ComputeBandResponse(std::uint8_t band) { model_.ComputeBandResponse(band); }
    const CEqModel& Model() const { return model_; }

    // The curve's 523 points in graph coordinates, column i at x = i.
    std::vector<Point> CurvePoints() const;

    // A measured response drawn under the bands' curve, and again with the
    // bands added, each at 0 dB in the normalising column; the second
    // follows every change of the bands.
    struct Overlay {
        std::vector<double> db; // one level a column
        Colour measured = Rgb(255, 255, 255);
        Colour corrected = Rgb(255, 255, 255);
    };
    void SetOverlays(std::vector<Overlay> overlays, int normaliseColumn);
    const std::vector<Overlay>& Overlays() const { return overlays_; }
    int NormaliseColumn() const { return normaliseColumn_; }
    // Overlay k's levels in dB as drawn (normalised), alone or with the bands.
    std::vector<double> OverlayLevels(std::size_t k, bool withBands) const;
    // The same in graph coordinates.
    std::vector<Point> OverlayPoints(std::size_t k, bool withBands) const;

    // Band whose marker is being dragged, kNoBand when none.
    std::uint8_t GetSelectedBand() const { return selectedBand_; }
    Point GetLastMousePosition() const { return lastMouse_; }
    // The marker strip; tests and previews may adopt their own picture.
    CSkinImage& MarkerImage() { return markerImage_; }

    // The graph's rectangle widened by the markers that stand out of it (up
    // to 7 pixels left at 20 Hz, 6 right at 20 kHz), so that a moved or
    // hidden marker leaves nothing behind.
    void Invalidate() override;
    void Draw(DrawContext& dc, const Rect& clip) override;
    void OnMouseMove(unsigned flags, int x, int y) override;
    void OnLButtonDown(unsigned flags, int x, int y) override;
    void OnLButtonUp(unsigned flags, int x, int y) override;
    void OnRButtonDown(unsigned flags, int x, int y) override;
    void OnRButtonUp(unsigned flags, int x, int y) override;

private:
    bool MarkerHit(int band, int x, int y) const;
    void FillCurve(std::span<Point, kWidth> points) const;
    void DrawCurve(DrawContext& dc, const Rect& clip) const;
    void DrawOverlays(DrawContext& dc, const Rect& area) const;
    void DrawMarkers(DrawContext& dc) const;

    CSkinImage markerImage_;
    Colour curveColour_ = Rgb(255, 255, 255);
    std::uint8_t selectedBand_ = kNoBand;
    Point lastMouse_;
    CEqModel model_;
    std::vector<Overlay> overlays_;
    int normaliseColumn_ = 0;
};
