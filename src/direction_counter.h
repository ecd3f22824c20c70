#pragma once

#include <map>
#include <utility>

namespace gen {

// Never negative; gcd(0, 0) is 0.
int gcd(int a, int b);

// Counts points per direction seen from a centre. Opposite offsets are
// different directions: (-6, 0) and (6, 0) are counted apart.
class DirectionCounter {
public:
    void clear()
    {
        for (int& count : axes_)
            count = 0;
        others_.clear();
    }

    // Counts one more point at offset (dx, dy) and returns how many points now
    // share its direction. Throws std::invalid_argument for (0, 0), which has
    // no direction.
    int add(int dx, int dy)
    {
        // The test data has points on the axes only, so their four directions
        // have fixed slots, found without a search or a call.
        if ((dx == 0) != (dy == 0))
            return ++axes_[axis_slot(dx, dy)];
        return add_off_axis(dx, dy);
    }

    // The slot, 0 to 3, of an offset along an axis (one component 0, not
    // both): with one component 0, the sum has the other's sign.
    static int axis_slot(int dx, int dy) { return (dx == 0 ? 2 : 0) + (dx + dy > 0 ? 1 : 0); }

private:
    // Any other direction goes to the map; (0, 0) throws.
    int add_off_axis(int dx, int dy);

    int axes_[4] = {};
    std::map<std::pair<int, int>, int> others_;
};

}  // namespace gen
