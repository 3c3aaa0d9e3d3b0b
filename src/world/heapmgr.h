#pragma once
// The object pools. Objects that come and go often (projectiles, blasts, effects, spawned ships) are built once
// from a template by a level script ("addheapentry") and then taken and returned instead of being created and
// deleted. CHeapMgr ("cheapmgr", the one object "/sys/heapmgr", reached through GetHeapMgr()) keeps the pools;
// each pool is a CHeapEntry ("cheapentry") under the plain object "/heap2", whose children are the objects
// waiting to be taken, the first one next.
//
// A taken object is placed under the caller's parent and told so with "heap_init" (plus the caller's script).
// Handing it back, or its lifetime running out, may first park it under the scene root for a while so its effects
// can finish ("heap_preexit"); "heap_exit" is its last word before it waits again. Pool state lives in the
// objects' own flag bits, so collision and drawing can tell a waiting object without asking the manager:
// objflag::HeapRoot marks everything a pool built, objflag::Parked keeps a waiting subtree out of collision, and
// objflag::CollisionOn is switched off while waiting and given back the pool's remembered value when taken.
//
// Everything is held by handle: the scripts that the pools run may delete any object, pool or parent. Handles
// can come from network peers (TakeById, ReleaseById): those act only on real members of a pool.
//
// The level frame calls Update once per frame while the world runs, and the level's end ReleaseAll and
// DeleteAllEntries (game::ILevelPools). Game thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base.h"
#include "core/commandprototype.h"
#include "core/poolallocator.h"
#include "core/tclobjref.h"
#include "game/interfaces.h"
#include "game/services.h"
#include "math/types.h"
#include "world/services.h"

namespace world {

class CObj;

class CHeapEntry final : public core::CBase {
public:
    int32_t count = 0;        // objects the pool was built with
    float lifetime = 0;       // seconds a taken object stays; 0 until it is returned
    float preexit = 0;        // seconds a returning object lingers under the scene root; 0 none
    int32_t inUse = 0;        // objects taken now
    int32_t maxUsed = 0;      // the most taken at once
    bool collisionOn = false; // taken objects get collision

    static inline core::CClassDescriptor* Descriptor = nullptr;
};

class CHeapMgr final : public core::CBase, public game::ILevelPools {
public:
    // Attaches itself to its slots and finds "/heap2", creating it when it is missing.
    CHeapMgr();
    // Deletes every pool; "/heap2" stays.
    ~CHeapMgr() override;

    // Builds the pool `name` of `count` objects (at least one) from the template, replacing a pool of that
    // name. False, leaving no pool of that name, when the first object's template fails or the name is not a
    // plain name (empty, ".", "..", or with a path separator).
    bool AddEntry(std::string_view templateName, std::string_view name, int32_t count, float lifetime, float preexit);
    void DeleteEntry(std::string_view name);
    // The pool's handle, 0 when there is none.
    uint32_t GetEntryHandle(std::string_view name);
    CHeapEntry* GetEntry(uint32_t handle) const;

    // Takes the pool's next waiting object: under the parent, at the place, "heap_init", then the script (may
    // be empty). Null when the pool is missing or empty, or the object is gone by the end of its scripts.
    CObj* Take(uint32_t entryHandle, core::CBase* parent, const math::Vec3& position, const math::Quat& rotation,
               std::string_view script);
    // Takes that waiting object, wherever it stands in its pool. Null, with a log line, unless the handle names
    // an object waiting in a pool.
    CObj* TakeById(uint32_t handle, core::CBase* parent, const math::Vec3& position, const math::Quat& rotation,
                   std::string_view script);
    // Takes from the pool after the delay (seconds) of scaled frame time, when the parent still exists.
    bool QueueTake(uint32_t entryHandle, core::CBase* parent, const math::Vec3& position, const math::Quat& rotation,
                   std::string_view script, float delay);
    // Returns the pooled objects below the object, then the object itself; true when the object itself was a
    // taken pool object.
    bool Release(core::CBase* object);
    // Release for a handle from a peer: only a taken pool object is returned (with the pooled objects below
    // it); anything else is refused with a log line.
    bool ReleaseById(uint32_t handle);
    // As Release, but an object whose pool has a pre-exit time first lingers under the pre-exit parent for it.
    // True when the object went back or is on its way.
    bool ReleaseDelayed(core::CBase* object, core::CBase* preexitParent);

    // game::ILevelPools.
    void Update(float dt) override;
    void ReleaseAll() override;
    void DeleteAllEntries() override;
    bool IsEntry(const core::CBase& object) const override;

    // The times a "heap_load" handler sets for the pool being built ("setheapentrytimes"), in seconds.
    void SetEntryTimes(float lifetime, float preexit);

    // The lifetime (seconds) of the pool the taken object came from; 0 when it is no taken pool object or its
    // pool keeps it until it is returned.
    float LifetimeOf(uint32_t objectHandle);

    size_t ActiveCount() const { return active_.size(); }
    size_t DeferredCount() const { return deferredTakes_.size(); }
    // The delay (seconds) of the take queued last; 0 when none is queued.
    float LastDeferredDelay() const { return deferredTakes_.empty() ? 0.0f : deferredTakes_.back().delay; }
    // The times "setheapentrytimes" gave last (seconds).
    float OverrideLifetime() const { return overrideLifetime_; }
    float OverridePreexit() const { return overridePreexit_; }

    static core::CommandTable Commands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

private:
    struct PooledObjectRecord {
        uint32_t object = 0;
        uint32_t entry = 0;
        float remaining = 0; // seconds; 0 is not counted
        bool preexitStarted = false;
    };
    struct DeferredTakeRequest {
        uint32_t entry = 0;
        uint32_t parent = 0;
        float delay = 0;
        math::Quat rotation;
        math::Vec3 position;
        // Made when queued: a script from another machine stays such when it runs later.
        core::CTclObjRef script;
    };

    core::CBase* HeapDirectory();
    // Take with the script kept as it was given.
    CObj* TakeScripted(uint32_t entryHandle, core::CBase* parent, const math::Vec3& position,
                       const math::Quat& rotation, const core::CTclObjRef& script);
    // Places a taken object and runs its "heap_init" and script; the object is gone when it returns null.
    CObj* Activate(CObj& object, CHeapEntry& entry, core::CBase& parent, const math::Vec3& position,
                   const math::Quat& rotation, const core::CTclObjRef& script);
    // "heap_exit", then the object waits in its pool again (or is destroyed when its pool has gone).
    void ReturnToPool(uint32_t objectHandle, uint32_t entryHandle);
    PooledObjectRecord* FindRecord(uint32_t objectHandle);
    void RemoveRecord(uint32_t objectHandle);
    bool ReleaseWalk(core::CBase* object);
    bool ReleaseDelayedWalk(core::CBase* object, uint32_t preexitParent);

    uint32_t heapDirectory_ = 0;
    core::PoolList<PooledObjectRecord> active_;
    core::PoolList<DeferredTakeRequest> deferredTakes_;
    float overrideLifetime_ = 0;
    float overridePreexit_ = 0;
    bool overrideSet_ = false;

    // In its slots for its whole life; declared last, so it leaves them before any member goes.
    core::ServiceAttachment<CHeapMgr> attached_{heapMgrSlot, this};
    core::ServiceAttachment<game::ILevelPools> attachedForLevel_{game::levelPoolsSlot, this};
};

// Sets (or clears) the out-of-collision bit over the object's whole subtree, children first.
void SetPooledFlag(core::CBase* object, bool on);

} // namespace world
