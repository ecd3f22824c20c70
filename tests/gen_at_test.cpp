// gen-at's command line: any second a 64-bit time holds, cut to 32 bits as
// gen cuts the clock, and one line and the usage for anything else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runs.h"
#include "sandbox.h"

namespace fs = std::filesystem;
using runs::kTen;
using sandbox::Outcome;
using sandbox::read_file;
using sandbox::run_in;
using sandbox::Sandbox;

namespace {

// Seconds, each with the one it is cut to and one more second whose files
// differ; each case a test of its own, with its own time limit.
struct Cut {
    const char* what;
    const char* second;
    const char* seed;
    const char* other;
};

class GenAtCut : public testing::TestWithParam<Cut> {};

TEST_P(GenAtCut, WritesTheFilesOfTheSecondCutToThirtyTwoBits)
{
    const Cut c = GetParam();
    Sandbox at, same, other;
    const Outcome a = run_in(at, {GEN_AT_PATH, c.second});
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out + a.err, "");
    ASSERT_EQ(run_in(same, {GEN_AT_PATH, c.seed}).status, 0);
    for (const char* name : kTen)
        EXPECT_TRUE(sandbox::same_text(read_file(at.work() / name), read_file(same.work() / name))) << name;
    ASSERT_EQ(run_in(other, {GEN_AT_PATH, c.other}).status, 0);
    EXPECT_NE(read_file(other.work() / ".96.in"), read_file(at.work() / ".96.in"));
}

INSTANTIATE_TEST_SUITE_P(Seconds, GenAtCut,
                         testing::Values(Cut{"two_to_the_32_later", "4294979641", "12345", "12346"},
                                         Cut{"two_to_the_32_earlier", "-4294954951", "12345", "-4294954952"},
                                         Cut{"minus_one", "-1", "4294967295", "-2"},
                                         Cut{"largest", "9223372036854775807", "4294967295", "9223372036854775806"},
                                         Cut{"smallest", "-9223372036854775808", "0", "-9223372036854775807"}),
                         [](const testing::TestParamInfo<Cut>& info) { return std::string(info.param.what); });

TEST(GenAt, UsageErrorsTouchNoFile)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{}, "no SECOND given"},
        {{"1", "2"}, "one SECOND only, not 2 arguments"},
        {{"12x"}, "SECOND must be a decimal integer, not \"12x\""},
        {{""}, "SECOND must be a decimal integer, not \"\""},
        {{"+5"}, "SECOND must be a decimal integer, not \"+5\""},
        {{" 5"}, "SECOND must be a decimal integer, not \" 5\""},
        {{"0x10"}, "SECOND must be a decimal integer, not \"0x10\""},
        {{"-x"}, "unknown option -x"},
        {{"--", "-x"}, "SECOND must be a decimal integer, not \"-x\""},
        {{"-"}, "SECOND must be a decimal integer, not \"-\""},
        {{"9223372036854775808"},
         "SECOND 9223372036854775808 is out of range: a time holds -9223372036854775808 to "
         "9223372036854775807"},
        {{"-9223372036854775809"},
         "SECOND -9223372036854775809 is out of range: a time holds -9223372036854775808 to "
         "9223372036854775807"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        std::vector<std::string> argv = {GEN_AT_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Outcome r = run_in(box, argv);
        const std::string what = testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err, std::string("gen-at: ") + c.message +
                             " (usage: gen-at [--] SECOND; gen-at --help says more)\n")
            << what;
        EXPECT_TRUE(fs::is_empty(box.work())) << what;
    }

    for (const char* option : {"--help", "-h"}) {
        Sandbox box;
        const Outcome help = run_in(box, {GEN_AT_PATH, option});
        EXPECT_EQ(help.status, 0) << option;
        EXPECT_EQ(help.out.rfind("usage: gen-at [--] SECOND\n", 0), 0u) << option << ": " << help.out;
        EXPECT_EQ(help.err, "") << option;
        EXPECT_TRUE(fs::is_empty(box.work())) << option;
    }
}

// The help shows how to turn a date into SECOND: its command, pasted into a
// shell, writes the run of that date's second.
TEST(GenAt, HelpsCommandForADateWritesThatSecondsRun)
{
    Sandbox box;
    const Outcome help = run_in(box, {GEN_AT_PATH, "--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    const std::size_t at = help.out.find("gen-at \"$(date ");
    ASSERT_NE(at, std::string::npos) << help.out;
    const std::string command = help.out.substr(at, help.out.find('\n', at) - at);
    static std::string path;  // for the child, which a plain function pointer sets up
    path = fs::path(GEN_AT_PATH).parent_path().string() + ":/usr/bin:/bin";
    const Outcome r = run_in(box, {"/bin/sh", "-c", command}, [] { setenv("PATH", path.c_str(), 1); });
    ASSERT_EQ(r.status, 0) << command << ": " << r.err;
    Sandbox at_second;
    ASSERT_EQ(run_in(at_second, {GEN_AT_PATH, "1796083200"}).status, 0);  // 2026-12-01 00:00:00 UTC
    for (const char* name : kTen)
        EXPECT_TRUE(sandbox::same_text(read_file(box.work() / name), read_file(at_second.work() / name)))
            << command << ": " << name;
}

}  // namespace
