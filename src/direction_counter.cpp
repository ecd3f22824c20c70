/*
 * Counts offsets off the axes under one reduced key per direction.
 */
#include "direction_counter.h"

#include <cstdlib>
#include <stdexcept>

namespace gen {

int gcd(int a, int b)
{
    a = std::abs(a);
    b = std::abs(b);
    while (b != 0) {
        int r = a % b;
        a = b;
        b = r;
    }
    return a;
}

int DirectionCounter::add_off_axis(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        throw std::invalid_argument("the offset (0, 0) has no direction");
    // The divisor is positive, so (4, 6) becomes (2, 3) while (-4, -6) stays apart as (-2, -3).
    const int g = gcd(dx, dy);
    return ++others_[{dx / g, dy / g}];
}

}  // namespace gen
