#include "generator.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

namespace gen {

namespace {

int centre_coordinate(Rng& rng)
{
    const int a = rng();
    const int b = rng();
    return coordinate(10 * a + b);
}

// Numbers separated by blanks, then a line feed, handed on in one piece.
template <std::size_t N>
bool write_line(LineSink& out, const int (&values)[N])
{
    char line[12 * N];  // "-2147483648" and a blank or line feed, per number
    char* end = line;
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0)
            *end++ = ' ';
        end = std::to_chars(end, line + sizeof line, values[i]).ptr;
    }
    *end++ = '\n';
    return out.put({line, static_cast<std::size_t>(end - line)});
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

int write_input(LineSink& out, Rng& rng, DirectionCounter& counter)
{
    counter.clear();
    int best = 0;

    const Header h = draw_header(rng);
    const Point centre = h.centre;
    if (!write_line(out, {centre.x, centre.y, h.n}))
        return best;

    for (int i = 0; i < h.n; ++i) {
        const Point p = draw_point(centre, rng);
        if (!write_line(out, {p.x, p.y}))
            break;
        best = std::max(best, counter.add(p.x - centre.x, p.y - centre.y));
    }
    return best;
}

void skip_test_case(Rng& rng)
{
    const Header h = draw_header(rng);
    for (int i = 0; i < h.n; ++i)
        draw_point(h.centre, rng);
}

}  // namespace gen
