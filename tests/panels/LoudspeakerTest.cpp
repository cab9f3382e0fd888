/*
 * Draws loudspeaker icons into small bitmaps and reads single pixels back, then checks copying
 * between icons and the reading of payloads. Strip builds pictures whose frames have one flat
 * colour each, so a pixel's colour tells which frame was drawn. The icon's value picks the body
 * frame and its shown mode picks the badge.
 */
#include "panels/Loudspeaker.h"

#include "platform/DrawContext.h"
#include "ui/SkinImage.h"

#include <gtest/gtest.h>

namespace {

constexpr Colour kKey = Rgb(255, 0, 255);
constexpr Colour kGround = Rgb(1, 2, 3);

// A strip of `frames` frames of w x h, frame k filled with colours[k - 1];
// the picture's top-left pixel is the key colour.
CSkinImage Strip(int w, int h, const std::vector<Colour>& colours)
{
    Bitmap bitmap(w * static_cast<int>(colours.size()), h);
    {
        // The inner scope ends the drawing context before the bitmap is handed to Adopt.
        DrawContext dc(bitmap);
        for (std::size_t k = 0; k < colours.size(); ++k)
            dc.FillRect(Rect::FromSize(w * static_cast<int>(k), 0, w, h), colours[k]);
        // Set after the fills, since frame 1 would otherwise paint over it.
        dc.SetPixel(0, 0, kKey);
    }
    CSkinImage image;
    image.Adopt(bitmap, w, h);
    return image;
}

TEST(Loudspeaker, DrawsItsStateFrameAndBadge)
{
    const Colour normal = Rgb(10, 10, 10), current = Rgb(20, 20, 20), linked = Rgb(30, 30, 30);
    const Colour mute = Rgb(200, 0, 0), solo = Rgb(0, 200, 0);
    CSkinImage icon = Strip(49, 64, {normal, current, linked});
    CSkinImage badge = Strip(10, 9, {mute, solo});
    CLoudspeaker loudspeaker;
    loudspeaker.Create(nullptr, &icon, &badge, 5, 7, 50, 100);
    // The size is that of one frame: 5 + 49 = 54 and 7 + 64 = 71.
    EXPECT_EQ(loudspeaker.GetRect(), (Rect{5, 7, 54, 71}));

    struct Case {
        float value;
        std::int32_t mode;
        Colour body;
        Colour badgeColour;
    };
    const Case cases[] = {
        {kIconNormal, kModePlaying, normal, normal},
        {kIconCurrent, kModeMuted, current, mute},
        {kIconLinked, kModeSoloed, linked, solo},
        {kIconNormal, 7, normal, normal}, // a mode with no badge of its own
    };
    for (const auto& c : cases) {
        loudspeaker.UpdateValue(c.value);
        loudspeaker.SetMode(c.mode);
        Bitmap target(80, 80, kGround);
        DrawContext dc(target);
        loudspeaker.Draw(dc, loudspeaker.GetRect());
        // The first probe lies above the badge, whose corner is 14, 51 inside the icon. The next
        // two hit the badge's middle and a point just inside its corner; without a badge they read
        // the body colour.
        EXPECT_EQ(target.Pixel(5 + 30, 7 + 20), c.body) << c.value;
        EXPECT_EQ(target.Pixel(5 + 14 + 5, 7 + 51 + 4), c.badgeColour) << c.mode;
        EXPECT_EQ(target.Pixel(5 + 14 + 1, 7 + 51 + 1), c.badgeColour) << c.mode;
        EXPECT_EQ(target.Pixel(4, 7), kGround);
    }
}

TEST(Loudspeaker, DrawsOnlyTheClippedPartOfTheIcon)
{
    CSkinImage icon = Strip(49, 64, {Rgb(10, 10, 10), Rgb(20, 20, 20), Rgb(30, 30, 30)});
    CLoudspeaker loudspeaker;
    loudspeaker.Create(nullptr, &icon, nullptr, 0, 0, 50, 100);
    Bitmap target(49, 64, kGround);
    DrawContext dc(target);
    // Point 25, 15 is inside the icon but outside this clip, so it must keep the ground colour.
    loudspeaker.Draw(dc, Rect{10, 10, 20, 20});
    EXPECT_EQ(target.Pixel(15, 15), Rgb(10, 10, 10));
    EXPECT_EQ(target.Pixel(25, 15), kGround);
}

TEST(Loudspeaker, CopyingTakesTheDataNotTheIcon)
{
    CSkinImage icon = Strip(49, 64, {Rgb(10, 10, 10), Rgb(20, 20, 20), Rgb(30, 30, 30)});
    CLoudspeaker from, to;
    from.Create(nullptr, &icon, nullptr, 0, 0, 50, 105);
    to.Create(nullptr, &icon, nullptr, 49, 0, 50, 102);
    from.Data().model = 5;
    from.Info().SetName("Sub");
    from.Data().mode = kModeSoloed;
    from.Data().status = {4, 3, 2, 1};
    from.UpdateValue(kIconCurrent);
    to.SetMode(kModeMuted);

    // The data record travels whole, while id, position, icon value and shown mode stay with the
    // target. Afterwards the record says soloed and the badge still says muted.
    to.CopyDataFrom(from);
    EXPECT_EQ(to.Data(), from.Data());
    EXPECT_EQ(to.GetId(), 102);
    EXPECT_EQ(to.GetLeft(), 49);
    EXPECT_EQ(to.GetValue(), kIconNormal);
    EXPECT_EQ(to.GetShownMode(), kModeMuted);
}

TEST(Loudspeaker, InfoPayloadSetsTheMode)
{
    CLoudspeaker loudspeaker;
    InfoPayload p{};
    p[18] = 1;
    loudspeaker.ReadInfoPayload(p);
    EXPECT_EQ(loudspeaker.Data().mode, kModeMuted);
    // Clearing the byte again shows that a later payload overwrites the mode, not just sets it
    // once.
    p[18] = 0;
    loudspeaker.ReadInfoPayload(p);
    EXPECT_EQ(loudspeaker.Data().mode, kModePlaying);
}

TEST(Loudspeaker, SettingsPayloadTurnsBandsOn)
{
    CLoudspeaker loudspeaker;
    // Switched off first, so that the 1 checked below can only come from reading the payload.
    loudspeaker.Settings().band[2].on = 0;
    LoudspeakerSettings sent;
    sent.compOn = 1;
    loudspeaker.ReadSettingsPayload(SettingsToPayload(sent));
    EXPECT_EQ(loudspeaker.Settings().band[2].on, 1);
    EXPECT_EQ(loudspeaker.Settings().compOn, 1);
}

} // namespace
