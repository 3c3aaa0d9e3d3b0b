// The scene object's side of collision: the switch that makes, links and unlinks its record, the record's
// rectangle, and the three operations through which the collision manager reports contacts and hits.
#include <cmath>
#include <vector>

#include "core/objmanager.h"
#include "mesh/collisiontree.h"
#include "world/contact.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"
#include "world/interfaces.h"
#include "world/obj.h"
#include "world/services.h"
#include "world/worldclasses.h"

namespace world {
namespace {

constexpr uint16_t RayType = 2;

// Matches the class itself and not its derived classes; a null descriptor never matches, so an
// unregistered class is simply no match. The object must not be null.
bool IsExactly(const core::CBase* object, const core::CClassDescriptor* descriptor) {
    return descriptor != nullptr && object->GetClassDescriptor() == descriptor;
}

// The attached instances in list order, each held so that event scripts may detach them or delete the object.
class HeldInstances {
public:
    // The whole list is copied and referenced before any script runs, so later loops never follow
    // GetNext from an instance that a script has detached.
    explicit HeldInstances(CCtrl2Instance* head) {
        for (CCtrl2Instance* i = head; i != nullptr; i = i->GetNext()) {
            i->AddRef();
            held_.push_back(i);
        }
    }
    ~HeldInstances() {
        for (CCtrl2Instance* i : held_)
            core::ReleaseRef(i);
    }
    // A copy would release the same references a second time.
    HeldInstances(const HeldInstances&) = delete;
    HeldInstances& operator=(const HeldInstances&) = delete;

    const std::vector<CCtrl2Instance*>& List() const { return held_; }

private:
    std::vector<CCtrl2Instance*> held_;
};

// Still attached to this object: an event script may have detached it.
bool AttachedTo(const CCtrl2Instance* instance, const CObj* object) {
    return instance->GetObject() == object;
}

} // namespace

// Disabling only unlinks this object's own record and keeps it, so a later enable can link it
// again; children are not visited. Enabling goes through the whole subtree first, then handles
// this object.
void CObj::SetCollision(bool enable, bool create) {
    if (!enable) {
        if (collisionRecord_ != nullptr)
            collisionRecord_->Unlink();
        return;
    }
    const core::CClassDescriptor* mesh = FindWorldClass(kMeshClass);
    // Descendants are called with create false: records they already have are linked again, but no
    // new ones are made for them.
    for (core::CBase* child : GetChildren()) {
        CObj* c = AsObj(child);
        if (c == nullptr)
            continue;
        // Plain scene objects and meshes, derived meshes included, also get the flag; other
        // classes are only passed through to reach their children.
        if (IsExactly(c, Descriptor) || (mesh != nullptr && c->IsA(mesh))) {
            c->objectFlags |= objflag::CollisionOn;
            c->SetCollision(true, false);
            c->MarkDirty();
        } else {
            c->SetCollision(true, false);
        }
    }
    if (collisionRecord_ != nullptr) {
        collisionRecord_->Link();
    } else if (create) {
        if (IObjectCollision* collision = GetObjectCollision())
            collisionRecord_ = collision->CreateRecord(*this);
    }
}

void CObj::UpdateCollisionRecord() {
    if (!TakesPartInCollision() || collisionRecord_ == nullptr)
        return;
    switch (collisionType) {
    case RayType:
        // The rectangle is a centre and half extents covering the path from the previous to the
        // current position. Moving in x from 2 to 6 gives centre 4 and half extent 2; fabs keeps
        // the extent positive when moving backwards.
        collisionRecord_->SetBounds((prevPosition.x + position.x) * 0.5f, (prevPosition.z + position.z) * 0.5f,
                                    std::fabs(position.x - prevPosition.x) * 0.5f,
                                    std::fabs(position.z - prevPosition.z) * 0.5f);
        break;
    case 4:
    case 8:
    case 32:
        // The square around the sphere seen from above; height plays no part in the record.
        collisionRecord_->SetBounds(worldSphere.centre.x, worldSphere.centre.z, worldSphere.radius, worldSphere.radius);
        break;
    default: // a point, and the types that have no shape of their own: no extent at the position
        collisionRecord_->SetBounds(position.x, position.z, 0.0f, 0.0f);
        break;
    }
}

// Recomputes the flags from the children upwards. Only a mesh whose collision tree is built gets
// CollisionOn, and its record is linked or unlinked to agree with that.
void CObj::UpdateCollisionNodeFlags() {
    objectFlags &= static_cast<uint8_t>(~objflag::CollisionOn);
    const core::CClassDescriptor* mesh = FindWorldClass(kMeshClass);
    if (mesh != nullptr && IsA(mesh)) {
        const ::mesh::CollisionTree* tree = GetCollisionMesh();
        if (tree != nullptr && tree->IsBuilt())
            objectFlags |= objflag::CollisionOn;
        if (collisionRecord_ != nullptr) {
            if (objectFlags & objflag::CollisionOn)
                collisionRecord_->Link();
            else
                collisionRecord_->Unlink();
        }
    }
    MarkDirty();
    bool childTakesPart = false;
    for (core::CBase* child : GetChildren()) {
        CObj* c = AsObj(child);
        // A child with its own record is skipped with its subtree, and does not count towards this
        // object's flag.
        if (c == nullptr || c->collisionRecord_ != nullptr)
            continue;
        c->UpdateCollisionNodeFlags();
        // A parked child has had its flags updated, but does not make its parent take part.
        if ((c->objectFlags & objflag::Parked) == 0 &&
            (c->objectFlags & (objflag::CollisionOn | objflag::CollisionThroughChildren)) != 0)
            childTakesPart = true;
    }
    if ((objectFlags & objflag::CollisionOn) == 0 && childTakesPart)
        objectFlags |= objflag::CollisionThroughChildren;
}

// The first side is the object struck, the second may carry the weapon. The first weapon found
// among its controllers turns the contact into a hit; without one it is an ordinary collision.
void CObj::HitByWeapon(ContactRecord& contact) {
    if (!contact.HasSides() || contact.first->object == nullptr)
        return;
    CCtrl2Instance* weapon = nullptr;
    if (CObj* other = contact.second->node) {
        for (CCtrl2Instance* i = other->GetControllers(); i != nullptr && weapon == nullptr; i = i->GetNext())
            if (i->AsWeapon() != nullptr)
                weapon = i;
    }
    CObj* self = contact.first->object;
    if (weapon != nullptr) {
        // Scripts run during OnHit may detach the weapon, so it is held until the call returns.
        weapon->AddRef();
        self->OnHit(contact, weapon, weapon->AsWeapon()->GetHitPoints(), true);
        core::ReleaseRef(weapon);
    } else {
        self->OnCollision(contact);
    }
}

void CObj::OnCollision(ContactRecord& contact) {
    // Expires when this object is destroyed; it must be tested after each script and before any
    // member is used.
    std::weak_ptr<const void> alive = WatchLife();
    {
        // The block releases the held instances before the next life test, so that test also
        // covers whatever the releases cause.
        HeldInstances instances(controllers_);
        for (CCtrl2Instance* i : instances.List()) {
            if (alive.expired())
                return;
            if (AttachedTo(i, this) && i->AsHealth() != nullptr)
                i->FireEvent("collision");
        }
    }
    // The climb through the parents ends at the contact's node, which is the last to be told.
    if (alive.expired() || !contact.HasSides() || contact.first->node == this)
        return;
    if (CObj* parent = AsObj(GetParent()))
        parent->OnCollision(contact);
}

// Damage is passed up the parents until health absorbs it. With damage 50 and health 30, the
// parent receives 20; with health 80, pass becomes false and the parents still get the hit event
// but lose no health.
void CObj::OnHit(ContactRecord& contact, CCtrl2Instance* weapon, float damage, bool apply) {
    std::weak_ptr<const void> alive = WatchLife();
    float remaining = damage;
    bool pass = apply;
    uint32_t attacker = 0;
    if (weapon != nullptr && weapon->AsWeapon() != nullptr)
        attacker = weapon->AsWeapon()->GetShooter();
    const core::CClassDescriptor* hitCounted[] = {FindWorldClass("caictrl2"), FindWorldClass("cgunctrl2"),
                                                  FindWorldClass(kPlayerClass)};
    {
        HeldInstances instances(controllers_);
        for (CCtrl2Instance* i : instances.List()) {
            if (alive.expired())
                return;
            // Once per attached instance, whatever it is: the pilots' hit counters count every controller.
            for (const core::CClassDescriptor* d : hitCounted)
                if (d != nullptr)
                    if (CCtrl2Instance* counted = FindController(d))
                        counted->NoteHit();
            // Tested after the counting, so an instance detached by an earlier script still adds
            // to the counters but takes no damage.
            if (!AttachedTo(i, this))
                continue;
            IHealthTarget* health = i->AsHealth();
            if (health == nullptr)
                continue;
            health->SetAttacker(attacker);
            if (apply) {
                // Read before Damage changes it, because the remainder depends on the health
                // before the hit.
                const float current = health->GetHealth();
                if (current < damage)
                    remaining = damage - current;
                else
                    pass = false;
                if (health->TakesDamageFrom(attacker))
                    health->Damage(damage);
                // Damage itself may lead to this object's deletion, so the event must not fire
                // without this test.
                if (alive.expired())
                    return;
            }
            i->FireEvent("hit");
        }
    }
    if (alive.expired() || !contact.HasSides() || contact.first->node == this)
        return;
    if (CObj* parent = AsObj(GetParent()))
        parent->OnHit(contact, weapon, remaining, pass);
}

} // namespace world
