#include "core/objmanager.h"

#include <algorithm>
#include <iterator>

#include "core/base.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/services.h"
#include "core/tclobjref.h"

namespace core {
namespace {

// Calls fn for every non-empty component of the path, in order; stops when fn returns false.
template <class Fn> bool ForEachComponent(std::string_view path, Fn fn) {
    size_t pos = 0;
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > pos && !fn(path.substr(pos, end - pos),
                             end == path.size() || path.find_first_not_of('/', end) == std::string_view::npos))
            return false;
        pos = end + 1;
    }
    return true;
}

} // namespace

CObjManager::CObjManager() {
    handles_.reserve(ReservedHandles);
    handles_.push_back(nullptr);
    nextHandle_ = 1;
}

CObjManager::~CObjManager() {
    if (root_ != nullptr) {
        CBase* root = root_;
        delete root; // the whole tree; root_ and current_ are cleared as objects die
    }
    // Waits kept beyond the tree (by a controller instance still held) forget this kernel.
    for (PathWait* waiter : waiters_)
        if (waiter != nullptr) {
            waiter->waiting_.clear();
            waiter->relative_.clear();
            waiter->kernel_ = nullptr;
        }
    root_ = nullptr;
    current_ = nullptr;
    timers_.clear();
    queuedInPass_.clear();
    classes_.clear();
    handles_.clear();
    handles_.shrink_to_fit();
    farHandles_.clear();
    templates_.clear();
    saved_.clear();
}

void CObjManager::CreateRoot() {
    CClassDescriptor* base = GetClass("cbase");
    if (base == nullptr)
        return;
    root_ = base->CreateInstance();
    if (root_ == nullptr)
        return;
    root_->SetName("/");
    current_ = root_;
    ClearTimers();
}

CBase* CObjManager::Lookup(std::string_view path) const {
    ++lookups_;
    if (path.empty() || path.size() > MaxPathLength)
        return nullptr;
    CBase* node = path.front() == '/' ? root_ : current_;
    ForEachComponent(path, [&](std::string_view name, bool) {
        if (node == nullptr)
            return false;
        if (name == ".")
            return true;
        if (name == "..") {
            if (node != root_ && node->GetParent() != nullptr)
                node = node->GetParent();
            return true;
        }
        node = node->FindChild(name);
        return node != nullptr;
    });
    return node;
}

void CObjManager::NoteNamed(const CBase& parent, std::string_view name) {
    ++treeGeneration_;
    if (waits_.empty())
        return;
    auto it = waits_.find(WaitKey(parent.GetHandle(), name));
    if (it == waits_.end())
        return;
    // Waking changes no entry: the woken paths are added again by their owners, later.
    std::vector<WaitEntry> entries = std::move(it->second);
    waits_.erase(it);
    waitEntries_ -= entries.size();
    for (const WaitEntry& e : entries)
        if (PathWait* waiter = waiters_[e.waiter])
            waiter->Wake(e.tag, e.stamp);
}

// Two keys that hash alike only wake a path that then finds nothing new.
uint64_t CObjManager::WaitKey(uint32_t parent, std::string_view name) {
    uint64_t h = std::hash<std::string_view>()(name) ^ (uint64_t{parent} * 0x9E3779B97F4A7C15ull);
    h ^= h >> 31;
    return h * 0xBF58476D1CE4E5B9ull;
}

uint32_t CObjManager::EnterWaiter(PathWait* waiter) {
    if (!freeWaiters_.empty()) {
        const uint32_t id = freeWaiters_.back();
        freeWaiters_.pop_back();
        waiters_[id] = waiter;
        return id;
    }
    waiters_.push_back(waiter);
    return static_cast<uint32_t>(waiters_.size() - 1);
}

void CObjManager::LeaveWaiter(uint32_t id) {
    waiters_[id] = nullptr;
    freeWaiters_.push_back(id);
}

// Mirrors Lookup: a path can come to find something only where its look-up went. Below each object it reached it
// waits for the next name (an object of that name coming, or the one it found going); climbing out of an object
// it waits for that object's name under its parent (the object moving elsewhere).
template <class Key> bool CObjManager::ForEachWaitKey(std::string_view path, const CBase* start, Key key) const {
    if (path.empty() || path.size() > MaxPathLength)
        return false;
    const CBase* node = path.front() == '/' ? root_ : start;
    if (node == nullptr)
        return true;
    ForEachComponent(path, [&](std::string_view name, bool) {
        if (name == ".")
            return true;
        if (name == "..") {
            if (node != root_ && node->GetParent() != nullptr) {
                key(WaitKey(node->GetParent()->GetHandle(), node->GetName()));
                node = node->GetParent();
            }
            return true;
        }
        key(WaitKey(node->GetHandle(), name));
        node = node->FindChild(name);
        return node != nullptr;
    });
    return true;
}

void CObjManager::AddWaitEntry(uint64_t key, const WaitEntry& entry) {
    waits_[key].push_back(entry);
    ++waitEntries_;
}

void CObjManager::SweepWaitEntries() {
    for (auto it = waits_.begin(); it != waits_.end();) {
        std::erase_if(it->second, [&](const WaitEntry& e) {
            const PathWait* waiter = waiters_[e.waiter];
            return waiter == nullptr || !waiter->Holds(e.tag, e.stamp);
        });
        if (it->second.empty())
            it = waits_.erase(it);
        else
            ++it;
    }
    waitEntries_ = 0;
    for (const auto& [key, entries] : waits_)
        waitEntries_ += entries.size();
}

std::string CObjManager::CreationPath(std::string_view path) const {
    std::string full;
    if (path.empty() || path.front() != '/') {
        if (current_ == nullptr)
            return {};
        if (current_ != root_)
            full = current_->GetFullName();
    }
    ForEachComponent(path, [&](std::string_view name, bool) {
        full += '/';
        full.append(name);
        return true;
    });
    return full;
}

bool CObjManager::IsPlaceFor(const CClassDescriptor* descriptor, std::string_view path) const {
    return descriptor == nullptr || !descriptor->EngineKeepsOne() || CreationPath(path) == descriptor->EnginePlace();
}

CBase* CObjManager::CreateObject(CClassDescriptor* descriptor, std::string_view path) {
    if (descriptor == nullptr || path.empty() || path.size() > MaxPathLength)
        return nullptr;
    if (!IsPlaceFor(descriptor, path))
        return nullptr;
    CBase* node = path.front() == '/' ? root_ : current_;
    if (node == nullptr)
        return nullptr;
    std::string_view last;
    bool ok = ForEachComponent(path, [&](std::string_view name, bool isLast) {
        if (isLast) {
            last = name;
            return true;
        }
        CBase* child = node->FindChild(name);
        if (child == nullptr) {
            CClassDescriptor* base = GetClass("cbase");
            child = base ? base->CreateInstance() : nullptr;
            if (child == nullptr)
                return false;
            child->SetName(name);
            node->AddChild(child);
        }
        node = child;
        return true;
    });
    if (!ok || last.empty())
        return nullptr;
    if (node->FindChild(last) != nullptr)
        return nullptr;
    CBase* object = descriptor->CreateInstance();
    if (object == nullptr)
        return nullptr;
    object->SetName(last);
    if (!objClassLooked_) {
        objClass_ = GetClass("cobj");
        objClassLooked_ = true;
    }
    if (objClass_ != nullptr && descriptor->DerivesFrom(objClass_)) {
        if (ISceneObject* scene = object->AsSceneObject())
            scene->RecomputeSubtreeFlags();
    }
    node->AddChild(object);
    return object;
}

CBase* CObjManager::CreateByClassName(std::string_view className, std::string_view path) {
    CClassDescriptor* descriptor = GetClass(className);
    return descriptor ? CreateObject(descriptor, path) : nullptr;
}

bool CObjManager::DeleteObject(std::string_view path) {
    CBase* object = Lookup(path);
    if (object == nullptr || object == root_)
        return false;
    return ReleaseObject(object);
}

bool CObjManager::ReleaseObject(CBase* object) {
    if (object == nullptr)
        return false;
    if (CBase* parent = object->GetParent())
        parent->RemoveChild(object);
    object->BeforeDestroy();
    delete object;
    return true;
}

CBase* CObjManager::FarObject(uint32_t handle) const {
    if (farHandles_.empty())
        return nullptr;
    auto it = farHandles_.find(handle);
    return it != farHandles_.end() ? it->second : nullptr;
}

void CObjManager::FitTableToCount() {
    handles_.resize(std::min(nextHandle_, TableHandles), nullptr);
    // A number set aside by "setid" that the table now covers moves into it.
    while (!farHandles_.empty() && farHandles_.begin()->first < handles_.size()) {
        handles_[farHandles_.begin()->first] = farHandles_.begin()->second;
        farHandles_.erase(farHandles_.begin());
    }
}

void CObjManager::PassSetAside() {
    while (!setAside_.empty() && *setAside_.begin() <= nextHandle_) {
        if (*setAside_.begin() == nextHandle_)
            ++nextHandle_;
        setAside_.erase(setAside_.begin());
    }
}

void CObjManager::Place(uint32_t handle, CBase* object) {
    if (handle < handles_.size())
        handles_[handle] = object;
    else
        farHandles_[handle] = object;
    object->SetHandleField(handle);
}

void CObjManager::RegisterHandle(CBase* object) {
    if (!HandlesLeft()) {
        // Only an object made without its class (the kernel's classes refuse to make one now) gets here.
        object->SetHandleField(0);
        return;
    }
    const uint32_t handle = nextHandle_++;
    PassSetAside();
    FitTableToCount();
    Place(handle, object);
    if (const IScriptRunner* scripts = GetScriptRunner();
        scripts != nullptr && scripts->MadeObjectsBound() != IScriptRunner::Uncounted)
        madeAfterLoad_.insert(object);
}

void CObjManager::UnregisterHandle(CBase* object) {
    uint32_t h = object->GetHandle();
    if (h != 0 && h < handles_.size()) {
        if (handles_[h] == object)
            handles_[h] = nullptr;
    } else if (h != 0) {
        auto it = farHandles_.find(h);
        if (it != farHandles_.end() && it->second == object)
            farHandles_.erase(it);
    }
    object->SetHandleField(0);
}

void CObjManager::ObjectGone(CBase* object) {
    if (!madeAfterLoad_.empty() && madeAfterLoad_.erase(object) != 0 && madeAfterLoad_.empty())
        madeObjectsNoted_ = false;
    if (CClassDescriptor* descriptor = object->GetClassDescriptor())
        descriptor->RemoveInstance();
    ForgetObject(object);
    UnregisterHandle(object);
}

bool CObjManager::MoveHandle(CBase* object, uint32_t handle) {
    uint32_t old = object->GetHandle();
    if (handle == old)
        return true;
    if (handle == 0 || handle < nextHandle_ || handle > MaxHandle || setAside_.contains(handle))
        return false;
    // The object's old number is not given again either: it lies below the count or stays set aside. A claim of the
    // level's follows the object to its new number.
    if (object->ClaimedByLevel() != LevelClaim::None)
        std::replace(levelClaims_.begin(), levelClaims_.end(), old, handle);
    UnregisterHandle(object);
    setAside_.insert(handle);
    PassSetAside();
    FitTableToCount();
    Place(handle, object);
    // The paths waiting below the object wait under its old number: they look again, and wait under the new one.
    if (const CBase* parent = object->GetParent())
        NoteNamed(*parent, object->GetName());
    return true;
}

bool CObjManager::NoteHandlesUsedUp() {
    if (HandlesLeft())
        return false;
    if (!handlesUsedUpNoted_) {
        handlesUsedUpNoted_ = true;
        LogPrintf(LogLevel::Error,
                  "every object handle up to %u has been handed out: no object is made until the next level loads",
                  MaxHandle);
    }
    return true;
}

bool CObjManager::MayMakeObject() {
    const IScriptRunner* scripts = GetScriptRunner();
    if (scripts == nullptr || madeAfterLoad_.size() < scripts->MadeObjectsBound())
        return true;
    refusedBound_ = scripts->MadeObjectsBound();
    if (!madeObjectsNoted_) {
        madeObjectsNoted_ = true;
        LogPrintf(LogLevel::Warning, "no object made: %s (further ones are not logged)", MadeObjectsRefusal().c_str());
    }
    return false;
}

std::string CObjManager::MadeObjectsRefusal() const {
    return "scripts that came from another machine keep no more than " + std::to_string(refusedBound_) +
           " objects made after their level's load";
}

void CObjManager::CompactHandles() {
    // The count goes back to just after the highest live object it numbered; the live objects "setid" numbered
    // beyond it keep their numbers set aside, and the numbers of dead ones are free again.
    auto counted = farHandles_.lower_bound(nextHandle_);
    uint32_t highest = 0;
    if (counted != farHandles_.begin()) {
        highest = std::prev(counted)->first;
    } else {
        size_t n = handles_.size();
        while (n > 1 && handles_[n - 1] == nullptr)
            --n;
        highest = static_cast<uint32_t>(n - 1);
    }
    setAside_.clear();
    for (auto it = counted; it != farHandles_.end(); ++it)
        setAside_.insert(it->first);
    nextHandle_ = highest + 1;
    PassSetAside();
    FitTableToCount();
    handles_.shrink_to_fit();
    handlesUsedUpNoted_ = false;
}

bool CObjManager::SkipHandlesTo(uint32_t next) {
    if (next < nextHandle_ || next > MaxHandle || setAside_.contains(next))
        return false;
    nextHandle_ = next;
    PassSetAside();
    FitTableToCount();
    return true;
}

void CObjManager::PushCurrent(CBase* object) {
    saved_.push_back(current_);
    current_ = object;
}

void CObjManager::PopCurrent() {
    if (saved_.empty())
        return;
    current_ = saved_.back();
    saved_.pop_back();
}

void CObjManager::ResetCurrent() {
    saved_.clear();
    current_ = root_;
}

void CObjManager::ForgetObject(CBase* object) {
    NoteTreeChanged();
    CBase* fallback = object == root_ ? nullptr : root_;
    if (object == root_)
        root_ = nullptr;
    if (current_ == object)
        current_ = fallback;
    std::replace(saved_.begin(), saved_.end(), object, fallback);
}

void CObjManager::RegisterClass(std::string_view name, ClassInitFunc init, ClassFiniFunc fini,
                                ClassFactoryFunc factory) {
    auto descriptor = std::make_unique<CClassDescriptor>(name, this);
    CClassDescriptor* d = descriptor.get();
    // Inserted before its init runs would let a class find itself as parent; the init runs first, as the
    // registration order promises that every parent is already known.
    d->SetCallbacks(init, fini, factory, this);
    if (classes_.find(name) == classes_.end())
        classes_.emplace(std::string(name), std::move(descriptor));
}

void CObjManager::AddLateClass(std::string_view name, std::string_view sameAs, ClassInitFunc init,
                               ClassFactoryFunc factory) {
    lateClasses_.insert_or_assign(std::string(name), LateClass{std::string(sameAs), init, factory});
}

CClassDescriptor* CObjManager::GetClass(std::string_view name) {
    auto it = classes_.find(name);
    if (it != classes_.end())
        return it->second.get();
    auto late = lateClasses_.find(name);
    if (late == lateClasses_.end() || late->second.init == nullptr)
        return nullptr;
    auto descriptor = std::make_unique<CClassDescriptor>(name, this);
    CClassDescriptor* d = descriptor.get();
    d->SetCallbacks(late->second.init, DoNothing, late->second.factory, this);
    // The one object the engine keeps of the class may have either name.
    CClassDescriptor* same = GetClass(late->second.sameAs);
    if (same != nullptr && same->EngineKeepsOne()) {
        d->SetEngineKeepsOne(same->EnginePlace(), same);
        same->SetEngineKeepsOne(same->EnginePlace(), d);
    }
    classes_.emplace(std::string(name), std::move(descriptor));
    return d;
}

bool CObjManager::IsClassCommandName(std::string_view name) const {
    for (const auto& [className, descriptor] : classes_)
        if (descriptor->FindCommand(name) != nullptr)
            return true;
    return false;
}

CClassDescriptor* CObjManager::FindTemplate(std::string_view name) const {
    auto it = templates_.find(name);
    return it != templates_.end() ? it->second : nullptr;
}

void CObjManager::AddTemplate(std::string_view name, CClassDescriptor* descriptor) {
    if (templates_.find(name) == templates_.end())
        templates_.emplace(std::string(name), descriptor);
}

void CObjManager::AddTimer(uint32_t handle, const CTclObjRef& script, int32_t delayMs) {
    // Milliseconds to seconds by division, so a whole number of milliseconds such as 1500 lands exactly on 1.5. A
    // negative delay is due before now: it goes ahead of the entries due later than it, older ones included, which is
    // how scripts put one event before others of the same frame.
    const float due = static_cast<float>(delayMs) / 1000.0f + timerClock_;
    const Origin origin =
        script.GetOrigin() == Origin::OtherMachine || setOffByOther_ > 0 ? Origin::OtherMachine : RunningOrigin();
    if (timerPasses_ > 0) {
        // The running pass never sees it: it waits for the next call, whatever its due time, so the pass ends.
        if (due <= timerClock_ && !timerDeferralNoted_) {
            timerDeferralNoted_ = true;
            LogWrite(LogLevel::Info, "CObjManager::UpdateTimers(): a timed script queued another one already due; "
                                     "it runs in the next frame");
        }
        queuedInPass_.push_back(QueuedTimer{due, TimerEntry{handle, script, origin}});
        return;
    }
    // A multimap inserts after the entries with an equal key, so equal due times run in the order added.
    timers_.emplace(due, TimerEntry{handle, script, origin});
}

void CObjManager::TakeInQueuedTimers() {
    // Each was queued after everything already in the queue, so it goes after the entries of its due time.
    for (QueuedTimer& queued : queuedInPass_)
        timers_.emplace(queued.due, std::move(queued.entry));
    queuedInPass_.clear();
}

void CObjManager::UpdateTimers(float elapsedSeconds) {
    // A pass run from a timed script's own frame is a later call for what the outer pass queued before it.
    TakeInQueuedTimers();
    IScriptRunner* scripts = GetScriptRunner();
    ++timerPasses_;
    // What waited for a later frame runs first, unless it waits again.
    while (!waitingForFrame_.empty() && scripts != nullptr &&
           !scripts->WaitsForNextFrame(waitingForFrame_.front().script)) {
        const TimerEntry entry = std::move(waitingForFrame_.front());
        waitingForFrame_.pop_front();
        if (CBase* object = GetObjectByHandle(entry.handle)) {
            SetOffByOtherMachine setOff(entry.origin == Origin::OtherMachine);
            scripts->RunKeptScript(object, entry.script);
        }
    }
    if (timers_.empty()) {
        if (--timerPasses_ == 0)
            TakeInQueuedTimers();
        if (timers_.empty() && queuedInPass_.empty())
            timerClock_ = 0.0f;
        return;
    }
    timerClock_ += elapsedSeconds;
    for (;;) {
        auto due = timers_.begin();
        if (due == timers_.end() || due->first > timerClock_)
            break;
        CBase* object = GetObjectByHandle(due->second.handle);
        TimerEntry entry = std::move(due->second);
        timers_.erase(due);
        if (object == nullptr || scripts == nullptr)
            continue;
        if (scripts->WaitsForNextFrame(entry.script)) {
            waitingForFrame_.push_back(std::move(entry));
        } else {
            // What another machine queued queues for it in its turn.
            SetOffByOtherMachine setOff(entry.origin == Origin::OtherMachine);
            scripts->RunKeptScript(object, entry.script);
        }
    }
    // What this pass queued stays aside while an outer pass goes on, so that pass does not run it either.
    if (--timerPasses_ == 0)
        TakeInQueuedTimers();
    if (timers_.empty() && queuedInPass_.empty())
        timerClock_ = 0.0f;
}

void CObjManager::ClearTimers() {
    timers_.clear();
    queuedInPass_.clear();
    waitingForFrame_.clear();
    timerClock_ = 0.0f;
    timerDeferralNoted_ = false;
}

void CObjManager::RemoveTimersOf(const CBase* object) {
    uint32_t handle = object->GetHandle();
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->second.handle == handle)
            it = timers_.erase(it);
        else
            ++it;
    }
    std::erase_if(queuedInPass_, [handle](const QueuedTimer& queued) { return queued.entry.handle == handle; });
    std::erase_if(waitingForFrame_, [handle](const TimerEntry& entry) { return entry.handle == handle; });
}

void CObjManager::RemoveTimersBy(Origin origin) {
    std::erase_if(timers_, [origin](const auto& entry) { return entry.second.origin == origin; });
    std::erase_if(queuedInPass_, [origin](const QueuedTimer& queued) { return queued.entry.origin == origin; });
    std::erase_if(waitingForFrame_, [origin](const TimerEntry& entry) { return entry.origin == origin; });
}

CObjManager::SetOffByOtherMachine::SetOffByOtherMachine(bool setOff) {
    if (!setOff)
        return;
    kernel_ = GetObjManager();
    if (kernel_ != nullptr)
        ++kernel_->setOffByOther_;
}

CObjManager::SetOffByOtherMachine::~SetOffByOtherMachine() {
    if (kernel_ != nullptr && GetObjManager() == kernel_)
        --kernel_->setOffByOther_;
}

void CObjManager::ReleaseObjectsMadeBy(Origin origin) {
    if (root_ == nullptr)
        return;
    const ILevelExtent* level = GetLevelExtent();
    std::vector<uint32_t> made;
    std::vector<const CBase*> pending{root_};
    while (!pending.empty()) {
        const CBase* object = pending.back();
        pending.pop_back();
        // The level's trees and what ends with it are its to end; a manager made anew for each level outlives the
        // match and the level, and what such code hung below it goes.
        if (level != nullptr && (object->ClaimedByLevel() == LevelClaim::Tree || level->EndsWithLevel(*object)))
            continue;
        if (object->MadeBy() == origin && object != root_ && object->ClaimedByLevel() != LevelClaim::Manager) {
            made.push_back(object->GetHandle());
            continue;
        }
        for (const CBase* child : object->GetChildren())
            pending.push_back(child);
    }
    for (uint32_t handle : made)
        if (CBase* object = GetObjectByHandle(handle))
            ReleaseObject(object);
}

void CObjManager::ClaimForLevel(CBase* object, LevelClaim claim) {
    if (object == nullptr || object == root_ || claim == LevelClaim::None || object->ClaimedByLevel() == claim)
        return;
    if (object->ClaimedByLevel() == LevelClaim::None)
        levelClaims_.push_back(object->GetHandle());
    object->SetLevelClaim(claim);
}

void CObjManager::DeleteLevelTrees() {
    // By handle: a tree's "setid" moved its entry along (MoveHandle), and one that went with another tree, or whose
    // number a compaction gave to a new object, is passed over.
    std::vector<uint32_t> claims;
    claims.swap(levelClaims_);
    for (uint32_t handle : claims) {
        CBase* object = GetObjectByHandle(handle);
        if (object == nullptr)
            continue;
        if (object->ClaimedByLevel() == LevelClaim::Tree)
            ReleaseObject(object);
        else if (object->ClaimedByLevel() == LevelClaim::Manager)
            levelClaims_.push_back(handle);
    }
}

void CObjManager::EndLevelClaims() {
    for (uint32_t handle : levelClaims_)
        if (CBase* object = GetObjectByHandle(handle))
            object->SetLevelClaim(LevelClaim::None);
    levelClaims_.clear();
}

void CObjManager::NoteAdded(const CBase& parent, CBase& child) {
    NoteNamed(parent, child.GetName());
    if (const ILevelExtent* level = GetLevelExtent(); level != nullptr && child.ClaimedByLevel() == LevelClaim::None)
        ClaimForLevel(&child, level->ClaimFor(parent, child));
}

PathWait::~PathWait() {
    Clear();
    if (CObjManager* kernel = Kernel())
        kernel->LeaveWaiter(id_);
}

CObjManager* PathWait::Kernel() const {
    // A kernel that went first has forgotten this wait (kernel_ is null then).
    return kernel_ != nullptr && GetObjManager() == kernel_ ? kernel_ : nullptr;
}

void PathWait::Add(std::string_view path, uint32_t tag) {
    Remove(tag);
    CObjManager* kernel = GetObjManager();
    if (kernel == nullptr)
        return;
    if (kernel_ == nullptr) {
        kernel_ = kernel;
        id_ = kernel->EnterWaiter(this);
    } else if (kernel_ != kernel) {
        return;
    }
    const bool relative = !path.empty() && path.front() != '/';
    Waiting w{++kernel->waitStamps_, 0, relative, relative ? kernel->CurrentHandle() : 0};
    // Keys repeat where a path names the same object twice; each wakes the path once at most.
    std::vector<uint64_t> keys;
    if (!kernel->ForEachWaitKey(path, kernel->GetCurrent(), [&](uint64_t key) {
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(key);
        }))
        return; // nothing can make it find something
    for (uint64_t key : keys)
        kernel->AddWaitEntry(key, CObjManager::WaitEntry{id_, tag, w.stamp});
    w.keys = static_cast<uint32_t>(keys.size());
    kernel->liveEntries_ += w.keys;
    ++kernel->liveWaits_;
    waiting_.emplace(tag, w);
    if (relative)
        relative_[w.start].insert(tag);
    if (kernel->waitEntries_ > 2 * kernel->liveEntries_ + 4096)
        kernel->SweepWaitEntries();
}

void PathWait::Forget(std::unordered_map<uint32_t, Waiting>::iterator it) {
    if (CObjManager* kernel = Kernel()) {
        kernel->liveEntries_ -= it->second.keys;
        --kernel->liveWaits_;
    }
    if (it->second.relative) {
        auto group = relative_.find(it->second.start);
        if (group != relative_.end()) {
            group->second.erase(it->first);
            if (group->second.empty())
                relative_.erase(group);
        }
    }
    waiting_.erase(it);
}

void PathWait::Remove(uint32_t tag) {
    if (auto it = waiting_.find(tag); it != waiting_.end())
        Forget(it);
    std::erase(woken_, tag);
}

void PathWait::Clear() {
    while (!waiting_.empty())
        Forget(waiting_.begin());
    woken_.clear();
}

void PathWait::Wake(uint32_t tag, uint64_t stamp) {
    auto it = waiting_.find(tag);
    if (it == waiting_.end() || it->second.stamp != stamp)
        return;
    Forget(it);
    woken_.push_back(tag);
}

bool PathWait::Holds(uint32_t tag, uint64_t stamp) const {
    auto it = waiting_.find(tag);
    return it != waiting_.end() && it->second.stamp == stamp;
}

void PathWait::WakeRelative() {
    if (relative_.empty())
        return;
    CObjManager* kernel = Kernel();
    const uint32_t current = kernel != nullptr ? kernel->CurrentHandle() : 0;
    std::vector<uint32_t> tags;
    for (auto group = relative_.begin(); group != relative_.end();) {
        if (group->first == current) {
            ++group;
            continue;
        }
        tags.insert(tags.end(), group->second.begin(), group->second.end());
        group = relative_.erase(group);
    }
    for (uint32_t tag : tags) {
        auto it = waiting_.find(tag);
        if (it == waiting_.end())
            continue;
        if (kernel != nullptr) {
            kernel->liveEntries_ -= it->second.keys;
            --kernel->liveWaits_;
        }
        waiting_.erase(it);
        woken_.push_back(tag);
    }
}

bool BelongsToLevel(const CBase& object) {
    const ILevelExtent* level = GetLevelExtent();
    for (const CBase* o = &object; o != nullptr; o = o->GetParent())
        if (o->MadeBy() == Origin::OtherMachine ||
            (level != nullptr && (o->ClaimedByLevel() != LevelClaim::None || level->EndsWithLevel(*o))))
            return true;
    return false;
}

bool IsOfClass(const CBase* object, std::string_view className) {
    CObjManager* kernel = GetObjManager();
    const CClassDescriptor* d = kernel != nullptr ? kernel->GetClass(className) : nullptr;
    return object != nullptr && d != nullptr && object->IsA(d);
}

} // namespace core
