#include "actors/classes.h"

#include "actors/aictrl2.h"
#include "actors/fsm.h"
#include "actors/fsmstate.h"
#include "actors/playerctrl2.h"
#include "core/classlist.h"
#include "game/interfaces.h"
#include "game/services.h"

namespace actors {
namespace {

// Stateless: one object serves every level.
class LevelStateMachines final : public game::IStateMachines {
public:
    void InitCurrentState(core::CBase* fsm) override {
        if (CFSM* machine = AsFSM(fsm))
            machine->InitCurrentState();
    }
};

} // namespace

void InstallActorClasses() {
    core::SetClassImplementation("cfsm", CFSM::ClassInit, CFSM::ClassFactory);
    core::SetClassImplementation("cfsmstate", CFSMState::ClassInit, CFSMState::ClassFactory);
    core::SetClassImplementation("caictrl2", CAICtrl2::ClassInit, CAICtrl2::ClassFactory);
    InstallPlayerClasses();
    static LevelStateMachines machines;
    // Attached once however often this is called.
    game::stateMachinesSlot.Detach(&machines);
    game::stateMachinesSlot.Attach(&machines);
}

} // namespace actors
