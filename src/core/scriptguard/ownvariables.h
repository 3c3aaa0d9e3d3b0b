#pragma once
// OwnVariables: the variables this machine's code made outside the level (the menu's, the player's own hooks and
// namespaces from missions.qsc, what the engine published before the level began), which code from another machine
// reads but never writes or unsets: this machine's code would later act on what such code left there, with this
// machine's rights. What the level makes as it loads and plays stays open to it.
//
// From the level's beginning to its end each such variable carries a variable trace of ours. The trace is the mark:
// the guard asks for it by the name a command of such code writes (Protects), where the command runs, so that Tcl
// itself finds whatever the name reaches, a local link made by global, upvar or variable included, and refuses the
// command before it runs. A variable that this machine's code unsets meanwhile keeps the mark on its name. Should a
// write of such code come some other way, the trace fails it. Game thread only.
#include <tcl.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace core {

namespace scriptbounds {
class Lookups;
}

class OwnVariables {
public:
    // `othersCode`: whether the code running now is another machine's.
    explicit OwnVariables(std::function<bool()> othersCode) : othersCode_(std::move(othersCode)) {}
    ~OwnVariables() { Release(); }
    OwnVariables(const OwnVariables&) = delete;
    OwnVariables& operator=(const OwnVariables&) = delete;

    // Marks every variable the interpreter holds now: the globals and those of every namespace but Tcl's own, less
    // those `passed` names (by their qualified name, "::x" or "::ns::x").
    void Protect(Tcl_Interp* interp, const scriptbounds::Lookups& lookups,
                 const std::function<bool(std::string_view)>& passed);
    // Takes the marks off (the level ended).
    void Release();
    // Forgets the marks without touching the interpreter (it goes).
    void Forget();
    // Whether the variable that name finds where the code runs now carries the mark ("x", "a(k)", "::ns::x").
    bool Protects(Tcl_Interp* interp, std::string_view name) const;
    size_t Count() const { return variables_.size(); }

private:
    struct Variable {
        OwnVariables* owner;
        std::string name; // qualified
    };
    static constexpr int Flags = TCL_GLOBAL_ONLY | TCL_TRACE_WRITES | TCL_TRACE_UNSETS | TCL_TRACE_RESULT_DYNAMIC;
    static char* OnTrace(ClientData data, Tcl_Interp* interp, const char* name, const char* element, int flags);
    void Mark(Variable& variable);

    std::function<bool()> othersCode_;
    Tcl_Interp* interp_ = nullptr;
    std::deque<Variable> variables_;
};

} // namespace core
