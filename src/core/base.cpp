#include "core/base.h"

#include <vector>

#include "core/services.h"

namespace core {
namespace {

// Whether the object that had the handle is still alive (objmanager.h's IsAlive, as the tree answers it).
bool Alive(const CBase* object, uint32_t handle) {
    IObjectTree* tree = GetObjectTree();
    return handle == 0 || tree == nullptr || tree->GetObjectByHandle(handle) == object;
}

} // namespace

CClassDescriptor* CBase::Descriptor = nullptr;

CBase::CBase() {
    if (IObjectTree* tree = GetObjectTree())
        tree->RegisterHandle(this);
}

CBase::~CBase() {
    ChildList children;
    children.swap(children_);
    for (CBase* child : children)
        delete child;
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
    if (IObjectTree* tree = GetObjectTree())
        tree->NoteTreeChanged();
}

void CBase::RemoveChild(CBase* child) {
    children_.remove(child);
    child->parent_ = nullptr;
    if (IObjectTree* tree = GetObjectTree())
        tree->NoteTreeChanged();
}

void CBase::SetName(std::string_view name) {
    name_.assign(name);
    if (IObjectTree* tree = GetObjectTree())
        tree->NoteTreeChanged();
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
    for (CBase* child : children_)
        if (child->name_ == name)
            return child;
    return nullptr;
}

void CBase::DeleteChildren() {
    IObjectTree* tree = GetObjectTree();
    while (!children_.empty()) {
        CBase* child = children_.front();
        children_.pop_front();
        child->parent_ = nullptr;
        if (tree) {
            tree->NoteTreeChanged();
            tree->ReleaseObject(child);
        } else {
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
