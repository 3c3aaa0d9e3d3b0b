/*
 * Sends each line to the installed hook, or to stderr without one, under a single mutex that keeps
 * lines from different threads apart.
 */
#include "platform/os/oslog.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {
namespace {

struct HookState {
    std::mutex mutex;
    OsLogHook hook;
};

HookState& State() {
    static HookState* state = new HookState; // never destroyed: threads may report during process exit
    return *state;
}

} // namespace

void SetOsLogHook(OsLogHook hook) {
    HookState& s = State();
    std::lock_guard lock(s.mutex);
    s.hook = std::move(hook);
}

void OsLog(std::string_view line) {
    HookState& s = State();
    std::lock_guard lock(s.mutex);
    // The hook runs with the mutex held, so it must not call OsLog or SetOsLogHook.
    if (s.hook)
        s.hook(line);
    else
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

} // namespace platform
