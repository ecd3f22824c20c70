#include "one_case.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "direction_counter.h"
#include "generator.h"
#include "one_line.h"
#include "os.h"
#include "output.h"
#include "rng.h"
#include "signals.h"

namespace gen {

namespace {

// Standard output in blocks of whole lines: a reader of a pipe, unlike a
// file's, gains nothing from a write a line, and a test case's 100001
// writes would take most of its time.
class BlockSink {
public:
    explicit BlockSink(int fd) : out_(fd) {}

    bool put(std::string_view line)
    {
        if (size_ + line.size() > sizeof block_ && !flush())
            return false;
        std::memcpy(block_ + size_, line.data(), line.size());
        size_ += line.size();
        return true;
    }
    // False with errno where the file refused the block.
    bool flush()
    {
        const std::size_t size = size_;
        size_ = 0;
        return out_.put({block_, size});
    }

private:
    OutputFile out_;
    std::size_t size_ = 0;
    char block_[1 << 16];
};

int fail(const char* program, const std::string& what)
{
    const int err = errno;
    // One insertion: one write where the stream flushes after each (Windows).
    std::cerr << std::string(program) + ": cannot " + what + ": " +
                     (err != 0 ? std::strerror(err) : "write failed") + '\n';
    return 1;
}

// The answer and its line feed, in one write of the file's buffer.
int write_answer(const char* program, const char* name, int best)
{
    char text[16];
    char* end = std::to_chars(text, text + sizeof text - 1, best).ptr;
    *end++ = '\n';
    const std::string shown = one_line(name);
    errno = 0;
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr)
        return fail(program, "create " + shown);
    const bool written = std::fwrite(text, 1, static_cast<std::size_t>(end - text), file) ==
                         static_cast<std::size_t>(end - text);
    const int reason = errno;
    if (std::fclose(file) != 0 || !written) {
        if (!written)
            errno = reason;
        return fail(program, "write " + shown);
    }
    return 0;
}

}  // namespace

int write_case(std::uint32_t seed, int test, const char* answer, const char* program)
{
    os::let_writes_fail();
    os::binary_stdout();
    Rng rng(seed);
    for (int t = 96; t < test; ++t)
        skip_test_case(rng);
    DirectionCounter counter;
    // Static, not on the stack, which may be as small as 16 KiB.
    static BlockSink out(os::stdout_fd());
    const std::string input = "write test case " + std::to_string(test) + "'s input to the standard output";
    errno = 0;
    const int best = write_input(out, rng, counter);
    if (best < 0 || !out.flush())
        return fail(program, input);
    if (answer != nullptr && write_answer(program, answer, best) != 0)
        return 1;
    // Where standard output is a file, its close may be the first to tell
    // that the file system could not keep it.
    errno = 0;
    if (!os::close_fd(os::stdout_fd()))
        return fail(program, input);
    return 0;
}

}  // namespace gen
