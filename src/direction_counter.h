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
        used_ = 0;
        more_.clear();
    }

    // Counts one more point at offset (dx, dy) and returns how many points now
    // share its direction. Throws std::invalid_argument for (0, 0), which has
    // no direction.
    int add(int dx, int dy);

private:
    // The test data has points on the axes only: four directions, kept in a
    // table searched in order. Any other directions go to the map.
    struct Slot {
        int dx, dy, count;
    };
    static constexpr int kSlots = 4;
    Slot slots_[kSlots] = {};
    int used_ = 0;
    std::map<std::pair<int, int>, int> more_;
};

}  // namespace gen
