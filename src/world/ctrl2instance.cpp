/*
 * Runs a controller instance's events through its template, with the instance current for the run,
 * and keeps its links: a counted one to the next instance, plain ones to template and object.
 */
#include "world/ctrl2instance.h"

#include "core/classdescriptor.h"
#include "world/obj.h"

namespace world {

// The new value is referenced before the old one is released, so that assigning a slot its own
// value cannot drop the last reference.
void AssignInstance(CCtrl2Instance*& slot, CCtrl2Instance* value) {
    if (value != nullptr)
        value->AddRef();
    CCtrl2Instance* old = slot;
    slot = value;
    core::ReleaseRef(old);
}

CCtrl2Instance::~CCtrl2Instance() {
    if (template_ != nullptr)
        template_->RemoveLiveInstance(this);
    AssignInstance(next_, nullptr);
}

bool CCtrl2Instance::Init() {
    return RunOnBehalf([](CCtrl2* t) { return t->Init(); });
}

bool CCtrl2Instance::Exit() {
    return RunOnBehalf([](CCtrl2* t) { return t->Exit(); });
}

bool CCtrl2Instance::FireEvent(std::string_view name) {
    return RunOnBehalf([name](CCtrl2* t) { return t->CBase::FireEvent(name); });
}

bool CCtrl2Instance::Update(float) {
    return IsActive();
}

bool CCtrl2Instance::Attach(CObj* object, const core::CClassDescriptor* required) {
    if (required != nullptr && !object->IsA(required))
        return false;
    object_ = object;
    return true;
}

// Leaves the old list first, as AddLiveInstance ignores an instance that is still listed.
void CCtrl2Instance::LinkToTemplate(CCtrl2* ctrlTemplate) {
    if (template_ != nullptr)
        template_->RemoveLiveInstance(this);
    template_ = ctrlTemplate;
    if (ctrlTemplate != nullptr)
        ctrlTemplate->AddLiveInstance(this);
}

} // namespace world
