#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <system_error>

#include "one_line.h"
#include "os.h"
#include "run.h"

namespace {

const char kUsage[] = "usage: gen-at [--] SECOND\n";

const char kHelp[] =
    "usage: gen-at [--] SECOND\n"
    "Writes into the working directory the ten files .96.in ... .100.out that\n"
    "gen writes when started at SECOND, in seconds since 1970-01-01 UTC\n"
    "(a decimal integer, negative allowed), replacing files of the same names.\n"
    "Exit status: 0 all ten files written; 1 a file could not be created,\n"
    "written or closed; 2 a usage error.\n";

int usage_error(const std::string& what)
{
    std::cerr << "gen-at: " << one_line(what) << '\n' << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    os::fill_standard_descriptors();
    os::finish_standard_writes();
#ifdef SIGPIPE
    // Help to a pipe whose reader has gone: a line and status 2, as for a
    // full device, not the end of the process by a signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::cout << kHelp;
        if (std::cout.flush())
            return 0;
        std::cerr << "gen-at: cannot write the standard output\n";
        return 2;
    }
    // "--" ends the options, as for gen-check; a negative SECOND needs none.
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--") == 0)
        first = 2;
    const int given = argc - first;
    if (given < 1)
        return usage_error("no SECOND given");
    if (given > 1)
        return usage_error("one SECOND only, not " + std::to_string(given) + " arguments");
    const std::string text = argv[first];
    long long second = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), second);
    if (ec == std::errc::result_out_of_range)
        return usage_error("SECOND " + text +
                           " is out of range: a time holds -9223372036854775808 to "
                           "9223372036854775807");
    if (ec != std::errc() || end != text.data() + text.size())
        return usage_error("SECOND must be a decimal integer, not \"" + text + "\"");
    // Cut to 32 bits as gen cuts the clock.
    return gen::run(static_cast<std::uint32_t>(static_cast<unsigned long long>(second)));
}
