/*
 * Ties the AI classes to the rest of the program: each script name is registered with its C++
 * class and command table, and an adapter placed in a game slot lets a level restart machines it
 * holds only as base objects.
 */
#include "ai/classes.h"

#include "ai/aictrl2.h"
#include "ai/fsm.h"
#include "ai/fsmstate.h"
#include "ai/gunctrl2.h"
#include "ai/playergunctrl2.h"
#include "core/scriptclass.h"
#include "game/interfaces.h"
#include "game/services.h"

namespace actors {
namespace {

// Stateless: one object serves every level.
class LevelStateMachines final : public game::IStateMachines {
public:
    // An object that is not a state machine is passed over silently.
    void InitCurrentState(core::CBase* fsm) override {
        if (CFSM* machine = AsFSM(fsm))
            machine->InitCurrentState();
    }
};

} // namespace

void InstallAiClasses() {
    core::RegisterScriptClass<CFSM>("cfsm", {CFSM::Commands()});
    core::RegisterScriptClass<CFSMState>("cfsmstate", {CFSMState::Commands()});
    core::RegisterScriptClass<CGunCtrl2>("cgunctrl2", {CGunCtrl2::Commands()});
    core::RegisterScriptClass<CPlayerGunCtrl2>("cplayergunctrl2", {CPlayerGunCtrl2::Commands()});
    core::RegisterScriptClass<CAICtrl2>("caictrl2", {CAICtrl2::Commands()});
    // The slot receives this object's address, so it must outlive the call.
    static LevelStateMachines machines;
    // Attached once however often this is called.
    game::stateMachinesSlot.Detach(&machines);
    game::stateMachinesSlot.Attach(&machines);
}

} // namespace actors
