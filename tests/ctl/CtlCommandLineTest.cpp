// trx-ctl's command line as getopt_long reads it, and the words it suggests.
#include "tools/ctl/CtlCommandLine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ctl::Request;

// getopt_long keeps its position in global variables, so parsing three lines in one process also
// shows that no parse continues where the last one stopped.
TEST(CtlCommandLine, OptionsStandAnywhereUntilTheDoubleDash)
{
    const Request r = ctl::Parse({"get", "-j", "1", "level", "--port=COM2", "--direct"});
    ASSERT_EQ(r.action, Request::Action::Run) << r.error;
    EXPECT_EQ(r.command, "get");
    // The words left over keep their order although options stood between them.
    EXPECT_EQ(r.arguments, (std::vector<std::string>{"1", "level"}));
    EXPECT_TRUE(r.json);
    EXPECT_TRUE(r.direct);
    EXPECT_EQ(r.port, "COM2");

    // After "--" a word that begins with - is an argument; abbreviations and
    // bundled letters are getopt_long's.
    const Request named = ctl::Parse({"--js", "-yp", "/dev/ttyUSB0", "name", "--", "1", "-Left-"});
    ASSERT_EQ(named.action, Request::Action::Run) << named.error;
    EXPECT_EQ(named.arguments, (std::vector<std::string>{"1", "-Left-"}));
    // "--js" is enough for --json, and "-yp" is -y followed by -p, which takes the next word as
    // its value.
    EXPECT_TRUE(named.json && named.yes);
    EXPECT_EQ(named.port, "/dev/ttyUSB0");

    // Parsing again starts afresh.
    const Request firmware = ctl::Parse({"firmware", "3", "code.bin", "--wait", "90"});
    ASSERT_EQ(firmware.action, Request::Action::Run) << firmware.error;
    EXPECT_EQ(firmware.loaderWaitSeconds, 90);
    EXPECT_EQ(firmware.arguments, (std::vector<std::string>{"3", "code.bin"}));
}

// --override may be repeated. It counts records from 1 as the user sees them, while the request
// holds them from 0: 4 and 16 become 3 and 15.
TEST(CtlCommandLine, SendTakesADryRunAndRecordsToOverride)
{
    const Request r = ctl::Parse({"send", "--override", "4", "show.ksy", "--dry-run", "--override", "16"});
    EXPECT_EQ(r.action, Request::Action::Run) << r.error;
    EXPECT_TRUE(r.dryRun);
    EXPECT_EQ(r.overridden, (std::vector<int>{3, 15}));
    EXPECT_EQ(r.arguments, std::vector<std::string>{"show.ksy"});
    EXPECT_EQ(ctl::Parse({"diff", "show.ksy"}).action, Request::Action::Run);
}

// The address is passed on as written; the brackets keep the colons of an IPv6 address apart from
// the one before the port.
TEST(CtlCommandLine, ServeTakesWhereToListenAndTheTlsFiles)
{
    const Request r = ctl::Parse({"serve", "--listen", "[::1]:8443", "--certificate", "c.pem", "--key", "k.pem"});
    EXPECT_EQ(r.action, Request::Action::Run) << r.error;
    EXPECT_EQ(r.listen, "[::1]:8443");
    EXPECT_EQ(r.certificate, "c.pem");
    EXPECT_EQ(r.key, "k.pem");
}

// Messages are compared whole, so a suggestion that appears where none is expected fails as well.
// An empty text marks the row where help must win over a later unknown option.
TEST(CtlCommandLine, WrongLinesSayWhatWasMeant)
{
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"sett", "1", "level=-3"}, "unknown command sett; did you mean set?"},
        {{"moniter"}, "unknown command moniter; did you mean monitor?"},
        {{"xyzzy"}, "unknown command xyzzy"},
        {{"scan", "--jsno"}, "unknown option --jsno; did you mean --json?"},
        {{"scan", "-x"}, "unknown option -x (an argument that begins with - goes after --)"},
        {{"scan", "--json=yes"}, "--json takes no value"},
        {{"scan", "--port"}, "--port needs a port (COMn, a device or socket://HOST:PORT)"},
        {{"firmware", "1", "f.bin", "--wait"}, "--wait needs a number of seconds from 1 to 3600"},
        {{"send", "a.ksy", "--override"}, "--override takes a record number from 1 to 16"},
        {{"send", "a.ksy", "--override", "0"}, "--override takes a record number from 1 to 16"},
        {{"send", "a.ksy", "--override", "17"}, "--override takes a record number from 1 to 16"},
        {{"send", "a.ksy", "--override", "2x"}, "--override takes a record number from 1 to 16"},
        {{"save", "a.ksy", "--dry-run"}, "--dry-run and --override are for send only"},
        {{"diff", "a.ksy", "--override", "1"}, "--dry-run and --override are for send only"},
        {{"scan", "--listen", "0.0.0.0:8370"}, "--listen, --certificate and --key are for serve only"},
        {{"serve", "--listen"}, "--listen needs ADDR:PORT"},
        {{"serve", "--certificate", "c.pem"}, "HTTPS needs both --certificate and --key"},
        {{"serve", "extra"},
         "too many arguments; usage: trx-ctl serve [--listen ADDR:PORT] [--certificate FILE --key FILE]"},
        {{"scan", "--help", "--bogus"}, ""},
    };
    for (const auto& c : cases) {
        // Parsing needs no line or file, so these run without a simulator.
        const Request r = ctl::Parse(c.args);
        if (c.error.empty()) {
            EXPECT_EQ(r.action, Request::Action::Help) << c.args[0] << ": help wins";
            // Without this, the row for help would go on to the check for an error.
            continue;
        }
        EXPECT_EQ(r.action, Request::Action::Error) << c.args[0];
        EXPECT_EQ(r.error, c.error) << c.args[0];
    }
}

TEST(CtlCommandLine, TheClosestWordIsOneOrTwoSlipsAwayAndAlone)
{
    // The real parameter list, so a new name that lies close to one of these can change the
    // answers below.
    const std::vector<std::string> names = ctl::ParameterNames();
    EXPECT_EQ(ctl::Closest("eq3.gian", names), "eq3.gain") << "two letters swapped";
    // Case is not counted as a slip.
    EXPECT_EQ(ctl::Closest("EQ3.GAIN", names), "eq3.gain");
    EXPECT_EQ(ctl::Closest("levle", names), "level");
    // No parameter is near enough; an empty string means there is nothing to suggest.
    EXPECT_EQ(ctl::Closest("volume", names), "");
    // eq7.gain is as near eq1.gain as eq6.gain: no guess.
    EXPECT_EQ(ctl::Closest("eq7.gain", names), "");
    // "so" is two letters away from "solo" and two changes away from "set"; two slips in a word of
    // two letters would match nearly anything.
    EXPECT_EQ(ctl::Closest("so", {"solo", "set"}), "") << "a short word takes one slip at most";
}

} // namespace
