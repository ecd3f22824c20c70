#include "generator.h"

#include <charconv>
#include <cstring>

namespace gen {

namespace {

int centre_coordinate(Rng& rng)
{
    const int a = rng();
    const int b = rng();
    return coordinate(10 * a + b);
}

// The text of every coordinate, -1000..1000, by its distance below 1000:
// the draws give that distance, and a line is then copies, not divisions.
struct CoordinateText {
    char text[7];  // some of it past `size` is copied along and overwritten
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
        int v = 1000 - i;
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

constexpr CoordinateTexts kTexts = make_coordinate_texts();

// Eight bytes, the text and what follows it, in one copy.
char* put_coordinate(char* at, int c)
{
    const CoordinateText& t = kTexts.of[1000 - c];
    std::memcpy(at, &t, sizeof t);
    return at + t.size;
}

}  // namespace

Header draw_header(Rng& rng)
{
    Header h;
    h.centre.x = centre_coordinate(rng);
    h.centre.y = centre_coordinate(rng);
    h.n = 99900 + rng() % 101;
    return h;
}

char* header_line(char* at, Header h)
{
    at = put_coordinate(at, h.centre.x);
    *at++ = ' ';
    at = put_coordinate(at, h.centre.y);
    *at++ = ' ';
    at = std::to_chars(at, at + 12, h.n).ptr;
    *at++ = '\n';
    return at;
}

char* point_line(char* at, Point p)
{
    at = put_coordinate(at, p.x);
    *at++ = ' ';
    at = put_coordinate(at, p.y);
    *at++ = '\n';
    return at;
}

void skip_test_case(Rng& rng)
{
    const Header h = draw_header(rng);
    for (int i = 0; i < h.n; ++i)
        draw_point(h.centre, rng);
}

}  // namespace gen
