#pragma once
// CBase: the root of every registered class ("cbase"). An object has a handle, a name, a parent, an ordered
// list of children (which it owns), its class descriptor and a map of named event scripts. Objects are created
// through their class descriptor (CObjManager::CreateObject), initialised by whoever created them (Init or
// InitAll), and destroyed with their parent or by CObjManager::ReleaseObject. Game thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/interfaces.h"
#include "core/poolallocator.h"
#include "core/refcounted.h"
#include "core/tclobjref.h"

namespace core {

class CBase;

// Hashes a name as text: a set or map of names keyed by std::string is searched with a string_view.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};
class CClassDescriptor;
class CObjManager;
class ISceneObject;
class IStatisticsSource;

// The kernel as an object and its class see it (CObjManager is the one, reached through GetObjectTree(); objects
// made without a kernel ask nothing): a number for each new object, the number of a dying one given back, word of
// every change to what paths and command names resolve to, the objects by handle, the root and the release of an
// object with its subtree.
class IObjectTree {
public:
    virtual void RegisterHandle(CBase* object) = 0;
    // The object dies: its number goes, it is current no more, and its class counts it no more.
    virtual void ObjectGone(CBase* object) = 0;
    // True, said once in the log, when no number is left: no object is made then.
    virtual bool NoteHandlesUsedUp() = 0;
    // Whether code from another machine that runs now may have one more object made (ScriptBounds::madeObjects);
    // true for everything else. A refusal is said once in the log.
    virtual bool MayMakeObject() = 0;
    virtual void NoteTreeChanged() = 0;
    // An object of that name came into or left the parent's children, or took or gave up the name there: what a
    // path along that name below the parent finds may have changed. The tree has changed as for NoteTreeChanged.
    virtual void NoteNamed(const CBase& parent, std::string_view name) = 0;
    // The child came into the parent's children: NoteNamed of its name there, and the running level may claim it as
    // one of its own (a tree of the level made below the root).
    virtual void NoteAdded(const CBase& parent, CBase& child) = 0;
    virtual CBase* GetObjectByHandle(uint32_t handle) const = 0;
    virtual CBase* GetRoot() const = 0;
    // Takes the object out of its parent and destroys it with its subtree.
    virtual bool ReleaseObject(CBase* object) = 0;

protected:
    ~IObjectTree() = default;
};

class CBase : public CRefCounted {
public:
    using ChildList = PoolList<CBase*>;
    using EventMap = PoolMap<std::string, CTclObjRef, std::less<>>;

    CBase();
    ~CBase() override;
    CBase(const CBase&) = delete;
    CBase& operator=(const CBase&) = delete;

    // Fires "init".
    virtual bool Init();
    // Init of this object, then InitAll of every child in order; stops at the first failure.
    virtual bool InitAll();
    // Fires "exit". The destructor does not call it: owners do, before deleting.
    virtual bool Exit();
    // Run by whoever destroys the object (the kernel, or its parent as it goes), after it left its parent and while
    // it is still whole: what the end of the object runs that reaches it as its own class (a controller template's
    // instances run their "exit" events) runs here, since the destructor comes after the derived parts are gone.
    virtual void BeforeDestroy() {}
    // Appends the child and makes this its parent; does not take it from a previous parent.
    virtual void AddChild(CBase* child);
    // Removes every occurrence of the child and clears its parent.
    virtual void RemoveChild(CBase* child);

    // The scene-object side of the object, for objects of "cobj" and below; null otherwise.
    virtual ISceneObject* AsSceneObject() { return nullptr; }
    // Class-specific statistics for "objs"; null when the class has none.
    virtual const IStatisticsSource* AsStatisticsSource() const { return nullptr; }

    uint32_t GetHandle() const { return handle_; }
    const std::string& GetName() const { return name_; }
    void SetName(std::string_view name);
    CBase* GetParent() const { return parent_; }
    const ChildList& GetChildren() const { return children_; }
    CClassDescriptor* GetClassDescriptor() const { return descriptor_; }
    void SetClassDescriptor(CClassDescriptor* descriptor) { descriptor_ = descriptor; }
    // Whether the object's class is the class or derives from it (defined with the classes, classdescriptor.cpp).
    bool IsA(const CClassDescriptor* descriptor) const;

    // The full path: "/" for the root, "/sys" for a child of the root, "/sys/renderdev" below.
    std::string GetFullName() const;

    // The first direct child of that name (case-sensitive), or null. A parent of many children keeps them by name
    // as well, so a path is looked up in time that grows with its length, not with the children beside it.
    CBase* FindChild(std::string_view name) const;
    // Takes each child out and destroys it through the kernel.
    void DeleteChildren();

    // "onevent": false when the event already has a script (the old one stays).
    bool SetEvent(std::string_view name, std::string_view script);
    CTclObjRef* FindEvent(std::string_view name);
    // Runs the event's script with this object current (IScriptRunner::RunKeptScript). False without an
    // interpreter or when the script fails; true when there is no script for the event. The script may delete the
    // object (its own event may): code that goes on with the object afterwards asks FireEventSurvives instead, or
    // core::IsAlive.
    bool FireEvent(std::string_view name);
    // Fires the event and tells whether the object lived through it: false when its script deleted it, and the
    // caller then touches nothing of it again.
    [[nodiscard]] bool FireEventSurvives(std::string_view name);
    // Releases every event script; false when the object never had events.
    bool ClearEvents();
    size_t EventCount() const { return events_ ? events_->size() : 0; }
    // The names of the object's events, in order.
    std::vector<std::string> EventNames() const;

    // The kernel keeps the handle table and this field in step.
    void SetHandleField(uint32_t handle) { handle_ = handle; }

    // An object the engine itself holds while it exists (a manager under "/sys", the scene root): scripts may not
    // delete it, nor anything that contains it. Marked by the class's own constructor.
    bool IsEngineHeld() const { return engineHeld_; }
    // The first object of the subtree (the object itself first) that the engine holds, or null.
    const CBase* FindEngineHeld() const;
    // The origin of the code that made the object: one another machine's code made goes when the match is left, and
    // such code may change it as the level's own (BelongsToLevel).
    Origin MadeBy() const { return madeBy_; }
    // Whether, and how, the running level holds the object as its own (LevelClaim): by the object itself, so a new
    // name or another parent changes nothing of it. Only the kernel sets it (CObjManager::ClaimForLevel).
    LevelClaim ClaimedByLevel() const { return levelClaim_; }
    void SetLevelClaim(LevelClaim claim) { levelClaim_ = claim; }

    static bool ClassInit(CClassDescriptor* descriptor, CObjManager* kernel);
    static CBase* ClassFactory(CClassDescriptor* descriptor);
    static void RegisterCommands(CClassDescriptor* descriptor);
    static CClassDescriptor* Descriptor;

protected:
    void HoldForEngine() { engineHeld_ = true; }

private:
    struct ChildIndex;

    uint32_t handle_ = 0;
    std::string name_;
    CBase* parent_ = nullptr;
    ChildList children_;
    // The children by name, once there are many of them.
    std::unique_ptr<ChildIndex> childIndex_;
    CClassDescriptor* descriptor_ = nullptr;
    std::unique_ptr<EventMap> events_;
    bool engineHeld_ = false;
    Origin madeBy_ = RunningOrigin();
    LevelClaim levelClaim_ = LevelClaim::None;
};

} // namespace core
