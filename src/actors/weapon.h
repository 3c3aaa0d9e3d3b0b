#pragma once
// What weapon systems launch: projectiles ("cweapon", CWeapon) and blasts ("cblast", CBlast, below "cweapon").
// Both are normally built into object pools and taken and handed back by the weapon code; both carry a guided-
// weapon controller ("cweaponctrl2") whose template holds the damage and whose instance records the shooter.
//
// Both answer the collision class "cweapon", so the collision manager handles them as weapons and skips their
// contacts with their own shooter. A projectile reacts once, to its first contact: it fires "hit" on its
// controller, switches its collision off and goes back to its pool; the struck object takes the damage through
// its own contact operation. In a network game with the synchronised-hit flag set, only the host decides hits and
// tells its clients (message 40); a client's own detection then only switches the projectile's collision off.
//
// A blast is a sphere that grows from nothing to its full radius over its growth time, stays one more frame at
// full size and switches itself off. It damages every object it touches once per growth, H (1 - r^2 / R^2) at
// radius r of R, filtered by a container of objects (include or exclude). Game thread only.
#include <cstdint>
#include <set>

#include "core/commandprototype.h"
#include "math/types.h"
#include "world/obj.h"

namespace world {
class ContactRecord;
}

namespace actors {

class CWeapon : public world::CObj {
public:
    // A ray (type 2) that hits spheres, boxes, the terrain and players (mask 60).
    CWeapon();

    core::CClassDescriptor* GetCollisionClass() const override { return Descriptor; }
    // The contact operation: the projectile's side of a contact (Hit).
    void HitByWeapon(world::ContactRecord& contact) override;
    // The projectile's reaction to its first contact (this projectile on the contact's first side).
    void Hit(world::ContactRecord& contact);

    bool synchronisedHit = false;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();
};

class CBlast : public CWeapon {
public:
    // The colour of the debug sphere: translucent red.
    static constexpr uint32_t SphereColour = 0x1FFF0000;

    // Invisible, a sphere (type 4) with its own collision record that hits spheres, boxes and players (mask 44);
    // its contacts arrive through a hit callback on that record.
    CBlast();
    ~CBlast() override;

    bool Visit(render::FrameVisitContext& context, bool visible) override;
    bool Draw(render::FrameVisitContext& context) override;
    bool WantsUpdate() const override { return IsActive(); }
    const math::BoundingSphere& GetLocalBoundingSphere() const override { return localSphere_; }
    // Grows, or at full size empties the struck set and switches the blast off.
    bool Update(float dt) override;
    // Ignores the object contact operation: a blast takes its contacts through its hit callback.
    void HitByWeapon(world::ContactRecord&) override {}
    // Damages the object on the contact's second side once per growth.
    void Hit(world::ContactRecord& contact);
    static void OnContact(world::ContactRecord& contact, void* blast);

    // Follows the radius: the blast's own sphere.
    void SetCurrentRadius(float r);
    float CurrentRadius() const { return radius_; }
    bool WasStruck(uint32_t handle) const { return struck_.count(handle) != 0; }

    float fullRadius = 0;
    float growthTime = 0;      // seconds
    uint32_t container = 0;    // the container's handle; 0 (or a deleted one): nothing is damaged
    int32_t containerMode = 0; // 0 include, 1 exclude
    uint32_t generator = 0;    // the shooter recorded when the blast damages something

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    math::BoundingSphere localSphere_;
    float radius_ = 0;
    std::set<uint32_t> struck_; // sub-objects damaged in this growth, by handle
};

} // namespace actors
