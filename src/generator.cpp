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

void skip_test_case(Rng& rng)
{
    // Only what decides how many draws a point takes: whether its pair of
    // draws gives the centre or the centre swapped, and, where the centre
    // sticks, whether the point lands on it. The coordinates are compared as
    // draws modulo 2001, which is what gives them.
    const Header h = draw_header(rng);
    const int kx = residue_of(h.centre.x), ky = residue_of(h.centre.y);
    const bool stick = sticks(h.centre);
    Rng draws = rng;
    for (int i = 0; i < h.n;) {
        const int a = draws.draw_ahead<1>() % 2001, b = draws.draw_ahead<2>() % 2001;
        if ((((a ^ kx) | (b ^ ky)) == 0) | (((a ^ ky) | (b ^ kx)) == 0)) {
            draws.skip<kRedrawDraws>();
            continue;
        }
        const bool vertical = draws.draw_ahead<3>() % 2 == 0;
        draws.skip<kPointDraws>();
        // On the centre where it sticks: the point is drawn anew.
        if (stick && (vertical ? b == ky : a == kx))
            continue;
        ++i;
    }
    rng = draws;
}

int count_test_case(Rng& rng)
{
    // Drawn as skip_test_case draws, each point counted by its direction:
    // one of four, on an axis line through the centre. A coordinate is 1000
    // less its residue, so the point lies beyond the centre where its
    // residue is the smaller; one moved off the centre lies at moved_x.
    const Header h = draw_header(rng);
    const int kx = residue_of(h.centre.x), ky = residue_of(h.centre.y);
    const bool stick = sticks(h.centre);
    const int moved = DirectionCounter::axis_slot(moved_x(h.centre) - h.centre.x, 0);
    int counts[4] = {};
    Rng draws = rng;
    for (int i = 0; i < h.n;) {
        const int a = draws.draw_ahead<1>() % 2001, b = draws.draw_ahead<2>() % 2001;
        if ((((a ^ kx) | (b ^ ky)) == 0) | (((a ^ ky) | (b ^ kx)) == 0)) {
            draws.skip<kRedrawDraws>();
            continue;
        }
        // Which way a point lies is as likely one way as the other: told by
        // arithmetic, not by branches that would guess wrong half the time.
        const int vertical = draws.draw_ahead<3>() % 2 == 0;
        draws.skip<kPointDraws>();
        const int slot = vertical * (2 + (b < ky)) + (1 - vertical) * (a < kx);
        if ((vertical & (b == ky)) | ((1 - vertical) & (a == kx))) {
            // On the centre: moved off it, or drawn anew where it sticks.
            if (stick)
                continue;
            ++counts[moved];
        } else {
            ++counts[slot];
        }
        ++i;
    }
    rng = draws;
    return std::max(std::max(counts[0], counts[1]), std::max(counts[2], counts[3]));
}

}  // namespace gen
