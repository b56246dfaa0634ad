/*
 * Checks how log levels map to syslog priorities and that several threads can write at once.
 */
#include "platform/SystemLog.h"

#include <gtest/gtest.h>
#include <syslog.h>

#include <thread>
#include <vector>

using mk::SystemLog;

TEST(SystemLog, LevelsMapToSyslogPriorities)
{
    EXPECT_EQ(SystemLog::priority(SystemLog::Level::Debug), LOG_DEBUG);
    EXPECT_EQ(SystemLog::priority(SystemLog::Level::Info), LOG_INFO);
    EXPECT_EQ(SystemLog::priority(SystemLog::Level::Warning), LOG_WARNING);
    EXPECT_EQ(SystemLog::priority(SystemLog::Level::Error), LOG_ERR);
}

TEST(SystemLog, FormatLikeTextFromManyThreadsIsWrittenSafely)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // arg() replaces just %1, so %s, %n and %d reach the log as text; used as a format
            // string, they would read or write stray memory.
            for (int i = 0; i < 50; ++i)
                SystemLog::write(static_cast<SystemLog::Level>((t + i) % 4),
                                 QStringLiteral("test message %s %n %d ünï #%1").arg(i));
        });
    for (auto& th : threads)
        th.join();
    SUCCEED();
}
