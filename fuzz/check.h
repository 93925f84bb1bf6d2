// Property checks inside fuzz targets: a broken property is a finding, so it
// ends the run the way a crash does, with the input saved by libFuzzer.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                                     \
    do {                                                                                                          \
        if (!(condition)) {                                                                                       \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition);                \
            std::abort();                                                                                         \
        }                                                                                                         \
    } while (false)
