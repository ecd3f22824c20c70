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

    // The draw K steps ahead (1 is the next), without stepping: made from the
    // present state by the map of K steps at once, so that the draws ahead do
    // not wait for each other as they would one step at a time.
    template <int K>
    int draw_ahead() const
    {
        constexpr std::uint32_t mult = jumped_multiplier(K), plus = jumped_increment(K);
        return draw_of(state_ * mult + plus);
    }
    // Steps K draws on at once.
    template <int K>
    void skip()
    {
        constexpr std::uint32_t mult = jumped_multiplier(K), plus = jumped_increment(K);
        state_ = state_ * mult + plus;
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
    // K steps are state -> state·a^K + c·(a^(K-1) + ... + 1).
    static constexpr std::uint32_t jumped_increment(std::uint64_t k) { return forward(0, k); }
    static constexpr std::uint32_t jumped_multiplier(std::uint64_t k)
    {
        return forward(1, k) - forward(0, k);
    }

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
