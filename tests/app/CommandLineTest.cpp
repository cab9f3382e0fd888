/*
 * Feeds lists of argument strings to the command line parser and compares the resulting action,
 * project file, port device and switches. A table covers ordinary and wrong lines, and separate
 * tests cover the two start-up switches and the usage and version texts. The filter that removes
 * the window system's options is tested on its own and then in front of Parse, because its output
 * must still be a line that Parse accepts or rejects correctly.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Action = CommandLine::Action;

// The fields after args are the whole expected result. Error cases expect an empty projectFile
// too, so a failed line may not leave half of what it read: "a.ksy b.ksy" gives Error and no file,
// not "a.ksy".
struct LineCase {
    const char* name;
    std::vector<std::string> args;
    Action action;
    std::string projectFile;
    std::string portDevice;
    bool scan;
};

class CommandLineParse : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLineParse, TakesWhatItIsAsked)
{
    const LineCase& c = GetParam();
    const CommandLine line = CommandLine::Parse(c.args);
    // The parser's own error text is printed on a mismatch, which shows why a line was turned down
    // unexpectedly.
    EXPECT_EQ(line.action, c.action) << line.error;
    EXPECT_EQ(line.projectFile, c.projectFile);
    EXPECT_EQ(line.portDevice, c.portDevice);
    EXPECT_EQ(line.scan, c.scan);
    // An error text exists exactly when the action is Error. For "--bogus --help" this means that
    // the complaint about the unknown option must not survive once Help has won.
    EXPECT_EQ(line.error.empty(), c.action != Action::Error);
}

// The name of each case becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineParse,
    testing::Values(
        LineCase{"Nothing", {}, Action::Run, "", "", false},
        LineCase{"Project", {"show.ksy"}, Action::Run, "show.ksy", "", false},
        LineCase{"Everything",
                 {"--port", "/dev/ttyUSB0", "show.ksy", "--scan"},
                 Action::Run,
                 "show.ksy",
                 "/dev/ttyUSB0",
                 true},
        LineCase{
            "PortWithEquals", {"--port=/dev/serial/by-id/usb-x"}, Action::Run, "", "/dev/serial/by-id/usb-x", false},
        // After "--" everything is a file name, also what looks like an option.
        LineCase{"FileAfterDashes", {"--", "--scan"}, Action::Run, "--scan", "", false},
        LineCase{"PortWithoutDevice", {"--port"}, Action::Error, "", "", false},
        LineCase{"PortEmpty", {"--port="}, Action::Error, "", "", false},
        LineCase{"UnknownOption", {"--bogus"}, Action::Error, "", "", false},
        LineCase{"TwoProjects", {"a.ksy", "b.ksy"}, Action::Error, "", "", false},
        // Help and version win, wherever they stand before "--".
        LineCase{"HelpWins", {"--bogus", "--help"}, Action::Help, "", "", false},
        LineCase{"VersionWins", {"show.ksy", "--version"}, Action::Version, "", "", false},
        LineCase{"HelpAfterDashesIsAFile", {"--", "--help"}, Action::Run, "--help", "", false}),
    [](const testing::TestParamInfo<LineCase>& c) { return std::string(c.param.name); });

TEST(CommandLine, ExitOnFirstFrameTimesTheStartOfAnOrdinaryRun)
{
    const CommandLine line = CommandLine::Parse({"--exit-on-first-frame", "show.ksy"});
    EXPECT_EQ(line.action, Action::Run);
    EXPECT_TRUE(line.exitOnFirstFrame);
    EXPECT_EQ(line.projectFile, "show.ksy");
    // Without the option the switch stays off, so an ordinary start is not cut short.
    EXPECT_FALSE(CommandLine::Parse({"show.ksy"}).exitOnFirstFrame);
    EXPECT_NE(CommandLine::Usage().find("--exit-on-first-frame"), std::string::npos);
}

TEST(CommandLine, TraceStartGoesWithAnOrdinaryRunAndIsAFileAfterDashes)
{
    const CommandLine line = CommandLine::Parse({"--trace-start", "--exit-on-first-frame", "show.ksy"});
    EXPECT_EQ(line.action, Action::Run);
    EXPECT_TRUE(line.traceStart);
    EXPECT_TRUE(line.exitOnFirstFrame);
    EXPECT_EQ(line.projectFile, "show.ksy");
    const CommandLine file = CommandLine::Parse({"--", "--trace-start"});
    EXPECT_FALSE(file.traceStart);
    EXPECT_EQ(file.projectFile, "--trace-start");
    EXPECT_NE(CommandLine::Usage().find("--trace-start"), std::string::npos);
}

TEST(CommandLine, UsageNamesEveryOption)
{
    const std::string usage = CommandLine::Usage();
    for (const char* option : {"--port DEVICE", "--scan", "--help", "--version", "FILE.ksy"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    // With start position 0, rfind can match only at the very beginning, so this is a prefix test:
    // any 1.x version passes.
    EXPECT_EQ(CommandLine::Version().rfind("trx-editor 1.", 0), 0u);
}

} // namespace

namespace {

// Qt takes its own options out of the command line later; they must not
// count as unknown when the line is checked before there is a display.
TEST(CommandLine, HostOptionsAreLeftForTheWindowSystem)
{
    // The order of the kept arguments counts as well, since the vectors are compared element by
    // element.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {{"-platform", "offscreen", "show.ksy"}, {"show.ksy"}},
        {{"--platform=xcb", "-style", "fusion", "--scan"}, {"--scan"}},
        {{"-reverse", "-display", ":3", "--port", "/dev/ttyS1"}, {"--port", "/dev/ttyS1"}},
        // A flag with a value, or an option Qt does not know, stays.
        {{"-reverse=1", "--bogus"}, {"-reverse=1", "--bogus"}},
        // After "--" nothing is an option.
        {{"--", "-platform", "x"}, {"--", "-platform", "x"}},
        {{"-platform"}, {}},
    };
    // The failure text uses args.front(), so a case with an empty argument list must not be added
    // here.
    for (const Case& c : cases)
        EXPECT_EQ(CommandLine::WithoutHostOptions(c.args), c.kept) << c.args.front();
    // The filter must not swallow real mistakes: "--bogus" is still there for Parse to reject.
    EXPECT_EQ(CommandLine::Parse(CommandLine::WithoutHostOptions({"-platform", "offscreen", "--bogus"})).action,
              Action::Error);
    // The value has to go together with its option. If "offscreen" stayed behind, it would count
    // as a first file and "a.ksy" as a second, which is an Error.
    EXPECT_EQ(CommandLine::Parse(CommandLine::WithoutHostOptions({"-platform", "offscreen", "a.ksy"})).projectFile,
              "a.ksy");
}

} // namespace
