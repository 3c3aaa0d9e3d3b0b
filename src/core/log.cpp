/*
 * Formats log lines and hands them to stderr and the registered sinks, all under one mutex that
 * also guards the threshold and the sink list. LogPrintf builds the text and passes it to
 * LogWrite, which drops lines below the threshold. A thread may carry a meter that can refuse its
 * lines before they are written.
 */
#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace core {
namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::pair<int, LogSink>> sinks;
    int nextId = 1;
    LogLevel threshold = LogLevel::Log;
    bool toStderr = true;
};

LogState& State() {
    static LogState* state = new LogState; // never destroyed: threads may log during process exit
    return *state;
}

// Each thread's own: only the thread that set it ever reads it.
thread_local LogMeter* threadMeter = nullptr;

} // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Log:
        return "log";
    case LogLevel::Info:
        return "loginf";
    case LogLevel::Warning:
        return "logwrn";
    case LogLevel::Error:
        return "logerr";
    }
    return "log";
}

// Returns the meter that was set before, so that a caller can restore it and nest its own inside
// another.
LogMeter* SetThreadLogMeter(LogMeter* meter) {
    LogMeter* before = threadMeter;
    threadMeter = meter;
    return before;
}

void LogWrite(LogLevel level, std::string_view text) {
    if (LogMeter* meter = threadMeter) {
        // A line below the threshold goes nowhere and costs the meter nothing.
        {
            LogState& s = State();
            std::lock_guard lock(s.mutex);
            if (level < s.threshold)
                return;
        }
        // A line the meter writes itself passes.
        threadMeter = nullptr;
        // Called with the mutex released and the thread's meter cleared, because Admit may log:
        // such a line takes the mutex again, and would otherwise come back to the same meter
        // without end.
        const bool admitted = meter->Admit(level, text);
        threadMeter = meter;
        if (!admitted)
            return;
    }
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // Tested again because the threshold may have changed while the meter was asked; for a thread
    // without a meter this is the only test.
    if (level < s.threshold)
        return;
    if (s.toStderr)
        std::fprintf(stderr, "%s: %.*s\n", LogLevelName(level), static_cast<int>(text.size()), text.data());
    // Sinks run with the mutex held, so lines never interleave, but a sink must not log, nor add
    // or remove sinks: the mutex is not recursive.
    for (auto& [id, sink] : s.sinks)
        sink(level, text);
}

std::string LogLine(LogLevel level, std::string_view text) {
    std::string line(LogLevelName(level));
    line.append(": ").append(text).append("\n");
    return line;
}

void LogPrintf(LogLevel level, const char* format, ...) {
    char stackBuffer[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass over a long text needs its own copy.
    va_copy(copy, args);
    int n = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        return;
    }
    // n leaves out the terminating zero: 511 characters still fit the buffer, 512 take the heap
    // path.
    if (static_cast<size_t>(n) < sizeof stackBuffer) {
        va_end(copy);
        LogWrite(level, std::string_view(stackBuffer, static_cast<size_t>(n)));
        return;
    }
    // One byte more for the zero that vsnprintf writes; the resize below drops it again.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, copy);
    va_end(copy);
    text.resize(static_cast<size_t>(n));
    LogWrite(level, text);
}

std::string LogExcerpt(std::string_view text) {
    constexpr size_t Most = 200;
    if (text.size() <= Most)
        return std::string(text);
    size_t cut = Most;
    // Steps back over UTF-8 continuation bytes. If a three-byte character starts at byte 199,
    // text[200] is a continuation, so cut becomes 199 and the whole character is left out.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut; // the first byte of a character is kept with the rest of it, or not at all
    return std::string(text.substr(0, cut)) + "...";
}

int AddLogSink(LogSink sink) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // Ids count up from 1 and a removed one is not handed out again, so a stale id cannot remove
    // another owner's sink.
    int id = s.nextId++;
    s.sinks.emplace_back(id, std::move(sink));
    return id;
}

void RemoveLogSink(int id) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.sinks, [id](const auto& entry) { return entry.first == id; });
}

void SetLogThreshold(LogLevel level) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.threshold = level;
}

void SetLogToStderr(bool enabled) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.toStderr = enabled;
}

} // namespace core
