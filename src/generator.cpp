#include "generator.h"

#include <algorithm>
#include <charconv>

namespace gen {

namespace {

int centre_coordinate(Rng& rng)
{
    const int a = rng();
    const int b = rng();
    return coordinate(10 * a + b);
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
    at = detail::put_coordinate(at, h.centre.x);
    *at++ = ' ';
    at = detail::put_coordinate(at, h.centre.y);
    *at++ = ' ';
    at = std::to_chars(at, at + 12, h.n).ptr;
    *at++ = '\n';
    return at;
}

namespace {

// Draws one test case as write_input does, but writes nothing, and counts
// only where `kCount`: `rng` is left where the next test case begins. Only
// what decides how many draws a point takes, and where it lands: whether its
// pair of draws gives the centre or the centre swapped, its axis line, and,
// where it lands on the centre, whether it sticks there. The coordinates are
// compared as draws modulo 2001, which is what gives them.
template <bool kCount>
int walk_test_case(Rng& rng)
{
    const Header h = draw_header(rng);
    const int kx = 1000 - h.centre.x, ky = 1000 - h.centre.y;
    const bool stick = sticks(h.centre);
    // The points of each direction: left, right, down, up; unsigned, so
    // that a sanitizer has no overflow to look for.
    unsigned left = 0, right = 0, down = 0, up = 0;
    const bool moved_right = moved_x(h.centre) > h.centre.x;  // where a point on the centre goes
    Rng draws = rng;
    for (int i = 0; i < h.n;) {
        const int a = draws.draw_ahead<1>() % 2001, b = draws.draw_ahead<2>() % 2001;
        if ((((a ^ kx) | (b ^ ky)) == 0) | (((a ^ ky) | (b ^ kx)) == 0)) {
            draws.skip<kRedrawDraws>();
            continue;
        }
        const bool vertical = draws.draw_ahead<3>() % 2 == 0;
        draws.skip<kPointDraws>();
        if (vertical ? b == ky : a == kx) {
            // On the centre: moved off it, or drawn anew where it sticks.
            if (stick)
                continue;
            if (kCount) {
                right += moved_right;
                left += !moved_right;
            }
        } else if (kCount) {
            // A coordinate past the centre's (right of it, or above) is a
            // draw below the centre's.
            const bool past = vertical ? b < ky : a < kx;
            left += !vertical & !past;
            right += !vertical & past;
            down += vertical & !past;
            up += vertical & past;
        }
        ++i;
    }
    rng = draws;
    // Not std::max, whose references would keep the counts out of registers
    // in a sanitizer's build.
    const unsigned across = left > right ? left : right, along = down > up ? down : up;
    return static_cast<int>(across > along ? across : along);
}

}  // namespace

void skip_test_case(Rng& rng) { walk_test_case<false>(rng); }

int count_test_case(Rng& rng) { return walk_test_case<true>(rng); }

}  // namespace gen
