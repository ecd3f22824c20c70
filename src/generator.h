#pragma once

#include <string>
#include <string_view>

#include "direction_counter.h"
#include "rng.h"

namespace gen {

struct Point {
    int x;
    int y;
    friend bool operator==(Point a, Point b) { return a.x == b.x && a.y == b.y; }
};

// A coordinate, -1000..1000, from a draw or a sum of draws.
inline int coordinate(int r) { return 1000 - r % 2001; }

// Draws a point on the vertical or the horizontal line through `centre`,
// never the centre itself. `draw` gives 0..32767 per call.
template <class Draw>
Point draw_point(Point centre, Draw& draw)
{
    const Point swapped{centre.y, centre.x};
    for (;;) {
        Point p;
        do {
            p.x = coordinate(draw());
            p.y = coordinate(draw());
        } while (p == centre || p == swapped);

        if (draw() % 2 == 0)
            p.x = centre.x;
        else
            p.y = centre.y;

        // Moves the point off the centre for all but 4000 centres; for those
        // the point is drawn anew, as it has no direction.
        if (p == centre)
            p.x = (centre.x + centre.y + 1) / 2;
        if (!(p == centre))
            return p;
    }
}

// Where the lines of an input file go, each whole, its line feed included.
class LineSink {
public:
    virtual ~LineSink() = default;
    // False once the line could not be taken whole.
    virtual bool put(std::string_view line) = 0;
};

// Keeps the lines in memory.
class StringSink : public LineSink {
public:
    bool put(std::string_view line) override
    {
        text.append(line);
        return true;
    }
    std::string text;
};

// Draws one test case and hands its input file to `out`, a line at a time.
// Returns the answer: the most points in one direction. Stops at the first
// line `out` refuses.
int write_input(LineSink& out, Rng& rng, DirectionCounter& counter);

}  // namespace gen
