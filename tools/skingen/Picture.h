#pragma once

#include "resources/SkinCatalogue.h"

#include <QImage>
#include <functional>
#include <vector>

// One numbered skin picture: its catalogue entry and the function that draws
// the whole strip or grid of frames. The top-left pixel of a keyed picture is
// its transparent key colour.
struct PictureDef {
    const skin::Picture* picture = nullptr;
    std::function<QImage()> draw;
};

// The edit panel's background (captions, scales, EQ grid) and the logo.
void RegisterEditPanelPictures(std::vector<PictureDef>& out);
// The system panel, device list and information page: backgrounds and their
// own pictures (loudspeaker icons, badges, page selector, system buttons).
void RegisterSystemPictures(std::vector<PictureDef>& out);
// Knobs, lamps, buttons, spin buttons, fader thumbs, EQ symbols and markers.
void RegisterControlPictures(std::vector<PictureDef>& out);
