#pragma once

#include "ui/Panel.h"
#include "ui/StateImage.h"

// The edit page: the settings of the current loudspeaker. Until the
// start-up timer removes it, the maker's logo lies below all controls.
class CEditPanel : public CPanel {
public:
    static constexpr Rect kLogoRect{90, 190, 480, 294};
    static constexpr int kLogoLayer = 10;

    // The logo's picture; set before Create.
    void SetLogoImage(CSkinImage* image) { logoImage_ = image; }
    // Takes the logo off the panel and repaints where it was.
    void RemoveLogo();
    bool HasLogo() const { return logoShown_; }

protected:
    void CreateControls() override;
    void AttachControls() override;

private:
    CSkinImage* logoImage_ = nullptr;
    CStateImage logo_;
    bool logoShown_ = false;
};
