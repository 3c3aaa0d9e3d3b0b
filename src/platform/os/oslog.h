#pragma once
// Where the platform layer reports what it cannot show or do (a message box in a run without a screen, a
// window that could not be created). The platform layer sits below the engine's logger, so it writes through
// a hook that the application installs at start-up to forward these lines to the log; without a hook they go
// to stderr. Any thread may write; the hook may be called from any thread.
#include <functional>
#include <string_view>

namespace platform {

using OsLogHook = std::function<void(std::string_view line)>;

// Installs the hook; an empty hook restores writing to stderr.
void SetOsLogHook(OsLogHook hook);

void OsLog(std::string_view line);

} // namespace platform
