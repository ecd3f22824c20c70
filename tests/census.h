#pragma once

// What each test case of a run takes, drawn with gen's own library: its
// header, its draws, and the candidates redrawn and points drawn anew. The
// seed scan uses it to find real test cases near the bounds of stepping back,
// and the tests to hold the seeds found to what they were found for.

#include <cstdint>
#include <vector>

#include "generator.h"
#include "rng.h"

namespace census {

struct TestCase {
    std::uint32_t start = 0;  // the state it begins in
    gen::Header header{};
    bool sticks = false;
    std::uint64_t draws = 0;  // counted one by one
    int redraws = 0;          // candidates on the centre or the centre swapped
    int anew = 0;             // points stuck on the centre and drawn again
};

// The draws of one point, kept so that they can be told apart afterwards.
class Recorder {
public:
    explicit Recorder(gen::Rng& rng) : rng_(rng) {}
    int operator()()
    {
        const int d = rng_();
        draws_.push_back(d);
        return d;
    }
    std::vector<int>& draws() { return draws_; }

private:
    gen::Rng& rng_;
    std::vector<int> draws_;
};

// Draws the test case that begins where `rng` stands and leaves `rng` where
// the next begins.
inline TestCase take(gen::Rng& rng)
{
    TestCase c;
    c.start = rng.state();
    c.header = gen::draw_header(rng);
    c.draws = gen::kHeaderDraws;
    c.sticks = gen::sticks(c.header.centre);
    const gen::Point centre = c.header.centre;
    const gen::Point swapped{centre.y, centre.x};
    Recorder recorder(rng);
    for (int i = 0; i < c.header.n; ++i) {
        recorder.draws().clear();
        gen::draw_point(centre, recorder);
        c.draws += recorder.draws().size();
        // A pair of draws is a candidate; one on the centre or the centre
        // swapped is followed by another pair, any other by the draw of its
        // axis line, and draws after that are a point drawn anew.
        const std::vector<int>& d = recorder.draws();
        for (std::size_t at = 0; at + 1 < d.size();) {
            const gen::Point p{gen::coordinate(d[at]), gen::coordinate(d[at + 1])};
            at += 2;
            if (p == centre || p == swapped) {
                ++c.redraws;
                continue;
            }
            if (++at < d.size())
                ++c.anew;
        }
    }
    return c;
}

// The five test cases of a seed's run.
inline std::vector<TestCase> run_of(std::uint32_t seed)
{
    gen::Rng rng(seed);
    std::vector<TestCase> cases;
    for (int t = 0; t < 5; ++t)
        cases.push_back(take(rng));
    return cases;
}

}  // namespace census
