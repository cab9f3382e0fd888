/*
 * Builds the about dialog without showing it and finds its widgets by object name. It checks the
 * title, version and summary, then goes through the licence list to see that each entry has a
 * button and a text with a phrase typical of that licence.
 */
#include "platform/qt/AboutDialog.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST(AboutDialog, NamesTheProgramAndOffersEveryLicenceText)
{
    AboutDialog dialog({"T:RX Editor", "1.0", "An editor for loudspeakers."}, nullptr);
    const auto* title = dialog.findChild<QLabel*>(QStringLiteral("aboutTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->text().contains(QStringLiteral("T:RX Editor")));
    EXPECT_TRUE(title->text().contains(QStringLiteral("1.0")));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("aboutSummary"))->text(), "An editor for loudspeakers.");

    // The program, Qt and the two font families, each with a button and
    // the whole text it stands for.
    const auto& licences = AboutDialog::Licences();
    // The loop reads phrases by the same index, so a list of another length has to stop the test
    // here.
    ASSERT_EQ(licences.size(), 4u);
    const char* const phrases[] = {"Permission is hereby granted, free of charge", "GNU LESSER GENERAL PUBLIC LICENSE",
                                   "Bitstream Vera", "SIL OPEN FONT LICENSE"};
    for (std::size_t i = 0; i < licences.size(); ++i) {
        const QString text = AboutDialog::LicenceText(licences[i]);
        EXPECT_TRUE(text.contains(QString::fromLatin1(phrases[i]), Qt::CaseInsensitive))
            << licences[i].component.toStdString();
        // Buttons are numbered from 0 in the order of the licence list.
        EXPECT_NE(dialog.findChild<QPushButton*>(QStringLiteral("licenceButton%1").arg(i)), nullptr) << i;
    }
    EXPECT_TRUE(licences[1].component.startsWith(QStringLiteral("Qt 6")));
}

} // namespace
