#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "direction_counter.h"
#include "rng.h"

namespace gen {

struct Point {
    int x;
    int y;
    // One test, not two: a point shares a coordinate with its centre every
    // other time, and a branch on that alone would be mispredicted as often.
    friend bool operator==(Point a, Point b) { return ((a.x ^ b.x) | (a.y ^ b.y)) == 0; }
};

// A coordinate, -1000..1000, and the residue modulo 2001, 0..2000, of the
// draw or sum of draws that gives it: each is 1000 less the other.
constexpr int residue_of(int c) { return 1000 - c; }
constexpr int coordinate_of_residue(int r) { return residue_of(r); }
inline int coordinate(int r) { return coordinate_of_residue(r % 2001); }

// The x that a point landing on `centre` is moved to.
inline int moved_x(Point centre) { return (centre.x + centre.y + 1) / 2; }

// Whether a point that lands on `centre` stays there when its x is moved, so
// that it must be drawn anew: true for 4000 of the 4004001 centres.
inline bool sticks(Point centre) { return moved_x(centre) == centre.x; }

// The draws a test case takes: kHeaderDraws, then kPointDraws a point, and
// more for each candidate redrawn because it was the centre or the centre
// swapped, and for each point drawn anew because it stuck on the centre.
constexpr int kHeaderDraws = 5;
constexpr int kPointDraws = 3;
constexpr int kRedrawDraws = 2;
constexpr int kAnewDraws = 3;

struct Header {
    Point centre;
    int n;
};

// The first line of a test case: its first kHeaderDraws draws.
Header draw_header(Rng& rng);

// Draws a point on the vertical or the horizontal line through `centre`,
// never the centre itself. `draw` gives 0..32767 per call.
template <class Draw>
Point draw_point(Point centre, Draw& draw)
{
    const Point swapped{centre.y, centre.x};
    for (;;) {
        Point p;
        do {
            p.x = coordinate(draw());
            p.y = coordinate(draw());
        } while (p == centre || p == swapped);

        if (draw() % 2 == 0)
            p.x = centre.x;
        else
            p.y = centre.y;

        // Moves the point off the centre but where it sticks; there the point
        // is drawn anew, as it has no direction.
        if (p == centre)
            p.x = moved_x(centre);
        if (!(p == centre))
            return p;
    }
}

// The same for the random source, with the three draws of a plain point made
// at once from one state; the rare rest (a candidate redrawn, a point on the
// centre) is drawn one by one from that same state.
inline Point draw_point(Point centre, Rng& rng)
{
    Point p{coordinate(rng.draw_ahead<1>()), coordinate(rng.draw_ahead<2>())};
    if (!(p == centre) && !(p == Point{centre.y, centre.x})) {
        const bool vertical = rng.draw_ahead<3>() % 2 == 0;
        p.x = vertical ? centre.x : p.x;
        p.y = vertical ? p.y : centre.y;
        if (p == centre)
            p.x = moved_x(centre);
        if (!(p == centre)) {
            rng.skip<3>();
            return p;
        }
    }
    return draw_point<Rng>(centre, rng);
}

// Where the lines of an input file go, each whole, its line feed included.
class LineSink {
public:
    virtual ~LineSink() = default;
    // False once the line could not be taken whole.
    virtual bool put(std::string_view line) = 0;
};

// Keeps the lines in memory.
class StringSink : public LineSink {
public:
    bool put(std::string_view line) override
    {
        text.append(line);
        return true;
    }
    std::string text;
};

namespace detail {

// The text of every coordinate, -1000..1000, by its residue, so
// that a line is two copies, not divisions. It is here, beside the lines
// made of it, so that a line is made inline where its point is drawn.
struct CoordinateText {
    char text[7];  // what follows the text is copied along and overwritten
    unsigned char size;
};

struct CoordinateTexts {
    CoordinateText of[2001];
};

constexpr CoordinateTexts make_coordinate_texts()
{
    CoordinateTexts t{};
    for (int i = 0; i < 2001; ++i) {
        CoordinateText& c = t.of[i];
        int v = coordinate_of_residue(i);
        unsigned char n = 0;
        if (v < 0) {
            c.text[n++] = '-';
            v = -v;
        }
        char digits[4] = {};
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (count > 0)
            c.text[n++] = digits[--count];
        c.size = n;
    }
    return t;
}

inline constexpr CoordinateTexts kCoordinateTexts = make_coordinate_texts();

// The text of `c`, -1000..1000, at `at`, in one copy of eight bytes.
inline char* put_coordinate(char* at, int c)
{
    const CoordinateText& t = kCoordinateTexts.of[residue_of(c)];
    std::memcpy(at, &t, sizeof t);
    return at + t.size;
}

}  // namespace detail

// The lines of an input file, line feed included, written at `at`, which
// has room for kLineRoom bytes, more than any line; each returns the end of its line. The
// coordinates lie in -1000..1000, as drawn.
constexpr std::size_t kLineRoom = 40;
constexpr std::size_t kLongestPointLine = 12;  // "-1000 -1000\n"
char* header_line(char* at, Header h);
inline char* point_line(char* at, Point p)
{
    at = detail::put_coordinate(at, p.x);
    *at++ = ' ';
    at = detail::put_coordinate(at, p.y);
    *at++ = '\n';
    return at;
}

// Whether a sink takes a batch of whole lines at once: put_lines(text), true
// where it took them all, false where it took none.
template <class Sink, class = void>
struct TakesLines : std::false_type {
};
template <class Sink>
struct TakesLines<Sink, std::void_t<decltype(std::declval<Sink&>().put_lines(std::string_view()))>>
    : std::true_type {
};

// Draws one test case and hands its input file to `out`, a line at a time,
// or a batch of lines at once where it takes them so and can: any sink with
// put(std::string_view) as LineSink has, called directly where its type is
// known. Returns the answer: the most points in one direction;
// or -1 where `out` refused a line, at which it stops soon after, `rng` and
// `counter` left anywhere.
template <class Sink>
int write_input(Sink& out, Rng& rng, DirectionCounter& counter)
{
    counter.clear();
    const Header h = draw_header(rng);
    const Point centre = h.centre;
    char line[kLineRoom];
    if (!out.put({line, static_cast<std::size_t>(header_line(line, h) - line)}))
        return -1;

    // The points a batch at a time: drawn, counted and formatted with no call
    // between them, then handed over, so that after each system write the
    // next follows at once. In a local copy, which no write of text can alias.
    constexpr int kBatch = 64;
    Rng draws = rng;
    int best = 0;
    for (int first = 0; first < h.n; first += kBatch) {
        const int count = std::min(kBatch, h.n - first);
        char text[kBatch * kLongestPointLine + kLineRoom];
        unsigned char size[kBatch];
        char* at = text;
        for (int i = 0; i < count; ++i) {
            const Point p = draw_point(centre, draws);
            best = std::max(best, counter.add(p.x - centre.x, p.y - centre.y));
            char* const end = point_line(at, p);
            size[i] = static_cast<unsigned char>(end - at);
            at = end;
        }
        if constexpr (TakesLines<Sink>::value)
            if (out.put_lines({text, static_cast<std::size_t>(at - text)}))
                continue;
        at = text;
        for (int i = 0; i < count; at += size[i++])
            if (!out.put({at, size[i]}))
                return -1;
    }
    rng = draws;
    return best;
}

// Draws one test case as write_input does, but writes and counts nothing:
// `rng` is left where the next test case begins.
void skip_test_case(Rng& rng);

// The same, but counted: returns the answer write_input returns, with no
// line made.
int count_test_case(Rng& rng);

}  // namespace gen
