#pragma once
// CPlayer ("cplayer", below "csmesh"): the player's ship, a mesh object that carries the player controller. Its
// collisions go to the controller's collision response instead of the mesh's, and hits by projectiles are first
// recorded by direction and then handled as for every scene object. The network player ship derives from it.
// Game thread only.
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

    static bool ClassInit(core::CClassDescriptor* descriptor, core::CObjManager* kernel);
    static core::CBase* ClassFactory(core::CClassDescriptor* descriptor);
    static core::CClassDescriptor* Descriptor;
};

} // namespace actors
