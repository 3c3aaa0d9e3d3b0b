/*
 * Finds collisions between scene objects once per frame and tells both sides. Update walks the
 * candidate pairs of the broad phase; TestPair puts a pair in a fixed order and runs the handler
 * for its two classes, which fills the one shared contact. A hit goes straight to DispatchContact
 * or waits in the queue until the walk ends, so that a ray reports its nearest hit. Contacts from
 * a game server enter through ApplyRemoteHit or ApplyRemoteContact and take the same delivery
 * path, which is refused while another contact is being delivered.
 */
#include "sim/collmgr.h"
#include "math/vector.h"

#include <cfloat>
#include <cmath>

#include "core/classdescriptor.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "game/services.h"
#include "sim/collisionrecord.h"
#include "world/obj.h"
#include "world/services.h"

namespace sim {
namespace {

// A weak_ptr that was never set counts as expired too, so a side without an object reads as not
// alive.
bool Alive(const std::weak_ptr<const void>& life) {
    return !life.expired();
}

// Climbs the parent chain from object, so the node itself passes, and a null object gives false.
bool IsDescendantOrSelf(const world::CObj* object, const world::CObj* node) {
    for (const core::CBase* o = object; o != nullptr; o = o->GetParent())
        if (o == node)
            return true;
    return false;
}

} // namespace

CCollMgr::CCollMgr() {
    HoldForEngine();
    collMgrSlot.Attach(this);
    world::objectCollisionSlot.Attach(this);
    game::levelCollisionSlot.Attach(this);
    contactSourceSlot.Attach(this);
    contact.first->Reset(nullptr);
    contact.second->Reset(nullptr);
    BuildHandlerTable();
}

CCollMgr::~CCollMgr() {
    contactSourceSlot.Detach(this);
    game::levelCollisionSlot.Detach(this);
    world::objectCollisionSlot.Detach(this);
    collMgrSlot.Detach(this);
    queue_.clear();
    handlers_.clear();
    broadPhase_.ClearPairs();
    suppression_.clear();
}

// Only the candidate pairs go; suppressions and queued ray contacts stay as they are.
bool CCollMgr::Exit() {
    broadPhase_.ClearPairs();
    return true;
}

void CCollMgr::SetCollision(world::CObj& object, bool enable, bool create) {
    object.SetCollision(enable, create);
}

std::unique_ptr<world::ICollisionRecord> CCollMgr::CreateRecord(world::CObj& owner) {
    return std::make_unique<CCollisionRecord>(&broadPhase_, owner);
}

// Does nothing when either object has no collision record, since pairs are kept by record slot.
void CCollMgr::AddPair(world::CObj& a, world::CObj& b) {
    CCollisionRecord* ra = RecordOf(a);
    CCollisionRecord* rb = RecordOf(b);
    if (ra != nullptr && rb != nullptr)
        broadPhase_.AddPair(ra->Slot(), rb->Slot());
}

void CCollMgr::RemovePair(world::CObj& a, world::CObj& b) {
    CCollisionRecord* ra = RecordOf(a);
    CCollisionRecord* rb = RecordOf(b);
    if (ra != nullptr && rb != nullptr)
        broadPhase_.RemovePair(ra->Slot(), rb->Slot());
}

bool CCollMgr::HasPair(const world::CObj& a, const world::CObj& b) {
    CCollisionRecord* ra = RecordOf(a);
    CCollisionRecord* rb = RecordOf(b);
    return ra != nullptr && rb != nullptr && broadPhase_.HasPair(ra->Slot(), rb->Slot());
}

// Suppressions are keyed by the objects' handles, which the kernel never hands out twice: an entry of an object
// that has gone can never match a new one.
uint64_t CCollMgr::SuppressionKey(const world::CObj& a, const world::CObj& b) {
    // The smaller handle goes in the high half, so the order of the arguments does not matter:
    // handles 7 and 3 give 3 << 32 | 7 either way.
    const uint32_t ha = a.GetHandle(), hb = b.GetHandle();
    return ha < hb ? (uint64_t{ha} << 32 | hb) : (uint64_t{hb} << 32 | ha);
}

bool CCollMgr::SuppressPair(const world::CObj& a, const world::CObj& b, float lifetime) {
    // Written as a negated comparison so that NaN is refused along with zero and negative
    // lifetimes.
    if (!(lifetime > 0.0f))
        return false;
    return suppression_.emplace(SuppressionKey(a, b), lifetime).second;
}

bool CCollMgr::UnsuppressPair(const world::CObj& a, const world::CObj& b) {
    return suppression_.erase(SuppressionKey(a, b)) != 0;
}

bool CCollMgr::IsSuppressed(const world::CObj& a, const world::CObj& b) const {
    return !suppression_.empty() && suppression_.count(SuppressionKey(a, b)) != 0;
}

// Stored lifetimes are always positive, because SuppressPair refuses others and Update erases
// those that run out; the sign alone therefore tells whether the pair is suppressed.
float CCollMgr::SuppressionLeft(const world::CObj& a, const world::CObj& b) const {
    auto it = suppression_.find(SuppressionKey(a, b));
    return it != suppression_.end() ? it->second : -1.0f;
}

void CCollMgr::ResetContact(world::CObj& a, world::CObj& b) {
    contact.first->Reset(&a);
    contact.second->Reset(&b);
    contact.distance = FLT_MAX;
    contact.normal = math::Vec3{};
    contact.point = math::Vec3{};
}

// While disabled nothing moves on: queued contacts wait and suppressions do not age.
void CCollMgr::Update(float dt) {
    if (!enabled)
        return;
    broadPhase_.BeginWalk();
    // Entries that a delivery's script removes (its objects destroyed, say) read as dead; the walk re-reads the
    // array's size, since a script may add pairs too.
    for (size_t i = 0; i < broadPhase_.PairArraySize(); ++i) {
        // Taken by value, because a script that adds pairs during delivery may move the array.
        const CBroadPhase::Pair p = broadPhase_.PairAt(i);
        if (!p.Live())
            continue;
        world::CObj* a = broadPhase_.Owner(p.a);
        world::CObj* b = broadPhase_.Owner(p.b);
        // A suppressed pair is skipped but stays in the set, so testing resumes by itself when the
        // suppression ends.
        if (IsSuppressed(*a, *b))
            continue;
        // An unlinked record has left the broad phase: its pairs go as those of objects with collision off.
        if (a->TakesPartInCollision() && b->TakesPartInCollision() && broadPhase_.IsLinked(p.a) &&
            broadPhase_.IsLinked(p.b))
            TestPair(*a, *b);
        else
            broadPhase_.RemovePair(p.a, p.b);
    }
    broadPhase_.EndWalk();
    // Has to follow the whole walk: only then is the queued hit of each ray known to be its
    // nearest.
    DispatchQueuedContacts();
    // Ageing comes after the tests, so a lifetime of 0.05 at 0.02 per frame covers three passes
    // (0.03, 0.01, then below zero and erased). FLT_MAX entries are never reduced.
    for (auto it = suppression_.begin(); it != suppression_.end();) {
        if (it->second != FLT_MAX) {
            it->second -= dt;
            if (it->second <= 0.0f) {
                it = suppression_.erase(it);
                continue;
            }
        }
        ++it;
    }
}

void CCollMgr::TestPair(world::CObj& a, world::CObj& b) {
    // Canonical order: the smaller collision type first, then the smaller handle.
    world::CObj* first = &a;
    world::CObj* second = &b;
    // Handlers rely on this order. A sphere (4) paired with a ray (2) is swapped so that the ray
    // comes first, whichever way the broad phase stored them.
    if (a.collisionType > b.collisionType || (a.collisionType == b.collisionType && a.GetHandle() > b.GetHandle())) {
        first = &b;
        second = &a;
    }
    // Bit 4 is clear in this mode, so StopAtFirst does not end a search at its first hit.
    searchMode = 2;
    hit = false;
    ResetContact(*first, *second);
    CollisionHandler handler = FindHandler(first->GetCollisionClass(), second->GetCollisionClass());
    // Both are needed: a handler may return true without a hit, and one that queued its contact
    // returns false to keep it from being delivered here.
    if (handler != nullptr && handler(first, second, *this) && hit)
        DispatchContact();
}

bool CCollMgr::DeliverSide(world::CObj& node, bool useCallbacks, const std::weak_ptr<const void>* lives) {
    if (!useCallbacks) {
        node.HitByWeapon(contact);
        return true;
    }
    CCollisionRecord* record = RecordOf(node);
    if (record == nullptr)
        return true;
    // The size is read anew on each turn and the callback is copied out, because a callback may
    // add others to this list and move its storage.
    for (size_t i = 0; i < record->HitCallbacks().size(); ++i) {
        const HitCallback callback = record->HitCallbacks()[i];
        callback.function(contact, callback.data);
        if (!Alive(lives[0]))
            return false; // the record went with its object
        // Looked up again, since the callback may have changed the node's record while the node
        // itself lived on.
        record = RecordOf(node);
        if (record == nullptr)
            return true;
    }
    return true;
}

// Fills one shared view on each call, so a later call overwrites what an earlier pointer shows. As
// DispatchContact swaps the sides between its deliveries, self is the side being told.
const ContactView* CCollMgr::GetCurrentContact() const {
    if (!dispatching || !contact.HasSides())
        return nullptr;
    view_.selfNode = contact.first->node;
    view_.selfObject = contact.first->object;
    view_.otherNode = contact.second->node;
    view_.otherObject = contact.second->object;
    view_.distance = contact.distance;
    view_.point = contact.point;
    view_.normal = contact.normal;
    return &view_;
}

void CCollMgr::DispatchContact() {
    if (!contact.HasSides() || contact.first->node == nullptr)
        return;
    dispatching = true;
    world::CObj* a = contact.first->node;
    world::CObj* b = contact.second->node;
    CCollisionRecord* ra = RecordOf(*a);
    CCollisionRecord* rb = b != nullptr ? RecordOf(*b) : nullptr;
    // Decided once for both sides: if only one record has callbacks, the other side gets neither a
    // callback nor HitByWeapon.
    const bool useCallbacks =
        (ra != nullptr && !ra->HitCallbacks().empty()) || (rb != nullptr && !rb->HitCallbacks().empty());
    // The lives of the four objects the contact names, in side order (node, object) for A and then for B.
    world::ContactSide* sideA = contact.first;
    // These pointers, not first and second, identify A and B from here on, because the swap below
    // exchanges the roles within the contact.
    world::ContactSide* sideB = contact.second;
    std::weak_ptr<const void> livesA[2], livesB[2];
    livesA[0] = a->WatchLife();
    if (sideA->object != nullptr)
        livesA[1] = sideA->object->WatchLife();
    if (b != nullptr)
        livesB[0] = b->WatchLife();
    if (sideB->object != nullptr)
        livesB[1] = sideB->object->WatchLife();
    // What a script destroyed reads as none from then on.
    const auto forget = [&]() {
        // Run after each delivery, so that neither the next receiver nor a later reader of the
        // contact follows a pointer to a destroyed object.
        if (!Alive(livesA[0]))
            sideA->node = nullptr;
        if (!Alive(livesA[1]))
            sideA->object = nullptr;
        if (!Alive(livesB[0]))
            sideB->node = nullptr;
        if (!Alive(livesB[1]))
            sideB->object = nullptr;
    };
    if (sideA->object != nullptr)
        DeliverSide(*a, useCallbacks, livesA);
    forget();
    contact.SwapSides();
    // Tested again rather than relying on b, since A's scripts may have destroyed B.
    if (sideB->node != nullptr && sideB->object != nullptr)
        DeliverSide(*sideB->node, useCallbacks, livesB);
    forget();
    dispatching = false;
}

// Keeps one entry per ray node. Hits at 12, 8 and 10 leave the one at 8; at equal distance the
// earlier one stays.
void CCollMgr::QueueContact() {
    if (!hit)
        return;
    world::CObj* rayNode = contact.first->node;
    for (QueuedContact& q : queue_) {
        if (q.rayNode != rayNode)
            continue;
        if (contact.distance < q.record.distance) {
            q.record.CopyFrom(contact);
            // The second side now names other objects, so their lives must replace those of the
            // hit that was dropped.
            q.lives[2] = contact.second->node->WatchLife();
            q.lives[3] = contact.second->object->WatchLife();
        }
        return;
    }
    QueuedContact& q = queue_.emplace_back();
    q.rayNode = rayNode;
    q.record.CopyFrom(contact);
    q.lives[0] = contact.first->node->WatchLife();
    q.lives[1] = contact.first->object->WatchLife();
    q.lives[2] = contact.second->node->WatchLife();
    q.lives[3] = contact.second->object->WatchLife();
}

void CCollMgr::DispatchQueuedContacts() {
    std::vector<QueuedContact> queued;
    // Moving the queue into a local keeps the loop valid if a script queues more contacts; those
    // land in queue_ and wait for the next dispatch.
    queued.swap(queue_);
    for (QueuedContact& q : queued) {
        // A delivery before this one may have destroyed what it names.
        if (!Alive(q.lives[0]) || !Alive(q.lives[1]) || !Alive(q.lives[2]) || !Alive(q.lives[3]))
            continue;
        contact.CopyFrom(q.record);
        DispatchContact();
    }
    queued.clear();
    if (queue_.empty())
        queue_.swap(queued); // keeps the storage for the next frame
}

bool CCollMgr::ApplyRemoteContact(const world::ContactRecord& record) {
    const auto refuse = [](const char* why) {
        core::LogPrintf(core::LogLevel::Warning, "CCollMgr::ApplyRemoteContact(): contact ignored: %s", why);
        return false;
    };
    // Checked first, because copying the record in would overwrite the contact that the running
    // delivery still uses.
    if (dispatching)
        return refuse("a contact is being delivered");
    if (!record.HasSides())
        return refuse("no sides");
    const world::ContactSide& s1 = *record.first;
    const world::ContactSide& s2 = *record.second;
    if (s1.node == nullptr || s2.node == nullptr || s1.object == nullptr || s2.object == nullptr)
        return refuse("an object is missing");
    if (s1.node == s2.node)
        return refuse("both sides name one node");
    if (RecordOf(*s1.node) == nullptr || RecordOf(*s2.node) == nullptr)
        return refuse("a node has no collision record");
    if (!IsDescendantOrSelf(s1.object, s1.node) || !IsDescendantOrSelf(s2.object, s2.node))
        return refuse("an object is not part of its node");
    if (!std::isfinite(record.distance) || !math::IsFinite(record.normal) || !math::IsFinite(record.point))
        return refuse("a value is not finite");
    // An expected case rather than a bad message, so it returns false without a log line.
    if (IsSuppressed(*s1.node, *s2.node))
        return false;
    contact.CopyFrom(record);
    // Nonzero only during this delivery, which lets code called from it tell a server's contact
    // from a local one.
    remote = 1;
    DispatchContact();
    remote = 0;
    return true;
}

bool CCollMgr::ApplyRemoteHit(const RemoteHit& message) {
    if (core::GetObjManager() == nullptr)
        return false;
    world::ContactRecord record;
    record.first->Reset(core::Resolve<world::CObj>(message.firstNode));
    // Set apart from the node, since the object that was hit may be a descendant of it.
    record.first->object = core::Resolve<world::CObj>(message.firstObject);
    record.second->Reset(core::Resolve<world::CObj>(message.secondNode));
    record.second->object = core::Resolve<world::CObj>(message.secondObject);
    record.distance = message.distance;
    record.normal = message.normal;
    record.point = message.point;
    return ApplyRemoteContact(record);
}

} // namespace sim
