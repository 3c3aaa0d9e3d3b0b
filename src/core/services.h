#pragma once
// How one part of the engine reaches another. There is one way for each of two needs.
//
// 1. The engine's singletons (the kernel and the Tcl manager, every manager under "/sys/", the scene root, the
//    level map, the water, the collision manager) are reached through process-wide pointers. Each area lists its
//    own in one small header, `<area>/services.h`: a `core::ServiceSlot` per object and a `GetXxx()` that reads
//    it. The object's constructor attaches itself to its slot and its destructor detaches it, so a pointer is
//    never left behind; callers check for null (the object may not exist yet, or not in a test or a tool).
//
// 2. Where an area must call one above it in the subsystem order (the core sending a script event over the
//    network, the game loop asking the world and the renderer for a frame, the message box drawn by the render
//    device), the lower area declares a small abstract interface and a slot for it in its own services.h; the
//    higher area's object implements the interface and attaches itself to that slot as well. Nothing else
//    crosses the order upwards, and no interface is made for a call that goes downwards: a higher area includes
//    the lower area's header and calls the class.
//
// Per-object interfaces that a class implements for the kernel or the draw passes (a scene object, a drawable
// of the frame) are not services: they are found on the object itself.
//
// Threads: slots are attached and detached on the game thread (at start-up, on level changes, at shutdown) and
// read from any thread. The window thread calls into a few managers; it holds ServiceLock() around each such
// call, and attaching and detaching take the same lock, so the window thread never reaches a manager that is
// being destroyed. Nothing may wait for another thread while holding it.
#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

namespace core {

// Held by the window thread around every call it makes into a manager; taken by every attach and detach.
std::recursive_mutex& ServiceLock();

// One process-wide pointer. An object attached while another is attached (a test's second file manager, a
// nested kernel) is current until it detaches; then the one before it is current again, in whatever order the
// objects go. Constant-initialised and trivially destroyed, so it may be used from static initialisation to
// static destruction.
template <class T> class ServiceSlot {
public:
    constexpr ServiceSlot() = default;
    ServiceSlot(const ServiceSlot&) = delete;
    ServiceSlot& operator=(const ServiceSlot&) = delete;

    T* Get() const noexcept { return current_.load(std::memory_order_acquire); }

    void Attach(T* object) {
        std::lock_guard lock(ServiceLock());
        if (count_ == stack_.size()) {
            // Deeper nesting than any use makes: the oldest is forgotten.
            for (size_t i = 1; i < count_; ++i)
                stack_[i - 1] = stack_[i];
            --count_;
        }
        stack_[count_++] = object;
        current_.store(object, std::memory_order_release);
    }

    void Detach(T* object) {
        std::lock_guard lock(ServiceLock());
        for (size_t i = count_; i-- > 0;) {
            if (stack_[i] != object)
                continue;
            for (size_t j = i + 1; j < count_; ++j)
                stack_[j - 1] = stack_[j];
            --count_;
            break;
        }
        current_.store(count_ > 0 ? stack_[count_ - 1] : nullptr, std::memory_order_release);
    }

private:
    std::atomic<T*> current_{nullptr};
    std::array<T*, 8> stack_{};
    size_t count_ = 0;
};

// Attaches an object to a slot for the attachment's lifetime: for interfaces that a member object implements
// and for tests that put a fake in place of a manager.
template <class T> class ServiceAttachment {
public:
    ServiceAttachment(ServiceSlot<T>& slot, T* object) : slot_(slot), object_(object) { slot_.Attach(object_); }
    ~ServiceAttachment() { slot_.Detach(object_); }
    ServiceAttachment(const ServiceAttachment&) = delete;
    ServiceAttachment& operator=(const ServiceAttachment&) = delete;

private:
    ServiceSlot<T>& slot_;
    T* object_;
};

class CObjManager;
class CTclManager;
class CPoolAllocator;
class INetworkSink;
class IEngineHooks;
class ILevelExtent;
class IObjectTree;
class IScriptRunner;
class LastingChanges;

inline ServiceSlot<CObjManager> objManagerSlot;
inline ServiceSlot<CTclManager> tclManagerSlot;
// The kernel and the interpreter as the rooms of the core below them see them (base.h, tclobjref.h), filled by the
// object manager and the Tcl manager.
inline ServiceSlot<IObjectTree> objectTreeSlot;
inline ServiceSlot<IScriptRunner> scriptRunnerSlot;
inline ServiceSlot<CPoolAllocator> poolAllocatorSlot;
// What code from another machine changed of what lasts, to put back (lastingchanges.h), filled by the Tcl manager.
inline ServiceSlot<LastingChanges> lastingChangesSlot;
// Filled by the network manager (interfaces.h).
inline ServiceSlot<INetworkSink> networkSinkSlot;
// Filled by the game manager (interfaces.h).
inline ServiceSlot<IEngineHooks> engineHooksSlot;
// Filled by the level manager (interfaces.h).
inline ServiceSlot<ILevelExtent> levelExtentSlot;

// The kernel's object manager (the tree, the classes, the handles, the timed scripts).
inline CObjManager* GetObjManager() {
    return objManagerSlot.Get();
}
inline CTclManager* GetTclManager() {
    return tclManagerSlot.Get();
}
inline IObjectTree* GetObjectTree() {
    return objectTreeSlot.Get();
}
inline IScriptRunner* GetScriptRunner() {
    return scriptRunnerSlot.Get();
}
// The small-block allocator, null before its construction and after its destruction.
inline CPoolAllocator* GetPoolAllocator() {
    return poolAllocatorSlot.Get();
}
inline INetworkSink* GetNetworkSink() {
    return networkSinkSlot.Get();
}
inline IEngineHooks* GetEngineHooks() {
    return engineHooksSlot.Get();
}
inline ILevelExtent* GetLevelExtent() {
    return levelExtentSlot.Get();
}

} // namespace core
