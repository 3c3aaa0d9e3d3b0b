/*
 * Builds pools of scene objects from templates below "/heap2" and lends the objects out. AddEntry
 * makes a pool's members and parks them; a take moves one below a parent, wakes it and lists it in
 * active_; a release drops that record and moves the object back to its pool. Update counts down
 * lifetimes, pre-exits and queued takes. Many of these steps run scripts that may delete or move
 * objects, so the code holds handles across them and resolves them again afterwards instead of
 * trusting a pointer.
 */
#include "world/heapmgr.h"

#include <cstdio>
#include <vector>

#include "core/classdescriptor.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "game/services.h"
#include "world/interfaces.h"
#include "world/obj.h"
#include "world/scene.h"
#include "world/services.h"

namespace world {
namespace {

constexpr const char* HeapPath = "/heap2";

core::CObjManager* Kernel() {
    return core::GetObjManager();
}

// A pool's name is one plain name below "/heap2": anything else would reach other parts of the tree.
bool PlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos;
}

// The index is padded to at least three digits, not cut to three: pool "fx" gives "fx_h007" for 7
// and "fx_h1000" for 1000. The buffer holds any int32_t, at most 11 characters after "_h" plus the
// terminator.
std::string MemberName(std::string_view pool, int32_t index) {
    char number[16];
    std::snprintf(number, sizeof number, "_h%03d", index);
    return std::string(pool) + number;
}

// "template TEMPLATE NAME" with both names as list elements, so that no name is ever read as script text.
bool EvalTemplate(std::string_view templateName, const std::string& objectName) {
    core::CTclManager* tcl = core::GetTclManager();
    if (tcl == nullptr || !tcl->HasInterpreter())
        return false;
    Tcl_Obj* words[3] = {Tcl_NewStringObj("template", -1),
                         Tcl_NewStringObj(templateName.data(), static_cast<int>(templateName.size())),
                         Tcl_NewStringObj(objectName.data(), static_cast<int>(objectName.size()))};
    core::CTclObjRef command(Tcl_NewListObj(3, words));
    return tcl->EvalScript(&command, 0);
}

void SwitchCollision(CObj& object, bool on) {
    if (IObjectCollision* collision = GetObjectCollision())
        collision->SetCollision(object, on, false);
}

// `bit` is a mask, not a bit number: flags 5 with mask 4 switched off gives 1. The casts are there
// because the operators work on int.
void SetBit(uint8_t& flags, uint8_t bit, bool on) {
    flags = on ? static_cast<uint8_t>(flags | bit) : static_cast<uint8_t>(flags & ~bit);
}

// A snapshot for walks that run scripts or move children, where iterating the live child list
// would break. A handle in it may no longer resolve by the time it is used.
std::vector<uint32_t> ChildHandles(const core::CBase& object) {
    std::vector<uint32_t> handles;
    handles.reserve(object.GetChildren().size());
    for (const core::CBase* child : object.GetChildren())
        handles.push_back(child->GetHandle());
    return handles;
}

// Runs with the object current and puts the previous current object back, even when the object dies meanwhile.
class CurrentObject {
public:
    explicit CurrentObject(core::CBase* object) : kernel_(Kernel()) {
        // The destructor pops exactly when this pushed, since both test the same stored kernel
        // pointer.
        if (kernel_ != nullptr)
            kernel_->PushCurrent(object);
    }
    ~CurrentObject() {
        if (kernel_ != nullptr)
            kernel_->PopCurrent();
    }
    // A copy would pop a second time for a single push.
    CurrentObject(const CurrentObject&) = delete;
    CurrentObject& operator=(const CurrentObject&) = delete;

private:
    core::CObjManager* kernel_;
};

} // namespace

// Marks or clears Parked on the object and its whole subtree. Nodes that are no scene objects
// carry no flag themselves, but the walk still goes through them to their children.
void SetPooledFlag(core::CBase* object, bool on) {
    if (object == nullptr)
        return;
    for (core::CBase* child : object->GetChildren())
        SetPooledFlag(child, on);
    if (CObj* obj = AsObj(object))
        SetBit(obj->objectFlags, objflag::Parked, on);
}

CHeapMgr::CHeapMgr() {
    HoldForEngine();
    HeapDirectory();
}

CHeapMgr::~CHeapMgr() {
    DeleteAllEntries();
}

// The directory is remembered by handle, so that one deleted meanwhile is noticed and then looked
// up or created anew. Null only without a kernel or when the creation fails.
core::CBase* CHeapMgr::HeapDirectory() {
    if (core::CBase* directory = core::Resolve(heapDirectory_))
        return directory;
    core::CObjManager* kernel = Kernel();
    if (kernel == nullptr)
        return nullptr;
    core::CBase* directory = kernel->Lookup(HeapPath);
    if (directory == nullptr)
        directory = kernel->CreateByClassName("cbase", HeapPath);
    heapDirectory_ = directory != nullptr ? directory->GetHandle() : 0;
    return directory;
}

CHeapEntry* CHeapMgr::GetEntry(uint32_t handle) const {
    return core::Resolve<CHeapEntry>(handle);
}

// 0 stands for no pool: the name is not plain, nothing has it, or what has it is not a CHeapEntry.
uint32_t CHeapMgr::GetEntryHandle(std::string_view name) {
    core::CBase* directory = HeapDirectory();
    if (directory == nullptr || !PlainName(name))
        return 0;
    auto* entry = dynamic_cast<CHeapEntry*>(directory->FindChild(name));
    return entry != nullptr ? entry->GetHandle() : 0;
}

// Only members waiting in the pool are its children. One that is out stays where it is, and
// ReturnToPool releases it when it finds the pool gone.
void CHeapMgr::DeleteEntry(std::string_view name) {
    core::CBase* directory = HeapDirectory();
    if (directory == nullptr || !PlainName(name))
        return;
    if (auto* entry = dynamic_cast<CHeapEntry*>(directory->FindChild(name)))
        Kernel()->ReleaseObject(entry);
}

// Replaces any pool of the same name. Member 0 is built first and decides: if its template fails,
// the pool is deleted again. Its "heap_load" may then set the pool's times, and only after that
// are members 1 to count - 1 built and all of them parked. A false result can therefore still
// leave a usable pool, when the budget ran out.
bool CHeapMgr::AddEntry(std::string_view templateName, std::string_view name, int32_t count, float lifetime,
                        float preexit) {
    if (!PlainName(name)) {
        core::LogPrintf(core::LogLevel::Warning, "CHeapMgr::AddEntry(): '%s' is no pool name",
                        core::LogExcerpt(name).c_str());
        return false;
    }
    core::CBase* directory = HeapDirectory();
    if (directory == nullptr || CHeapEntry::Descriptor == nullptr)
        return false;
    uint32_t entryHandle = 0;
    {
        CurrentObject inDirectory(directory);
        DeleteEntry(name);
        auto* entry = dynamic_cast<CHeapEntry*>(Kernel()->CreateObject(CHeapEntry::Descriptor, name));
        if (entry == nullptr)
            return false;
        entry->count = count;
        entry->lifetime = lifetime;
        entry->preexit = preexit;
        entryHandle = entry->GetHandle();
        bool built;
        {
            // The pool is current while the template runs, so that the member's plain name is
            // created below it.
            CurrentObject inEntry(entry);
            built = EvalTemplate(templateName, MemberName(name, 0));
        }
        if (!built) {
            DeleteEntry(name);
            return false;
        }
    }
    // From here on every script may change the tree: the pool is looked up again after each.
    CHeapEntry* entry = GetEntry(entryHandle);
    if (entry == nullptr)
        return false;
    // Cleared right before "heap_load", so that only a SetEntryTimes call made from here on
    // changes this pool, not one left over from an earlier pool.
    overrideSet_ = false;
    if (!entry->GetChildren().empty()) {
        core::CBase* first = entry->GetChildren().front();
        CurrentObject current(first);
        first->FireEvent("heap_load");
    }
    if ((entry = GetEntry(entryHandle)) == nullptr)
        return false;
    if (overrideSet_) {
        entry->lifetime = overrideLifetime_;
        entry->preexit = overridePreexit_;
    }
    const CObj* first = entry->GetChildren().empty() ? nullptr : AsObj(entry->GetChildren().front());
    // Read before the loop below parks the members and clears CollisionOn. Activate later gives
    // this one answer to every member taken, whatever the other members' own flags were.
    entry->collisionOn = first != nullptr && (first->objectFlags & objflag::CollisionOn) != 0 &&
                         (first->objectFlags & objflag::Parked) == 0;
    // The count is the script's: code from another machine builds members only while its budget lasts, and then
    // the command fails with the members made so far parked as every member is.
    core::ScriptBudget budget(1);
    bool spent = false;
    for (int32_t i = 1; i < count; ++i) {
        if ((spent = budget.Spent()))
            break;
        CurrentObject inEntry(entry);
        EvalTemplate(templateName, MemberName(name, i)); // a member that cannot be built is left out
        if ((entry = GetEntry(entryHandle)) == nullptr)
            return false;
    }
    // HeapRoot marks the member itself and never its parts; the take and release checks rely on it
    // to tell a pooled object from a piece of one.
    for (core::CBase* child : entry->GetChildren()) {
        CObj* member = AsObj(child);
        if (member == nullptr)
            continue;
        member->objectFlags |= objflag::HeapRoot;
        for (core::CBase* part : member->GetChildren())
            SetPooledFlag(part, true);
        SetBit(member->objectFlags, objflag::CollisionOn, false);
        member->objectFlags |= objflag::Parked;
        SwitchCollision(*member, false);
        member->UpdateBoundingSphere();
    }
    return !spent;
}

namespace {

// A take's script, none for an empty text.
core::CTclObjRef TakeScript(std::string_view text) {
    return text.empty() ? core::CTclObjRef() : core::CTclObjRef::FromText(text);
}

} // namespace

CObj* CHeapMgr::Take(uint32_t entryHandle, core::CBase* parent, const math::Vec3& position, const math::Quat& rotation,
                     std::string_view script) {
    return TakeScripted(entryHandle, parent, position, rotation, TakeScript(script));
}

// Takes the pool's first waiting member. An empty pool gives null; no further member is built to
// meet the demand.
CObj* CHeapMgr::TakeScripted(uint32_t entryHandle, core::CBase* parent, const math::Vec3& position,
                             const math::Quat& rotation, const core::CTclObjRef& script) {
    CHeapEntry* entry = GetEntry(entryHandle);
    if (entry == nullptr || parent == nullptr || entry->GetChildren().empty())
        return nullptr;
    CObj* object = AsObj(entry->GetChildren().front());
    if (object == nullptr)
        return nullptr; // only scene objects can be placed
    CurrentObject inDirectory(HeapDirectory());
    entry->RemoveChild(object);
    // inUse counts the members that are out, and maxUsed keeps the highest value it has reached,
    // which shows how large the pool needs to be.
    ++entry->inUse;
    if (entry->inUse > entry->maxUsed)
        entry->maxUsed = entry->inUse;
    return Activate(*object, *entry, *parent, position, rotation, script);
}

// Unlike Take, the caller names the exact member, and the pool is found from the member's parent.
CObj* CHeapMgr::TakeById(uint32_t handle, core::CBase* parent, const math::Vec3& position, const math::Quat& rotation,
                         std::string_view script) {
    CObj* object = core::Resolve<CObj>(handle);
    // Handles come from peers: only an object that waits in a pool may be taken, never a part of one or any
    // other object of the tree.
    auto* entry = object != nullptr ? dynamic_cast<CHeapEntry*>(object->GetParent()) : nullptr;
    if (entry == nullptr || (object->objectFlags & objflag::Parked) == 0 ||
        (object->objectFlags & objflag::HeapRoot) == 0 || parent == nullptr) {
        core::LogPrintf(core::LogLevel::Warning, "CHeapMgr::TakeById(): object %u is not waiting in a pool", handle);
        return nullptr;
    }
    CurrentObject inDirectory(HeapDirectory());
    entry->RemoveChild(object);
    ++entry->inUse;
    if (entry->inUse > entry->maxUsed)
        entry->maxUsed = entry->inUse;
    return Activate(*object, *entry, *parent, position, rotation, TakeScript(script));
}

// Wakes an object already removed from its pool. The placing, the flags and the record are all
// done before the first script runs; from then on neither `object` nor `entry` may be relied on,
// so the result is resolved afresh and is null when a script destroyed the object.
CObj* CHeapMgr::Activate(CObj& object, CHeapEntry& entry, core::CBase& parent, const math::Vec3& position,
                         const math::Quat& rotation, const core::CTclObjRef& script) {
    const uint32_t handle = object.GetHandle();
    parent.AddChild(&object);
    for (core::CBase* child : object.GetChildren())
        SetPooledFlag(child, false);
    SetBit(object.objectFlags, objflag::Parked, false);
    // From its new place, so that it does not sweep from where it waited.
    object.prevPosition = position;
    object.SetPosition(position);
    object.SetRotation(rotation);
    SetBit(object.objectFlags, objflag::CollisionOn, entry.collisionOn);
    SwitchCollision(object, entry.collisionOn);
    if (entry.collisionOn)
        object.MarkDirty();
    // Listed before "heap_init", so that a script releasing the object at once finds its record.
    // The pool's lifetime becomes the countdown; a lifetime of 0 is never counted, and such an
    // object stays out until something releases it.
    active_.push_back({handle, entry.GetHandle(), entry.lifetime, false});
    {
        CurrentObject current(&object);
        object.FireEvent("heap_init");
        core::CTclManager* tcl = core::GetTclManager();
        // "heap_init" may have destroyed the object, and the take's own script must not run for it
        // then.
        if (script && tcl != nullptr && core::Resolve(handle) != nullptr) {
            core::CTclObjRef text = script;
            tcl->EvalScript(&text, 0);
        }
    }
    return core::Resolve<CObj>(handle);
}

// Nothing is checked here: true means queued, not taken. Pool and parent are kept as handles and
// resolved when the delay has run out, and a request whose parent is gone by then is dropped
// silently.
bool CHeapMgr::QueueTake(uint32_t entryHandle, core::CBase* parent, const math::Vec3& position,
                         const math::Quat& rotation, std::string_view script, float delay) {
    DeferredTakeRequest request;
    request.entry = entryHandle;
    request.parent = parent != nullptr ? parent->GetHandle() : 0;
    request.delay = delay;
    request.rotation = rotation;
    request.position = position;
    request.script = TakeScript(script);
    deferredTakes_.push_back(std::move(request));
    return true;
}

// The lifetime set for the object's pool, not the time it has left; 0 when the object is not out
// or its pool is gone.
float CHeapMgr::LifetimeOf(uint32_t objectHandle) {
    const PooledObjectRecord* record = FindRecord(objectHandle);
    const CHeapEntry* entry = record != nullptr ? GetEntry(record->entry) : nullptr;
    return entry != nullptr ? entry->lifetime : 0.0f;
}

// The pointer is good only until active_ changes, which any script may cause, so callers finish
// with it before firing an event.
CHeapMgr::PooledObjectRecord* CHeapMgr::FindRecord(uint32_t objectHandle) {
    for (PooledObjectRecord& record : active_)
        if (record.object == objectHandle)
            return &record;
    return nullptr;
}

void CHeapMgr::RemoveRecord(uint32_t objectHandle) {
    for (auto it = active_.begin(); it != active_.end(); ++it)
        if (it->object == objectHandle) {
            active_.erase(it);
            return;
        }
}

// Callers remove the object's record first. "heap_exit" runs while the object is still awake and
// in its place; only afterwards is it resolved again, switched off, moved to the origin and
// parked. HeapRoot stays set, as the object remains a pool member.
void CHeapMgr::ReturnToPool(uint32_t objectHandle, uint32_t entryHandle) {
    if (CObj* object = core::Resolve<CObj>(objectHandle))
        object->FireEvent("heap_exit");
    CObj* object = core::Resolve<CObj>(objectHandle);
    if (object == nullptr)
        return;
    SetBit(object->objectFlags, objflag::CollisionOn, false);
    SwitchCollision(*object, false);
    object->SetPosition(math::Vec3{0, 0, 0});
    for (core::CBase* child : object->GetChildren())
        SetPooledFlag(child, true);
    object->objectFlags |= objflag::Parked;
    CHeapEntry* entry = GetEntry(entryHandle);
    if (entry == nullptr) {
        // Its pool was deleted while it was out.
        Kernel()->ReleaseObject(object);
        return;
    }
    if (core::CBase* parent = object->GetParent())
        parent->RemoveChild(object);
    entry->AddChild(object);
    --entry->inUse;
}

// Returns the object at once, without its pre-exit, together with the pooled objects below it. The
// result speaks for the object itself: false is possible although some of its descendants went
// back.
bool CHeapMgr::Release(core::CBase* object) {
    return object != nullptr && ReleaseWalk(object);
}

bool CHeapMgr::ReleaseWalk(core::CBase* object) {
    const uint32_t handle = object->GetHandle();
    // Pooled objects below go back first; the child list shrinks meanwhile, so the walk goes by handles.
    for (uint32_t childHandle : ChildHandles(*object)) {
        core::CBase* child = core::Resolve(childHandle);
        // A script run for an earlier child may have moved this one elsewhere; only a child still
        // below the object goes back with it.
        if (child != nullptr && child->GetParent() == core::Resolve(handle))
            ReleaseWalk(child);
    }
    CObj* obj = core::Resolve<CObj>(handle);
    const PooledObjectRecord* record = FindRecord(handle);
    if (obj == nullptr || (obj->objectFlags & objflag::HeapRoot) == 0 || record == nullptr)
        return false;
    // The record goes first: a "heap_exit" script that returns the object again then finds nothing to do.
    const uint32_t entryHandle = record->entry;
    RemoveRecord(handle);
    ReturnToPool(handle, entryHandle);
    return true;
}

// Stricter than Release: a handle that is not itself a taken pool object is refused before the
// walk, so that nothing below it is returned either.
bool CHeapMgr::ReleaseById(uint32_t handle) {
    CObj* object = core::Resolve<CObj>(handle);
    if (object == nullptr || (object->objectFlags & objflag::HeapRoot) == 0 || FindRecord(handle) == nullptr) {
        core::LogPrintf(core::LogLevel::Warning, "CHeapMgr::ReleaseById(): object %u is no taken pool object", handle);
        return false;
    }
    return ReleaseWalk(object);
}

// The parent for the pre-exit is passed on as a handle, since scripts run during the walk may
// delete it.
bool CHeapMgr::ReleaseDelayed(core::CBase* object, core::CBase* preexitParent) {
    return object != nullptr && ReleaseDelayedWalk(object, preexitParent != nullptr ? preexitParent->GetHandle() : 0);
}

bool CHeapMgr::ReleaseDelayedWalk(core::CBase* object, uint32_t preexitParent) {
    const uint32_t handle = object->GetHandle();
    // By handles: children move away during the walk, and one whose pre-exit already runs may stay in place;
    // each is visited once.
    for (uint32_t childHandle : ChildHandles(*object)) {
        core::CBase* child = core::Resolve(childHandle);
        if (child != nullptr && child->GetParent() == core::Resolve(handle))
            ReleaseDelayedWalk(child, preexitParent);
    }
    CObj* obj = core::Resolve<CObj>(handle);
    PooledObjectRecord* record = FindRecord(handle);
    if (obj == nullptr || (obj->objectFlags & objflag::HeapRoot) == 0 || record == nullptr)
        return false;
    const CHeapEntry* entry = GetEntry(record->entry);
    // With lifetime 5 and preexit 1, Update's call after about 5 seconds gets past this test and
    // starts the pre-exit with 1 second remaining. The call about a second later finds
    // preexitStarted set and nothing remaining, and returns the object. A pool with no pre-exit,
    // or one that is gone, returns it on the first call.
    if (entry == nullptr || entry->preexit == 0.0f || (record->preexitStarted && !(record->remaining > 0.0f))) {
        const uint32_t entryHandle = record->entry;
        RemoveRecord(handle);
        ReturnToPool(handle, entryHandle);
        return true;
    }
    // Still in its pre-exit: a repeated release neither restarts the countdown nor fires the event
    // again.
    if (record->preexitStarted)
        return true;
    // Marked before the event, so that a "heap_preexit" script returning the object lets it wait.
    record->remaining = entry->preexit;
    record->preexitStarted = true;
    core::CBase* target = core::Resolve(preexitParent);
    // The object leaves its former parent for the length of its pre-exit. When the target no
    // longer exists, it stays where it is.
    if (target != nullptr && obj->GetParent() != target) {
        if (core::CBase* parent = obj->GetParent())
            parent->RemoveChild(obj);
        target->AddChild(obj);
    }
    obj->FireEvent("heap_preexit");
    return true;
}

// Due objects are only collected in the first loop, since releasing them runs scripts and erases
// records, which would upset the walk over active_.
void CHeapMgr::Update(float dt) {
    std::vector<uint32_t> due;
    for (auto it = active_.begin(); it != active_.end();) {
        if (core::Resolve(it->object) == nullptr) {
            it = active_.erase(it); // destroyed while taken: nothing to count or return
            continue;
        }
        if (it->remaining != 0.0f) {
            it->remaining -= dt;
            // A countdown that lands on 0 exactly is due too, or it would never be counted again.
            if (it->remaining <= 0.0f)
                due.push_back(it->object);
        }
        ++it;
    }
    CScene* scene = GetScene();
    const uint32_t sceneHandle = scene != nullptr ? scene->GetHandle() : 0;
    for (uint32_t handle : due)
        if (core::CBase* object = core::Resolve(handle))
            ReleaseDelayedWalk(object, sceneHandle);

    // Requests queued by the takes' own scripts wait for the next update.
    core::PoolList<DeferredTakeRequest> requests;
    // Taking the whole queue out also protects this loop from takes that are queued while it runs.
    requests.splice(requests.end(), deferredTakes_);
    for (auto it = requests.begin(); it != requests.end();) {
        it->delay -= dt;
        // A delay of exactly 0 still waits: 0.5 with steps of 0.25 goes to 0.25, 0 and then -0.25,
        // and is taken on the third update. A request queued with delay 0 is taken on the next
        // update whose dt is above 0.
        if (it->delay >= 0.0f) {
            ++it;
            continue;
        }
        // Copied out because the erase destroys the original, and erased before the take, whose
        // scripts may do anything.
        const DeferredTakeRequest request = *it;
        it = requests.erase(it);
        if (core::CBase* parent = core::Resolve(request.parent))
            TakeScripted(request.entry, parent, request.position, request.rotation, request.script);
    }
    // Requests still waiting go back in front of those queued meanwhile, so the order of queueing
    // is kept.
    deferredTakes_.splice(deferredTakes_.begin(), requests);
}

// Works from a copy of the handles, as each Release removes records, its descendants' included. An
// object already returned along with another has no record left, and releasing it again does
// nothing.
void CHeapMgr::ReleaseAll() {
    std::vector<uint32_t> taken;
    for (const PooledObjectRecord& record : active_)
        taken.push_back(record.object);
    for (uint32_t handle : taken)
        if (core::CBase* object = core::Resolve(handle))
            Release(object);
    // Drops what is left, such as records of objects destroyed while they were out.
    active_.clear();
}

// Deletes the pools with the members waiting in them; objects that are out are no children of a
// pool and are not touched here.
void CHeapMgr::DeleteAllEntries() {
    // Never creates "/heap2": this runs while the tree is taken down too.
    if (core::CBase* directory = core::Resolve(heapDirectory_))
        directory->DeleteChildren();
}

// Tells by place alone, without checking the class: a direct child of the remembered directory
// counts, a pool's members do not.
bool CHeapMgr::IsEntry(const core::CBase& object) const {
    const core::CBase* parent = object.GetParent();
    return parent != nullptr && heapDirectory_ != 0 && parent->GetHandle() == heapDirectory_;
}

// Meant for a "heap_load" script: the values are only stored here, and AddEntry copies them into
// the pool being built once that event has run.
void CHeapMgr::SetEntryTimes(float lifetime, float preexit) {
    overrideLifetime_ = lifetime;
    overridePreexit_ = preexit;
    overrideSet_ = true;
}

} // namespace world
