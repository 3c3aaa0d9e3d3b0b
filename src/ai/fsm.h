#pragma once
// CFSM ("cfsm", below "cbase"): a script-built finite state machine, normally under "/fsm". Its states are its
// "cfsmstate" children; "collectstates" puts them into the machine's table in child order, resolves the
// transitions' successor names into table indices, drops the transitions that name no state and makes the
// first state current.
//
// The machine never evaluates a condition. A host controller (the AI pilot, the gun turret: fsmhost.h) binds it
// with its "addfsm", tests the current state's transitions against its own actor, switches with
// SetStateByIndex (which fires "exit" on the old state and "init" on the new one) and fires "run" on the
// current state every frame. At the start of every level run the level fires "init" once more on the current
// state of each machine directly under "/fsm".
//
// The table holds the states by handle, and the host by handle (the template) and by a counted reference (the
// instance), so deleting any of them leaves nothing dangling: a deleted state is simply not found. Every event
// may run a script that deletes the machine itself; the operations notice that and stop. Game thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base.h"
#include "core/commandprototype.h"
#include "world/lifetoken.h"

namespace core {
class CCommandPrototype;
}

namespace world {
class CCtrl2;
class CCtrl2Instance;
} // namespace world

namespace actors {

class CFSMState;

class CFSM : public core::CBase {
public:
    static constexpr uint8_t NoState = 255;
    // Index 255 means no state, so a table longer than this has states no index can reach.
    static constexpr size_t MaxStates = 254;

    CFSM() = default;
    ~CFSM() override;

    // Fires the machine's own "init"; the current state is left as it is. Always true.
    bool Init() override;

    // Makes the state at the index current: "exit" on the old state (when there was one and it differs), then
    // "init" on the new one, also when it is the same. An index beyond the table leaves no current state and
    // fires nothing (false).
    bool SetStateByIndex(uint8_t index);
    // SetStateByIndex of the first state in the table with exactly that name; false and no change when none.
    bool SetStateByName(std::string_view name);
    // The state at the index, or null (beyond the table, or the state was deleted).
    CFSMState* GetState(size_t index) const;
    CFSMState* GetCurrentState() const { return GetState(current_); }
    uint8_t GetCurrentIndex() const { return current_; }
    size_t StateCount() const { return states_.size(); }
    // Appends a state to the table; null is ignored.
    void AddState(CFSMState* state);

    // Builds and checks the table (see the header comment). Errors are shown in message boxes and collection
    // goes on; false only when the machine has no children at all. A second call rebuilds the table from the
    // children; transitions resolved by the first keep their successor indices.
    bool CollectStates();

    // Fires "init" on the current state; nothing without one.
    void InitCurrentState();
    // Fires "run" on the current state; nothing without one. Hosts call it every frame.
    void RunCurrentState();

    // Stores the host template and the instance that bound the machine; a later binding replaces both (the
    // actors then share the current state). Hosts call Init after it.
    void BindHost(world::CCtrl2* host, world::CCtrl2Instance* instance);
    // The host template, or null (none bound, or deleted since).
    world::CCtrl2* GetHost() const;
    world::CCtrl2Instance* GetHostInstance() const { return hostInstance_; }

    // "hostcmd": evaluates the script with the host template as the current object and the host instance as
    // its current instance, so commands without a path reach the host and instance commands act on the bound
    // actor, as through that actor's "ctrlcmd". True without a host; false without the object manager, for a
    // host that does not decide with machines, or when the script fails (then `scriptFailed` is set, and the
    // interpreter's result holds the script's error).
    bool HostCommand(std::string_view script, bool* scriptFailed = nullptr);

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    uint8_t current_ = NoState;
    uint32_t host_ = 0;                             // the host template's handle
    world::CCtrl2Instance* hostInstance_ = nullptr; // counted
    std::vector<uint32_t> states_;                  // handles, in child order
    world::LifeToken life_;
};

// The "hostcmd" of the machine and of its states: CFSM::HostCommand with the command's string argument.
bool RunHostCommand(CFSM& fsm, core::CCommandPrototype* p);

// The object as a state machine, or null: hosts check what "addfsm" is given, the level what "/fsm" holds.
CFSM* AsFSM(core::CBase* object);

} // namespace actors
