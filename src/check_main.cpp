#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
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
    "or wrong; 2 a usage error, DIR cannot be read or the check cannot be done.\n";

int usage_error(const std::string& what)
{
    std::cerr << "gen-check: " << what << '\n' << "usage: gen-check [DIR]; gen-check --help says more\n";
    return 2;
}

// Why `folder` itself cannot be read, or empty. Its files are opened by name,
// so a folder that may be searched but not listed is fine.
std::string unreadable(const std::filesystem::path& folder)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(folder, ec);
    if (ec)
        return ec.message();
    if (!std::filesystem::is_directory(status))
        return std::make_error_code(std::errc::not_a_directory).message();
    const std::filesystem::file_status probe = std::filesystem::symlink_status(folder / ".96.in", ec);
    if (probe.type() == std::filesystem::file_type::none && ec == std::errc::permission_denied)
        return ec.message();
    return {};
}

int cannot(const std::string& what)
{
    std::cerr << "gen-check: cannot " << what << '\n';
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef SIGPIPE
    // A reader gone from a pipe is a standard output that cannot be written:
    // status 2 and a line, not the end of the process by a signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::string dir;
    bool have_dir = false;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options_done && arg == "--help") {
            std::cout << kUsage;
            return std::cout.flush() ? 0 : cannot("write the standard output");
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
    const std::string why = unreadable(folder);
    if (!why.empty())
        return cannot("read " + folder.string() + ": " + why);

    int status = 0;
    try {
        status = check::check_folder(folder, std::cout);
    } catch (const std::bad_alloc&) {
        return cannot("check " + folder.string() + ": out of memory");
    } catch (const std::exception& e) {
        return cannot("check " + folder.string() + ": " + e.what());
    }
    if (!std::cout.flush())
        return cannot("write the standard output");
    return status;
}
