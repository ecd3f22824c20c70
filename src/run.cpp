#include "run.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "direction_counter.h"
#include "generator.h"
#include "lock_refusal.h"
#include "os.h"
#include "output.h"
#include "rng.h"
#include "signals.h"

namespace gen {

namespace {

// Reports the failure that errno holds.
int fail(const char* program, const char* what, const char* name)
{
    const int err = errno;
    std::cerr << program << ": cannot " << what << ' ' << name << ": "
              << (err != 0 ? std::strerror(err) : "write failed") << '\n';
    return 1;
}

}  // namespace

int run(std::uint32_t seed, const char* program, std::optional<long long> dated)
{
    // Two runs writing the same names at once would interleave their lines.
    const os::FolderLock lock(".", os::FolderLock::Mode::exclusive);
    if (lock.refused()) {
        std::cerr << program << ": cannot write here: " << lock_refusal(lock.state()) << '\n';
        return 1;
    }
    // A file-size limit or a reader gone from a pipe would otherwise end the
    // run with no word of which file failed.
    os::let_writes_fail();
    Rng rng(seed);
    DirectionCounter A;
    OutputFile out;
    // The time only helps gen-check name the second given, among those that
    // write the same files: a file system that cannot hold it, or a file
    // whose time may not be set, leaves the files as whole as they are.
    // A file cut short by a failed write is dated too, as gen started then
    // leaves it, with the write's reason kept for its line.
    const auto date = [&out, &dated] {
        const int reason = errno;
        if (dated)
            out.set_modified(*dated);
        errno = reason;
    };
    char infile[16];  // both names of a test case in turn; ".100.out" is the longest

    for (int t = 96; t <= 100; ++t) {
        std::snprintf(infile, sizeof infile, ".%d.in", t);
        if (!out.open_as_stdout(infile))
            return fail(program, "create", infile);
        const int best = write_input(out, rng, A);
        date();
        if (out.write_failed())
            return fail(program, "write", infile);
        // Closed here, not by reopening the stream, so that a failure shows.
        if (!out.close())
            return fail(program, "close", infile);

        std::snprintf(infile, sizeof infile, ".%d.out", t);
        if (!out.open_as_stdout(infile))
            return fail(program, "create", infile);
        char answer[12];
        const char* end = std::to_chars(answer, answer + sizeof answer, best).ptr;
        const bool put = out.put({answer, static_cast<std::size_t>(end - answer)});
        date();
        if (!put)
            return fail(program, "write", infile);
        if (!out.close())
            return fail(program, "close", infile);
    }
    return 0;
}

}  // namespace gen
