#include <charconv>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <system_error>

#include "one_line.h"
#include "os.h"
#include "output.h"
#include "run.h"
#include "signals.h"

namespace {

const char kUsage[] = "usage: gen-at [--] SECOND";

// The options and statuses are held to the manual page gen-at(1) by a test.
const char kHelp[] =
    "usage: gen-at [--] SECOND\n"
    "Writes into the working directory the ten files .96.in ... .100.out that\n"
    "gen writes when started at SECOND, in seconds since 1970-01-01 UTC\n"
    "(a decimal integer, negative allowed), replacing files of the same names,\n"
    "each with the modification time SECOND where the file system holds it,\n"
    "as gen started then leaves them. Seconds 2^31 apart write the same files;\n"
    "of them gen-check names the one nearest the files' time, so SECOND here.\n"
    "The SECOND of a date and time in UTC, as date(1) gives it:\n"
    "  gen-at \"$(date -u -d '2026-12-01 00:00' +%s)\"\n"
    "Options:\n"
    "  -h, --help  print the help and exit\n"
    "  --version   print the version and exit\n"
    "  --          end the options: a SECOND follows, negative or not\n"
    "Exit status:\n"
    "  0  all ten files written\n"
    "  1  a file could not be created, written or closed, or another run is\n"
    "     writing the folder\n"
    "  2  a usage error, or the help or version could not be written\n";

int usage_error(const std::string& what)
{
    std::cerr << "gen-at: " << one_line(what) << " (" << kUsage << "; gen-at --help says more)\n";
    return 2;
}

// Help or version: status 0, or 2 and a line where it could not be written.
int print(const char* text)
{
    std::cout << text;
    if (std::cout.flush())
        return 0;
    std::cerr << "gen-at: cannot write the standard output\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    os::fill_standard_descriptors();
    gen::finish_standard_writes();
    // Help to a pipe whose reader has gone: a line and status 2, as for a
    // full device, not the end of the process by a signal.
    os::let_writes_fail();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return print(kHelp);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return print("gen-at " GEN_VERSION "\n");
    // "--" ends the options, as for gen-check; a negative SECOND needs none.
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--") == 0)
        first = 2;
    const int given = argc - first;
    if (given < 1)
        return usage_error("no SECOND given");
    if (given > 1)
        return usage_error("one SECOND only, not " + std::to_string(given) + " arguments");
    // A minus sign and no digit after it: an option, not a negative SECOND.
    if (first == 1 && argv[1][0] == '-' && argv[1][1] != '\0' && !(argv[1][1] >= '0' && argv[1][1] <= '9'))
        return usage_error(std::string("unknown option ") + argv[1]);
    const std::string text = argv[first];
    long long second = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), second);
    if (ec == std::errc::result_out_of_range)
        return usage_error("SECOND " + text +
                           " is out of range: a time holds -9223372036854775808 to "
                           "9223372036854775807");
    if (ec != std::errc() || end != text.data() + text.size())
        return usage_error("SECOND must be a decimal integer, not \"" + text + "\"");
    // Cut to 32 bits as gen cuts the clock; the files dated SECOND, as gen
    // started then leaves them, so that gen-check names SECOND of the
    // seconds that write them.
    return gen::run(static_cast<std::uint32_t>(static_cast<unsigned long long>(second)), "gen-at", second);
}
