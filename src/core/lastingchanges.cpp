/*
 * Keeps an ordered list of named undo functions and runs it backwards. The free functions reach
 * the one list attached to lastingChangesSlot and do nothing without it. Keeping also needs
 * RunningOrigin() to be Origin::OtherMachine, while putting back does not.
 */
#include "core/lastingchanges.h"

#include <algorithm>

#include "core/log.h"
#include "core/services.h"
#include "core/tclobjref.h"

namespace core {

LastingChanges::LastingChanges() {
    lastingChangesSlot.Attach(this);
}

LastingChanges::~LastingChanges() {
    lastingChangesSlot.Detach(this);
}

bool LastingChanges::Keep(std::string_view what, std::function<void()> putBack) {
    if (Kept(what))
        return false;
    kept_.emplace_back(std::string(what), std::move(putBack));
    return true;
}

bool LastingChanges::Kept(std::string_view what) const {
    return std::any_of(kept_.begin(), kept_.end(), [&](const auto& part) { return part.first == what; });
}

void LastingChanges::PutBack() {
    // A put-back may change what its owner keeps again (while such code still runs); that waits for the next time.
    std::vector<std::pair<std::string, std::function<void()>>> parts;
    // Emptying kept_ first also protects the loop: a Keep from inside a put-back appends to kept_,
    // which would invalidate the iterators if the loop walked that vector.
    parts.swap(kept_);
    if (parts.empty())
        return;
    std::string names;
    // With "a" kept before "b", b's function runs first and the log line reads "b, a".
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        part->second();
        names += (names.empty() ? "" : ", ") + part->first;
    }
    LogPrintf(LogLevel::Info, "put back as code from another machine found it: %s", names.c_str());
}

bool KeepAsFound(std::string_view what, std::function<void()> putBack) {
    LastingChanges* lasting = lastingChangesSlot.Get();
    return lasting != nullptr && RunningOrigin() == Origin::OtherMachine && lasting->Keep(what, std::move(putBack));
}

bool KeepsAsFound(std::string_view what) {
    LastingChanges* lasting = lastingChangesSlot.Get();
    return lasting != nullptr && RunningOrigin() == Origin::OtherMachine && !lasting->Kept(what);
}

void PutBackAsFound() {
    if (LastingChanges* lasting = lastingChangesSlot.Get())
        lasting->PutBack();
}

} // namespace core
