// The main of tests that draw text, open dialogs or make windows: a
// QApplication on Qt's offscreen platform, the program's fonts registered,
// and a private settings folder so no test touches the user's own.
#include "platform/Fonts.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    if (config.isValid())
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    fonts::AddProgramFonts();
    const int result = RUN_ALL_TESTS();
    fonts::RemoveProgramFonts();
    return result;
}
