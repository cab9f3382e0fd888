#pragma once

#include "platform/Dialogs.h"

#include <QDialog>

// Edit > Import EQ Filters...: the imported and the fitted curve on one
// graph, how far apart they are, the bands and what was left out; Apply or
// Cancel.
class EqImportDialog final : public QDialog {
public:
    EqImportDialog(const EqImportPreview& preview, QWidget* parent);
};
