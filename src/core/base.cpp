#include "core/base.h"

#include <optional>
#include <vector>

#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"

namespace core {

CClassDescriptor* CBase::Descriptor = nullptr;

CBase::CBase() {
    if (CObjManager* kernel = GetObjManager())
        kernel->RegisterHandle(this);
}

CBase::~CBase() {
    ChildList children;
    children.swap(children_);
    for (CBase* child : children)
        delete child;
    events_.reset();
    if (descriptor_ != nullptr)
        descriptor_->RemoveInstance();
    if (CObjManager* kernel = GetObjManager()) {
        kernel->ForgetObject(this);
        kernel->UnregisterHandle(this);
    }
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
    if (!IsAlive(this, self))
        return true;
    // Copy: an init script may add or remove children of this object.
    std::vector<uint32_t> handles;
    for (CBase* child : children_)
        handles.push_back(child->GetHandle());
    CObjManager* kernel = GetObjManager();
    for (uint32_t h : handles) {
        CBase* child = kernel ? kernel->GetObjectByHandle(h) : nullptr;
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
    if (CObjManager* kernel = GetObjManager())
        kernel->NoteTreeChanged();
}

void CBase::RemoveChild(CBase* child) {
    children_.remove(child);
    child->parent_ = nullptr;
    if (CObjManager* kernel = GetObjManager())
        kernel->NoteTreeChanged();
}

void CBase::SetName(std::string_view name) {
    name_.assign(name);
    if (CObjManager* kernel = GetObjManager())
        kernel->NoteTreeChanged();
}

bool CBase::IsA(const CClassDescriptor* descriptor) const {
    return descriptor_ != nullptr && descriptor != nullptr && descriptor_->DerivesFrom(descriptor);
}

std::string CBase::GetFullName() const {
    if (parent_ == nullptr)
        return name_;
    std::string path = parent_->GetFullName();
    CObjManager* kernel = GetObjManager();
    if (kernel == nullptr || parent_ != kernel->GetRoot())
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
    CObjManager* kernel = GetObjManager();
    while (!children_.empty()) {
        CBase* child = children_.front();
        children_.pop_front();
        child->parent_ = nullptr;
        if (kernel)
            kernel->NoteTreeChanged();
        if (kernel)
            kernel->ReleaseObject(child);
        else
            delete child;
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

CTclObjRef* CBase::FindEvent(std::string_view name) {
    if (!events_)
        return nullptr;
    auto it = events_->find(name);
    return it != events_->end() ? &it->second : nullptr;
}

bool CBase::FireEvent(std::string_view name) {
    CTclManager* tcl = GetTclManager();
    if (tcl == nullptr || !tcl->HasInterpreter())
        return false;
    CTclObjRef* script = FindEvent(name);
    if (script == nullptr)
        return true;
    // Hold the script: the event may replace or clear this object's events while it runs.
    CTclObjRef held = *script;
    // An event a command fires runs on the side: the command's result stays its own.
    std::optional<CTclManager::KeptResult> kept;
    if (tcl->InCommand())
        kept.emplace(tcl);
    CObjManager* kernel = GetObjManager();
    kernel->PushCurrent(this);
    bool ok = tcl->EvalScript(&held, 0);
    kernel->PopCurrent();
    return ok;
}

bool CBase::FireEventSurvives(std::string_view name) {
    const uint32_t self = handle_;
    FireEvent(name);
    return IsAlive(this, self);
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
