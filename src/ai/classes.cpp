#include "ai/classes.h"

#include "ai/aictrl2.h"
#include "ai/fsm.h"
#include "ai/fsmstate.h"
#include "ai/gunctrl2.h"
#include "ai/playergunctrl2.h"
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

void InstallAiClasses() {
    core::SetClassImplementation("cfsm", CFSM::ClassInit, CFSM::ClassFactory);
    core::SetClassImplementation("cfsmstate", CFSMState::ClassInit, CFSMState::ClassFactory);
    core::SetClassImplementation("cgunctrl2", CGunCtrl2::ClassInit, CGunCtrl2::ClassFactory);
    core::SetClassImplementation("cplayergunctrl2", CPlayerGunCtrl2::ClassInit, CPlayerGunCtrl2::ClassFactory);
    core::SetClassImplementation("caictrl2", CAICtrl2::ClassInit, CAICtrl2::ClassFactory);
    static LevelStateMachines machines;
    // Attached once however often this is called.
    game::stateMachinesSlot.Detach(&machines);
    game::stateMachinesSlot.Attach(&machines);
}

} // namespace actors
