/*
 * Checks that the fake dialogs answer from lists the test fills and write down what they were
 * shown, and that the fake settings fall back to the caller's default.
 */
#include "platform/fake/FakeDialogs.h"

#include "platform/fake/FakeSettings.h"

#include <gtest/gtest.h>

TEST(FakeDialogs, AnswersFromTheScriptThenWithTheFirstButton)
{
    FakeDialogs dialogs;
    dialogs.messageAnswers.push_back(MessageResult::No);
    EXPECT_EQ(dialogs.MessageBox("q", "c", MessageButtons::YesNo, MessageIcon::Exclamation), MessageResult::No);
    // The one scripted answer is used up, so this call gets Yes, the first button of YesNo.
    EXPECT_EQ(dialogs.MessageBox("q", "c", MessageButtons::YesNo, MessageIcon::Exclamation), MessageResult::Yes);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Exclamation);
}

TEST(FakeDialogs, ConfigurationCancelKeepsTheIndexAndOkTakesTheDevice)
{
    FakeDialogs dialogs;
    // nullopt plays Cancel, 15 plays OK with that port index.
    dialogs.configurationAnswers = {std::nullopt, 15};
    dialogs.configurationDevices = {"/dev/ttyUSB0"};
    PortConfiguration configuration;
    configuration.portIndex = 2;
    EXPECT_FALSE(dialogs.Configuration(configuration));
    EXPECT_EQ(configuration.portIndex, 2);
    EXPECT_TRUE(dialogs.Configuration(configuration));
    EXPECT_EQ(configuration.portIndex, 15);
    EXPECT_EQ(configuration.devices[15], "/dev/ttyUSB0");
    // The index each call opened with, still 2 the second time.
    EXPECT_EQ(dialogs.configurationShownWith, (std::vector<int>{2, 2}));
}

TEST(FakeSettingsStore, UnreadableNumberGivesTheDefault)
{
    FakeSettingsStore settings;
    settings.SetString("Setup", "SerialPort", "three");
    // "three" is no number, so the third argument comes back.
    EXPECT_EQ(settings.GetInt("Setup", "SerialPort", 1), 1);
    settings.SetInt("Setup", "SerialPort", 16);
    EXPECT_EQ(settings.GetInt("Setup", "SerialPort", 1), 16);
}
