// A drawn test case held against a file's bytes as it is drawn: the drawn
// file in either line ending and in pieces of every size, and no other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "compare.h"
#include "direction_counter.h"
#include "generator.h"
#include "rng.h"

namespace {

// The input file of the first test case of `seed`, as gen's library draws it.
std::string drawn_input(std::uint32_t seed)
{
    gen::Rng rng(seed);
    gen::DirectionCounter counter;
    gen::StringSink sink;
    gen::write_input(sink, rng, counter);
    return sink.text;
}

// Whether FileMatch finds `bytes`, given in pieces of `piece`, to be the
// file `seed`'s first test case draws; `answer` is the answer drawn.
// Where `stop`, the drawing stops at the first line that differs.
bool matches(const std::string& bytes, std::uint32_t seed, std::size_t piece, int& answer, bool stop = false)
{
    std::size_t at = 0;
    check::FileMatch match(
        [&]() -> std::string_view {
            const std::string_view next = std::string_view(bytes).substr(std::min(at, bytes.size()), piece);
            at += next.size();
            return next;
        },
        true, stop);
    gen::Rng rng(seed);
    gen::DirectionCounter counter;
    answer = gen::write_input(match, rng, counter);
    return match.whole();
}

std::string with_crlf(const std::string& text, std::size_t first, std::size_t last)
{
    std::string out;
    std::size_t line = 0;
    for (const char c : text) {
        if (c == '\n' && line >= first && line <= last)
            out += '\r';
        out += c;
        line += c == '\n';
    }
    return out;
}

// Pieces of one byte, of seven, of 64 KiB and the whole file; the cases in
// two halves, so that each instance is a small part of the work.
struct Pieces {
    const char* name;
    std::size_t size;  // 0: the whole file
    int half;
};

class FileMatchInPieces : public testing::TestWithParam<Pieces> {};

TEST_P(FileMatchInPieces, TheDrawnFileInEitherLineEndingAndNoOther)
{
    const std::string lf = drawn_input(12345);
    const std::size_t lines = static_cast<std::size_t>(std::count(lf.begin(), lf.end(), '\n'));
    std::string changed = lf;
    changed[changed.size() - 2] = changed[changed.size() - 2] == '1' ? '2' : '1';
    // A line of the middle changed: its last digit, and its first.
    std::string middle_last = lf, middle_first = lf;
    const std::size_t middle = lf.find('\n', lf.size() / 2) + 1;
    const std::size_t middle_end = lf.find('\n', middle);
    middle_last[middle_end - 1] = middle_last[middle_end - 1] == '1' ? '2' : '1';
    middle_first[middle] = middle_first[middle] == '-' ? '1' : '-';
    struct Case {
        const char* what;
        std::string bytes;
        bool match;
        bool differs;  // a line drawn differs, or is missing, from the file
    };
    const Case cases[] = {
        {"as drawn", lf, true, false},
        {"every line in CR LF", with_crlf(lf, 0, lines), true, false},
        {"a line feed more", lf + "\n", false, false},
        {"the last line feed short", lf.substr(0, lf.size() - 1), false, true},
        {"the first line alone in CR LF", with_crlf(lf, 0, 0), false, true},
        {"the last line alone in CR LF", with_crlf(lf, lines - 1, lines - 1), false, true},
        {"all but the first line in CR LF", with_crlf(lf, 1, lines), false, true},
        {"a line of the middle alone in CR LF", with_crlf(lf, lines / 2, lines / 2), false, true},
        {"a digit of the last line changed", changed, false, true},
        {"the last digit of a line of the middle changed", middle_last, false, true},
        {"the first byte of a line of the middle changed", middle_first, false, true},
        {"every line in CR LF, a digit of the last changed", with_crlf(changed, 0, lines), false, true},
        {"the first line alone", lf.substr(0, lf.find('\n') + 1), false, true},
        {"empty", "", false, true},
    };
    const std::size_t count = sizeof cases / sizeof cases[0];
    for (std::size_t i = GetParam().half * count / 2; i < (GetParam().half + 1) * count / 2; ++i) {
        const Case& c = cases[i];
        const std::size_t piece = GetParam().size != 0 ? GetParam().size : c.bytes.size();
        {
            int answer = 0;
            EXPECT_EQ(matches(c.bytes, 12345, piece, answer), c.match) << c.what << ", pieces of " << piece;
            // The drawing goes on to the end whatever the file: the answer is the run's.
            EXPECT_EQ(answer, 48239) << c.what << ", pieces of " << piece;
            // Unless it is to stop at the first difference.
            EXPECT_EQ(matches(c.bytes, 12345, piece, answer, true), c.match)
                << c.what << ", pieces of " << piece << ", stopping";
            EXPECT_EQ(answer, c.differs ? -1 : 48239) << c.what << ", pieces of " << piece << ", stopping";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FileMatch, FileMatchInPieces,
                         testing::Values(Pieces{"OneByte_FirstHalf", 1, 0}, Pieces{"OneByte_SecondHalf", 1, 1},
                                         Pieces{"SevenBytes_FirstHalf", 7, 0}, Pieces{"SevenBytes_SecondHalf", 7, 1},
                                         Pieces{"SixtyFourKiB_FirstHalf", 64 << 10, 0},
                                         Pieces{"SixtyFourKiB_SecondHalf", 64 << 10, 1},
                                         Pieces{"Whole_FirstHalf", 0, 0}, Pieces{"Whole_SecondHalf", 0, 1}),
                         [](const testing::TestParamInfo<Pieces>& info) { return std::string(info.param.name); });

}  // namespace
