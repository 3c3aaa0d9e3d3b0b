#pragma once
// CCollMgr ("ccollmgr", the one object "/sys/collmgr"): collision detection for the level.
//
// It owns the broad phase (sweep and prune over the collision records' x-z rectangles, broadphase.h) with its
// candidate pairs, the narrow-phase handler table chosen by the two objects' collision classes, the contact being
// built by the test in progress, the queue of ray contacts (only the nearest per ray object and frame is kept)
// and the suppressed pairs. Once per frame the level calls Update, which tests every live candidate pair and
// delivers each contact to the two records' hit callbacks or to the objects' contact operations
// (CObj::HitByWeapon). A game server's contacts arrive through ApplyRemoteContact.
//
// Scripts run during delivery and may delete objects of pairs still to come. The pass survives that: a destroyed
// record takes its pairs out of the set at once (the walk skips them), and every delivery checks that the
// objects it names are still alive before each call. Objects are never touched after their destruction.
//
// Its constructor makes it the process-wide manager (GetCollMgr), the world's maker of collision records
// (world::GetObjectCollision) and the level's collision switch (game::GetLevelCollision). Game thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base.h"
#include "core/commandprototype.h"
#include "core/poolallocator.h"
#include "game/interfaces.h"
#include "mesh/collisiontree.h"
#include "sim/broadphase.h"
#include "sim/heightfieldray.h"
#include "sim/interfaces.h"
#include "sim/services.h"
#include "world/contact.h"
#include "world/interfaces.h"

namespace world {
class CObj;
}

namespace sim {

class CCollMgr;
class CCollisionRecord;

// The collision types (bits of CObj::collisionType and collisionMask).
namespace colltype {
inline constexpr uint16_t Point = 1;
inline constexpr uint16_t Ray = 2;
inline constexpr uint16_t Sphere = 4;
inline constexpr uint16_t Box = 8;
inline constexpr uint16_t Terrain = 16;
inline constexpr uint16_t Player = 32;
} // namespace colltype

// A narrow-phase handler: the pair in canonical order (smaller type first). True asks the manager to deliver the
// current contact now if the test found one; false means nothing to deliver now (or the test queued it).
using CollisionHandler = bool (*)(world::CObj* first, world::CObj* second, CCollMgr& manager);

// The origin and the full displacement of the ray being tested.
struct CollisionRay {
    math::Vec3 origin;
    math::Vec3 direction;
};

// Network message 40 as received: the handles of both sides' nodes and objects and the contact's values.
struct RemoteHit {
    float distance = 0;
    math::Vec3 normal;
    math::Vec3 point;
    uint32_t firstNode = 0, firstObject = 0, secondNode = 0, secondObject = 0;
};

class CCollMgr final : public core::CBase,
                       public world::IObjectCollision,
                       public game::ILevelCollision,
                       public IContactSource {
public:
    CCollMgr();
    ~CCollMgr() override;

    // The level ends: the candidate pairs are emptied.
    bool Exit() override;

    // world::IObjectCollision
    void SetCollision(world::CObj& object, bool enable, bool create) override;
    std::unique_ptr<world::ICollisionRecord> CreateRecord(world::CObj& owner) override;
    // game::ILevelCollision
    void SetCollisionEnabled(bool on) override { enabled = on; }
    void UpdateCollision(float dt) override { Update(dt); }
    void ExitLevel() override { Exit(); }

    // The per-frame pass: every candidate pair tested once, queued ray contacts delivered, suppressions aged.
    void Update(float dt);

    // The broad phase's pair set (objects must be collision nodes).
    void AddPair(world::CObj& a, world::CObj& b);
    void RemovePair(world::CObj& a, world::CObj& b);
    bool HasPair(const world::CObj& a, const world::CObj& b);
    size_t PairCount() { return broadPhase_.PairCount(); }
    CBroadPhase& BroadPhase() { return broadPhase_; }

    // Pairs not tested: a lifetime in seconds, FLT_MAX for ever. False for a lifetime <= 0 and for a pair already
    // suppressed (whose lifetime stays).
    bool SuppressPair(const world::CObj& a, const world::CObj& b, float lifetime);
    bool UnsuppressPair(const world::CObj& a, const world::CObj& b);
    bool IsSuppressed(const world::CObj& a, const world::CObj& b) const;
    // The remaining lifetime, or a negative value when the pair is not suppressed.
    float SuppressionLeft(const world::CObj& a, const world::CObj& b) const;

    // Delivers a contact a game server computed. Ignored (and logged) unless both sides name live scene objects
    // that are collision nodes, each side's object is its node or a descendant of it, and distance, normal and
    // point are finite; ignored too when the pair is suppressed. The caller keeps the record.
    bool ApplyRemoteContact(const world::ContactRecord& record);
    // Resolves the message's handles (a handle that names no scene object leaves its side empty, which the
    // contact's checks refuse) and applies the contact.
    bool ApplyRemoteHit(const RemoteHit& message);

    // ---- the narrow phase (colldispatch.cpp, narrowphase.cpp) ----------------------------------------------
    CollisionHandler FindHandler(const core::CClassDescriptor* a, const core::CClassDescriptor* b) const;
    static bool CollideByType(world::CObj* first, world::CObj* second, CCollMgr& manager);
    static bool CollideWeapon(world::CObj* first, world::CObj* second, CCollMgr& manager);
    void CollideRayTerrain(world::CObj& terrain);
    static bool SpheresOverlap(const math::BoundingSphere& a, const math::BoundingSphere& b);
    void CollideRaySphere(world::CObj& object);
    void CollideRaySphereChildren(world::CObj& object);
    void CollideRayTree(world::CObj& object);
    void CollideRayTreeChildren(world::CObj& object);
    void CollideSphereTree(world::CObj& a, world::CObj& b, bool swapped);
    void CollideSphereTreeChildren(world::CObj& a, world::CObj& b, bool swapped);

    // Delivery of the current contact, and the queue of ray contacts.
    void DispatchContact();
    void QueueContact();
    void DispatchQueuedContacts();
    size_t QueuedContactCount() const { return queue_.size(); }

    // The contact being delivered as the health controller's contact commands read it (the side delivered to
    // first), or null between deliveries.
    const ContactView* GetCurrentContact() const override;

    // Resets the current contact for a pair (A first, B second).
    void ResetContact(world::CObj& a, world::CObj& b);

    bool enabled = true;
    bool hit = false;
    world::ContactRecord contact;
    bool dispatching = false;
    int32_t searchMode = 1;
    int32_t remote = 0;
    CollisionRay ray;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    struct HandlerEntry {
        const core::CClassDescriptor* a; // the smaller pointer first, so lookups ignore the order
        const core::CClassDescriptor* b;
        CollisionHandler handler; // null: an entry without a function
    };
    // One queued ray contact, with the lives of the objects it names, checked before delivery.
    struct QueuedContact {
        world::CObj* rayNode = nullptr;
        world::ContactRecord record;
        std::weak_ptr<const void> lives[4];
    };

    void BuildHandlerTable();
    void TestPair(world::CObj& a, world::CObj& b);
    // Calls the callbacks of the node's record, or its contact operation, while the contact names live objects.
    bool DeliverSide(world::CObj& node, bool useCallbacks, const std::weak_ptr<const void>* lives);
    static uint64_t SuppressionKey(const world::CObj& a, const world::CObj& b);
    bool FillFrame(world::CObj& object, bool sphereFactor, math::Mat4& frame) const;
    void RayChildLoop(world::CObj& object, bool spheres);
    bool StopAtFirst() const { return hit && (searchMode & 4) != 0; }

    mutable ContactView view_;
    CBroadPhase broadPhase_;
    std::vector<HandlerEntry> handlers_;
    std::vector<QueuedContact> queue_;
    core::PoolMap<uint64_t, float> suppression_;
    const core::CClassDescriptor* weaponClass_ = nullptr;
    mesh::RayTreeQuery rayQuery_;
    mesh::SphereTreeQuery sphereQuery_;
    HeightFieldRayQuery terrainQuery_;
    math::Mat4 scratchMatrix_;
    math::BoundingSphere scratchSphere_;
};

} // namespace sim
