// tarvos-qc's command line: what a production script may write, and every
// mistake that must end in a usage error (exit status 2) before a port is
// touched.
#include "qc/qc_options.h"

#include <gtest/gtest.h>

using namespace tarvos;

namespace {

// Takes only the arguments after the program name: the Defaults test parses {"ttyACM0"} alone and
// gets exactly one port.
QcCommandLine Parse(std::vector<std::string> args) { return ParseQcCommandLine(args); }

TEST(QcOptions, AProductionLine)
{
    // One line of every kind: "auto" as a baud value, "--name=value" and "--name value" forms, a
    // version for ports given without their own, a port with "=VERSION", and "--" so that "-odd"
    // is still a port.
    const QcCommandLine cl =
        Parse({"--baud", "auto", "--expect-version=MC-GG1613,5632,AXN_3.8", "--restart", "cold", "--repeat", "5",
               "--max-ttff", "35.5", "--timeout=90", "ttyUSB0", "/dev/ttyUSB1=MC-1612A,0000,AXN=1", "--", "-odd"});
    ASSERT_EQ(cl.action, QcCommandLine::Action::Run) << cl.error;
    const QcOptions& o = cl.options;
    // "auto" leaves baud empty; without --baud it is 9600, as the Defaults test shows.
    EXPECT_FALSE(o.baud);
    EXPECT_EQ(o.restart, TRestartKind::Cold);
    EXPECT_EQ(o.repeat, 5);
    EXPECT_EQ(o.maxTtffSeconds, 35.5);
    EXPECT_EQ(o.timeoutSeconds, 90);
    ASSERT_EQ(o.ports.size(), 3u);
    EXPECT_EQ(o.ports[0].name, "ttyUSB0");
    // ttyUSB0 has no "=VERSION" of its own, so expectedVersionOf falls back to the
    // --expect-version text.
    EXPECT_EQ(o.expectedVersionOf(o.ports[0]), "MC-GG1613,5632,AXN_3.8");
    // The first "=" ends the port's name; the version may hold more.
    EXPECT_EQ(o.ports[1].name, "/dev/ttyUSB1");
    EXPECT_EQ(o.expectedVersionOf(o.ports[1]), "MC-1612A,0000,AXN=1");
    // After "--", an argument starting with '-' is a port name, not an unknown option.
    EXPECT_EQ(o.ports[2].name, "-odd");
}

TEST(QcOptions, Defaults)
{
    const QcCommandLine cl = Parse({"ttyACM0"});
    ASSERT_EQ(cl.action, QcCommandLine::Action::Run) << cl.error;
    EXPECT_EQ(cl.options.baud, 9600);
    EXPECT_EQ(cl.options.restart, TRestartKind::None);
    EXPECT_EQ(cl.options.timeoutSeconds, 60);
    // Without --expect-version or "=VERSION", the port has no expected version, so no version
    // check is asked for.
    EXPECT_FALSE(cl.options.expectedVersionOf(cl.options.ports[0]));
    EXPECT_FALSE(cl.options.sirfToNmea);
    EXPECT_FALSE(cl.options.epo);
}

TEST(QcOptions, HelpAndVersionWinOverEverythingBeforeThem)
{
    // A port before "--help" does not stop the help action, and "-h" alone is enough.
    EXPECT_EQ(Parse({"ttyUSB0", "--help"}).action, QcCommandLine::Action::Help);
    EXPECT_EQ(Parse({"-h"}).action, QcCommandLine::Action::Help);
    EXPECT_EQ(Parse({"--version"}).action, QcCommandLine::Action::Version);
    // The program name given to QcHelpText shows up in the usage line.
    EXPECT_NE(QcHelpText("tarvos-qc").find("Usage: tarvos-qc [OPTIONS] PORT[=VERSION]..."), std::string::npos);
}

TEST(QcOptions, EpoOptions)
{
    const QcCommandLine cl = Parse({"--epo-update", "--epo-server", "http://127.0.0.1:8080/", "ttyUSB0"});
    ASSERT_EQ(cl.action, QcCommandLine::Action::Run) << cl.error;
    // --epo-update alone also turns epo on.
    EXPECT_TRUE(cl.options.epo);
    EXPECT_TRUE(cl.options.epoUpdate);
    EXPECT_EQ(cl.options.epoServer, "http://127.0.0.1:8080/");
}

// One invalid command line, paired with a fragment its error text must contain.
struct Mistake {
    std::vector<std::string> args;
    std::string says;   // part of the error text
};

class QcUsage : public ::testing::TestWithParam<Mistake> {};

TEST_P(QcUsage, IsAnErrorThatSaysWhat)
{
    const QcCommandLine cl = Parse(GetParam().args);
    ASSERT_EQ(cl.action, QcCommandLine::Action::Error);
    // Only a substring is matched, so the wording around the quoted option and value may change
    // without breaking these cases.
    EXPECT_NE(cl.error.find(GetParam().says), std::string::npos) << cl.error;
}

// Options alone never make a run; 14400 is not an accepted baud; --repeat must be a whole number
// from 1 to 1000; --repeat and --max-ttff need --restart; a decimal comma, a negative limit, a
// zero timeout, "nan" and more than 86400 seconds fail; a port named twice fails even with a
// version.
INSTANTIATE_TEST_SUITE_P(
    QcOptions, QcUsage,
    ::testing::Values(Mistake{{}, "no port"},
                      Mistake{{"--restart", "hot"}, "no port"},
                      Mistake{{"--bogus", "ttyUSB0"}, "unknown option '--bogus'"},
                      Mistake{{"ttyUSB0", "--baud"}, "--baud needs a value"},
                      Mistake{{"--baud", "14400", "ttyUSB0"}, "--baud '14400'"},
                      Mistake{{"--baud", "9600x", "ttyUSB0"}, "--baud '9600x'"},
                      Mistake{{"--restart", "warm", "ttyUSB0"}, "--restart 'warm'"},
                      Mistake{{"--restart", "hot", "--repeat", "0", "ttyUSB0"}, "--repeat '0'"},
                      Mistake{{"--restart", "hot", "--repeat", "1001", "ttyUSB0"}, "--repeat '1001'"},
                      Mistake{{"--restart", "hot", "--repeat", "2.5", "ttyUSB0"}, "--repeat '2.5'"},
                      Mistake{{"--repeat", "3", "ttyUSB0"}, "--repeat needs --restart"},
                      Mistake{{"--max-ttff", "30", "ttyUSB0"}, "--max-ttff needs --restart"},
                      Mistake{{"--restart", "hot", "--max-ttff", "1,5", "ttyUSB0"}, "--max-ttff '1,5'"},
                      Mistake{{"--restart", "hot", "--max-ttff", "-1", "ttyUSB0"}, "--max-ttff '-1'"},
                      Mistake{{"--timeout", "0", "ttyUSB0"}, "--timeout '0'"},
                      Mistake{{"--timeout", "nan", "ttyUSB0"}, "--timeout 'nan'"},
                      Mistake{{"--timeout", "86401", "ttyUSB0"}, "--timeout '86401'"},
                      Mistake{{"--expect-version", "", "ttyUSB0"}, "--expect-version needs a version text"},
                      Mistake{{"ttyUSB0="}, "the expected version after '=' is empty"},
                      Mistake{{"=MC-GG1613"}, "names no port"},
                      Mistake{{"ttyUSB0", "/dev/ttyUSB1", "ttyUSB0=X"}, "port ttyUSB0 is named twice"},
                      Mistake{{"--epo=yes", "ttyUSB0"}, "--epo takes no value"},
                      Mistake{{"--epo-server", "http://127.0.0.1/", "ttyUSB0"}, "--epo-server needs --epo-update"}));

} // namespace
