#pragma once

// What --version prints after the line with the program's name and version:
// the copyright and the licence, as LICENSE holds them.
#define GEN_LICENCE                                                        \
    "Copyright (c) 2026-2027 The gen authors\n"                            \
    "License MIT: <https://opensource.org/licenses/MIT>\n"                 \
    "This is free software: you are free to change and redistribute it.\n" \
    "There is NO WARRANTY, to the extent permitted by law.\n"
