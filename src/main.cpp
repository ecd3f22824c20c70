#include <cstdint>
#include <ctime>

#include "run.h"

int main()
{
    // A run of the same second writes the same files.
    return gen::run(static_cast<std::uint32_t>(std::time(nullptr)));
}
