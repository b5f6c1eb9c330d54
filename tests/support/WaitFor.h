#pragma once

#include <QTest>
#include <gtest/gtest.h>

// Processes events until actual == expected or timeoutMs pass, then checks it with GoogleTest.
// QtTest's QTRY_* macros report to QtTest's own log, which GoogleTest never sees: a wait that
// timed out there would let the test pass.
#define EXPECT_EVENTUALLY_EQ(actual, expected, timeoutMs)                                          \
    do {                                                                                           \
        static_cast<void>(QTest::qWaitFor([&] { return (actual) == (expected); }, timeoutMs));     \
        EXPECT_EQ(actual, expected);                                                               \
    } while (0)
