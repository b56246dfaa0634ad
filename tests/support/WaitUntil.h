#pragma once

#include "QtPrinters.h"

#include <QTest>
#include <gtest/gtest.h>

// Qt's QTRY_* macros report a timeout to QTest's own result log, which a
// GoogleTest run never reads: a condition that never came true passed
// silently. These wait the same way and fail the test when time runs out.
#define MK_TRY_VERIFY_WITH_TIMEOUT(expr, timeoutMs)                                                                    \
    do {                                                                                                               \
        if (!QTest::qWaitFor([&]() { return static_cast<bool>(expr); }, timeoutMs)) {                                  \
            ADD_FAILURE() << "still false after " << (timeoutMs) << " ms: " #expr;                                     \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

#define MK_TRY_COMPARE_WITH_TIMEOUT(actual, expected, timeoutMs)                                                       \
    do {                                                                                                               \
        if (!QTest::qWaitFor([&]() { return (actual) == (expected); }, timeoutMs)) {                                   \
            EXPECT_EQ(actual, expected) << "still different after " << (timeoutMs) << " ms";                           \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

#define MK_TRY_VERIFY(expr) MK_TRY_VERIFY_WITH_TIMEOUT(expr, 5000)
#define MK_TRY_COMPARE(actual, expected) MK_TRY_COMPARE_WITH_TIMEOUT(actual, expected, 5000)
