#include "generator.h"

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
    const Header h = draw_header(rng);
    for (int i = 0; i < h.n; ++i)
        draw_point(h.centre, rng);
}

}  // namespace gen
