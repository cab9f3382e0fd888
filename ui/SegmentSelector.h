#pragma once

#include "ui/Control.h"

// One picture of N side-by-side segments; a press selects the segment under
// it (value 1..N, 0 for none). Frame 1 shows every segment unselected,
// frame 3 every segment selected; only the chosen segment is taken from
// frame 3. The selection is reported by the value notice alone.
class CSegmentSelector : public CControl {
public:
    // Limits 0..segmentCount; the rectangle is one frame of image at (x, y).
    void Create(CPanel* owner, CSkinImage* image, int x, int y, int layer, int segmentCount, int id);

    void Draw(DrawContext& dc, const Rect& clip) override;
    void OnMouseMove(unsigned flags, int x, int y) override;
    void OnLButtonDown(unsigned flags, int x, int y) override;
    void OnLButtonUp(unsigned flags, int x, int y) override;

    // Frame width divided by the segment count, in whole pixels.
    int SegmentWidth() const;
};
