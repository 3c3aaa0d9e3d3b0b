#include "actors/classes.h"

#include "actors/aictrl2.h"
#include "actors/fsm.h"
#include "actors/fsmstate.h"
#include "actors/gunctrl2.h"
#include "actors/playerctrl2.h"
#include "actors/playergunctrl2.h"
#include "actors/weapon.h"
#include "actors/weaponctrl2.h"
#include "actors/weaponsys.h"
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
    core::SetClassImplementation("cgunctrl2", CGunCtrl2::ClassInit, CGunCtrl2::ClassFactory);
    core::SetClassImplementation("cplayergunctrl2", CPlayerGunCtrl2::ClassInit, CPlayerGunCtrl2::ClassFactory);
    core::SetClassImplementation("caictrl2", CAICtrl2::ClassInit, CAICtrl2::ClassFactory);
    InstallPlayerClasses();
    core::SetClassImplementation("cweapon", CWeapon::ClassInit, CWeapon::ClassFactory);
    core::SetClassImplementation("cblast", CBlast::ClassInit, CBlast::ClassFactory);
    core::SetClassImplementation("cweaponsys", CWeaponSys::ClassInit, CWeaponSys::ClassFactory);
    core::SetClassImplementation("cweaponctrl2", CWeaponCtrl2::ClassInit, CWeaponCtrl2::ClassFactory);
    static LevelStateMachines machines;
    // Attached once however often this is called.
    game::stateMachinesSlot.Detach(&machines);
    game::stateMachinesSlot.Attach(&machines);
}

} // namespace actors
