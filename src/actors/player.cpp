/*
 * Passes what happens to the player's ship on to the controller instance it carries: a collision
 * goes there whole, a hit only for its direction before the mesh applies the damage. The level
 * acts on the ship through a service object that looks the instance up again on each call and
 * changes nothing when there is none. That object also owns the state the player ships share, so
 * InstallPlayerClasses has to run before either can be found in its slot.
 */
#include "actors/player.h"

#include "actors/interfaces.h"
#include "actors/playerctrl2.h"
#include "actors/services.h"
#include "core/scriptclass.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "game/interfaces.h"
#include "game/services.h"

namespace actors {

CPlayer::CPlayer() {
    collisionType = 32;
    collisionMask = 46;
}

void CPlayer::OnCollision(world::ContactRecord& contact) {
    if (!enabled)
        return;
    if (CPlayerCtrl2Instance* ctrl = CPlayerCtrl2Instance::Of(this))
        ctrl->OnCollision(contact);
}

void CPlayer::OnHit(world::ContactRecord& contact, world::CCtrl2Instance* weapon, float damage, bool apply) {
    if (!enabled)
        return;
    if (CPlayerCtrl2Instance* ctrl = CPlayerCtrl2Instance::Of(this))
        ctrl->RecordHitDirection(contact);
    CSMesh::OnHit(contact, weapon, damage, apply);
}

namespace {

// How the level steers the local player's ship: through the ship's player controller instance.
class LevelPlayerControls final : public game::IPlayerControls {
public:
    static CPlayerCtrl2Instance* Ctrl(core::CBase* ship) { return CPlayerCtrl2Instance::Of(world::AsObj(ship)); }

    void SetAllInputChannels(core::CBase* ship, bool on) override {
        if (CPlayerCtrl2Instance* c = Ctrl(ship))
            c->SetInputChannel("all", on);
    }
    // A result of 0 means either that all channels are closed or that the ship has no player
    // controller.
    uint32_t GetInputChannelMask(core::CBase* ship) const override {
        CPlayerCtrl2Instance* c = Ctrl(ship);
        return c != nullptr ? c->channelMask : 0;
    }
    void SetInputChannelMask(core::CBase* ship, uint32_t mask) override {
        if (CPlayerCtrl2Instance* c = Ctrl(ship))
            c->channelMask = mask;
    }
    void ResetSteering(core::CBase* ship) override {
        if (CPlayerCtrl2Instance* c = Ctrl(ship))
            c->ResetSteering();
    }
    void HoldForSequence(core::CBase* ship, bool hold) override {
        if (CPlayerCtrl2Instance* c = Ctrl(ship))
            c->HoldForSequence(hold);
    }
    void SetViewMode(core::CBase* ship, int32_t mode) override {
        if (CPlayerCtrl2Instance* c = Ctrl(ship))
            c->SetRememberedViewMode(mode);
    }
    // The gun controller's flag belongs to the player gun controller.
    void SetGunControl(core::CBase* gun, bool on) override {
        world::CObj* object = world::AsObj(gun);
        core::CObjManager* kernel = core::GetObjManager();
        core::CClassDescriptor* gunClass = kernel != nullptr ? kernel->GetClass("cplayergunctrl2") : nullptr;
        if (object == nullptr || gunClass == nullptr)
            return;
        // The cast gives null both for a gun without the controller and for a controller that
        // lacks the interface, so one test covers both.
        if (auto* control = dynamic_cast<IPlayerGunControl*>(object->FindController(gunClass)))
            control->SetControlsEnabled(on);
    }

private:
    // What the player ships of the run share; a test puts its own over it.
    PlayerSharedState shared_;
    // Must stay declared after shared_: members are built in order and destroyed in reverse, so
    // the state outlives its attachment.
    core::ServiceAttachment<PlayerSharedState> sharedAttached_{playerSharedStateSlot, &shared_};
};

} // namespace

void InstallPlayerClasses() {
    core::RegisterScriptClass<CPlayerCtrl2>("cplayerctrl2", {CPlayerCtrl2::Commands()});
    core::RegisterScriptClass<CPlayer>("cplayer");
    // Built on the first call and kept until the program ends, so the slot's pointer stays valid;
    // detaching first allows a repeated call.
    static LevelPlayerControls controls;
    game::playerControlsSlot.Detach(&controls);
    game::playerControlsSlot.Attach(&controls);
}

} // namespace actors
