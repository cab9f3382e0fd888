#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <vector>

// One numbered skin picture: its frame size (0 = the whole picture) and the
// function that draws the whole strip or grid of frames. The top-left pixel
// of the result is the picture's transparent key colour.
struct PictureDef {
    int id = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    QString title;
    std::function<QImage()> draw;
};

// The edit panel's background (captions, scales, EQ grid) and the logo.
void RegisterEditPanelPictures(std::vector<PictureDef>& out);
// The system panel, device list and information page: backgrounds and their
// own pictures (loudspeaker icons, badges, page selector, system buttons).
void RegisterSystemPictures(std::vector<PictureDef>& out);
// Knobs, lamps, buttons, spin buttons, fader thumbs, EQ symbols and markers.
void RegisterControlPictures(std::vector<PictureDef>& out);
