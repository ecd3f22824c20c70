#pragma once

#include <cstdint>

namespace gen {

// The linear congruential generator of the runtime the test data was first
// made with: the same seed gives the same draws, and so the same files.
class Rng {
public:
    explicit Rng(std::uint32_t seed) : state_(seed) {}

    // One draw, 0..32767.
    int operator()()
    {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t state_;
};

}  // namespace gen
