#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "check_report.h"

namespace {

const char kUsage[] =
    "usage: gen-check [DIR]\n"
    "Checks the test files .96.in ... .100.out in DIR (default: the working\n"
    "directory): each file well formed and within the limits, each answer equal\n"
    "to a recount of its input file. Then names the second whose run of gen\n"
    "wrote the files, and how to write them again.\n"
    "Exit status: 0 all ten files valid; 1 a file missing, unreadable, malformed\n"
    "or wrong; 2 a usage error or DIR cannot be read.\n";

int usage_error(const std::string& what)
{
    std::cerr << "gen-check: " << what << '\n' << "usage: gen-check [DIR]; gen-check --help says more\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dir;
    bool have_dir = false;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options_done && arg == "--help") {
            std::cout << kUsage;
            return std::cout.flush() ? 0 : 2;
        }
        if (!options_done && arg == "--") {
            options_done = true;
            continue;
        }
        if (!options_done && !arg.empty() && arg[0] == '-')
            return usage_error("unknown option " + arg);
        if (have_dir)
            return usage_error("more than one folder given");
        dir = arg;
        have_dir = true;
    }
    const std::filesystem::path folder = have_dir ? std::filesystem::path(dir) : std::filesystem::path(".");

    std::error_code ec;
    std::filesystem::directory_iterator listing(folder, ec);
    if (ec) {
        std::cerr << "gen-check: cannot read " << folder.string() << ": " << ec.message() << '\n';
        return 2;
    }

    const int status = check::check_folder(folder, std::cout);
    if (!std::cout.flush()) {
        std::cerr << "gen-check: cannot write the standard output\n";
        return 2;
    }
    return status;
}
