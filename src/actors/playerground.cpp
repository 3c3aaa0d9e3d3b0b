// The player instance's senses and contacts: the aim feeler and the five down feelers it builds at "init", the
// per-frame ground and water contact (skids, crashes, the hover bounce) and its response to collisions and hits.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "actors/interfaces.h"
#include "actors/playerctrl2.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "math/constants.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "sim/collisionrecord.h"
#include "sim/collmgr.h"
#include "sim/feeler.h"
#include "sim/objcontainer.h"
#include "sim/services.h"
#include "terrain/levelmap.h"
#include "terrain/services.h"
#include "world/contact.h"
#include "world/obj.h"
#include "world/scene.h"
#include "world/services.h"

namespace actors {
namespace playerground {

// Positions are in the ship's own frame, so they turn with it when Init passes them through Offset
// to place a feeler.
struct FeelerPlace {
    const char* name;
    float x, y, z; // y is added to the ship's feeler height
};

// One feeler at each end, one at each side and one in the centre. Init pairs entry i with
// downFeelers[i], so this table and that array must stay the same length.
constexpr FeelerPlace DownFeelerPlaces[5] = {
    {"d_f_feeler", 0, 0, 45},   {"d_b_feeler", 0, 0, -45}, {"d_l_feeler", -47, -10, 0},
    {"d_r_feeler", 47, -10, 0}, {"d_c_feeler", 0, -10, 0},
};

// The collision mask of every feeler: sphere, box, terrain, player.
constexpr uint16_t FeelerMask = 60;

// Turns a point from the ship's frame into the world by rotating it with the ship and then adding
// the ship's position.
math::Vec3 Offset(const world::CObj& ship, const math::Vec3& local) {
    math::Mat3 r;
    math::QuatRotationMatrix(ship.GetRotation(), r);
    math::Vec3 turned;
    math::Vec3MulMat3(turned, r, local);
    const math::Vec3& p = ship.GetPosition();
    return {p.x + turned.x, p.y + turned.y, p.z + turned.z};
}

// The callbacks carry the ship's handle, not the instance: a feeler outliving its ship's controller finds nothing.
void* HandleData(uint32_t handle) {
    // The pointer is only a carrier for the 32-bit number and must never be dereferenced.
    // InstanceOfData narrows it back to the handle.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(handle));
}

// The handle is resolved afresh at each hit, so callers must test the result for null before
// touching the instance.
CPlayerCtrl2Instance* InstanceOfData(void* data) {
    return CPlayerCtrl2Instance::Of(
        core::Resolve<world::CObj>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data))));
}

sim::CFeeler* FeelerOf(uint32_t handle) {
    return core::Resolve<sim::CFeeler>(handle);
}

// Without water the level is -FLT_MAX, so taking the larger of this and a terrain height picks the
// terrain with no special case.
float WaterLevelAt(const math::Vec3& p) {
    const world::IWaterSurface* water = world::GetWaterSurface();
    return water != nullptr ? water->GetHeightAt(p.x, p.z) : -FLT_MAX;
}

// The physics instance of an object that is active, or null.
sim::CPhysicsCtrl2Instance* ActivePhysicsOf(const world::CObj& object) {
    // The controllers form a linked list of mixed classes, hence the cast. The first active
    // physics instance wins, and inactive ones are passed over.
    for (world::CCtrl2Instance* i = object.GetControllers(); i != nullptr; i = i->GetNext())
        if (auto* p = dynamic_cast<sim::CPhysicsCtrl2Instance*>(i); p != nullptr && p->IsActive())
            return p;
    return nullptr;
}

// The class is looked up by name in the kernel at each call. An unknown class gives null, just as
// an object without such a controller does, so callers can't tell the two apart.
world::CCtrl2Instance* ControllerOfClass(const world::CObj& object, std::string_view className) {
    core::CObjManager* kernel = core::GetObjManager();
    core::CClassDescriptor* descriptor = kernel != nullptr ? kernel->GetClass(className) : nullptr;
    return descriptor != nullptr ? object.FindController(descriptor) : nullptr;
}

bool ClassDerivesFrom(const core::CBase& object, std::string_view className) {
    core::CObjManager* kernel = core::GetObjManager();
    core::CClassDescriptor* descriptor = kernel != nullptr ? kernel->GetClass(className) : nullptr;
    return descriptor != nullptr && object.GetClassDescriptor() != nullptr &&
           object.GetClassDescriptor()->DerivesFrom(descriptor);
}

// Membership goes by handle, not by pointer. A container handle that leads to no container counts
// as "not in it", which in OnCollision leaves the other ship open to ramming.
bool InContainer(uint32_t containerHandle, const world::CObj& object) {
    core::CObjManager* kernel = core::GetObjManager();
    auto* container =
        kernel != nullptr ? dynamic_cast<sim::CObjContainer*>(kernel->GetObjectByHandle(containerHandle)) : nullptr;
    return container != nullptr && container->IndexOfId(object.GetHandle()) != sim::CObjContainer::NotFound;
}

} // namespace playerground

// Finds or builds the helper objects and stores their handles. Without a ship, template or kernel,
// nothing is built and the physics base's Init runs instead. The full path clears the momenta
// itself and ends in CCtrl2Instance::Init.
bool CPlayerCtrl2Instance::Init() {
    world::CObj* ship = GetObject();
    CPlayerCtrl2* t = PlayerTemplate();
    core::CObjManager* kernel = core::GetObjManager();
    if (ship == nullptr || t == nullptr || kernel == nullptr)
        return CPhysicsCtrl2Instance::Init();
    RebindAnimations(ship);
    // Ships with "dst-sh-" anywhere in their name carry the down feelers 60 lower: the left one
    // then sits at local height -60 - 10 = -70.
    const float y = ship->GetName().find("dst-sh-") != std::string::npos ? -60.0f : 0.0f;
    if (world::CScene* scene = world::GetScene()) {
        // Lookup and creation by bare name work from the current object, so the aim point belongs
        // to the scene and the feelers below to the ship. Each push needs its pop, or later
        // lookups would start from the wrong place.
        kernel->PushCurrent(scene);
        core::CBase* aim = kernel->Lookup("player_target");
        if (aim == nullptr)
            aim = kernel->CreateByClassName("cobj", "player_target");
        // The handle is kept only if the object found is a world object; otherwise 0 stands for
        // "no aim point".
        aimPointHandle = world::AsObj(aim) != nullptr ? aim->GetHandle() : 0;
        kernel->PopCurrent();
    }
    sim::CCollMgr* collisions = sim::GetCollMgr();
    kernel->PushCurrent(ship);
    auto makeFeeler = [&](const char* name, const math::Vec3& local, const math::Quat& rotation, float length,
                          sim::HitCallbackFunc callback) -> uint32_t {
        // A feeler already there under this name is taken over and set up again, so a second Init
        // makes no duplicates. Only a newly created one gets its own Init call.
        auto* f = dynamic_cast<sim::CFeeler*>(kernel->Lookup(name));
        if (f == nullptr) {
            f = dynamic_cast<sim::CFeeler*>(kernel->CreateByClassName("cfeeler", name));
            if (f == nullptr)
                return 0;
            f->Init();
        }
        f->collisionMask = playerground::FeelerMask;
        // The feelers start in or close to the ship, so the pair is suppressed with the longest
        // lifetime there is; otherwise they could report the ship itself. ReleaseFeelers lifts
        // this again.
        if (collisions != nullptr)
            collisions->SuppressPair(*f, *ship, FLT_MAX);
        f->SetPosition(playerground::Offset(*ship, local));
        f->SetRotation(rotation);
        if (sim::CCollisionRecord* record = sim::RecordOf(*f))
            record->AddHitCallback(callback, playerground::HandleData(ship->GetHandle()));
        f->SetLength(length);
        f->SetHit(false, 0);
        return f->GetHandle();
    };
    aimFeeler = makeFeeler("player_feeler", math::Vec3{0, 6, 40}, ship->GetRotation(), t->viewDistance,
                           &CPlayerCtrl2Instance::OnAimFeelerHit);
    if (sim::CFeeler* f = playerground::FeelerOf(aimFeeler))
        f->SetCollision(false, false);
    // The down feelers start with the ship's rotation combined with a quarter turn about its right
    // axis. AimDownFeelers later replaces this with a fixed rotation that ignores the ship's
    // attitude. rightAxis is a member, so it is also up to date from here on.
    math::QuatAxisX(ship->GetRotation(), rightAxis);
    math::Quat down, turned;
    math::QuatFromAxisAngle(down, rightAxis, math::Pi / 2);
    math::QuatMultiply(turned, ship->GetRotation(), down);
    for (size_t i = 0; i < downFeelers.size(); ++i) {
        const playerground::FeelerPlace& place = playerground::DownFeelerPlaces[i];
        downFeelers[i] = makeFeeler(place.name, math::Vec3{place.x, y + place.y, place.z}, turned, t->hoverHeightMin,
                                    &CPlayerCtrl2Instance::OnDownFeelerHit);
    }
    // The path is relative to the ship, so this must come before the pop. A ship without this
    // turret keeps handle 0.
    core::CBase* turret = kernel->Lookup("player_mainframe/mg2klappe/turretmg2");
    turretHandle = turret != nullptr ? turret->GetHandle() : 0;
    kernel->PopCurrent();
    momentum = angularMomentum = math::Vec3{};
    return CCtrl2Instance::Init();
}

bool CPlayerCtrl2Instance::Exit() {
    // Comes before the base class's Exit because it needs GetObject() to find the pairs it has to
    // release.
    ReleaseFeelers();
    return CCtrl2Instance::Exit();
}

// Undoes the pair suppression made in Init and forgets the handles. The feeler objects aren't
// deleted here, which is why Init looks for them by name first. The handles are cleared even when
// there is no ship or collision manager.
void CPlayerCtrl2Instance::ReleaseFeelers() {
    world::CObj* ship = GetObject();
    sim::CCollMgr* collisions = sim::GetCollMgr();
    if (ship != nullptr && collisions != nullptr) {
        if (world::CObj* f = core::Resolve<world::CObj>(aimFeeler))
            collisions->UnsuppressPair(*f, *ship);
        for (uint32_t handle : downFeelers)
            if (world::CObj* f = core::Resolve<world::CObj>(handle))
                collisions->UnsuppressPair(*f, *ship);
    }
    aimFeeler = 0;
    downFeelers.fill(0);
}

void CPlayerCtrl2Instance::OnAimFeelerHit(world::ContactRecord& contact, void* shipHandle) {
    CPlayerCtrl2Instance* self = playerground::InstanceOfData(shipHandle);
    if (self == nullptr)
        return;
    self->aimFeelerHit = true;
    self->aimDistance = contact.distance;
    // Either side of the contact may have no object, and its handle is then 0. Handles are stored
    // because the objects may be gone by the time they are read.
    self->aimHitObjects = {contact.first != nullptr && contact.first->object ? contact.first->object->GetHandle() : 0,
                           contact.second != nullptr && contact.second->object ? contact.second->object->GetHandle()
                                                                               : 0};
    if (sim::CFeeler* f = playerground::FeelerOf(self->aimFeeler))
        f->feelerFlags &= static_cast<uint8_t>(~sim::CFeeler::HitBit);
}

void CPlayerCtrl2Instance::OnDownFeelerHit(world::ContactRecord& contact, void* shipHandle) {
    CPlayerCtrl2Instance* self = playerground::InstanceOfData(shipHandle);
    if (self == nullptr)
        return;
    // All five feelers report here, so the nearest ground wins whatever the order: hits at 12, 9
    // and 15 leave 9, given a larger starting value. This callback can only lower the distance.
    self->groundDistance = std::fmin(self->groundDistance, contact.distance);
    self->groundSeen = true;
}

void CPlayerCtrl2Instance::AimDownFeelers() {
    CPlayerCtrl2* t = PlayerTemplate();
    if (t == nullptr)
        return;
    // Its forward axis points straight down whatever the ship's attitude.
    const math::Quat down{-0.40805f, 0.57749f, -0.57749f, -0.40805f};
    for (uint32_t handle : downFeelers) {
        sim::CFeeler* f = playerground::FeelerOf(handle);
        if (f == nullptr)
            continue;
        // The length is read from the template again at each call, so a changed hoverHeightMin
        // takes effect here without another Init.
        f->SetLength(t->hoverHeightMin);
        f->SetRotation(down);
        f->SetHit(false, 0);
    }
}

// The smallest height of any down feeler above the terrain; water isn't considered. It is measured
// from the feelers, not the ship: a level ship 30 above flat ground, with its centre feeler 10
// lower, has a clearance of 20. Without a map or feelers the result is FLT_MAX, which reads as
// "far from the ground".
float CPlayerCtrl2Instance::GetGroundClearance() const {
    const world::CLevelMap* map = world::GetLevelMap();
    if (map == nullptr)
        return FLT_MAX;
    float least = FLT_MAX;
    for (uint32_t handle : downFeelers) {
        if (world::CObj* f = core::Resolve<world::CObj>(handle)) {
            const math::Vec3& p = f->GetPosition();
            least = std::fmin(least, p.y - map->GetHeight(p));
        }
    }
    return least;
}

void CPlayerCtrl2Instance::UpdateRemoteShip(float dt, bool collisionOn) {
    // With apply false, the slide timer, events and damage still run, but the ship is not moved,
    // turned or given a new velocity.
    if (collisionOn)
        UpdateGroundContact(dt, false);
    SetPlayAreaZone(dt);
}

// Measures the gap to terrain and water and treats less than 10 as contact. A jet then skids or
// crashes, while a hovering ship bounces, slows or is lifted. A running skid is carried on at the
// end, including in the frame that starts it. Each FireEvent can run scripts that delete the ship,
// hence the repeated checks of GetObject().
void CPlayerCtrl2Instance::UpdateGroundContact(float dt, bool apply) {
    CPlayerCtrl2* t = PlayerTemplate();
    world::CObj* ship = GetObject();
    if (t == nullptr || ship == nullptr)
        return;
    const world::CLevelMap* map = world::GetLevelMap();
    const math::Vec3 p = ship->GetPosition();
    float h = FLT_MAX;
    if (map != nullptr)
        h = flightMode == FlightHover ? GetGroundClearance() : p.y - map->GetHeight(p);
    float hw = FLT_MAX;
    if (world::GetWaterSurface() != nullptr)
        hw = p.y - playerground::WaterLevelAt(p);
    // The nearer surface decides, and a tie goes to water: with terrain 14 below and water 6
    // below, onWater is true and c is 6. With neither, c stays FLT_MAX and no contact follows.
    const bool onWater = hw <= h;
    const float c = onWater ? hw : h;
    noSink = false;
    // While a skid runs no new contact is taken, so its damage is charged once and not every
    // frame.
    if (considerHeight && !sliding && c < 10) {
        if (flightMode == FlightJet) {
            math::Vec3 n{0, 1, 0};
            // Water is always level, so the upright normal stands for it. Terrain is averaged over
            // the ship's radius, so one small bump doesn't decide between skid and crash.
            if (h <= hw && map != nullptr)
                n = map->AverageNormal(p, ship->GetWorldSphere().radius);
            // 0.707 is the cosine of about 45 degrees. A ship tilted 30 degrees from the surface
            // normal gives 0.87 and skids; one tilted 60 degrees gives 0.5 and crashes.
            if (math::Vec3Dot(n, upAxis) >= 0.707f) {
                sliding = true;
                slideTimer = slideDuration;
                Damage(0.05f * t->maxHealth);
            } else {
                FireEvent("groundcrash");
                SetHealth(0);
                momentum = math::Vec3{};
                // The crash's scripts (and the health's) may have deleted the ship.
                if (GetObject() != ship)
                    return;
                if (apply)
                    ship->SetPosition(p);
            }
            FireEvent("stripsoff");
            // Remembered so that the closing slip event matches the opening one, even if the skid
            // has since carried the ship from water to land.
            slipOnWater = onWater;
            FireEvent(onWater ? "waterslipon" : "groundslipon");
            if (GetObject() != ship)
                return;
        } else if (apply && map != nullptr) {
            math::Vec3 v = velocity;
            // g0 is the surface below the ship, g1 the highest surface at three points up to one
            // second ahead at the present velocity. Their difference tells a wall from a gentle
            // rise.
            const float g0 = std::fmax(map->GetHeight(p), playerground::WaterLevelAt(p));
            float g1 = playerground::WaterLevelAt(p);
            for (float k : {0.3f, 0.6f, 1.0f})
                g1 = std::fmax(g1, map->GetHeight(math::Vec3{p.x + k * v.x, p.y + k * v.y, p.z + k * v.z}));
            const float horizontal = std::sqrt(v.x * v.x + v.z * v.z);
            // A rise of 200 or more is a wall, so the ship is thrown back: (20, -8, 10) becomes
            // (-30, 0, -15). noSink is set even for a ship standing still.
            if (g1 - g0 >= 200) {
                if (horizontal > 0)
                    SetLinearVelocity(math::Vec3{-1.5f * v.x, 0, -1.5f * v.z});
                noSink = true;
            } else if (horizontal > 0) {
                // On gentler ground the ship loses a tenth of its horizontal speed and any
                // downward speed: (20, -8, 10) becomes (18, 0, 9). In altitude band 2 it is turned
                // back at 1.5 times the speed instead.
                const float k = altitudeBand == 2 ? -1.5f : 0.9f;
                SetLinearVelocity(math::Vec3{k * v.x, std::fmax(v.y, 0.0f), k * v.z});
            }
        }
        // A frame's step can carry a hovering ship below the surface (a long frame, or a pilot holding it down
        // while it stands still); nothing under it would then stop its fall, so it is put back on the surface.
        if (flightMode == FlightHover && apply && c < 0) {
            // c is negative here, so subtracting it lifts the ship: at height 40 with c = -3 it
            // goes to 43.
            ship->SetPosition(math::Vec3{p.x, p.y - c, p.z});
            if (velocity.y < 0)
                SetLinearVelocity(math::Vec3{velocity.x, 0, velocity.z});
        }
    }
    if (!sliding)
        return;
    // The timer runs down whether or not apply is set, so a ship that isn't moved here still ends
    // its skid on time.
    slideTimer -= dt;
    if (slideTimer > 0) {
        if (!apply)
            return;
        // Holds the ship 10 above the surface during the skid: with c = 4 it is raised by 6. It is
        // never pulled down.
        if (c < 10)
            ship->SetPosition(math::Vec3{p.x, p.y + (10 - c), p.z});
        // The right axis is flattened to the horizontal, so the turn stays level even when the
        // ship is rolled. A length of zero means the axis is vertical, and dividing by it must be
        // avoided.
        const math::Vec3 side{rightAxis.x, 0, rightAxis.z};
        const float l = std::sqrt(side.x * side.x + side.z * side.z);
        if (l > 0) {
            math::Quat dip, turned;
            // The turn runs at 45 degrees per second: a 0.02 second frame adds 0.9 degrees.
            math::QuatFromAxisAngle(dip, math::Vec3{side.x / l, 0, side.z / l}, -(math::Pi / 4) * dt);
            math::QuatMultiply(turned, ship->GetRotation(), dip);
            ship->SetRotation(turned);
        }
        return;
    }
    // Cleared before the events, so that their scripts already see the skid as over. A ship no
    // longer in jet mode ends its skid without events.
    sliding = false;
    if (flightMode == FlightJet) {
        FireEvent("hover2jet");
        FireEvent(slipOnWater ? "waterslipoff" : "groundslipoff");
    }
}

// Sorts a contact into one of three outcomes: a brush with another player (damage only), a ram of
// an AI ship (damage here, death there), or a bounce for the rest. It takes contact.first to be
// this ship and looks only at contact.second.
void CPlayerCtrl2Instance::OnCollision(world::ContactRecord& contact) {
    CPlayerCtrl2* t = PlayerTemplate();
    world::CObj* ship = GetObject();
    if (t == nullptr || ship == nullptr || contact.second == nullptr || heldForSequence)
        return;
    // The other side is the pair's object (a ship made of several meshes is the ship, not the mesh that was
    // touched); the part hit only places the bounce.
    world::CObj* other = contact.second->node != nullptr ? contact.second->node : contact.second->object;
    world::CObj* part = contact.second->object != nullptr ? contact.second->object : other;
    if (other == nullptr)
        return;
    // The raw pointers can't tell whether their objects still exist after a script has run; these
    // watches can. They have to be taken before the first event.
    std::weak_ptr<const void> alive = ship->WatchLife();
    std::weak_ptr<const void> otherAlive = other->WatchLife();
    FireEvent("collision");
    // A copy, because the scripts of the next events may change velocity and BounceOff clears it
    // while still working from the speed at impact.
    const math::Vec3 v = velocity;
    FireEvent("groundslipoff");
    FireEvent("waterslipoff");
    // The events may have deleted either side.
    if (alive.expired() || otherAlive.expired() || GetObject() != ship)
        return;
    const float maxHealth = t->maxHealth;
    sim::CCollMgr* collisions = sim::GetCollMgr();
    auto addLive = [&](float lifetime) {
        if (collisions != nullptr)
            collisions->SuppressPair(*ship, *other, lifetime);
    };
    if (playerground::ClassDerivesFrom(*other, "cnetplayer")) {
        // One ship in jet mode is enough for the higher charge: with 200 maximum health it costs
        // 40, otherwise 10. The pair then rests for 0.4 seconds, so a lasting touch isn't charged
        // every frame. There is no bounce.
        if (CPlayerCtrl2Instance* them = Of(other)) {
            Damage((flightMode == FlightJet || them->flightMode == FlightJet ? 0.2f : 0.05f) * maxHealth);
            addLive(0.4f);
        }
        return;
    }
    world::CCtrl2Instance* ai = playerground::ControllerOfClass(*other, "caictrl2");
    if (ai != nullptr) {
        // AI ships in this container are never rammed; they fall through to the ordinary bounce.
        const bool safe = playerground::InContainer(collSafeContainer, *other);
        const auto* pilot = dynamic_cast<const IPilotFlight*>(ai);
        const bool aiJet = pilot != nullptr && pilot->PilotFlightMode() == FlightJet;
        // A ram needs a jet: either this ship is one and the AI controller is active, or this ship
        // hovers and the AI flies as a jet. Two hovering ships just bounce.
        if (!safe && ((flightMode == FlightJet && ai->IsActive()) || (flightMode == FlightHover && aiJet))) {
            // One ram, one charge: the pair is not tested again while the ships still touch (first, while both
            // sides surely exist: the health events may delete either).
            addLive(0.4f);
            const world::IHealthTarget* before = ai->AsHealth();
            // A wreck this ship's ram made is no second ram, however long the two stay together; a ship brought
            // back to health (a pooled one flying again) is a new one.
            if (other->GetHandle() == rammedWreck && before != nullptr && !(before->GetHealth() > 0))
                return;
            // Read before Damage, whose events may delete the other ship.
            const uint32_t rammed = other->GetHandle();
            Damage(0.2f * maxHealth);
            if (otherAlive.expired())
                return;
            // Looked up anew, since the events of Damage may have removed the controller found
            // earlier.
            if (world::CCtrl2Instance* again = playerground::ControllerOfClass(*other, "caictrl2"))
                if (world::IHealthTarget* target = again->AsHealth()) {
                    // Noted before the health drops to zero, so that a collision raised by the
                    // death scripts already finds the wreck marked.
                    rammedWreck = rammed;
                    target->SetHealth(0);
                }
            return;
        }
    }
    FireEvent("stripsoff");
    if (alive.expired() || otherAlive.expired() || GetObject() != ship)
        return;
    const math::Vec3 u = OtherSideVelocity(*other);
    BounceOff(*ship, *other, *part, v, u, maxHealth);
}

// The other side's velocity: its physics' when active and fast enough, else what its controllers moved it by in
// this frame's tick over the tick's time (scaled, as the motion was made), else its physics' all the same. A previous
// position from an earlier frame, or a place set by a script after the tick, says nothing of how fast it goes. Nor
// does a jump made in the tick (a keyed object wrapping round, a pooled one put in place): whatever the other side
// says, it counts at most at this ship's own speed limit, so the bounce never carries or pushes the ship faster than
// the ship can fly. Taken whole, such a jump threw the ship across the map in one contact.
math::Vec3 CPlayerCtrl2Instance::OtherSideVelocity(world::CObj& other) const {
    math::Vec3 u;
    // The test is on the squared speed, so "fast enough" means about 3.2 units per second.
    if (sim::CPhysicsCtrl2Instance* physics = playerground::ActivePhysicsOf(other);
        physics != nullptr && math::Vec3Dot(physics->velocity, physics->velocity) >= 10) {
        u = physics->velocity;
    } else {
        math::Vec3 moved;
        if (other.GetTickMotion(moved) && (moved.x != 0 || moved.y != 0 || moved.z != 0)) {
            const bool level = game::GetLevelManager() != nullptr;
            // Turns the distance moved in one tick into a speed: 2 units in a 0.02 second frame
            // make 100 per second. A zero frame time gives zero speed instead of a division by
            // zero, and without a level manager 30 ticks per second are assumed.
            const float k = level ? (frameTime > 0 ? 1.0f / frameTime : 0.0f) : 30.0f;
            u = math::Vec3{moved.x * k, moved.y * k, moved.z * k};
        } else if (physics != nullptr) {
            u = physics->velocity;
        }
    }
    const CPlayerCtrl2* t = PlayerTemplate();
    const float speed = math::Vec3Length(u);
    if (t != nullptr && speed > t->maxSpeed) {
        // Scaling all three parts alike keeps the direction: with a limit of 80, a speed of 400 is
        // multiplied by 0.2.
        const float k = t->maxSpeed / speed;
        u = math::Vec3{u.x * k, u.y * k, u.z * k};
    }
    return u;
}

// The ship's bounce off the other side by how both move (v the ship's velocity, u the other's): damage on a new
// partner, out of jet mode on a hard hit, and the ship put back from where it was.
void CPlayerCtrl2Instance::CrashInto(world::CObj& ship, world::CObj& other, float maxHealth) {
    // BounceOff calls this only for a new partner and a ship faster than 1. A jet pays 20 percent
    // of its maximum health and drops to hovering; a ship not in jet mode pays 1 percent.
    if (flightMode == FlightJet) {
        Damage(0.2f * maxHealth);
        SetFlightMode(FlightHover);
    } else {
        Damage(0.01f * maxHealth);
    }
    if (sim::CCollMgr* collisions = sim::GetCollMgr())
        collisions->SuppressPair(ship, other, 0.2f);
}

// Raises q until it clears its terrain cell's highest point by at least as much as prev did, so a
// bounce can't push the ship into a hillside. From 50 over a cell of 20 (clearance 30) to 55 over
// a cell of 40 (15), q.y becomes 70.
math::Vec3 CPlayerCtrl2Instance::KeepClearance(math::Vec3 q, const math::Vec3& prev) {
    if (const world::CLevelMap* map = world::GetLevelMap()) {
        const float now = q.y - map->GetCellMaxHeight(q);
        const float before = prev.y - map->GetCellMaxHeight(prev);
        if (!(now > before))
            q.y += before - now;
    }
    return q;
}

void CPlayerCtrl2Instance::BounceOff(world::CObj& ship, world::CObj& other, const world::CObj& part,
                                     const math::Vec3& v, const math::Vec3& u, float maxHealth) {
    const uint32_t otherHandle = other.GetHandle();
    const float s = math::Vec3Length(v);
    sim::CCollMgr* collisions = sim::GetCollMgr();
    auto addLive = [&](float lifetime) {
        if (collisions != nullptr)
            collisions->SuppressPair(ship, other, lifetime);
    };
    const float so = math::Vec3Length(u);
    // Damage depends on a change of partner, so staying against the same object is charged once
    // while lastCollisionPartner still holds its handle.
    const bool newPartner = otherHandle != lastCollisionPartner;
    lastCollisionPartner = otherHandle;
    const math::Vec3 prev = ship.GetPrevPosition();
    // Clears every motion value at once. It must run before SetLinearVelocity in the branches
    // below, or it would wipe out the new velocity.
    auto resetPhysics = [&]() {
        momentum = angularMomentum = appliedForce = appliedTorque = force = torque = velocity = angularVelocity =
            math::Vec3{};
    };
    // Neither side really moves, so velocity gives no direction. The ship is instead set 20 units
    // from its previous position, away from the centre of the part it touched. With the centres
    // almost together there is no usable direction and it stays put.
    if (s <= 1 && so <= 0) {
        if (newPartner) {
            Damage(0.01f * maxHealth);
            addLive(0.2f);
        }
        math::Vec3 d;
        math::Vec3Subtract(d, ship.GetWorldSphere().centre, part.GetWorldSphere().centre);
        const float l = math::Vec3Length(d);
        if (l > 0.01f)
            ship.SetPosition(math::Vec3{prev.x + d.x / l * 20, prev.y + d.y / l * 20, prev.z + d.z / l * 20});
        appliedForce = math::Vec3{};
        SetLinearVelocity(math::Vec3{});
        velocity = math::Vec3{};
    } else if (s > 1 && so <= 0) {
        if (newPartner)
            CrashInto(ship, other, maxHealth);
        // Against a still object the ship goes back the way it came: at speed 40 and a 0.02 second
        // frame it is set 5 * 40 * 0.02 = 4 units behind its previous position, then leaves at 20,
        // half its speed.
        const math::Vec3 n{-v.x / s, -v.y / s, -v.z / s};
        const float k = 5 * s * frameTime;
        ship.SetPosition(math::Vec3{prev.x + n.x * k, prev.y + n.y * k, prev.z + n.z * k});
        resetPhysics();
        SetLinearVelocity(math::Vec3{n.x * 0.5f * s, n.y * 0.5f * s, n.z * 0.5f * s});
    } else if (s <= 1) {
        if (newPartner)
            Damage(0.01f * maxHealth);
        if (flightMode == FlightJet)
            SetFlightMode(FlightHover);
        const math::Vec3 p = ship.GetPosition();
        // A nearly still ship is swept along: it moves 0.3 seconds' worth of the other's velocity
        // from where it is now, not from prev, and then takes over that velocity. For u = (30, 0,
        // 0) that is 9 units.
        ship.SetPosition(KeepClearance(math::Vec3{p.x + 0.3f * u.x, p.y + 0.3f * u.y, p.z + 0.3f * u.z}, prev));
        resetPhysics();
        SetLinearVelocity(u);
        addLive(0.2f);
    } else {
        if (newPartner)
            CrashInto(ship, other, maxHealth);
        const float k = 5 * (s + so) * frameTime;
        math::Vec3 q;
        // The cosine of the angle between the two velocities, above zero when both head roughly
        // the same way. Neither speed can be zero in this branch.
        const float agree = (v.x * u.x + v.y * u.y + v.z * u.z) / (s * so);
        if (agree > 0) {
            // When one ship catches up with the other, the faster is set back and the slower
            // pushed on. At speeds 50 and 20 with a 0.02 second frame the step is 5 * 70 * 0.02 =
            // 7 units.
            const math::Vec3 e =
                s > so ? math::Vec3{-v.x / s, -v.y / s, -v.z / s} : math::Vec3{v.x / s, v.y / s, v.z / s};
            q = math::Vec3{prev.x + e.x * k, prev.y + e.y * k, prev.z + e.z * k};
            math::Vec3 dq, dp;
            math::Vec3Subtract(dq, q, other.GetPosition());
            math::Vec3Subtract(dp, prev, other.GetPosition());
            // If that step brings the ship no farther from the other side's position, it is taken
            // in the opposite direction from prev instead.
            if (!(math::Vec3Dot(dq, dq) > math::Vec3Dot(dp, dp)))
                q = math::Vec3{prev.x - e.x * k, prev.y - e.y * k, prev.z - e.z * k};
        } else {
            // Meeting head-on or at right angles, the ship is pushed the way the other side is
            // going.
            q = math::Vec3{prev.x + u.x / so * k, prev.y + u.y / so * k, prev.z + u.z / so * k};
        }
        ship.SetPosition(KeepClearance(q, prev));
        // No new velocity follows here: when both sides were moving, the ship comes out of the
        // bounce at rest.
        resetPhysics();
    }
}

// Sets one of four flags for the side a shot came from. It goes from the object that hit to its
// weapon controller and on to the shooter, so the shooter's present position counts, not the point
// of impact. If any link is missing, no flag is set.
void CPlayerCtrl2Instance::RecordHitDirection(world::ContactRecord& contact) {
    world::CObj* ship = GetObject();
    if (ship == nullptr || contact.second == nullptr || contact.second->object == nullptr)
        return;
    world::CCtrl2Instance* weapon = playerground::ControllerOfClass(*contact.second->object, "cweaponctrl2");
    world::IWeaponHit* hit = weapon != nullptr ? weapon->AsWeapon() : nullptr;
    world::CObj* shooter = hit != nullptr ? core::Resolve<world::CObj>(hit->GetShooter()) : nullptr;
    if (shooter == nullptr)
        return;
    math::Vec3 d;
    math::Vec3Subtract(d, shooter->GetPosition(), ship->GetPosition());
    math::Vec3 f, r;
    math::QuatAxisZ(ship->GetRotation(), f);
    math::QuatAxisX(ship->GetRotation(), r);
    // The signs against the two diagonals, forward plus right and forward minus right, split the
    // surroundings into quarters at 45 degrees. A shooter dead ahead makes both true (front), one
    // directly to the right only a, one to the left only b, and one behind neither. The flags are
    // only set here, never cleared.
    const bool a = (f.x + r.x) * d.x + (f.y + r.y) * d.y + (f.z + r.z) * d.z >= 0;
    const bool b = (f.x - r.x) * d.x + (f.y - r.y) * d.y + (f.z - r.z) * d.z >= 0;
    if (a && b)
        hitFront = true;
    else if (!a && !b)
        hitBack = true;
    else if (a)
        hitRight = true;
    else
        hitLeft = true;
}

} // namespace actors
