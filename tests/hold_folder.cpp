// Holds a folder's lock as gen (exclusive) or gen-check (shared) would, and
// prints what it got: `held`, `by_writer`, `by_readers` or `none`. A lock
// held is kept until a line, or the end, comes on standard input. For
// checking the lock where a run cannot be stopped part-way from outside.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "os.h"

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "shared") != 0 && std::strcmp(argv[1], "exclusive") != 0)) {
        std::cerr << "usage: hold-folder shared|exclusive DIR\n";
        return 2;
    }
    const os::FolderLock lock(argv[2], std::strcmp(argv[1], "shared") == 0 ? os::FolderLock::Mode::shared
                                                                           : os::FolderLock::Mode::exclusive);
    static const char* const names[] = {"held", "by_writer", "by_readers", "none"};
    std::cout << names[static_cast<int>(lock.state())] << std::endl;
    if (lock.state() == os::FolderLock::State::held) {
        std::string line;
        std::getline(std::cin, line);
    }
    return 0;
}
