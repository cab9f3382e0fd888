#include "panels/EditPanel.h"

void CEditPanel::CreateControls()
{
    logo_.Create(this, logoImage_, kLogoRect, kLogoLayer, 0);
}

void CEditPanel::AttachControls()
{
    logoShown_ = AddChild(&logo_);
}

void CEditPanel::RemoveLogo()
{
    if (!logoShown_)
        return;
    RemoveChild(&logo_);
    logoShown_ = false;
    InvalidateChildRect(kLogoRect);
}
