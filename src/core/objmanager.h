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
// A handle is an index into the handle table, with 0 meaning none. Destroying an object empties its slot for
// good: that is what makes a stale handle resolve to nothing rather than to some newer object. CompactHandles
// is the single exception; it gives back the numbers of the empty slots at the end of the table.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/classdescriptor.h"
#include "core/poolallocator.h"
#include "core/services.h"
#include "core/tclobjref.h"

namespace core {

class CBase;

class CObjManager {
public:
    static constexpr size_t MaxPathLength = 255;
    static constexpr size_t ReservedHandles = 32768;
    // The highest handle a script or a peer may ask for ("setid", a client following its host's handles): the
    // table then grows to at most 8 MB. Objects made one after another may go beyond it; none is asked to.
    static constexpr uint32_t MaxHandle = (1u << 20) - 1;

    CObjManager();
    ~CObjManager();
    CObjManager(const CObjManager&) = delete;
    CObjManager& operator=(const CObjManager&) = delete;

    // Creates the root "/" (a plain "cbase" object), makes it current and clears the timer queue.
    void CreateRoot();

    CBase* Lookup(std::string_view path) const;
    // Creates the object at the path, with plain "cbase" nodes for missing intermediate components. Null when
    // the last component exists already, the path is empty, or the class is abstract. Not initialised.
    CBase* CreateObject(CClassDescriptor* descriptor, std::string_view path);
    CBase* CreateByClassName(std::string_view className, std::string_view path);
    // False when nothing is found at the path, or the path names the root (which only the kernel destroys).
    bool DeleteObject(std::string_view path);
    // Detaches the object from its parent and destroys it with its subtree.
    bool ReleaseObject(CBase* object);

    CBase* GetObjectByHandle(uint32_t handle) const { return handle < handles_.size() ? handles_[handle] : nullptr; }
    void RegisterHandle(CBase* object);
    void UnregisterHandle(CBase* object);
    // Gives the object a new handle, moving its table slot. False (nothing changes) for 0, a number in use or
    // one beyond MaxHandle and the table.
    bool MoveHandle(CBase* object, uint32_t handle);
    void CompactHandles();
    // The next object made gets the handle `next`: the table grows with empty slots up to it. False (nothing
    // changes) when the table already reaches it or `next` is beyond MaxHandle.
    bool SkipHandlesTo(uint32_t next);
    size_t HandleTableSize() const { return handles_.size(); }

    CBase* GetRoot() const { return root_; }
    CBase* GetCurrent() const { return current_; }
    void SetCurrent(CBase* object) { current_ = object; }
    void PushCurrent(CBase* object);
    void PopCurrent();
    void ResetCurrent();
    size_t SavedCurrentDepth() const { return saved_.size(); }

    // The class registry.
    void RegisterClass(std::string_view name, ClassInitFunc init, ClassFiniFunc fini, ClassFactoryFunc factory);
    CClassDescriptor* GetClass(std::string_view name);
    size_t ClassCount() const { return classes_.size(); }

    // The template cache: the class each template script's header names.
    CClassDescriptor* FindTemplate(std::string_view name) const;
    void AddTemplate(std::string_view name, CClassDescriptor* descriptor);
    void ClearTemplates() { templates_.clear(); }

    // Timed scripts. The entry holds its own reference to the script, so clearing the object's events while
    // it is pending cannot free the text it will run. A pass runs only what was queued before it began: a script
    // that queues itself again at delay 0 runs once a call, not for ever inside one.
    void AddTimer(uint32_t handle, const CTclObjRef& script, int32_t delayMs);
    void UpdateTimers(float elapsedSeconds);
    void ClearTimers();
    void RemoveTimersOf(const CBase* object);
    float TimerClock() const { return timerClock_; }
    size_t PendingTimers() const { return timers_.size(); }

    // Called by a dying object: it must not stay current or on the stack of saved current objects.
    void ForgetObject(CBase* object);

    // A number that changes whenever what a path or a command name resolves to may have changed: an object
    // added to or taken from a parent, renamed or destroyed, a command registered or a class given a parent.
    // Whoever keeps a resolved object or command compares it with the number seen when resolving.
    uint64_t TreeGeneration() const { return treeGeneration_; }
    void NoteTreeChanged() { ++treeGeneration_; }

private:
    struct TimerEntry {
        uint32_t handle;
        CTclObjRef script;
        uint64_t serial; // order of queueing, to tell what a pass found from what it queued itself
    };
    using ClassMap = PoolMap<std::string, std::unique_ptr<CClassDescriptor>, std::less<>>;
    using TemplateMap = PoolMap<std::string, CClassDescriptor*, std::less<>>;
    using TimerQueue =
        std::multimap<float, TimerEntry, std::less<float>, PoolNodeAllocator<std::pair<const float, TimerEntry>>>;

    CBase* root_ = nullptr;
    CBase* current_ = nullptr;
    std::vector<CBase*> saved_;
    ClassMap classes_;
    TemplateMap templates_;
    std::vector<CBase*> handles_;
    TimerQueue timers_;
    float timerClock_ = 0.0f;
    uint64_t nextTimerSerial_ = 0;
    int timerPasses_ = 0;          // passes in progress (a timed script may run a frame of its own)
    bool timerDeferralNoted_ = false; // said once until the queue is cleared
    uint64_t treeGeneration_ = 1;
    CClassDescriptor* objClass_ = nullptr; // "cobj", looked up once
    bool objClassLooked_ = false;

    // In its slot for its whole life; declared last, so it leaves it before any member goes.
    core::ServiceAttachment<CObjManager> attached_{objManagerSlot, this};
};

// Whether the object is of the named class or derives from it; false for null, an unknown class or before the
// kernel exists.
bool IsOfClass(const CBase* object, std::string_view className);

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
