#pragma once
// CCollisionRecord: a scene object's part in collision detection. It keeps the object's slot in the collision
// manager's broad phase (its x-z rectangle and the four sweep endpoints) and the object's hit callbacks, which
// the manager calls instead of the objects' contact operations when a contact of this record is delivered.
//
// Made by the collision manager (CCollMgr::CreateRecord) for an object that becomes a collision node, and owned
// by that object (world::CObj holds it as its world::ICollisionRecord); it is linked from the start, with an
// empty rectangle until the first SetBounds. Destroying it takes every pair naming the object out of the
// candidate set. When the manager goes first, its records are orphaned: they stay with their objects and do
// nothing. Game thread only.
#include <cstdint>
#include <vector>

#include "world/interfaces.h"

namespace world {
class ContactRecord;
class CObj;
} // namespace world

namespace sim {

class CBroadPhase;

// Called with the contact being delivered (its first side is always this record's object) and the data word
// given when the callback was added. The contact is valid only during the call.
using HitCallbackFunc = void (*)(world::ContactRecord& contact, void* data);

struct HitCallback {
    HitCallbackFunc function = nullptr;
    void* data = nullptr;
};

class CCollisionRecord final : public world::ICollisionRecord {
public:
    CCollisionRecord(CBroadPhase* broadPhase, world::CObj& owner);
    ~CCollisionRecord() override;
    CCollisionRecord(const CCollisionRecord&) = delete;
    CCollisionRecord& operator=(const CCollisionRecord&) = delete;

    void Link() override;
    void Unlink() override;
    bool IsLinked() const override;
    void SetBounds(float centreX, float centreZ, float halfX, float halfZ) override;

    // Appended to the callback list; callbacks run in the order they were added.
    void AddHitCallback(HitCallbackFunc function, void* data);
    const std::vector<HitCallback>& HitCallbacks() const { return callbacks_; }

    world::CObj& Owner() const { return owner_; }
    uint32_t Slot() const { return slot_; }
    float CentreX() const { return centreX_; }
    float CentreZ() const { return centreZ_; }
    float HalfX() const { return halfX_; }
    float HalfZ() const { return halfZ_; }

    // The broad phase is going away.
    void Orphan() { broadPhase_ = nullptr; }

private:
    CBroadPhase* broadPhase_;
    world::CObj& owner_;
    uint32_t slot_ = 0;
    float centreX_ = 0, centreZ_ = 0, halfX_ = 0, halfZ_ = 0;
    bool linked_ = false;
    std::vector<HitCallback> callbacks_;
};

// The record of an object's collision node, or null.
CCollisionRecord* RecordOf(const world::CObj& object);

} // namespace sim
