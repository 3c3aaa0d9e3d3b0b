/*
 * Turns contacts into hits for two kinds of object. A CWeapon passes a contact to its controller
 * as a "hit" event, after the network layer has settled which machine decides it. A CBlast is a
 * sphere that Update grows to its full radius, then resets and deactivates. While it grows,
 * contacts arrive through a callback, pass a container filter and a once-per-object set, and deal
 * damage that falls as the radius rises. Both look up their controller with FindWeaponCtrl and
 * drop the contact when there is none.
 */
#include "actors/weapon.h"

#include <algorithm>

#include "actors/weaponctrl2.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "mesh/debugsphere.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"
#include "render/services.h"
#include "render/viewfrustum.h"
#include "sim/collisionrecord.h"
#include "sim/collmgr.h"
#include "sim/objcontainer.h"
#include "sim/services.h"
#include "world/contact.h"
#include "world/objflags.h"

namespace actors {

namespace {

void SwitchCollisionOff(world::CObj& object) {
    object.objectFlags &= static_cast<uint8_t>(~world::objflag::CollisionOn);
    object.SetCollision(false, false);
}

// Both sides are dereferenced unchecked, so callers must test HasSides first, as Hit does. A null
// node or object travels as handle 0.
core::NetContact ToNet(const world::ContactRecord& contact) {
    core::NetContact out;
    out.distance = contact.distance;
    out.direction = contact.normal;
    out.point = contact.point;
    const auto handle = [](const world::CObj* o) { return o != nullptr ? o->GetHandle() : 0u; };
    out.objectA = handle(contact.first->node);
    out.subObjectA = handle(contact.first->object);
    out.objectB = handle(contact.second->node);
    out.subObjectB = handle(contact.second->object);
    return out;
}

} // namespace

CWeapon::CWeapon() {
    collisionType = sim::colltype::Ray;
    collisionMask = sim::colltype::Sphere | sim::colltype::Box | sim::colltype::Terrain | sim::colltype::Player;
}

void CWeapon::HitByWeapon(world::ContactRecord& contact) {
    Hit(contact);
}

void CWeapon::Hit(world::ContactRecord& contact) {
    CWeaponCtrl2Instance* controller = FindWeaponCtrl(this);
    if (controller == nullptr || !contact.HasSides())
        return;
    // Done before the network branch, so a client's ray is already at the contact point when it
    // returns early to wait.
    if (collisionType == sim::colltype::Ray)
        SetPosition(contact.point);
    core::INetworkSink* network = core::GetNetworkSink();
    if (synchronisedHit && network != nullptr && network->IsMultiplayer()) {
        if (network->IsHost()) {
            network->BroadcastHit(ToNet(contact));
        } else {
            const sim::CCollMgr* collisions = sim::GetCollMgr();
            if (collisions == nullptr || collisions->remote == 0) {
                // The server decides: fly on without collision until its message replays the hit.
                SwitchCollisionOff(*this);
                return;
            }
        }
    }
    // The event's handlers may destroy this object or detach the controller. The reference keeps
    // the controller usable, and the weak pointer tells whether members may still be touched.
    controller->AddRef();
    std::weak_ptr<const void> alive = WatchLife();
    controller->FireEvent("hit");
    if (!alive.expired()) {
        SwitchCollisionOff(*this);
        // Exit only applies if the controller still belongs to this object after the event.
        if (controller->GetObject() == this)
            controller->Exit();
    }
    core::ReleaseRef(controller);
}

// ---- blasts ----------------------------------------------------------------------------------------------------

CBlast::CBlast() {
    displayFlags &= static_cast<uint8_t>(~world::displayflag::Visible);
    objectFlags |= world::objflag::CollisionOn;
    SetCollision(true, true);
    collisionType = sim::colltype::Sphere;
    collisionMask = sim::colltype::Sphere | sim::colltype::Box | sim::colltype::Player;
    if (sim::CCollisionRecord* record = sim::RecordOf(*this))
        record->AddHitCallback(&CBlast::OnContact, this);
}

CBlast::~CBlast() {
    struck_.clear();
}

// Growth and reset both go through here, so localSphere_ keeps the same size as radius_.
void CBlast::SetCurrentRadius(float r) {
    radius_ = r;
    localSphere_.radius = r;
}

bool CBlast::Update(float dt) {
    if (!CObj::Update(dt))
        return false;
    if (radius_ < fullRadius) {
        // Growth is linear: with fullRadius 10, growthTime 0.5 and dt 0.1, each update adds 2. A
        // growthTime of zero or less jumps straight to full size.
        const float grown = growthTime > 0 ? radius_ + fullRadius * dt / growthTime : fullRadius;
        SetCurrentRadius(std::min(grown, fullRadius));
    } else {
        // Reached on the update after full size. Emptying the set lets a later run strike the same
        // objects again.
        SetCurrentRadius(0);
        struck_.clear();
        SetActive(false);
    }
    MarkDirty();
    return true;
}

void CBlast::OnContact(world::ContactRecord& contact, void* blast) {
    static_cast<CBlast*>(blast)->Hit(contact);
}

void CBlast::Hit(world::ContactRecord& contact) {
    if (!contact.HasSides() || contact.second->node == nullptr || contact.second->object == nullptr)
        return;
    core::CObjManager* kernel = core::GetObjManager();
    sim::CObjContainer* filter =
        container != 0 && kernel != nullptr ? sim::AsContainer(kernel->GetObjectByHandle(container)) : nullptr;
    if (filter == nullptr)
        return;
    const bool member = filter->IndexOfId(contact.second->node->GetHandle()) != sim::CObjContainer::NotFound;
    // Mode 0 strikes only members of the container, any other mode only non-members. Without a
    // resolvable container nothing is struck in either mode.
    if (member != (containerMode == 0))
        return;
    world::CObj* struck = contact.second->object;
    // The filter tests the node but this set holds object handles, so two objects under one node
    // can each be struck once.
    if (!struck_.insert(struck->GetHandle()).second)
        return;
    CWeaponCtrl2Instance* controller = FindWeaponCtrl(this);
    if (controller == nullptr)
        return;
    controller->SetGenerator(core::Resolve<world::CObj>(generator));
    if (!(fullRadius > 0))
        return;
    const float h = controller->GetHitPoints();
    // Quadratic falloff: with 100 hit points and fullRadius 10, contact at radius 5 deals 75, and
    // at radius 10 nothing.
    const float damage = h - h * radius_ * radius_ / (fullRadius * fullRadius);
    if (!(damage > 0))
        return;
    // The struck object hears of the hit as its own contact, the blast on the other side.
    world::ContactRecord exchanged(contact);
    exchanged.SwapSides();
    sim::CCollMgr* collisions = sim::GetCollMgr();
    // When the contact is the manager's own record, that is swapped too, so OnHit finds the same
    // order in both. The copy above was taken first, so each is swapped exactly once.
    const bool swapShared = collisions != nullptr && &collisions->contact == &contact;
    if (swapShared)
        collisions->contact.SwapSides();
    controller->AddRef();
    struck->OnHit(exchanged, controller, damage, true);
    core::ReleaseRef(controller);
    // Restores the order for the caller, unless OnHit led to a different manager being current.
    if (swapShared && collisions == sim::GetCollMgr())
        collisions->contact.SwapSides();
}

bool CBlast::Visit(render::FrameVisitContext& context, bool visible) {
    const bool seen = CObj::Visit(context, visible);
    if (!seen || !IsVisible())
        return visible;
    const float r = radius_ * GetScale();
    // Without a viewer there is no culling, and the sphere is always queued.
    if (context.viewer == nullptr || !context.viewer->IsSphereOutside(GetPosition(), r))
        context.debugVolumes.push_back(this);
    return visible;
}

bool CBlast::Draw(render::FrameVisitContext& context) {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr || !device->IsReady())
        return true;
    device->Transforms().SetViewTransformNoBillboard(context.viewMatrix);
    device->Transforms().SetWorldTransform(math::Mat4{});
    mesh::DrawDebugSphere(math::BoundingSphere{GetPosition(), radius_ * GetScale()}, *device, SphereColour);
    return true;
}

} // namespace actors
