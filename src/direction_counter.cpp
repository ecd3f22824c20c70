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
    // An offset on an axis reduces to its sign; others by their gcd.
    if (dx == 0) {
        dy = dy > 0 ? 1 : -1;
    } else if (dy == 0) {
        dx = dx > 0 ? 1 : -1;
    } else {
        const int g = gcd(dx, dy);
        dx /= g;
        dy /= g;
    }
    for (int i = 0; i < used_; ++i)
        if (slots_[i].dx == dx && slots_[i].dy == dy)
            return ++slots_[i].count;
    if (used_ < kSlots) {
        slots_[used_++] = {dx, dy, 1};
        return 1;
    }
    return ++more_[{dx, dy}];
}

}  // namespace gen
