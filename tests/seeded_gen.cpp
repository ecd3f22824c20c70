#include <cstdlib>

#include "run.h"

// gen with the seed given as the only argument.
int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    return gen::run(static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)));
}
