// The bare-write floor of a whole run: a run's ten files written into the
// working directory with one bare write a line and nothing else, the floor
// a run of gen-at is set against (bench/whole_run.cpp).
//
//   write_floor pack DIR IMAGE   splits DIR's ten files into lines, into IMAGE
//   write_floor IMAGE            writes them, one write a line
//   write_floor --time IMAGE     the same, then the writes' ns each on stderr
//
// The lines are split ahead, so that the writing does nothing but write. Only
// C and POSIX calls, so that the program loads no C++ runtime.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

const char* const kFiles[10] = {".96.in",  ".96.out", ".97.in",  ".97.out", ".98.in",
                                ".98.out", ".99.in",  ".99.out", ".100.in", ".100.out"};

// The image: for each file its count of lines and of bytes, then every
// line's length (a byte each), then the files' bytes, all in file order.
struct Counts {
    std::uint32_t lines[10];
    std::uint32_t bytes[10];
};

int fail(const char* what, const char* name)
{
    std::fprintf(stderr, "write_floor: cannot %s %s\n", what, name);
    return 1;
}

int pack(const char* dir, const char* image)
{
    Counts counts{};
    static unsigned char lengths[1u << 20];
    static char bytes[8u << 20];
    std::size_t line_count = 0, byte_count = 0;
    for (int f = 0; f < 10; ++f) {
        char path[4096];
        std::snprintf(path, sizeof path, "%s/%s", dir, kFiles[f]);
        FILE* in = std::fopen(path, "rb");
        if (!in)
            return fail("read", path);
        const std::size_t size = std::fread(bytes + byte_count, 1, sizeof bytes - byte_count, in);
        std::fclose(in);
        if (byte_count + size == sizeof bytes)
            return fail("hold", path);
        // Every line with its line feed; a last line without one is a line too.
        std::size_t start = 0;
        for (std::size_t i = 0; i < size; ++i) {
            if (bytes[byte_count + i] != '\n' && i + 1 != size)
                continue;
            if (i + 1 - start > 255 || line_count == sizeof lengths)
                return fail("hold", path);
            lengths[line_count++] = static_cast<unsigned char>(i + 1 - start);
            ++counts.lines[f];
            start = i + 1;
        }
        counts.bytes[f] = static_cast<std::uint32_t>(size);
        byte_count += size;
    }
    FILE* out = std::fopen(image, "wb");
    if (!out)
        return fail("create", image);
    const bool ok = std::fwrite(&counts, sizeof counts, 1, out) == 1 &&
                    std::fwrite(lengths, 1, line_count, out) == line_count &&
                    std::fwrite(bytes, 1, byte_count, out) == byte_count;
    if (std::fclose(out) != 0 || !ok)
        return fail("write", image);
    return 0;
}

long long now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

int write_all(const char* image, bool timed)
{
    const int fd = open(image, O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0)
        return fail("read", image);
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED || size < sizeof(Counts))
        return fail("read", image);
    Counts counts;
    std::memcpy(&counts, map, sizeof counts);
    const unsigned char* length = static_cast<const unsigned char*>(map) + sizeof counts;
    std::size_t total = 0;
    for (const std::uint32_t lines : counts.lines)
        total += lines;
    const char* data = reinterpret_cast<const char*>(length + total);

    long long writing_ns = 0;
    for (int f = 0; f < 10; ++f) {
        const int out = open(kFiles[f], O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0)
            return fail("create", kFiles[f]);
        const long long start = timed ? now_ns() : 0;
        for (std::uint32_t i = 0; i < counts.lines[f]; ++i) {
            if (write(out, data, *length) != *length)
                return fail("write", kFiles[f]);
            data += *length++;
        }
        if (timed)
            writing_ns += now_ns() - start;
        if (close(out) != 0)
            return fail("close", kFiles[f]);
    }
    if (timed)
        std::fprintf(stderr, "%zu writes, %.1f ns each\n", total, static_cast<double>(writing_ns) / total);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "pack") == 0)
        return pack(argv[2], argv[3]);
    if (argc == 2)
        return write_all(argv[1], false);
    if (argc == 3 && std::strcmp(argv[1], "--time") == 0)
        return write_all(argv[2], true);
    std::fprintf(stderr, "usage: write_floor pack DIR IMAGE | write_floor [--time] IMAGE\n");
    return 2;
}
