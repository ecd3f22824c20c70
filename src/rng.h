#pragma once

#include <cstdint>

namespace gen {

// 1 / a modulo 2^32, for odd a.
constexpr std::uint32_t inverse_mod_2_32(std::uint32_t a)
{
    std::uint32_t x = a;  // right in the lowest 3 bits; each round doubles that
    for (int i = 0; i < 5; ++i)
        x *= 2u - a * x;
    return x;
}

// The linear congruential generator of the runtime the test data was first
// made with: the same seed gives the same draws, and so the same files.
// Its step is invertible, so a state can be followed backwards as well.
class Rng {
public:
    static constexpr std::uint32_t kMultiplier = 214013u;
    static constexpr std::uint32_t kIncrement = 2531011u;

    explicit Rng(std::uint32_t seed) : state_(seed) {}

    // One draw, 0..32767.
    int operator()()
    {
        state_ = next(state_);
        return draw_of(state_);
    }

    // The state before the next draw: an Rng made from it goes on alike.
    std::uint32_t state() const { return state_; }

    static constexpr std::uint32_t next(std::uint32_t state) { return state * kMultiplier + kIncrement; }
    static constexpr std::uint32_t previous(std::uint32_t state) { return (state - kIncrement) * kInverse; }
    // A draw sees bits 16..30 of the state only.
    static constexpr int draw_of(std::uint32_t state) { return static_cast<int>((state >> 16) & 0x7FFFu); }

    // The state `steps` draws later, or earlier, at the cost of a few dozen
    // multiplications however many the steps.
    static constexpr std::uint32_t forward(std::uint32_t state, std::uint64_t steps)
    {
        return jump(state, steps, kMultiplier, kIncrement);
    }
    static constexpr std::uint32_t backward(std::uint32_t state, std::uint64_t steps)
    {
        return jump(state, steps, kInverse, 0u - kIncrement * kInverse);
    }

private:
    static constexpr std::uint32_t kInverse = inverse_mod_2_32(kMultiplier);
    static_assert(kMultiplier * kInverse == 1u, "the multiplier is odd, so it has an inverse");

    // `steps` applications of state -> state·a + c, by squaring the map.
    static constexpr std::uint32_t jump(std::uint32_t state, std::uint64_t steps, std::uint32_t a,
                                        std::uint32_t c)
    {
        std::uint32_t mult = 1, plus = 0;  // the map so far
        while (steps != 0) {
            if (steps & 1) {
                mult *= a;
                plus = plus * a + c;
            }
            c *= a + 1;
            a *= a;
            steps >>= 1;
        }
        return state * mult + plus;
    }

    std::uint32_t state_;
};

}  // namespace gen
