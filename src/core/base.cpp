#include "core/base.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "core/services.h"

namespace core {
namespace {

// Children a parent has before it keeps them by name: a walk along fewer is as quick.
constexpr size_t IndexedChildren = 32;

// Whether the object that had the handle is still alive (objmanager.h's IsAlive, as the tree answers it).
bool Alive(const CBase* object, uint32_t handle) {
    IObjectTree* tree = GetObjectTree();
    return handle == 0 || tree == nullptr || tree->GetObjectByHandle(handle) == object;
}

} // namespace

// A parent's children by name: the places in the list of each name's children, in the order of the list (their
// numbers rise along it, as children are only ever appended).
struct CBase::ChildIndex {
    struct Place {
        uint64_t order;
        ChildList::iterator at;
    };
    using Places = std::vector<Place>;
    std::unordered_map<std::string, Places, NameHash, std::equal_to<>> byName;
    uint64_t next = 0;

    void Add(ChildList::iterator at) { byName[(*at)->GetName()].push_back({next++, at}); }

    // Calls take(places, i) for the places of the child under the name, then drops the names left without one;
    // false when the name has none of the child's.
    template <class Take> bool ForPlacesOf(const CBase* child, std::string_view name, Take take) {
        auto it = byName.find(name);
        if (it == byName.end())
            return false;
        Places& places = it->second;
        bool found = false;
        for (size_t i = places.size(); i-- > 0;)
            if (*places[i].at == child) {
                take(places, i);
                found = true;
            }
        if (places.empty())
            byName.erase(it);
        return found;
    }
    // The same under every name: for a child listed under a name it no longer has (one taken into another parent
    // without leaving this one, and renamed there).
    template <class Take> void ForPlacesAnywhere(const CBase* child, Take take) {
        for (auto it = byName.begin(); it != byName.end();) {
            Places& places = it->second;
            for (size_t i = places.size(); i-- > 0;)
                if (*places[i].at == child)
                    take(places, i);
            it = places.empty() ? byName.erase(it) : std::next(it);
        }
    }

    void Rename(const CBase* child, std::string_view from, std::string_view to) {
        Places moved;
        ForPlacesOf(child, from, [&](Places& places, size_t i) {
            moved.push_back(places[i]);
            places.erase(places.begin() + static_cast<std::ptrdiff_t>(i));
        });
        if (moved.empty())
            return;
        auto it = byName.find(to);
        if (it == byName.end())
            it = byName.emplace(std::string(to), Places{}).first;
        for (const Place& place : moved)
            it->second.insert(std::lower_bound(it->second.begin(), it->second.end(), place,
                                               [](const Place& a, const Place& b) { return a.order < b.order; }),
                              place);
    }
};

CClassDescriptor* CBase::Descriptor = nullptr;

CBase::CBase() {
    if (IObjectTree* tree = GetObjectTree())
        tree->RegisterHandle(this);
}

CBase::~CBase() {
    childIndex_.reset();
    ChildList children;
    children.swap(children_);
    for (CBase* child : children) {
        child->BeforeDestroy();
        delete child;
    }
    events_.reset();
    if (IObjectTree* tree = GetObjectTree())
        tree->ObjectGone(this);
}

const CBase* CBase::FindEngineHeld() const {
    if (engineHeld_)
        return this;
    for (const CBase* child : children_)
        if (const CBase* held = child->FindEngineHeld())
            return held;
    return nullptr;
}

bool CBase::Init() {
    return FireEvent("init");
}

bool CBase::InitAll() {
    const uint32_t self = handle_;
    if (!Init())
        return false;
    // The init script may have deleted this object, and its subtree with it.
    if (!Alive(this, self))
        return true;
    // Copy: an init script may add or remove children of this object.
    std::vector<uint32_t> handles;
    for (CBase* child : children_)
        handles.push_back(child->GetHandle());
    IObjectTree* tree = GetObjectTree();
    for (uint32_t h : handles) {
        CBase* child = tree ? tree->GetObjectByHandle(h) : nullptr;
        if (child != nullptr && !child->InitAll())
            return false;
    }
    return true;
}

bool CBase::Exit() {
    return FireEvent("exit");
}

void CBase::AddChild(CBase* child) {
    children_.push_back(child);
    child->parent_ = this;
    if (childIndex_) {
        childIndex_->Add(std::prev(children_.end()));
    } else if (children_.size() >= IndexedChildren) {
        childIndex_ = std::make_unique<ChildIndex>();
        for (auto at = children_.begin(); at != children_.end(); ++at)
            childIndex_->Add(at);
    }
    if (IObjectTree* tree = GetObjectTree())
        tree->NoteAdded(*this, *child);
}

void CBase::RemoveChild(CBase* child) {
    if (childIndex_) {
        const auto erase = [&](ChildIndex::Places& places, size_t i) {
            children_.erase(places[i].at);
            places.erase(places.begin() + static_cast<std::ptrdiff_t>(i));
        };
        if (!childIndex_->ForPlacesOf(child, child->name_, erase))
            childIndex_->ForPlacesAnywhere(child, erase);
    } else {
        children_.remove(child);
    }
    child->parent_ = nullptr;
    if (IObjectTree* tree = GetObjectTree())
        tree->NoteNamed(*this, child->name_);
}

void CBase::SetName(std::string_view name) {
    IObjectTree* tree = GetObjectTree();
    if (parent_ == nullptr) {
        name_.assign(name);
        if (tree != nullptr)
            tree->NoteTreeChanged();
        return;
    }
    if (parent_->childIndex_)
        parent_->childIndex_->Rename(this, name_, name);
    if (tree != nullptr)
        tree->NoteNamed(*parent_, name_);
    name_.assign(name);
    if (tree != nullptr)
        tree->NoteNamed(*parent_, name_);
}

std::string CBase::GetFullName() const {
    if (parent_ == nullptr)
        return name_;
    std::string path = parent_->GetFullName();
    IObjectTree* tree = GetObjectTree();
    if (tree == nullptr || parent_ != tree->GetRoot())
        path += '/';
    path += name_;
    return path;
}

CBase* CBase::FindChild(std::string_view name) const {
    if (childIndex_) {
        auto it = childIndex_->byName.find(name);
        if (it == childIndex_->byName.end())
            return nullptr;
        for (const ChildIndex::Place& place : it->second)
            if ((*place.at)->name_ == name)
                return *place.at;
        return nullptr;
    }
    for (CBase* child : children_)
        if (child->name_ == name)
            return child;
    return nullptr;
}

void CBase::DeleteChildren() {
    IObjectTree* tree = GetObjectTree();
    // All go: the index would only be taken apart child by child.
    childIndex_.reset();
    while (!children_.empty()) {
        CBase* child = children_.front();
        children_.pop_front();
        child->parent_ = nullptr;
        if (tree) {
            tree->NoteNamed(*this, child->name_);
            tree->ReleaseObject(child);
        } else {
            child->BeforeDestroy();
            delete child;
        }
    }
}

bool CBase::SetEvent(std::string_view name, std::string_view script) {
    if (!events_)
        events_ = std::make_unique<EventMap>();
    if (events_->find(name) != events_->end())
        return false;
    events_->emplace(std::string(name), CTclObjRef::FromText(script));
    return true;
}

std::vector<std::string> CBase::EventNames() const {
    std::vector<std::string> names;
    if (events_)
        for (const auto& [name, script] : *events_)
            names.push_back(name);
    return names;
}

CTclObjRef* CBase::FindEvent(std::string_view name) {
    if (!events_)
        return nullptr;
    auto it = events_->find(name);
    return it != events_->end() ? &it->second : nullptr;
}

bool CBase::FireEvent(std::string_view name) {
    IScriptRunner* scripts = GetScriptRunner();
    if (scripts == nullptr || !scripts->HasInterpreter())
        return false;
    CTclObjRef* script = FindEvent(name);
    if (script == nullptr)
        return true;
    // Hold the script: the event may replace or clear this object's events while it runs.
    const CTclObjRef held = *script;
    return scripts->RunKeptScript(this, held);
}

bool CBase::FireEventSurvives(std::string_view name) {
    const uint32_t self = handle_;
    FireEvent(name);
    return Alive(this, self);
}

bool CBase::ClearEvents() {
    if (!events_)
        return false;
    events_->clear();
    return true;
}

bool CBase::ClassInit(CClassDescriptor* descriptor, CObjManager*) {
    Descriptor = descriptor;
    RegisterCommands(descriptor);
    return true;
}

CBase* CBase::ClassFactory(CClassDescriptor*) {
    return new CBase;
}

} // namespace core
