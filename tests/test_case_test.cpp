// One test case's two files read once: the verdict, and which of the runs
// given write them.
#include <gtest/gtest.h>

#include "runs.h"
#include "sandbox.h"
#include "test_case.h"

using sandbox::Sandbox;
using sandbox::write_file;
using namespace runs;

namespace {

TEST(TestCase, EachRunGivenIsHeldAgainstTheFilesReadOnce)
{
    Sandbox box;
    ASSERT_NO_FATAL_FAILURE(make_run(box, box.work(), "12345"));
    // Test 97 of seed 12345, and a stream that is not its run, given first
    // so that the run's own is compared on a second reading.
    const check::CaseReading r = check::read_case(box.work(), 1, {54321, 12345});
    EXPECT_EQ(r.verdict.problem, "");
    EXPECT_EQ(r.verdict.n, 99930);
    EXPECT_EQ(r.verdict.answer, 38238);
    EXPECT_TRUE(r.opened);
    ASSERT_EQ(r.writes.size(), 2u);
    EXPECT_FALSE(r.writes[0].input);
    EXPECT_FALSE(r.writes[0].answer);
    EXPECT_TRUE(r.writes[1].input);
    EXPECT_TRUE(r.writes[1].answer);

    // The answer file alone is the run's where the input file is not.
    write_file(box.work() / ".98.in", "1 2 3\n");
    const check::CaseReading bad = check::read_case(box.work(), 2, {12345});
    EXPECT_EQ(bad.verdict.problem, ".98.in line 1: \"1 2 3\": n = 3 is outside 99900..100000");
    ASSERT_EQ(bad.writes.size(), 1u);
    EXPECT_FALSE(bad.writes[0].input);
    EXPECT_TRUE(bad.writes[0].answer);
}

}  // namespace
