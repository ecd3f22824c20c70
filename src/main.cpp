#include <cstdint>
#include <cstring>
#include <ctime>

#include "licence.h"
#include "os.h"
#include "output.h"
#include "run.h"

namespace {

// The options and statuses are held to the manual page gen(1) by a test.
const char kHelp[] =
    "usage: gen\n"
    "Writes test cases 96 to 100 of the points-in-one-direction problem into\n"
    "the working directory as the ten files .96.in, .96.out ... .100.in and\n"
    ".100.out, replacing files of the same names, from a random source seeded\n"
    "with the clock: two runs in the same second write the same files, and\n"
    "gen-at SECOND writes those of any second. Prints nothing while it writes.\n"
    "Every argument is ignored but these, which write no file:\n"
    "Options:\n"
    "  -h, --help  print the help and exit\n"
    "  --version   print the version and exit\n"
    "Exit status:\n"
    "  0  all ten files written and closed, or the help or version printed\n"
    "  1  a file could not be created, written or closed, or another program\n"
    "     holds the folder\n"
    "  2  the help or version could not be written\n"
    "See gen(1) for more.\n";

}  // namespace

int main(int argc, char** argv)
{
    os::fill_standard_descriptors();
    gen::finish_standard_writes();
    // Help asked for wherever it stands writes no file: gen --help in a
    // package's folder would add ten files to it.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
            return gen::print_text("gen", kHelp);
        if (std::strcmp(argv[i], "--version") == 0)
            return gen::print_text("gen", "gen " GEN_VERSION "\n" GEN_LICENCE);
    }
    // A run of the same second writes the same files.
    return gen::run(static_cast<std::uint32_t>(std::time(nullptr)));
}
