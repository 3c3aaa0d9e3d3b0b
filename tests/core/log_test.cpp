/*
 * Registers one sink and follows five log calls through it, as the threshold rises and the sink is
 * removed, then compares the three lines that got through.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Log, SinksReceiveLinesAtOrAboveTheThreshold) {
    std::vector<std::string> lines;
    int id = core::AddLogSink([&](core::LogLevel level, std::string_view text) {
        lines.push_back(std::string(core::LogLevelName(level)) + ":" + std::string(text));
    });
    core::SetLogToStderr(false);
    core::LogPrintf(core::LogLevel::Info, "value %d", 42);
    core::SetLogThreshold(core::LogLevel::Warning);
    core::LogWrite(core::LogLevel::Info, "dropped");
    core::LogWrite(core::LogLevel::Error, "kept");
    std::string longText(2000, 'x');
    core::LogPrintf(core::LogLevel::Warning, "%s", longText.c_str());
    // The threshold outlasts this test, so it is lowered again.
    core::SetLogThreshold(core::LogLevel::Log);
    // The sink holds a reference to lines, so it must go first.
    core::RemoveLogSink(id);
    core::LogWrite(core::LogLevel::Error, "after removal");
    core::SetLogToStderr(true);

    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "loginf:value 42");
    EXPECT_EQ(lines[1], "logerr:kept");
    EXPECT_EQ(lines[2], "logwrn:" + longText);
}

} // namespace
