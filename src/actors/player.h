#pragma once
// CPlayer ("cplayer", below "csmesh"): the ship the local player flies. The player controller it carries, not the
// mesh, decides how it reacts to a collision. A projectile hit has its direction noted before it takes the same
// damage path as any scene object. The network player ship derives from this class. Game thread only.
#include "world/smesh.h"

namespace actors {

class CPlayer : public world::CSMesh {
public:
    // Collision type player (32), mask ray, sphere, box and player (46).
    CPlayer();
    ~CPlayer() override = default;

    void OnCollision(world::ContactRecord& contact) override;
    void OnHit(world::ContactRecord& contact, world::CCtrl2Instance* weapon, float damage, bool apply) override;

    // The player id of a network player's ship ("cnetplayer", which overrides this); false for any other ship.
    virtual bool NetPlayerId(int32_t& /*id*/) const { return false; }

    // While false, collisions and hits are ignored.
    bool enabled = true;

    static inline core::CClassDescriptor* Descriptor = nullptr;
};

} // namespace actors
