/*
 * Ties a scene object's collision record to its slot in the broad phase. The constructor takes the
 * slot and links it, later calls are forwarded under that slot, and the destructor gives it back.
 * With a null broad phase the record still keeps its own state, and nothing is forwarded.
 */
#include "sim/collisionrecord.h"

#include "sim/broadphase.h"
#include "world/obj.h"

namespace sim {

CCollisionRecord::CCollisionRecord(CBroadPhase* broadPhase, world::CObj& owner)
    : broadPhase_(broadPhase), owner_(owner) {
    if (broadPhase_ != nullptr)
        slot_ = broadPhase_->AddRecord(this, &owner);
    // Must follow AddRecord, since linking uses the slot. The record meets nothing until SetBounds
    // gives it a rectangle.
    Link();
}

CCollisionRecord::~CCollisionRecord() {
    if (broadPhase_ != nullptr)
        broadPhase_->RemoveRecord(slot_);
}

void CCollisionRecord::Link() {
    if (linked_)
        return;
    linked_ = true;
    if (broadPhase_ != nullptr)
        broadPhase_->Link(slot_);
}

void CCollisionRecord::Unlink() {
    if (!linked_)
        return;
    linked_ = false;
    if (broadPhase_ != nullptr)
        broadPhase_->Unlink(slot_);
}

bool CCollisionRecord::IsLinked() const {
    return linked_;
}

void CCollisionRecord::SetBounds(float centreX, float centreZ, float halfX, float halfZ) {
    centreX_ = centreX;
    centreZ_ = centreZ;
    halfX_ = halfX;
    halfZ_ = halfZ;
    if (broadPhase_ != nullptr)
        broadPhase_->SetBounds(slot_, centreX, centreZ, halfX, halfZ);
}

// Duplicates are not checked: adding the same function and data twice stores two entries.
void CCollisionRecord::AddHitCallback(HitCallbackFunc function, void* data) {
    callbacks_.push_back(HitCallback{function, data});
}

CCollisionRecord* RecordOf(const world::CObj& object) {
    // Every record in the game is made by the collision manager, which makes only these.
    return static_cast<CCollisionRecord*>(object.GetCollisionRecord());
}

} // namespace sim
