/*
 * Brings the kernel up in dependency order and passes script text to its interpreter. The
 * constructor registers the classes before it creates objects by class name, and gives the Tcl
 * manager its install and remove functions before Init. A failed start does not throw: it leaves
 * ok_ false and a text in error_.
 */
#include "core/kernel.h"

#include "core/builtins.h"
#include "core/classlist.h"
#include "core/objectwords.h"
#include "core/tclmanager.h"

namespace core {
namespace {

// What every interpreter of the kernel holds beside Tcl's own commands: the engine's commands and the dispatcher of
// object words.
void InstallEngineCommands(CTclManager& manager) {
    InstallBuiltinCommands(&manager);
    InstallObjectWords(manager);
}

void RemoveEngineCommands(CTclManager& manager) {
    RemoveBuiltinCommands(&manager);
    RemoveObjectWords(manager);
}

} // namespace

Kernel::Kernel() : objects_(std::make_unique<CObjManager>()) {
    RegisterAllClasses(objects_.get());
    objects_->CreateRoot();
    objects_->CreateByClassName("cmemmgr", "/sys/memmgr");
    tcl_ = static_cast<CTclManager*>(objects_->CreateByClassName("ctclmanager", "/sys/interp"));
    if (tcl_ == nullptr) {
        error_ = "could not create /sys/interp";
        return;
    }
    tcl_->SetEngineCommands(EngineCommands());
    ok_ = tcl_->Init();
    if (!ok_)
        error_ = "could not create the Tcl interpreter";
}

CTclManager::EngineCommands Kernel::EngineCommands() {
    return {InstallEngineCommands, RemoveEngineCommands};
}

Kernel::~Kernel() {
    // tcl_ is only borrowed from the tree that objects_ owns, so nothing may use it after this
    // reset.
    objects_.reset();
}

bool Kernel::Eval(const std::string& script, std::string* result) {
    bool ok = tcl_ != nullptr && tcl_->EvalText(script);
    // Filled on failure too, when the text is the error; without a Tcl manager the caller's string
    // stays untouched.
    if (result != nullptr && tcl_ != nullptr)
        *result = tcl_->GetResultText();
    return ok;
}

bool Kernel::EvalAs(Origin origin, const std::string& script, std::string* result) {
    bool ok = tcl_ != nullptr && tcl_->EvalText(script, origin);
    if (result != nullptr && tcl_ != nullptr)
        *result = tcl_->GetResultText();
    return ok;
}

} // namespace core
