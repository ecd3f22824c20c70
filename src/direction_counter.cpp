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

int DirectionCounter::add(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        throw std::invalid_argument("the offset (0, 0) has no direction");
    if (dx == 0 || dy == 0) {
        // One component is 0, so the sum has the other's sign.
        const int slot = (dx == 0 ? 2 : 0) + (dx + dy > 0 ? 1 : 0);
        return ++axes_[slot];
    }
    const int g = gcd(dx, dy);
    return ++others_[{dx / g, dy / g}];
}

}  // namespace gen
