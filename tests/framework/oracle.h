#ifndef KELVORD_TESTS_FRAMEWORK_ORACLE_H
#define KELVORD_TESTS_FRAMEWORK_ORACLE_H

#include <gtest/gtest.h>

#include <cstdlib>

// A test judged by an outside program (libpri, libss7, pppd) that is not on
// this machine: skipped on a developer's machine, but a failure where the
// test command has installed every such program (scripts/test sets
// KELVORD_REQUIRE_ORACLES), so that a broken install cannot pass as a skip.
#define KELVORD_ORACLE_MISSING(why)                                         \
    do {                                                                    \
        if (std::getenv("KELVORD_REQUIRE_ORACLES"))                         \
            GTEST_FAIL() << (why) << " (every outside judge is required)"; \
        else                                                                \
            GTEST_SKIP() << (why);                                          \
    } while (0)

#endif
