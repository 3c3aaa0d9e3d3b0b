#pragma once
// The kernel as the game thread builds it before any manager: the object manager, every registered class,
// the root "/", "/sys/memmgr" and "/sys/interp" with its interpreter. The game's start-up, the script runner
// and the tests share it.
#include <memory>
#include <string>

#include "core/objmanager.h"
#include "core/tclmanager.h"

namespace core {

class Kernel {
public:
    // Builds everything; Ok() tells whether the interpreter came up.
    Kernel();
    // Deletes the tree (the interpreter with it) and then the object manager.
    ~Kernel();
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    CObjManager& Objects() { return *objects_; }
    CTclManager& Tcl() { return *tcl_; }

    // Evaluates a script text; false with the error in `error` (or the result in `result`).
    bool Eval(const std::string& script, std::string* result = nullptr);
    // The same for a text of that origin: another machine's runs through the gate.
    bool EvalAs(Origin origin, const std::string& script, std::string* result = nullptr);

    // What every interpreter holds beside Tcl's own commands: the engine's commands and the dispatcher of object
    // words (for a Tcl manager made beside the kernel's own, as a tool makes one).
    static CTclManager::EngineCommands EngineCommands();

private:
    std::unique_ptr<CObjManager> objects_;
    CTclManager* tcl_ = nullptr;
    bool ok_ = false;
    std::string error_;
};

} // namespace core
