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
    int add(int dx, int dy);

private:
    // The test data has points on the axes only, so their four directions
    // have fixed slots, found without a search; any others go to the map.
    int axes_[4] = {};
    std::map<std::pair<int, int>, int> others_;
};

}  // namespace gen
