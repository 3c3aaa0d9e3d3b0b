#include "core/scriptguard/clock.h"

#include <algorithm>

#include "core/tcltime.h"

namespace core {

ScriptClock::ScriptClock(Tcl_Interp* interp) : interp_(interp) {
    if (interp_ != nullptr)
        Tcl_LimitAddHandler(interp_, TCL_LIMIT_TIME, OnTimeLimit, this, nullptr);
}

ScriptClock::~ScriptClock() {
    Detach();
}

void ScriptClock::Detach() {
    if (interp_ == nullptr)
        return;
    Tcl_LimitTypeReset(interp_, TCL_LIMIT_TIME);
    Tcl_LimitRemoveHandler(interp_, TCL_LIMIT_TIME, OnTimeLimit, this);
    interp_ = nullptr;
}

namespace {

// How old a reading may be for the limit of this machine's own evaluations.
constexpr int64_t RecentUs = 20'000;
// How far on the wall one run's start may lie from the last one's end to take its reading.
constexpr int64_t NextRunUs = 20;
// Past a day a moment is as good as never; Tcl's clock counts seconds in a long.
constexpr uint64_t NeverUs = 86'400'000'000ull;

} // namespace

uint64_t ScriptClock::Read() const {
    return thread_.NowUs() + chargedUs_;
}

uint64_t ScriptClock::ReadForRunAt(int64_t wallUs) {
    if (endWallUs_ >= 0 && wallUs >= endWallUs_ && wallUs - endWallUs_ < NextRunUs && !platform::ThreadTimeReplaced())
        return endReading_;
    return Read();
}

void ScriptClock::BeginLocal(uint64_t limitUs) {
    const int64_t wall = TclNowUs();
    // A test's clock moves only as it is read: it is read every time. A wall clock set back reads it again too.
    if (localWallUs_ < 0 || platform::ThreadTimeReplaced() || wall < localWallUs_ || wall - localWallUs_ > RecentUs) {
        localCpuUs_ = thread_.NowUs();
        localWallUs_ = wall;
    }
    const uint64_t reading = localCpuUs_ + chargedUs_;
    limit_ = {None, TotalAt(reading) + limitUs};
    stopped_ = false;
    if (interp_ == nullptr)
        return;
    // Setting Tcl's moment makes it a timer of its event loop anew, which costs as much as a short event. A moment an
    // earlier evaluation set serves while it lies half the limit ahead: once Tcl reaches it, OnTimeLimit looks at the
    // count and sets the next. A child interpreter a script makes keeps that moment as its own limit.
    const uint64_t left = LeftAt(reading);
    if (earliestWallUs_ - wall < static_cast<int64_t>(std::min(left, NeverUs) / 2) || Tcl_LimitExceeded(interp_) != 0)
        ArmAt(wall, left);
    Tcl_LimitTypeSet(interp_, TCL_LIMIT_TIME);
}

uint64_t ScriptClock::CountedAt(uint64_t reading) const {
    const uint64_t at = CountedStill() ? countedStillAt_ : reading;
    return at - std::min(at, countedOffUs_);
}

uint64_t ScriptClock::TotalAt(uint64_t reading) const {
    const uint64_t at = TotalStill() ? totalStillAt_ : reading;
    return at - std::min(at, totalOffUs_);
}

void ScriptClock::SetLimit(const Limit& limit, uint64_t reading) {
    limit_ = limit;
    stopped_ = false;
    if (interp_ == nullptr)
        return;
    if (!limit_.Set()) {
        Tcl_LimitTypeReset(interp_, TCL_LIMIT_TIME);
        return;
    }
    Arm(reading);
    Tcl_LimitTypeSet(interp_, TCL_LIMIT_TIME);
}

void ScriptClock::ClearLimit() {
    SetLimit({}, 0);
}

bool ScriptClock::SpentAt(uint64_t reading) const {
    if (!limit_.Set())
        return false;
    return stopped_ || CountedAt(reading) >= limit_.countedUs || TotalAt(reading) >= limit_.totalUs;
}

bool ScriptClock::MaybeSpent() const {
    if (!limit_.Set() || (!stopped_ && !platform::ThreadTimeReplaced() && TclNowUs() < earliestWallUs_))
        return false;
    return SpentAt(Read());
}

uint64_t ScriptClock::LeftAt(uint64_t reading) const {
    if (!limit_.Set())
        return None;
    if (stopped_)
        return 0;
    const auto left = [](uint64_t limit, uint64_t now) { return limit == None ? None : limit - std::min(limit, now); };
    return std::min(left(limit_.countedUs, CountedAt(reading)), left(limit_.totalUs, TotalAt(reading)));
}

void ScriptClock::Stop() {
    endWallUs_ = -1;
    const uint64_t reading = Read();
    if (!limit_.Set())
        limit_.countedUs = CountedAt(reading);
    stopped_ = true;
    if (interp_ == nullptr)
        return;
    Arm(reading);
    Tcl_LimitTypeSet(interp_, TCL_LIMIT_TIME);
}

void ScriptClock::Arm(uint64_t reading) {
    ArmAt(TclNowUs(), LeftAt(reading));
}

void ScriptClock::ArmAt(int64_t nowUs, uint64_t left) {
    earliestWallUs_ = nowUs + static_cast<int64_t>(std::min(left, NeverUs));
    Tcl_Time at{static_cast<long>(earliestWallUs_ / 1'000'000), static_cast<long>(earliestWallUs_ % 1'000'000)};
    Tcl_LimitSetTime(interp_, &at);
}

void ScriptClock::OnTimeLimit(ClientData data, Tcl_Interp* interp) {
    auto* self = static_cast<ScriptClock*>(data);
    if (self->interp_ != interp || !self->limit_.Set())
        return;
    const uint64_t reading = self->Read();
    if (self->SpentAt(reading))
        return;
    // Tcl's moment came before the count did: the game thread waited for a core, or a pause held the count.
    self->Arm(reading);
}

void ScriptClock::PausePlayer() {
    Step(playerDepth_, 1);
}

void ScriptClock::ResumePlayer() {
    Step(playerDepth_, -1);
}

void ScriptClock::PauseLoad() {
    Step(loadDepth_, 1);
}

void ScriptClock::ResumeLoad() {
    Step(loadDepth_, -1);
}

void ScriptClock::Step(int& depth, int by) {
    endWallUs_ = -1;
    const bool countedWasStill = CountedStill(), totalWasStill = TotalStill();
    depth = std::max(0, depth + by);
    const uint64_t raw = Read();
    if (!countedWasStill && CountedStill())
        countedStillAt_ = raw;
    else if (countedWasStill && !CountedStill())
        countedOffUs_ += raw - std::min(raw, countedStillAt_);
    if (!totalWasStill && TotalStill())
        totalStillAt_ = raw;
    else if (totalWasStill && !TotalStill())
        totalOffUs_ += raw - std::min(raw, totalStillAt_);
}

} // namespace core
