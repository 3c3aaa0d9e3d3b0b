#pragma once
// The engine's logger. Every line goes to stderr and to the sinks that are installed (the game's log file,
// a test that captures output). Lines carry their level as a prefix: "log", "loginf", "logwrn", "logerr".
// Any thread may write; lines from two threads never interleave.
#include <functional>
#include <string>
#include <string_view>

namespace core {

enum class LogLevel { Log, Info, Warning, Error };

const char* LogLevelName(LogLevel level);

void LogWrite(LogLevel level, std::string_view text);
// The line as LogWrite writes it to stderr, its level first and its newline last, for one written another way.
std::string LogLine(LogLevel level, std::string_view text);
void LogPrintf(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A script's word as a log line quotes it: its first few hundred bytes (never a character cut in two), and "..." when
// there was more. A script may hand a command a megabyte, in a loop.
std::string LogExcerpt(std::string_view text);

// What a thread writes while a meter is set for it passes the meter first: the lines of code that came from another
// machine, and the engine's own lines about it, are bounded in bytes a second. The meter may write a line of its own
// from Admit (it is not asked about that one).
class LogMeter {
public:
    virtual ~LogMeter() = default;
    // False drops the line.
    virtual bool Admit(LogLevel level, std::string_view text) = 0;
};
// Sets the calling thread's meter (null: none) and returns the one it replaces.
LogMeter* SetThreadLogMeter(LogMeter* meter);

// A sink receives every line after the level filter. AddLogSink returns an id for RemoveLogSink.
using LogSink = std::function<void(LogLevel, std::string_view)>;
int AddLogSink(LogSink sink);
void RemoveLogSink(int id);

// Lines below this level are dropped; stderr can also be silenced (tests that capture through a sink).
void SetLogThreshold(LogLevel level);
void SetLogToStderr(bool enabled);

} // namespace core
