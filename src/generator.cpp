#include "generator.h"

#include <algorithm>
#include <ostream>

namespace gen {

namespace {

int centre_coordinate(Rng& rng)
{
    int a = rng();
    int b = rng();
    return 1000 - (10 * a + b) % 2001;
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
    out << centre.x << ' ' << centre.y << ' ' << n << std::endl;

    for (int i = 0; i < n && out; ++i) {
        const Point p = draw_point(centre, rng);
        out << p.x << ' ' << p.y << std::endl;
        best = std::max(best, counter.add(p.x - centre.x, p.y - centre.y));
    }
    return best;
}

}  // namespace gen
