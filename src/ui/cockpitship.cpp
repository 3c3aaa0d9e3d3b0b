// What the cockpit reads from the player's ship: the player controller found at the ship or above it, its
// weapon groups with their weapon systems, its health, aim and speed.
#include <algorithm>

#include "actors/playerctrl2.h"
#include "actors/weaponsys.h"
#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "media/inputmgr.h"
#include "media/services.h"
#include "ui/cockpit2.h"
#include "world/worldclasses.h"

namespace ui {

namespace {

// The first player controller from the object up through its parents; the walk stops at the scene.
actors::CPlayerCtrl2Instance* FindPlayerController(world::CObj& ship) {
    const core::CClassDescriptor* scene = world::FindWorldClass("cscene");
    for (core::CBase* node = &ship; node != nullptr; node = node->GetParent()) {
        const world::CObj* object = world::AsObj(node);
        if (object == nullptr)
            return nullptr;
        if (actors::CPlayerCtrl2Instance* found = actors::CPlayerCtrl2Instance::Of(object))
            return found;
        if (scene != nullptr && node->IsA(scene))
            return nullptr;
    }
    return nullptr;
}

// The weapon system's store (its own or the linked one it shares) and the readiness of its first two slots.
void ReadWeaponSystem(world::CObj& object, WeaponGroupReading& reading) {
    auto* system = dynamic_cast<actors::CWeaponSys*>(&object);
    if (system == nullptr)
        return;
    const actors::CWeaponSys* store = system->CapacityOwner();
    reading.ammo = store->capacity;
    reading.maxAmmo = store->maxCapacity;
    reading.slotCharge[0] = system->GetSlotCharge(0);
    reading.slotCharge[1] = system->GetSlotCharge(1);
}

} // namespace

bool ReadPlayerShip(world::CObj& ship, ShipReadings& out) {
    actors::CPlayerCtrl2Instance* player = FindPlayerController(ship);
    if (player == nullptr)
        return false;
    const actors::CPlayerCtrl2* t = player->PlayerTemplate();
    out.active = player->IsActive();
    using Side = actors::ShipContacts::Side;
    out.hitFront = player->HitFrom(Side::Front);
    out.hitBack = player->HitFrom(Side::Back);
    out.hitRight = player->HitFrom(Side::Right);
    out.hitLeft = player->HitFrom(Side::Left);
    out.viewToggleArmed = player->ViewToggleArmed();

    out.hasGroups = player->HasWeaponGroups();
    if (out.hasGroups) {
        out.currentGroup = player->CurrentGroup();
        for (int32_t group = 0; group < 8; ++group) {
            WeaponGroupReading& reading = out.groups[static_cast<size_t>(group)];
            world::CObj* system = core::Resolve<world::CObj>(player->GetGroupWeaponSys(group));
            if (system == nullptr || !system->IsActive())
                continue;
            reading.available = true;
            ReadWeaponSystem(*system, reading);
        }
    }

    out.primaryCharging = player->PrimaryCharging();
    out.primaryCharge = player->PrimaryCharge();
    out.secondaryCharging = player->SecondaryCharging();
    out.secondaryCharge = player->SecondaryCharge();
    out.secondaryChargeMax = t != nullptr ? t->secondaryChargeTime : 0.0f;

    out.health = player->GetHealth();
    out.healthMax = player->GetMaxHealth();
    out.healthActive = player->healthActive;

    out.aimedTargetPos = player->GetAimedTargetPos();
    out.lockedHandle = player->LockedTarget();
    // The speed along the nose, never negative.
    math::Vec3 nose;
    math::QuatAxisZ(ship.GetRotation(), nose);
    out.forwardSpeed = std::max(0.0f, math::Vec3Dot(nose, player->velocity));
    out.maxSpeed = t != nullptr ? t->maxSpeed : 0.0f;
    out.jet = player->InJetFlight();

    if (const media::CInputMgr* input = media::GetInputMgr()) {
        const auto button = static_cast<size_t>(player->MapButton());
        if (button < input->analogButtons.size())
            out.mapButton = static_cast<float>(input->analogButtons[button]) / 255.0f;
    }
    return true;
}

} // namespace ui
