// A plain single pass over a run's folder, the floor check_floor times
// gen-check against: each input file read whole, every byte held to the
// format in one scalar loop, every point drawn anew from the run's stream
// and compared, the answer counted and held against the answer file, and
// the second found by its header among those within two days of .96.in's
// time. It names no fault and no file of another run:
//
//   check_pass DIR   prints "ok SECOND" (status 0) or "bad" (status 1)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "generator.h"
#include "rng.h"

namespace {

bool read_whole(const std::string& path, std::string& text, long long* modified = nullptr)
{
    const int fd = open(path.c_str(), O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0)
        return false;
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = read(fd, &text[got], text.size() - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    if (modified != nullptr)
        *modified = st.st_mtime;
    return got == text.size();
}

// A plain decimal number at `p`, ended by `end_byte`, in [low, high].
bool number(const char*& p, const char* end, char end_byte, int low, int high, int& value)
{
    const bool negative = p != end && *p == '-';
    p += negative;
    const char* const first = p;
    long v = 0;
    while (p != end && *p >= '0' && *p <= '9' && p - first < 7)
        v = v * 10 + (*p++ - '0');
    if (p == first || (p - first > 1 && *first == '0') || (negative && v == 0) || p == end ||
        *p++ != end_byte)
        return false;
    value = static_cast<int>(negative ? -v : v);
    return value >= low && value <= high;
}

// Test case `test`'s two files, held to the format and to the drawing from
// `rng`, which is left where the next test case begins.
bool test_case(const std::string& dir, int test, gen::Rng& rng)
{
    std::string in, out;
    const std::string name = dir + "/." + std::to_string(96 + test);
    if (!read_whole(name + ".in", in) || !read_whole(name + ".out", out))
        return false;
    const char* p = in.data();
    const char* const end = p + in.size();
    int x0 = 0, y0 = 0, n = 0;
    if (!number(p, end, ' ', -1000, 1000, x0) || !number(p, end, ' ', -1000, 1000, y0) ||
        !number(p, end, '\n', 99900, 100000, n))
        return false;
    const gen::Header h = gen::draw_header(rng);
    if (h.centre.x != x0 || h.centre.y != y0 || h.n != n)
        return false;
    int counts[4] = {};
    for (int i = 0; i < n; ++i) {
        int x = 0, y = 0;
        if (!number(p, end, ' ', -1000, 1000, x) || !number(p, end, '\n', -1000, 1000, y))
            return false;
        const int dx = x - x0, dy = y - y0;
        if ((dx == 0) == (dy == 0))
            return false;
        ++counts[(dx == 0 ? 2 : 0) + (dx + dy > 0 ? 1 : 0)];
        const gen::Point drawn = gen::draw_point(h.centre, rng);
        if (drawn.x != x || drawn.y != y)
            return false;
    }
    return p == end && out == std::to_string(*std::max_element(counts, counts + 4));
}

// The second within two days of `near` whose run draws the header of `in` first.
bool second_of(const std::string& in, long long near, long long& second)
{
    const char* p = in.data();
    int x0 = 0, y0 = 0, n = 0;
    if (!number(p, p + in.size(), ' ', -1000, 1000, x0) || !number(p, p + in.size(), ' ', -1000, 1000, y0) ||
        !number(p, p + in.size(), '\n', 99900, 100000, n))
        return false;
    for (long long s = near - 2 * 86400; s <= near + 2 * 86400; ++s) {
        gen::Rng rng(static_cast<std::uint32_t>(s));
        const gen::Header h = gen::draw_header(rng);
        if (h.centre.x == x0 && h.centre.y == y0 && h.n == n) {
            second = s;
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_pass DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::string first;
    long long modified = 0, second = 0;
    bool ok = read_whole(dir + "/.96.in", first, &modified) && second_of(first, modified, second);
    gen::Rng rng(static_cast<std::uint32_t>(second));
    for (int test = 0; ok && test < 5; ++test)
        ok = test_case(dir, test, rng);
    std::printf(ok ? "ok %lld\n" : "bad\n", second);
    return ok ? 0 : 1;
}
