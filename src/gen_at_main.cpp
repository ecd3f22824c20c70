#include <charconv>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "licence.h"
#include "one_case.h"
#include "one_line.h"
#include "os.h"
#include "output.h"
#include "run.h"
#include "signals.h"

namespace {

const char kUsage[] = "usage: gen-at [--answer FILE] [--] SECOND [T]";

// The options and statuses are held to the manual page gen-at(1) by a test.
const char kHelp[] =
    "usage: gen-at [--] SECOND\n"
    "       gen-at [--answer FILE] [--] SECOND T\n"
    "Writes into the working directory the ten files .96.in ... .100.out that\n"
    "gen writes when started at SECOND, in seconds since 1970-01-01 UTC\n"
    "(a decimal integer, negative allowed), replacing files of the same names,\n"
    "each with the modification time SECOND where the file system holds it,\n"
    "as gen started then leaves them. Seconds 2^31 apart write the same files;\n"
    "of them gen-check names the one nearest the files' time, so SECOND here.\n"
    "Given a test number T, 96 to 100, prints instead test case T's input file\n"
    "alone on standard output, as a problem package holds it (LF line endings),\n"
    "and writes no file but FILE: as a generators file calls a generator,\n"
    "  \"96\": gen-at 1797746812 96 --answer testcase.ans\n"
    "The SECOND of a date and time in UTC, as date(1) gives it:\n"
    "  gen-at \"$(date -u -d '2026-12-01 00:00' +%s)\"\n"
    "Options:\n"
    "  -h, --help  print the help and exit\n"
    "  --version   print the version and exit\n"
    "  --answer FILE, --answer=FILE\n"
    "              with T: also write test case T's answer and a line feed\n"
    "              into FILE, relative to the working directory, created or\n"
    "              replaced\n"
    "  --          end the options: SECOND and T follow, negative or not\n"
    "Exit status:\n"
    "  0  all ten files written, or test case T printed (and its answer\n"
    "     written)\n"
    "  1  a file could not be created, written or closed, the standard output\n"
    "     could not be written, or another run is writing the folder\n"
    "  2  a usage error, or the help or version could not be written\n"
    "See gen-at(1) for more.\n";

// The line of a usage error, and where `date` is given, a line of its own
// with the command that takes it for SECOND.
int usage_error(const std::string& what, const std::string& date = {})
{
    // Each line one insertion: one write where the stream flushes after each
    // insertion (Windows), as where it writes whole lines.
    std::cerr << "gen-at: " + one_line(what) + " (" + kUsage + "; gen-at --help says more)\n";
    if (!date.empty())
        std::cerr << "gen-at: a date in UTC is given as its SECOND: " + date + '\n';
    return 2;
}

// What the command line asks for.
struct Request {
    const char* alone = nullptr;  // -h, --help or --version, as given
    const char* answer = nullptr;
    std::vector<std::string> operands;
    std::vector<std::string> words;  // every argument, to write the command again
};

enum class Option { help, version, answer };

struct Named {
    const char* name;
    Option option;
};

constexpr Named kOptions[] = {
    {"-h", Option::help},
    {"--help", Option::help},
    {"--version", Option::version},
    {"--answer", Option::answer},
};

// A minus sign with something after it that is no digit: an option, so that
// a negative SECOND needs no "--".
bool is_option(std::string_view arg)
{
    return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

// The arguments as getopt_long reads them: options anywhere before "--",
// --answer's FILE the next argument or after "=". Empty, or the error.
std::string parse(int argc, char** argv, Request& r)
{
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        r.words.emplace_back(arg);
        if (!options || !is_option(arg)) {
            r.operands.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            options = false;
            continue;
        }
        const std::string_view name = arg.substr(0, arg.find('='));
        const Named* named = nullptr;
        for (const Named& n : kOptions)
            if (name == n.name && (n.option == Option::answer || name.size() == arg.size()))
                named = &n;
        if (named == nullptr)
            return "unknown option " + std::string(arg);
        if (named->option != Option::answer) {
            if (r.alone == nullptr)
                r.alone = argv[i];
            continue;
        }
        if (r.answer != nullptr)
            return "--answer is given twice";
        if (name.size() < arg.size()) {
            r.answer = argv[i] + name.size() + 1;
        } else if (i + 1 < argc) {
            r.answer = argv[++i];
            r.words.emplace_back(r.answer);
        } else {
            return "--answer needs a FILE";
        }
        if (*r.answer == '\0')
            return "--answer needs a FILE, not an empty name";
    }
    return {};
}

// A word the shell takes as it stands.
bool plain(const std::string& word)
{
    return !word.empty() && word.find_first_not_of(
                                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                "0123456789_-./+:,@%=") == std::string::npos;
}

// Where `text` reads as a date (it begins as 2026-12-20 does, and holds
// nothing a shell's single quotes could end), the command given again with
// date(1) turning it into SECOND; otherwise empty. The other arguments stay
// where they are plain words, and are left out where not.
std::string date_command(const std::string& text, const Request& r)
{
    const auto digits = [&text](std::size_t from, std::size_t count) {
        for (std::size_t i = from; i < from + count; ++i)
            if (i >= text.size() || text[i] < '0' || text[i] > '9')
                return false;
        return true;
    };
    if (!digits(0, 4) || text.size() < 6 || text[4] != '-' || !digits(5, 1) ||
        text.find_first_not_of("0123456789-:T .+Z") != std::string::npos)
        return {};
    const std::string second = "\"$(date -u -d '" + text + "' +%s)\"";
    std::string command = "gen-at";
    bool all_plain = true;
    for (const std::string& w : r.words) {
        all_plain = all_plain && (w == text || plain(w));
        command += " " + (w == text ? second : w);
    }
    return all_plain ? command : "gen-at " + second;
}

// SECOND as a 64-bit time; false after its usage error.
bool read_second(const std::string& text, const Request& r, long long& second, int& status)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), second);
    if (ec == std::errc() && end == text.data() + text.size())
        return true;
    if (ec == std::errc::result_out_of_range)
        status = usage_error("SECOND " + text +
                             " is out of range: a time holds -9223372036854775808 to "
                             "9223372036854775807");
    else
        status = usage_error("SECOND must be a decimal integer, not \"" + text + "\"", date_command(text, r));
    return false;
}

// T, one of 96..100; false after its usage error.
bool read_test(const std::string& text, int& test, int& status)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), test);
    if (ec == std::errc() && end == text.data() + text.size() && test >= 96 && test <= 100)
        return true;
    status = usage_error("T must be a test number, 96 to 100, not \"" + text + "\"");
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    os::fill_standard_descriptors();
    gen::finish_standard_writes();
    // Help to a pipe whose reader has gone: a line and status 2, as for a
    // full device, not the end of the process by a signal.
    os::let_writes_fail();
    Request r;
    const std::string error = parse(argc, argv, r);
    if (!error.empty())
        return usage_error(error);
    if (r.alone != nullptr && argc > 2)
        return usage_error(std::string(r.alone) + " takes no other argument");
    if (r.alone != nullptr)
        return gen::print_text("gen-at", std::strcmp(r.alone, "--version") == 0 ? "gen-at " GEN_VERSION "\n" GEN_LICENCE : kHelp);
    if (r.operands.empty())
        return usage_error("no SECOND given");
    if (r.operands.size() > 2)
        return usage_error("SECOND and T at most, not " + std::to_string(r.operands.size()) + " arguments");
    int status = 2;
    long long second = 0;
    if (!read_second(r.operands[0], r, second, status))
        return status;
    // Cut to 32 bits as gen cuts the clock.
    const auto seed = static_cast<std::uint32_t>(static_cast<unsigned long long>(second));
    if (r.operands.size() == 2) {
        int test = 0;
        if (!read_test(r.operands[1], test, status))
            return status;
        return gen::write_case(seed, test, r.answer, "gen-at");
    }
    if (r.answer != nullptr)
        return usage_error("--answer needs a test number T after SECOND");
    // The files dated SECOND, as gen started then leaves them, so that
    // gen-check names SECOND of the seconds that write them.
    return gen::run(seed, "gen-at", second);
}
