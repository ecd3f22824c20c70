// The validator as a unit: its verdict on an input file's bytes, however
// they come in pieces, where its reading in place and its reading a byte at
// a time meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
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

// Lines on and beside the axis lines through centres far from 0 and at the
// ends of the range, each coordinate the centre's text, a number next to it,
// or the text a little wrong: read in place and the long way (in pieces
// shorter than a read in place looks at), the same verdict and recount.
TEST(Validate, ReadingInPlaceAgreesWithTheLongWayAroundAnyCentre)
{
    struct Centre {
        int x0, y0;
    };
    const Centre centres[] = {{-1000, 1000}, {1000, -1000}, {7, -10}, {-1, 99}, {0, 0}};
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
                const std::string point = x0 + " " + std::to_string(c.y0 == 1000 ? 999 : c.y0 + 1) + "\n";
                std::string text = x0 + " " + y0 + " 99900\n" + line + "\n";
                for (int i = 0; i < 99898; ++i)
                    text += point;
                text += line + "\n";
                if (crlf)
                    text = to_crlf(text);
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
