#pragma once
// KeptGlobals: the variables of the interpreter's namespaces (the globals above all) and the namespaces that runs of
// another machine's code in this machine's own level changed (a host's remote Tcl, and the scripts it left behind),
// kept as this machine's scripts had them, so that the end of the match puts them back.
//
// Reading every global before and after each run would cost each of the host's calls as much as the level has
// globals. Instead the guard, which looks at every command of such code before it runs, tells the variables a command
// may write (ScriptGuard::Check, the write forms of writes.cpp): each is kept as it is before the first such command
// of a run touches it, and once the run ended, what the run left in it is noted. The end of the match puts back each
// variable that still holds what such code left there; one this machine's scripts wrote since is theirs now and
// stays. A variable a command names without a namespace is kept in the namespace the command runs in and among the
// globals, which is where Tcl finds it outside a procedure; inside one a procedure's own variable of the name is
// kept needlessly, which is harmless: what such code left in the global is what it found there. Values are read as Tcl
// holds them, past the traces a read would run (those would run this machine's scripts where the guard looks): a
// variable this machine's scripts trace is kept as any other, and their traces see it put back. What the engine
// watches itself (the settings, undone at once by their owner) and an array traced as an array are left alone. A run
// pays for what it keeps, in its own time. Game thread only.
#include <tcl.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/tclobjref.h"

namespace core {

namespace scriptbounds {
class Lookups;
}

class KeptGlobals {
public:
    explicit KeptGlobals(const scriptbounds::Lookups& lookups) : lookups_(lookups) {}
    KeptGlobals(const KeptGlobals&) = delete;
    KeptGlobals& operator=(const KeptGlobals&) = delete;

    // What is left alone whoever writes it: a global (by its plain name) that this machine's engine watches.
    void SetLeftAlone(std::function<bool(std::string_view)> leftAlone) { leftAlone_ = std::move(leftAlone); }

    // A command of such a run is about to write the variable of that name, as the command names it where it
    // runs ("x", "a(k)", "ns::x", "::x"); an array named without an element is kept whole.
    void Touch(Tcl_Interp* interp, std::string_view name);
    // The same for a name that is relative to the namespace `space` rather than to where the command runs.
    void TouchIn(Tcl_Interp* interp, std::string_view space, std::string_view name);
    // A command is about to make the namespace of that name (relative to where it runs), with every one along it.
    void TouchNamespace(Tcl_Interp* interp, std::string_view name);
    // The run ended: what it left in each variable it touched is noted.
    void RunEnds();
    // Whether anything was kept since the last put-back.
    bool Empty() const { return records_.empty() && namespaces_.empty(); }
    // Puts back every variable that still holds what such code left there, and deletes the namespaces such code made;
    // then forgets all of it.
    void PutBack(Tcl_Interp* interp);
    // Forgets all of it, putting nothing back (the interpreter goes).
    void Clear();

private:
    struct Record {
        std::string name;    // qualified, "::x" or "::ns::x"
        std::string element; // for an element of an array
        bool isElement = false;
        bool leftAlone = false;
        bool inRun = false; // touched in the run under way
        bool leftKnown = false;
        CTclObjRef found; // as this machine's scripts had it; empty: there was no such variable
        CTclObjRef left;  // as such code left it; empty: it left none
    };
    // The variable by its qualified name, and the element when `isElement`.
    void TouchQualified(std::string name, std::string_view element, bool isElement);
    // An array named without an element: each of its elements.
    void TouchArray(const std::string& name);
    Tcl_Obj* Read(const Record& record) const;
    static std::string Qualified(std::string_view space, std::string_view name);

    const scriptbounds::Lookups& lookups_;
    std::function<bool(std::string_view)> leftAlone_;
    Tcl_Interp* interp_ = nullptr;
    std::unordered_map<std::string, Record> records_;
    std::vector<Record*> inRun_;
    // The arrays such code touched, and whether each was there before it did.
    std::unordered_map<std::string, bool> arrays_;
    // The namespaces such code made.
    std::set<std::string> namespaces_;
};

} // namespace core
