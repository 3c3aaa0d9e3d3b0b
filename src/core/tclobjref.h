#pragma once
// CTclObjRef: owns one counted reference to a Tcl object, for event scripts, cached scripts and fetched results.
// A copy takes a reference of its own on the same object, so it stays valid after the original is gone.
//
// A script kept for later carries its origin (core/origin.h): one made while code from another machine runs (an event
// or timed script such code set, a state's script) is that machine's, one made while this machine's code runs is this
// machine's, and running it later, whoever sets it off, runs it with its author's rights. Copies keep the origin.
#include <tcl.h>

#include <string_view>

#include "core/origin.h"
#include "core/services.h"

namespace core {

class CBase;
class CTclObjRef;

// The interpreter as the rooms below it see it (the Tcl manager is the one, reached through GetScriptRunner()): whose
// code runs now, and the run of a script kept for later.
class IScriptRunner {
public:
    virtual bool HasInterpreter() const = 0;
    // The origin of the code running now: the rights it has (CTclManager::RunningOrigin).
    virtual Origin RunningOrigin() const = 0;
    // Runs a kept script (an event's, a timed one) with `current` as the current object, with the rights of its
    // origin. A script run while an object command's handler runs leaves the command's result as it was. False without
    // an interpreter, or when the script failed (its error is then the interpreter's result).
    virtual bool RunKeptScript(CBase* current, const CTclObjRef& script) = 0;
    // Whether the engine, about to run a kept script outside any evaluation, should leave it for a later frame: in a
    // match this game plays as a client whose cost is spent, this machine's scripts run once the game has left it.
    virtual bool WaitsForNextFrame(const CTclObjRef& script) const = 0;
    // Whether a run of code from another machine is under way and its budget is spent (ScriptBudget).
    virtual bool ScriptBudgetSpent() = 0;
    // How many objects code from another machine may have made after its level's load that exist at once
    // (ScriptBounds::madeObjects), while such code runs now past that load; Uncounted while it does not, or a
    // downloaded level's load runs, whose objects are not counted.
    static constexpr uint64_t Uncounted = ~uint64_t{0};
    virtual uint64_t MadeObjectsBound() const = 0;
    // A level's resources begin and end loading (ResourceLoad).
    virtual void ResourceLoadBegins() = 0;
    virtual void ResourceLoadEnds() = 0;

protected:
    ~IScriptRunner() = default;
};

// The origin of the code running now; this machine's without an interpreter (engine code, tools).
inline Origin RunningOrigin() {
    const IScriptRunner* runner = GetScriptRunner();
    return runner != nullptr ? runner->RunningOrigin() : Origin::ThisMachine;
}

// The one way an engine's loop whose work grows with a number that a script gave (a count, a size, pairs of what a
// script made) holds to the budget of code from another machine, as Tcl's own commands do: it asks Spent as it goes
// (every call is cheap; the clock is read every so many), and once the budget is spent it stops and its command
// fails. Without such code running it never says spent, and reads nothing.
class ScriptBudget {
public:
    // A loop whose every step costs far more than a reading of the clock (a script evaluated, an object made) may
    // read it at every step.
    explicit ScriptBudget(uint32_t stepsPerReading = 256) : stepsPerReading_(stepsPerReading) {}
    bool Spent() {
        if (spent_ || ++steps_ < stepsPerReading_)
            return spent_;
        steps_ = 0;
        IScriptRunner* runner = GetScriptRunner();
        spent_ = runner != nullptr && runner->ScriptBudgetSpent();
        return spent_;
    }

private:
    uint32_t stepsPerReading_;
    uint32_t steps_ = 0;
    bool spent_ = false;
};

// Marks a level's resources loading (a mesh, a map, a texture, a sound) for as long as it lives: while a downloaded
// level loads, the clock of its scripts stands still meanwhile (the load's own limit still counts it).
class ResourceLoad {
public:
    ResourceLoad() : runner_(GetScriptRunner()) {
        if (runner_ != nullptr)
            runner_->ResourceLoadBegins();
    }
    ~ResourceLoad() {
        if (runner_ != nullptr && GetScriptRunner() == runner_)
            runner_->ResourceLoadEnds();
    }
    ResourceLoad(const ResourceLoad&) = delete;
    ResourceLoad& operator=(const ResourceLoad&) = delete;

private:
    IScriptRunner* runner_;
};

class CTclObjRef {
public:
    CTclObjRef() = default;
    // Holds `obj` as a script of the code running now.
    explicit CTclObjRef(Tcl_Obj* obj) : origin_(core::RunningOrigin()) { Reset(obj); }
    // A new string object holding the text, as a script of the code running now.
    static CTclObjRef FromText(std::string_view text);

    CTclObjRef(const CTclObjRef& other) : origin_(other.origin_) { Reset(other.obj_); }
    CTclObjRef(CTclObjRef&& other) noexcept : obj_(other.obj_), origin_(other.origin_) { other.obj_ = nullptr; }
    CTclObjRef& operator=(const CTclObjRef& other) {
        if (this != &other) {
            Reset(other.obj_);
            origin_ = other.origin_;
        }
        return *this;
    }
    CTclObjRef& operator=(CTclObjRef&& other) noexcept {
        if (this != &other) {
            Release();
            obj_ = other.obj_;
            origin_ = other.origin_;
            other.obj_ = nullptr;
        }
        return *this;
    }
    ~CTclObjRef() { Release(); }

    // Holds `obj` (adding a reference) in place of what was held.
    void Reset(Tcl_Obj* obj) {
        if (obj != nullptr)
            Tcl_IncrRefCount(obj);
        Release();
        obj_ = obj;
    }

    // Drops the reference and empties the holder.
    void Release() {
        if (obj_ != nullptr) {
            Tcl_Obj* obj = obj_;
            obj_ = nullptr;
            Tcl_DecrRefCount(obj);
        }
    }

    Tcl_Obj* Get() const { return obj_; }
    explicit operator bool() const { return obj_ != nullptr; }

    // Who wrote the script, which decides the rights it runs with.
    Origin GetOrigin() const { return origin_; }
    void SetOrigin(Origin origin) { origin_ = origin; }

private:
    Tcl_Obj* obj_ = nullptr;
    Origin origin_ = Origin::ThisMachine;
};

inline CTclObjRef CTclObjRef::FromText(std::string_view text) {
    return CTclObjRef(Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
}

} // namespace core
