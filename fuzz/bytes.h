#pragma once

// What the fuzz targets share: the fuzz data taken a number at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Hands out the fuzz data from the front, and zeros once it runs out.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return size_ == 0; }

    unsigned byte()
    {
        if (size_ == 0)
            return 0;
        --size_;
        return *data_++;
    }

    unsigned u16()
    {
        const unsigned high = byte();
        return high << 8 | byte();
    }

    unsigned u24()
    {
        const unsigned high = u16();
        return high << 8 | byte();
    }

    std::uint32_t u32()
    {
        const std::uint32_t high = u16();
        return high << 16 | u16();
    }

    std::string_view take(std::size_t n)
    {
        n = std::min(n, size_);
        const std::string_view taken(reinterpret_cast<const char*>(data_), n);
        data_ += n;
        size_ -= n;
        return taken;
    }

    std::string_view rest() { return take(size_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace
