#pragma once
// CObjManager: the kernel. It owns the tree of named objects, knows the current object (with a stack of saved
// ones), keeps the class registry, the template cache, the handle table and the queue of timed scripts.
// One per process, reached through GetObjManager(); created first on the game thread and destroyed last.
// Game thread only: there is no lock.
//
// Paths are names separated by "/": absolute from "/" or relative to the current object; empty components
// are skipped; in Lookup "." stays and ".." goes to the parent (never above the root), while CreateObject
// takes every component as a plain name. Paths are at most 255 characters.
//
// A handle is a number from 1 to MaxHandle, with 0 meaning none. Every new object takes the next number of one
// rising count, so a number is never handed out twice: a stale handle (in a timer, a script, a network message)
// resolves to nothing rather than to some newer object. A client following its host's numbers moves the count on,
// never back. A script's "setid" takes a number at or past the count without moving it: that number is set aside,
// and the count passes over it when it gets there, so the numbers before it stay for the objects made next (in
// the same order on every machine) and one far "setid" cannot use them all up. CompactHandles is the single
// exception to "never twice"; it runs where nothing holds a handle of a dead object (before a level loads, when the
// managers are released), takes the count back to just after the highest live object it numbered and frees every
// number set aside for an object that is gone.
//
// The numbers below the count, up to TableHandles, are looked up in a table (one bounds check, one read); the later
// ones, set-aside numbers included, in a map of the live objects that have them. So a host that has made and deleted
// millions of objects, or a client that follows a host's far numbers, keeps at most the table's 8 MB and one entry per
// live object, and no number is too far to follow. A match makes hardly any objects (shots, blasts and ships come from
// pools; even a script making a thousand a second would take 24 days to use the count up); should it ever reach
// MaxHandle, no object is made until the next compaction.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/base.h"
#include "core/classdescriptor.h"
#include "core/poolallocator.h"
#include "core/services.h"
#include "core/tclobjref.h"

namespace core {

class PathWait;

class CObjManager final : public IObjectTree {
public:
    static constexpr size_t MaxPathLength = 255;
    static constexpr size_t ReservedHandles = 32768;
    // Scripts ("getid", "setid") and the join answer carry handles as signed 32-bit numbers.
    static constexpr uint32_t MaxHandle = 0x7FFFFFFF;
    // The numbers looked up in the table; the later ones are kept in a map.
    static constexpr uint32_t TableHandles = 1u << 20;

    CObjManager();
    ~CObjManager();
    CObjManager(const CObjManager&) = delete;
    CObjManager& operator=(const CObjManager&) = delete;

    // Creates the root "/" (a plain "cbase" object), makes it current and clears the timer queue.
    void CreateRoot();

    CBase* Lookup(std::string_view path) const;
    // How many paths Lookup was asked for since the kernel was made: what the passes of a frame cost in look-ups.
    uint64_t LookupCount() const { return lookups_; }
    // Creates the object at the path, with plain "cbase" nodes for missing intermediate components. Null when
    // the last component exists already, the path is empty, the class is abstract, or it is a class the engine
    // keeps one of and the path is not the engine's place for it. Not initialised.
    CBase* CreateObject(CClassDescriptor* descriptor, std::string_view path);
    // The full path an object made at `path` gets: every component a plain name, as CreateObject takes them.
    std::string CreationPath(std::string_view path) const;
    // Whether an object of the class may be made at the path: anywhere for most classes, only at the engine's
    // place for a class the engine keeps one of.
    bool IsPlaceFor(const CClassDescriptor* descriptor, std::string_view path) const;
    CBase* CreateByClassName(std::string_view className, std::string_view path);
    // False when nothing is found at the path, or the path names the root (which only the kernel destroys).
    bool DeleteObject(std::string_view path);
    // Detaches the object from its parent and destroys it with its subtree.
    bool ReleaseObject(CBase* object) override;

    CBase* GetObjectByHandle(uint32_t handle) const override {
        return handle < handles_.size() ? handles_[handle] : FarObject(handle);
    }
    // Gives the object the next number. The kernel's classes make nothing once the numbers are used up
    // (HandlesLeft), so the object gets one.
    void RegisterHandle(CBase* object) override;
    void UnregisterHandle(CBase* object);
    // A dying object: its class counts it no more, it is current no more and its number goes.
    void ObjectGone(CBase* object) override;
    // Gives the object a new handle, one never handed out, and sets it aside: the count stays, and passes over it
    // when it gets there. False (nothing changes) for 0, a number below the count (in use, or given to an object
    // before), one set aside already or one beyond MaxHandle.
    bool MoveHandle(CBase* object, uint32_t handle);
    // The count goes back to just after the highest live object it numbered; only the live objects' set-aside
    // numbers stay set aside.
    void CompactHandles();
    // The next object made gets the handle `next`. False (nothing changes) when the count is beyond it already,
    // `next` is set aside or beyond MaxHandle.
    bool SkipHandlesTo(uint32_t next);
    // The number the next object gets.
    uint32_t NextHandle() const { return nextHandle_; }
    // Whether a new object can have a number.
    bool HandlesLeft() const { return nextHandle_ <= MaxHandle; }
    // True, said once in the log until the next compaction, when no number is left: classes make no object then.
    bool NoteHandlesUsedUp() override;
    // The objects code from another machine made after its level's load, and what a match paid for made, that exist
    // now: counted as they are made (while IScriptRunner::MadeObjectsBound is not Uncounted) and forgotten as they go.
    size_t MadeAfterLoad() const { return madeAfterLoad_.size(); }
    // False, said once in the log until those objects are all gone, while such code runs past its level's load and
    // has as many of them as its bound: classes make no object for it then.
    bool MayMakeObject() override;
    // What such code is told when MayMakeObject last refused it ("scripts that came from another machine ...").
    std::string MadeObjectsRefusal() const;
    // The table's entries (at most TableHandles) and the live objects with later numbers: the memory handles take.
    size_t HandleTableSize() const { return handles_.size(); }
    size_t FarHandleCount() const { return farHandles_.size(); }
    // The numbers at or past the count that "setid" took, living objects' or not.
    size_t SetAsideHandleCount() const { return setAside_.size(); }

    CBase* GetRoot() const override { return root_; }
    CBase* GetCurrent() const { return current_; }
    // The current object's handle (0: none), which tells what a relative path was looked up from.
    uint32_t CurrentHandle() const { return current_ != nullptr ? current_->GetHandle() : 0; }
    void SetCurrent(CBase* object) { current_ = object; }
    void PushCurrent(CBase* object);
    void PopCurrent();
    void ResetCurrent();
    size_t SavedCurrentDepth() const { return saved_.size(); }

    // The class registry.
    void RegisterClass(std::string_view name, ClassInitFunc init, ClassFiniFunc fini, ClassFactoryFunc factory);
    // A second name of a registered class (`sameAs`), registered when it is first looked up, as a class of its own
    // that counts the objects of both: GetClass finds it then, and ClassCount counts it only from then on.
    void AddLateClass(std::string_view name, std::string_view sameAs, ClassInitFunc init, ClassFactoryFunc factory);
    CClassDescriptor* GetClass(std::string_view name);
    size_t ClassCount() const { return classes_.size(); }
    // Whether a registered class has a script command of that name: a word the dispatcher of object words would run
    // as an object's command ("/sys/netmgr.getplayername", or "getplayername" on the current object).
    bool IsClassCommandName(std::string_view name) const;

    // The template cache: the class each template script's header names.
    CClassDescriptor* FindTemplate(std::string_view name) const;
    void AddTemplate(std::string_view name, CClassDescriptor* descriptor);
    void ClearTemplates() { templates_.clear(); }

    // Timed scripts. The entry holds its own reference to the script, so clearing the object's events while
    // it is pending cannot free the text it will run. A pass runs only what was queued before it began: a script
    // that queues itself again at delay 0 runs once a call, not for ever inside one. What a pass queues waits
    // aside and joins the queue when the pass ends (a pass nested in a timed script's own frame takes it in
    // first), so a pass costs the same whether or not its scripts queue more. The due time is the delay in seconds
    // past the clock, a negative delay before it: an entry goes after every entry due at or before it and ahead of
    // those due later, whenever they were queued. A due script that the script runner leaves for the next frame
    // (IScriptRunner::WaitsForNextFrame: this machine's scripts once a match is spent) waits, in
    // the order it came, and runs first in a later pass, before anything else due. An entry is another machine's when
    // such code queued it or wrote its script, or another machine set off what queued it (SetOffByOtherMachine).
    void AddTimer(uint32_t handle, const CTclObjRef& script, int32_t delayMs);
    void UpdateTimers(float elapsedSeconds);
    void ClearTimers();
    void RemoveTimersOf(const CBase* object);
    // Takes away the timed scripts of that origin (queued by such code or written by it): when the match is left,
    // none of another machine's runs.
    void RemoveTimersBy(Origin origin);
    // While one lives, what is queued is queued for another machine, whoever wrote it and whoever's code runs: what a
    // timed script another machine queued queues in its turn, and what an event the host's message fired queues. What
    // such a machine multiplied of the level's own scripts is its own, and goes with the match.
    class SetOffByOtherMachine {
    public:
        explicit SetOffByOtherMachine(bool setOff = true);
        ~SetOffByOtherMachine();
        SetOffByOtherMachine(const SetOffByOtherMachine&) = delete;
        SetOffByOtherMachine& operator=(const SetOffByOtherMachine&) = delete;

    private:
        CObjManager* kernel_ = nullptr;
    };
    // Whether what runs now was set off by another machine (SetOffByOtherMachine).
    bool SetOffByOther() const { return setOffByOther_ > 0; }
    // Deletes every object that code of that origin made (CBase::MadeBy) and that is not the level's (BelongsToLevel
    // would say so of another machine's only because such code made it), below the level's managers too: when the
    // match is left, or a level another machine's code ran in ends, nothing it made stays beyond the level.
    void ReleaseObjectsMadeBy(Origin origin);

    // The running level's own objects, known by identity from the moment they exist: the object becomes the level's
    // (CBase::ClaimedByLevel) whatever it is named or wherever it moves afterwards, until the level ends. The kernel
    // claims what the level extent asks for as it comes into the tree (NoteAdded); the level manager claims what was
    // made for it before it existed.
    void ClaimForLevel(CBase* object, LevelClaim claim);
    // The level ends: every tree it claimed that still exists goes with its subtree, wherever it is and whatever it is
    // called now.
    void DeleteLevelTrees();
    // Nothing is the level's any more: the claims on what outlives it (the managers, until the game releases them)
    // end.
    void EndLevelClaims();
    // The handles of the objects claimed for the level, the dead ones' included until the claims end.
    const std::vector<uint32_t>& LevelClaims() const { return levelClaims_; }
    float TimerClock() const { return timerClock_; }
    size_t PendingTimers() const { return timers_.size() + queuedInPass_.size() + waitingForFrame_.size(); }

    // Called by a dying object: it must not stay current or on the stack of saved current objects.
    void ForgetObject(CBase* object);

    // A number that changes whenever what a path or a command name resolves to may have changed: an object
    // added to or taken from a parent, renamed or destroyed, a command registered or a class given a parent.
    // Whoever keeps a resolved object or command compares it with the number seen when resolving.
    uint64_t TreeGeneration() const { return treeGeneration_; }
    void NoteTreeChanged() override { ++treeGeneration_; }
    void NoteNamed(const CBase& parent, std::string_view name) override;
    void NoteAdded(const CBase& parent, CBase& child) override;

    // The paths that found nothing and wait (PathWait): each waits for the names along it under the objects its
    // look-up went through, and a note of one of those names under that object wakes it, whatever else is noted.
    size_t WaitingPaths() const { return liveWaits_; }
    // The entries the waiting paths keep, including those of paths woken or forgotten since: at most about twice
    // what the waiting ones need.
    size_t WaitEntries() const { return waitEntries_; }

private:
    struct TimerEntry {
        uint32_t handle;
        CTclObjRef script;
        Origin origin; // another machine's when such code queued it, set it off or wrote its script
    };
    struct QueuedTimer {
        float due;
        TimerEntry entry;
    };
    using ClassMap = PoolMap<std::string, std::unique_ptr<CClassDescriptor>, std::less<>>;
    using TemplateMap = PoolMap<std::string, CClassDescriptor*, std::less<>>;
    using FarHandleMap = PoolMap<uint32_t, CBase*>;
    using TimerQueue =
        std::multimap<float, TimerEntry, std::less<float>, PoolNodeAllocator<std::pair<const float, TimerEntry>>>;

    struct LateClass {
        std::string sameAs;
        ClassInitFunc init;
        ClassFactoryFunc factory;
    };

    CBase* root_ = nullptr;
    CBase* current_ = nullptr;
    std::vector<CBase*> saved_;
    ClassMap classes_;
    std::map<std::string, LateClass, std::less<>> lateClasses_;
    TemplateMap templates_;
    CBase* FarObject(uint32_t handle) const;
    // Puts the object in the table or the map under the number, which lies below the count.
    void Place(uint32_t handle, CBase* object);
    // The table covers every number below the count, up to TableHandles; the map holds the later ones.
    void FitTableToCount();
    // Moves the count over the set-aside numbers it has reached, and forgets those below it.
    void PassSetAside();
    // The entries queued during passes join the queue, in the order they were queued.
    void TakeInQueuedTimers();

    std::vector<CBase*> handles_; // index = handle, for the numbers below min(count, TableHandles)
    FarHandleMap farHandles_;     // the live objects with later numbers
    uint32_t nextHandle_ = 1;     // the count: the number the next object gets
    PoolSet<uint32_t> setAside_;  // numbers past the count that "setid" took
    bool handlesUsedUpNoted_ = false;
    std::unordered_set<const CBase*> madeAfterLoad_; // MadeAfterLoad's, alive
    bool madeObjectsNoted_ = false;
    uint64_t refusedBound_ = 0; // the bound MayMakeObject last refused at
    TimerQueue timers_;
    std::vector<QueuedTimer> queuedInPass_;  // queued while a pass runs, in order; they join timers_ after it
    std::deque<TimerEntry> waitingForFrame_; // due, but left for a later frame, in order
    float timerClock_ = 0.0f;
    int timerPasses_ = 0;               // passes in progress (a timed script may run a frame of its own)
    bool timerDeferralNoted_ = false;   // said once until the queue is cleared
    int setOffByOther_ = 0;             // SetOffByOtherMachine
    std::vector<uint32_t> levelClaims_; // the handles of what is claimed for the level, in the order claimed
    uint64_t treeGeneration_ = 1;

    // The waiting paths: under the key of a parent and a name, the paths that a note of that name there wakes. An
    // entry whose path has been woken, found or forgotten since (its stamp is not the path's) is dropped when its
    // key is noted, or by a sweep once such entries outnumber the others.
    friend class PathWait;
    struct WaitEntry {
        uint32_t waiter; // PathWait's place in waiters_
        uint32_t tag;
        uint64_t stamp;
    };
    static uint64_t WaitKey(uint32_t parent, std::string_view name);
    uint32_t EnterWaiter(PathWait* waiter);
    void LeaveWaiter(uint32_t id);
    // The keys of everything that could make the path find something (relative paths from `start`); calls
    // key(k) for each, and false when nothing along it could (a path too long or empty).
    template <class Key> bool ForEachWaitKey(std::string_view path, const CBase* start, Key key) const;
    void AddWaitEntry(uint64_t key, const WaitEntry& entry);
    void SweepWaitEntries();
    std::unordered_map<uint64_t, std::vector<WaitEntry>> waits_;
    std::vector<PathWait*> waiters_; // by place; null where free
    std::vector<uint32_t> freeWaiters_;
    uint64_t waitStamps_ = 0;
    size_t waitEntries_ = 0; // in waits_, current or not
    size_t liveEntries_ = 0; // of paths that wait now
    size_t liveWaits_ = 0;   // paths that wait now
    mutable uint64_t lookups_ = 0;
    CClassDescriptor* objClass_ = nullptr; // "cobj", looked up once
    bool objClassLooked_ = false;

    // In its slots for its whole life; declared last, so it leaves them before any member goes.
    core::ServiceAttachment<CObjManager> attached_{objManagerSlot, this};
    core::ServiceAttachment<IObjectTree> attachedTree_{objectTreeSlot, this};
};

// Paths that found nothing and are to be looked up again once they could find something: each waits, under a tag
// of its owner's, for an object of a name along it to come into or leave the children of the object the look-up
// reached there (or take or give up the name), and for a relative path, for another object to be current. Nothing
// else can make a path find something, so a waiting path costs a frame nothing until one of those happens, however
// many other names change meanwhile: a container's pending members and an offset link by name wait this way. Game
// thread only; the kernel that was there when the first path was added must outlive the wait or forget it first.
class PathWait {
public:
    PathWait() = default;
    ~PathWait();
    PathWait(const PathWait&) = delete;
    PathWait& operator=(const PathWait&) = delete;

    // The path found nothing just now (looked up with the kernel's current object): it waits under the tag, in
    // place of whatever waited under that tag before.
    void Add(std::string_view path, uint32_t tag);
    // The tag waits no more.
    void Remove(uint32_t tag);
    void Clear();
    // Calls each(tag) for every waiting path that may find something now, and forgets it: the caller looks it up
    // and adds it again when it still finds nothing.
    template <class Each> void TakeWoken(Each each) {
        WakeRelative();
        std::vector<uint32_t> woken;
        woken.swap(woken_);
        for (uint32_t tag : woken)
            each(tag);
    }
    // How many paths wait, woken or not.
    size_t Count() const { return waiting_.size() + woken_.size(); }

private:
    friend class CObjManager;
    struct Waiting {
        uint64_t stamp;
        uint32_t keys;
        bool relative;
        uint32_t start; // for a relative path, the current object's handle when it was looked up
    };
    CObjManager* Kernel() const;
    // A note of one of the path's keys: the tag is woken when the entry is its present one.
    void Wake(uint32_t tag, uint64_t stamp);
    bool Holds(uint32_t tag, uint64_t stamp) const;
    void Forget(std::unordered_map<uint32_t, Waiting>::iterator it);
    // Relative paths looked up from another object than the current one are woken.
    void WakeRelative();

    CObjManager* kernel_ = nullptr;
    uint32_t id_ = 0;
    std::unordered_map<uint32_t, Waiting> waiting_;
    // The tags of relative paths by the object they were looked up from.
    std::unordered_map<uint32_t, std::unordered_set<uint32_t>> relative_;
    std::vector<uint32_t> woken_;
};

// Whether the object is of the named class or derives from it; false for null, an unknown class or before the
// kernel exists.
bool IsOfClass(const CBase* object, std::string_view className);

// Whether the object is the level's own, which code from another machine may change (Mark::LevelObjects): it, or
// an object it lies below, is claimed by the level that runs now or ends with it (ILevelExtent), or was made by such
// code. What is the level's is known by the objects themselves, never by their names: a level's tree renamed, or an
// object of this machine's given the name a tree had, is what it was. Everything else outlives the level: the root, the
// engine's lasting managers, what this machine's scripts made elsewhere. What another machine names is found through
// core/namedobjects.h, which asks this.
bool BelongsToLevel(const CBase& object);

// Whether `object`, which had `handle`, is still alive: asked after running a script that may have deleted it (its
// own event, a command). Only the pointer's value is compared, nothing of the object is read, so it may be asked
// about one that is gone; handles are never handed out again, so a new object at the same address is not taken
// for it. An object made without a kernel (handle 0) is never deleted by a script.
inline bool IsAlive(const CBase* object, uint32_t handle) {
    CObjManager* kernel = GetObjManager();
    return object != nullptr && (handle == 0 || kernel == nullptr || kernel->GetObjectByHandle(handle) == object);
}

// The object a handle names as a T; null for handle 0, a stale handle, an object of another class, or before the
// kernel exists. The one way to turn a kept handle back into an object.
template <class T = CBase> T* Resolve(uint32_t handle) {
    CObjManager* kernel = GetObjManager();
    CBase* object = handle != 0 && kernel != nullptr ? kernel->GetObjectByHandle(handle) : nullptr;
    if constexpr (std::is_same_v<T, CBase>)
        return object;
    else
        return dynamic_cast<T*>(object);
}

} // namespace core
