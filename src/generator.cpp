#include "generator.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <ostream>

namespace gen {

namespace {

int centre_coordinate(Rng& rng)
{
    const int a = rng();
    const int b = rng();
    return coordinate(10 * a + b);
}

// Numbers separated by blanks, then a line feed and a flush. The line goes to
// the stream in one piece: each write is a trip through the C library.
template <std::size_t N>
void write_line(std::ostream& out, const int (&values)[N])
{
    char line[12 * N];  // "-2147483648" and a blank or line feed, per number
    char* end = line;
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0)
            *end++ = ' ';
        end = std::to_chars(end, line + sizeof line, values[i]).ptr;
    }
    *end++ = '\n';
    out.write(line, end - line);
    out.flush();
}

}  // namespace

int write_input(std::ostream& out, Rng& rng, DirectionCounter& counter)
{
    counter.clear();
    int best = 0;

    Point centre;
    centre.x = centre_coordinate(rng);
    centre.y = centre_coordinate(rng);
    const int n = 99900 + rng() % 101;
    write_line(out, {centre.x, centre.y, n});

    for (int i = 0; i < n && out; ++i) {
        const Point p = draw_point(centre, rng);
        write_line(out, {p.x, p.y});
        best = std::max(best, counter.add(p.x - centre.x, p.y - centre.y));
    }
    return best;
}

}  // namespace gen
