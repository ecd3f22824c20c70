// The validator as a unit: its verdict on an input file's bytes, however
// they come in pieces, where its reading in place and its reading a byte at
// a time meet, each of its limits at the bound and past it, and the recount.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "direction_counter.h"
#include "generator.h"
#include "rng.h"
#include "validate.h"

namespace {

// Test case 96 of the run of 12345, as gen's library draws it, and its answer.
struct Drawn {
    std::string text;
    int n = 0;
    int answer = 0;
};

Drawn drawn_96()
{
    gen::Rng rng(12345);
    gen::DirectionCounter counter;
    gen::StringSink sink;
    Drawn d;
    d.answer = gen::write_input(sink, rng, counter);
    d.text = std::move(sink.text);
    d.n = static_cast<int>(std::count(d.text.begin(), d.text.end(), '\n')) - 1;
    return d;
}

std::string to_crlf(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The pieces in which a file is given: whole, as gen-check reads a file
// (64 KiB), and sizes about the most a point line read in place looks at,
// where every line meets a piece's end somewhere.
const std::size_t kPieceSizes[] = {0, 64 * 1024, 4099, 13, 14, 15, 16, 17};

std::vector<std::string_view> pieces_of(const std::string& text, std::size_t size)
{
    if (size == 0)
        return {text};
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < text.size(); at += size)
        pieces.push_back(std::string_view(text).substr(at, size));
    return pieces;
}

TEST(Validate, DrawnFileInEveryPieceSizeAndEitherEnding)
{
    const Drawn d = drawn_96();
    for (const bool crlf : {false, true}) {
        const std::string text = crlf ? to_crlf(d.text) : d.text;
        for (const std::size_t size : kPieceSizes) {
            const check::CaseVerdict v = check::check_input_pieces(pieces_of(text, size), ".96.in");
            EXPECT_EQ(v.problem, "") << (crlf ? "CR LF" : "LF") << ", pieces of " << size;
            EXPECT_EQ(v.n, d.n) << size;
            EXPECT_EQ(v.answer, d.answer) << size;
        }
    }
}

// Lines past the header's n, each a plain point line that the reading in
// place would take as one more point, are the fault, named at the first.
TEST(Validate, PointLinesPastTheHeadersN)
{
    const Drawn d = drawn_96();
    const std::string point = d.text.substr(d.text.find('\n') + 1);
    const std::string first_point = point.substr(0, point.find('\n') + 1);
    const std::string expected = ".96.in line " + std::to_string(d.n + 2) +
                                 ": a line after the header's n = " + std::to_string(d.n) + " points";
    for (const int extra : {1, 2, 3, 8, 1000}) {
        std::string more;
        for (int i = 0; i < extra; ++i)
            more += first_point;
        for (const bool crlf : {false, true}) {
            const std::string text = crlf ? to_crlf(d.text + more) : d.text + more;
            for (const std::size_t size : kPieceSizes)
                EXPECT_EQ(check::check_input_pieces(pieces_of(text, size), ".96.in").problem, expected)
                    << extra << " more, " << (crlf ? "CR LF" : "LF") << ", pieces of " << size;
        }
    }
}

// The lines the reading in place leaves to the long way, each at every
// place in a piece: at the end of the file, and just before the end of the
// points.
TEST(Validate, FaultsWhereTheReadingInPlaceStops)
{
    const Drawn d = drawn_96();
    const std::size_t last = d.text.rfind('\n', d.text.size() - 2) + 1;  // the last line's start
    const std::string n = std::to_string(d.n);
    struct Case {
        const char* what;
        std::string text;
        std::string problem;
    };
    const Case cases[] = {
        {"the last line without its line feed", d.text.substr(0, d.text.size() - 1),
         ".96.in line " + std::to_string(d.n + 1) + ": \"" + d.text.substr(last, d.text.size() - 1 - last) +
             "\" has no line ending"},
        {"one point fewer than n", d.text.substr(0, last),
         ".96.in line " + std::to_string(d.n + 1) + ": the file ends here, but the header says n = " + n},
        {"a blank line after the points", d.text + "\n",
         ".96.in line " + std::to_string(d.n + 2) + ": a line after the header's n = " + n + " points"},
        {"the last point with a leading zero", d.text.substr(0, last) + "0" + d.text.substr(last),
         ".96.in line " + std::to_string(d.n + 1) + ": \"0" + d.text.substr(last, d.text.size() - 1 - last) +
             "\": 0" + d.text.substr(last, d.text.find(' ', last) - last) + " has a leading zero"},
    };
    for (const Case& c : cases)
        for (const std::size_t size : kPieceSizes)
            EXPECT_EQ(check::check_input_pieces(pieces_of(c.text, size), ".96.in").problem, c.problem)
                << c.what << ", pieces of " << size;
}

// Every short word where a coordinate stands, read in place (the line far
// from the piece's end) and the long way (the file a byte a piece): the
// same verdict.
TEST(Validate, ReadingInPlaceAgreesWithTheLongWay)
{
    std::vector<std::string> words;
    std::vector<std::string> last = {""};
    for (int length = 1; length <= 5; ++length) {
        std::vector<std::string> longer;
        for (const std::string& w : last)
            for (const char c : {'0', '1', '9', '-', ' ', '\r', 'x'})
                longer.push_back(w + c);
        words.insert(words.end(), longer.begin(), longer.end());
        last = std::move(longer);
    }
    int valid = 0;
    for (const std::string& word : words)
        for (const bool crlf : {false, true})
            for (const std::string& line : {word + " 0", "0 " + word, word + "  0", "0 " + word + " "}) {
                std::string text = "0 0 99900\n" + line + "\n";
                for (int i = 0; i < 4; ++i)
                    text += "1 0\n";
                if (crlf)
                    text = to_crlf(text);
                std::vector<std::string_view> bytes;
                for (std::size_t at = 0; at < text.size(); ++at)
                    bytes.push_back(std::string_view(text).substr(at, 1));
                const std::string in_place = check::check_input_pieces({text}, ".96.in").problem;
                ASSERT_EQ(in_place, check::check_input_pieces(bytes, ".96.in").problem)
                    << "\"" << line << "\"" << (crlf ? " in CR LF" : "");
                valid += in_place.find("line 2:") == std::string::npos;
            }
    // Some of them are points: 1..1000 and -1..-1000 of one or two digits and more.
    EXPECT_GT(valid, 100);
}

// ---- the validator's limits

// An input file: `header`, then `first` point lines, then valid points
// (x = x0, y beside y0) up to `lines` point lines in all.
std::string input(int x0, int y0, const std::string& header, long lines,
                  const std::vector<std::string>& first = {}, const char* ending = "\n")
{
    std::string text = header + ending;
    const std::string filler = std::to_string(x0) + " " + std::to_string(y0 == 1000 ? 999 : y0 + 1) + ending;
    for (long i = 0; i < lines; ++i)
        text += i < static_cast<long>(first.size()) ? first[static_cast<std::size_t>(i)] + ending : filler;
    return text;
}

struct Limit {
    const char* what;
    std::string text;
    std::string problem;  // empty: valid
};

// Each row whole, and cut in two with empty pieces around and between, as a
// read may give them: the same verdict.
void expect_verdicts(const std::vector<Limit>& rows)
{
    for (const Limit& row : rows) {
        const check::CaseVerdict v = check::check_input_pieces({row.text}, ".96.in");
        EXPECT_EQ(v.problem, row.problem) << row.what;
        for (const std::size_t cut : {std::size_t{0}, row.text.size() / 2, row.text.size()}) {
            const std::string head = row.text.substr(0, cut), tail = row.text.substr(cut);
            const check::CaseVerdict pieces =
                check::check_input_pieces({"", head, "", "", tail, ""}, ".96.in");
            EXPECT_EQ(pieces.problem, row.problem) << row.what << ", cut at " << cut;
            EXPECT_EQ(pieces.answer, v.answer) << row.what << ", cut at " << cut;
        }
    }
}

TEST(ValidatorLimits, WordsAndSigns)
{
    const auto header = [](const std::string& h) { return input(1, 2, h, 3); };
    const auto point = [](const std::string& p) { return input(1, 2, "1 2 99950", 3, {"1 5", p}); };
    const std::string line2 = ".96.in line 2: ", line3 = ".96.in line 3: ";
    expect_verdicts({
        {"a header of four words", header("1 2 99950 7"),
         ".96.in line 1: \"1 2 99950 7\" has 4 numbers, but the header has 3: x0 y0 n"},
        {"a header of five words", header("1 2 99950 7 8"),
         ".96.in line 1: \"1 2 99950 7 8\" has 5 numbers, but the header has 3: x0 y0 n"},
        {"a header with a fourth word of a minus sign", header("1 2 99950 -"),
         ".96.in line 1: \"1 2 99950 -\" has 4 numbers, but the header has 3: x0 y0 n"},
        {"a header of two words", header("1 2"),
         ".96.in line 1: \"1 2\" has 2 numbers, but the header has 3: x0 y0 n"},
        {"a point line of three words", point("1 3 5"),
         line3 + "\"1 3 5\" has 3 numbers, but a point line has 2: x y"},
        {"a point line of four words", point("1 3 5 7"),
         line3 + "\"1 3 5 7\" has 4 numbers, but a point line has 2: x y"},
        {"a point line of one word", point("1"), line3 + "\"1\" has 1 number, but a point line has 2: x y"},
        // Signs before leading zeros, signs doubled or alone, a sign inside.
        {"-01", point("-01 2"), line3 + "\"-01 2\": -01 has a leading zero"},
        {"-00", point("1 -00"), line3 + "\"1 -00\": -00 has a leading zero"},
        {"00", point("00 2"), line3 + "\"00 2\": 00 has a leading zero"},
        {"-0", point("1 -0"), line3 + "\"1 -0\": -0 is not plain decimal: zero has no sign"},
        {"+1", point("+1 2"), line3 + "a plus sign is not a digit, minus sign, blank or line ending"},
        {"--1", point("1 --1"), line3 + "\"1 --1\": --1 is not a number"},
        {"-", point("- 2"), line3 + "\"- 2\": - is not a number"},
        {"0-1", point("1 0-1"), line3 + "\"1 0-1\": 0-1 is not a number"},
        {"1-", point("1- 2"), line3 + "\"1- 2\": 1- is not a number"},
        {"-01 in the header", header("-01 2 99950"),
         ".96.in line 1: \"-01 2 99950\": -01 has a leading zero"},
        {"n with a leading zero", header("1 2 099950"),
         ".96.in line 1: \"1 2 099950\": 099950 has a leading zero"},
        {"-0 as n", header("1 2 -0"), ".96.in line 1: \"1 2 -0\": -0 is not plain decimal: zero has no sign"},
        {"a plain 0 and a minus sign are fine", input(0, -5, "0 -5 99950", 99950, {"0 -1000", "-7 -5"}), ""},
        // A sign in the second point line does not hide behind a valid first.
        {"second point -01", input(1, 2, "1 2 99950", 3, {"1 -01"}),
         line2 + "\"1 -01\": -01 has a leading zero"},
    });
}

TEST(ValidatorLimits, EachRangeFromBothSides)
{
    const auto header = [](int x0, int y0, const std::string& h) { return input(x0, y0, h, 3); };
    const auto point = [](const std::string& p) { return input(0, 0, "0 0 99950", 99950, {p}); };
    const std::string line1 = ".96.in line 1: ", line2 = ".96.in line 2: ";
    expect_verdicts({
        {"x0 = -1000", input(-1000, 7, "-1000 7 99950", 99950), ""},
        {"x0 = 1000", input(1000, 7, "1000 7 99950", 99950), ""},
        {"x0 = -1001", header(-1001, 7, "-1001 7 99950"),
         line1 + "\"-1001 7 99950\": x0 = -1001 is outside -1000..1000"},
        {"x0 = 1001", header(1001, 7, "1001 7 99950"),
         line1 + "\"1001 7 99950\": x0 = 1001 is outside -1000..1000"},
        {"y0 = -1000", input(7, -1000, "7 -1000 99950", 99950), ""},
        {"y0 = 1000", input(7, 1000, "7 1000 99950", 99950), ""},
        {"y0 = -1001", header(7, -1001, "7 -1001 99950"),
         line1 + "\"7 -1001 99950\": y0 = -1001 is outside -1000..1000"},
        {"y0 = 1001", header(7, 1001, "7 1001 99950"),
         line1 + "\"7 1001 99950\": y0 = 1001 is outside -1000..1000"},
        {"x = -1000", point("-1000 0"), ""},
        {"x = 1000", point("1000 0"), ""},
        {"y = -1000", point("0 -1000"), ""},
        {"y = 1000", point("0 1000"), ""},
        {"x = -1001", point("-1001 0"), line2 + "\"-1001 0\": x = -1001 is outside -1000..1000"},
        {"x = 1001", point("1001 0"), line2 + "\"1001 0\": x = 1001 is outside -1000..1000"},
        {"y = -1001", point("0 -1001"), line2 + "\"0 -1001\": y = -1001 is outside -1000..1000"},
        {"y = 1001", point("0 1001"), line2 + "\"0 1001\": y = 1001 is outside -1000..1000"},
        {"x of seven digits", point("1000000 0"),
         line2 + "\"1000000 0\": x = 1000000 is outside -1000..1000"},
        {"x of eight digits", point("-10000000 0"),
         line2 + "\"-10000000 0\": x = -10000000 is outside -1000..1000"},
        {"n = 99899", header(0, 0, "0 0 99899"), line1 + "\"0 0 99899\": n = 99899 is outside 99900..100000"},
        {"n = 99900", input(0, 0, "0 0 99900", 99900), ""},
        {"n = 100000", input(0, 0, "0 0 100000", 100000), ""},
        {"n = 100001", header(0, 0, "0 0 100001"),
         line1 + "\"0 0 100001\": n = 100001 is outside 99900..100000"},
        // The line count one short and one over, at both ends of n.
        {"n = 99900, a line short", input(0, 0, "0 0 99900", 99899),
         ".96.in line 99901: the file ends here, but the header says n = 99900"},
        {"n = 99900, a line over", input(0, 0, "0 0 99900", 99901),
         ".96.in line 99902: a line after the header's n = 99900 points"},
        {"n = 100000, a line short", input(0, 0, "0 0 100000", 99999),
         ".96.in line 100001: the file ends here, but the header says n = 100000"},
        {"n = 100000, a line over", input(0, 0, "0 0 100000", 100001),
         ".96.in line 100002: a line after the header's n = 100000 points"},
    });
}

TEST(ValidatorLimits, NumbersPastWhatSixtyFourBitsHold)
{
    // Each field given a number whose value, cut to 32 or 64 bits, is a
    // valid one (5 for a coordinate, 99950 for n, the recount for the
    // answer): the whole number is what is judged.
    const char* const coordinates[] = {
        "2147483653",                       // 2^31 + 5
        "4294967301",                       // 2^32 + 5
        "-4294967291",                      // -2^32 + 5
        "9223372036854775813",              // 2^63 + 5
        "18446744073709551621",             // 2^64 + 5
        "-18446744073709551611",            // -2^64 + 5
        "36893488147419103237",             // 2^65 + 5
        "79228162514264337593543950341",    // 2^96 + 5
        "-79228162514264337593543950331",   // -2^96 + 5
    };
    const std::string line1 = ".96.in line 1: ", line2 = ".96.in line 2: ";
    const std::string outside = " is outside -1000..1000";
    // Past 32 bytes a line is not read further, whatever it holds.
    const auto fault = [](const std::string& line, const std::string& as_number) {
        return line.size() > 32 ? "longer than any valid line (more than 32 bytes before its line ending)"
                                : "\"" + line + "\": " + as_number;
    };
    std::vector<Limit> rows;
    for (const std::string c : coordinates) {
        const std::string h0 = c + " 5 99950", h1 = "5 " + c + " 99950";
        rows.push_back({"x0", input(5, 5, h0, 3), line1 + fault(h0, "x0 = " + c + outside)});
        rows.push_back({"y0", input(5, 5, h1, 3), line1 + fault(h1, "y0 = " + c + outside)});
        const std::string p0 = c + " 5", p1 = "5 " + c;
        rows.push_back({"x", input(5, 0, "5 0 99950", 99950, {p0}), line2 + fault(p0, "x = " + c + outside)});
        rows.push_back({"y", input(5, 0, "5 0 99950", 99950, {p1}), line2 + fault(p1, "y = " + c + outside)});
    }
    for (const std::string n : {"2147583598", "4295067246", "9223372036854875758", "18446744073709651566",
                                "36893488147419203182", "79228162514264337593544050286"}) {
        const std::string h = "0 0 " + n;
        rows.push_back({"n", input(0, 0, h, 99950), line1 + fault(h, "n = " + n + " is outside 99900..100000")});
    }
    for (const Limit& row : rows) {
        const check::CaseVerdict v = check::check_input_pieces({row.text}, ".96.in");
        EXPECT_EQ(v.problem, row.problem) << row.what << ": " << row.text.substr(0, row.text.find('\n', 30));
    }

    // The answer, for a recount of 48239, in both layouts.
    struct Answer {
        std::string text;
        std::string problem;  // of a run's answer file
    };
    const Answer answers[] = {
        {"2147531887", ": 2147531887, but the recount of its input file gives 48239"},     // 2^31 + 48239
        {"4295015535", ": 4295015535, but the recount of its input file gives 48239"},     // 2^32 + 48239
        {"9007199254789231", ": 9007199254789231, but the recount of its input file gives 48239"},  // 2^53 + ..
        {"18446744073709599855", " is longer than any answer (\"1844674407370959\"...)"},  // 2^64 + 48239
        {"79228162514264337593543998575", " is longer than any answer (\"7922816251426433\"...)"},
    };
    for (const Answer& a : answers) {
        EXPECT_EQ(check::check_answer_text(a.text, ".96.out", 48239), ".96.out" + a.problem) << a.text;
        // A package's answer, a line feed longer, is as wrong.
        const std::string package = check::check_answer_text(a.text + "\n", "96.ans", 48239, check::kPackageLayout);
        EXPECT_EQ(package.rfind("96.ans", 0), 0u) << a.text << ": " << package;
        EXPECT_NE(package, "96.ans") << a.text;
    }
}

TEST(ValidatorLimits, AnswerZeroesLeadingOrNot)
{
    // A zero before the answer's first digit from two digits up to the
    // longest an answer may be, the answer it hides right or wrong; a lone
    // zero and zeroes after the first digit are plain digits. In both
    // layouts, a package's answer a line feed longer.
    struct Answer {
        std::string text;
        int recount;
        std::string problem;  // after the name; empty: valid
        std::string package;  // the same of a package's answer file
    };
    const std::string no = ", but the recount of its input file gives ";
    const std::string zero = " has a leading zero";
    const Answer answers[] = {
        {"0", 0, "", ""},
        {"0", 5, ": 0" + no + "5", ": 0" + no + "5"},
        {"00", 0, ": \"00\"" + zero, ": \"00\\n\"" + zero},
        {"05", 5, ": \"05\"" + zero, ": \"05\\n\"" + zero},
        {"05", 50005, ": \"05\"" + zero, ": \"05\\n\"" + zero},
        {"005", 5, ": \"005\"" + zero, ": \"005\\n\"" + zero},
        {"048239", 48239, ": \"048239\"" + zero, ": \"048239\\n\"" + zero},
        {"048239", 48240, ": \"048239\"" + zero, ": \"048239\\n\"" + zero},
        // 15 digits and 16, the most an answer file holds.
        {"000000000048239", 48239, ": \"000000000048239\"" + zero, ": \"000000000048239\\n\"" + zero},
        {"0000000000048239", 48239, ": \"0000000000048239\"" + zero,
         " is longer than any answer (\"0000000000048239\"...)"},
        {"10", 10, "", ""},
        {"100", 100, "", ""},
        {"48230", 48230, "", ""},
        {"50", 5, ": 50" + no + "5", ": 50" + no + "5"},
        {"5", 50, ": 5" + no + "50", ": 5" + no + "50"},
    };
    for (const Answer& a : answers) {
        EXPECT_EQ(check::check_answer_text(a.text, ".96.out", a.recount),
                  a.problem.empty() ? "" : ".96.out" + a.problem)
            << a.text << " for " << a.recount;
        EXPECT_EQ(check::check_answer_text(a.text + "\n", "96.ans", a.recount, check::kPackageLayout),
                  a.package.empty() ? "" : "96.ans" + a.package)
            << a.text << " for " << a.recount << ", in a package";
    }
}

TEST(ValidatorLimits, TheLongestLines)
{
    // The longest valid lines, in LF and in CR LF, then lines at the length
    // past which no line is read further, and one byte longer.
    const std::string at_most = "1 " + std::string(30, '1');  // 32 bytes
    const std::string too_long =
        ".96.in line 2: longer than any valid line (more than 32 bytes before its line ending)";
    const std::string out_of_range =
        ".96.in line 2: \"" + at_most + "\": y = " + std::string(30, '1') + " is outside -1000..1000";
    expect_verdicts({
        {"the longest header and point, LF",
         input(-1000, -1000, "-1000 -1000 100000", 100000, {"-1000 1000", "1000 -1000"}), ""},
        {"the longest header and point, CR LF",
         input(-1000, -1000, "-1000 -1000 100000", 100000, {"-1000 1000", "1000 -1000"}, "\r\n"), ""},
        {"32 bytes, LF", input(1, 2, "1 2 99950", 3, {at_most}), out_of_range},
        {"33 bytes, LF", input(1, 2, "1 2 99950", 3, {at_most + "1"}), too_long},
        {"32 bytes, CR LF", input(1, 2, "1 2 99950", 3, {at_most}, "\r\n"), out_of_range},
        {"33 bytes, CR LF", input(1, 2, "1 2 99950", 3, {at_most + "1"}, "\r\n"), too_long},
    });
}

// ---- the recount

int recount(const std::vector<std::pair<int, int>>& offsets)
{
    check::Recount r;
    for (const auto& [dx, dy] : offsets)
        r.add(dx, dy);
    return r.best();
}

TEST(Recount, CountsEachReducedDirectionApart)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> offsets;
        int expected;
    };
    const Case cases[] = {
        {"no points", {}, 0},
        {"one point", {{0, -1}}, 1},
        {"a diagonal and its opposite", {{2, 2}, {4, 4}, {-1, -1}, {-3, -3}, {-5, -5}}, 3},
        {"an axis and its opposite", {{1, 0}, {-1, 0}, {5, 0}, {0, 7}, {0, -7}}, 2},
        {"reduced by the gcd", {{2, -3}, {4, -6}, {-2, 3}, {6, -9}, {3, -2}}, 3},
        {"swapped offsets apart", {{1, 2}, {2, 4}, {2, 1}, {4, 2}, {6, 3}, {-1, -2}}, 3},
        {"repeated points each count", {{3, 6}, {3, 6}, {3, 6}, {1, 2}, {2, 1}, {2, 1}}, 4},
        {"far corners", {{2000, -2000}, {1, -1}, {-2000, 2000}, {1999, -2000}}, 2},
        {"a longer direction beside a unit one", {{1, 1}, {2, 2}, {3, -1}, {6, -2}, {-9, 3}, {9, -3}}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recount(c.offsets), c.expected) << c.what;

    check::Recount r;
    EXPECT_THROW(r.add(0, 0), std::invalid_argument);
    r.add(1, 1);
    r.clear();
    EXPECT_EQ(r.best(), 0);
}

TEST(Recount, AgreesWithGensCounterOnCrowdedRandomPoints)
{
    // Offsets in a small square share directions often, diagonals included.
    std::mt19937 random(8);
    for (int round = 0; round < 50; ++round) {
        std::uniform_int_distribution<int> coordinate(-6, 6);
        gen::DirectionCounter counter;
        check::Recount r;
        int best = 0;
        for (int i = 0; i < 300; ++i) {
            const int dx = coordinate(random), dy = coordinate(random);
            if (dx == 0 && dy == 0)
                continue;
            best = std::max(best, counter.add(dx, dy));
            r.add(dx, dy);
        }
        ASSERT_EQ(r.best(), best) << "round " << round;
    }
}

// Lines on and beside the axis lines through centres far from 0 and at the
// ends of the range, each coordinate the centre's text, a number next to it,
// or the text a little wrong: read in place and the long way (in pieces
// shorter than a read in place looks at), the same verdict and recount.
TEST(Validate, ReadingInPlaceAgreesWithTheLongWayAroundAnyCentre)
{
    struct Centre {
        int x0, y0;
    };
    const Centre centres[] = {{-1000, 1000}, {1000, -1000}, {7, -10}};
    const auto near = [](int c) {
        const std::string t = std::to_string(c);
        std::vector<std::string> words = {t, "0" + t, t + "0", "-" + t, t.substr(1), t.substr(0, t.size() - 1),
                                          "+" + t, t + " ", "0", "-0", "-1000", "1000", "1001", "-1001"};
        for (const int d : {-1, 1, -10, 10, 1000})
            words.push_back(std::to_string(c + d));
        return words;
    };
    int valid = 0;
    for (const Centre& c : centres) {
        const std::string x0 = std::to_string(c.x0), y0 = std::to_string(c.y0);
        std::vector<std::string> lines;
        for (const std::string& w : near(c.y0))
            lines.push_back(x0 + " " + w);
        for (const std::string& w : near(c.x0))
            lines.push_back(w + " " + y0);
        lines.push_back(x0 + " " + y0);
        for (const bool crlf : {false, true})
            for (const std::string& line : lines) {
                // The line first among the points and last, far from a piece's end and at it.
                const char* ending = crlf ? "\r\n" : "\n";
                const std::string text =
                    input(c.x0, c.y0, x0 + " " + y0 + " 99900", 99899, {line}, ending) + line + ending;
                const check::CaseVerdict in_place = check::check_input_pieces({text}, ".96.in");
                const check::CaseVerdict bytes = check::check_input_pieces(pieces_of(text, 13), ".96.in");
                ASSERT_EQ(in_place.problem, bytes.problem) << "\"" << line << "\"" << (crlf ? " in CR LF" : "");
                ASSERT_EQ(in_place.answer, bytes.answer) << "\"" << line << "\"";
                valid += in_place.problem.empty();
            }
    }
    // A good share are points: the numbers next to each centre's.
    EXPECT_GT(valid, 20);
}

}  // namespace
