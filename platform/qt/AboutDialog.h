#pragma once

#include "platform/Dialogs.h"

#include <QDialog>
#include <QString>

// Help > About...: the program's name, version and what it is, and the
// licences of the program and of what it ships (Qt, the DejaVu and DSEG7
// fonts), each with a button that shows its full text.
class AboutDialog final : public QDialog {
public:
    struct Licence {
        QString component; // "Qt 6"
        QString licence;   // "GNU LGPL version 3"
        QString resource;  // the full text among the program's resources
    };

    AboutDialog(const AboutInfo& info, QWidget* parent);

    static const std::vector<Licence>& Licences();
    // The full text of a licence, empty when the resource is missing.
    static QString LicenceText(const Licence& licence);
    // Shows the text in a dialog of its own.
    void ShowLicence(const Licence& licence);
};
