#include "world/ctrl2.h"

#include "core/classdescriptor.h"
#include "world/ctrl2instance.h"
#include "world/obj.h"

namespace world {

CCtrl2* AsCtrl2(core::CBase* object) {
    return dynamic_cast<CCtrl2*>(object);
}

CCtrl2::~CCtrl2() {
    DetachAll();
    contextStack_.clear();
    current_ = nullptr;
}

void CCtrl2::DetachAll() {
    // Each detach runs the instance's "exit", which may add or remove instances; the list is re-read each time.
    while (!live_.empty()) {
        CCtrl2Instance* i = live_.front();
        i->AddRef();
        if (CObj* object = i->GetObject())
            object->DetachController(this);
        // Still alive when someone else holds it: it keeps no pointer to this template.
        RemoveLiveInstance(i);
        i->template_ = nullptr;
        core::ReleaseRef(i);
    }
}

// An instance is listed by one template at most: the template it is linked to (LinkToTemplate).
void CCtrl2::AddLiveInstance(CCtrl2Instance* instance) {
    if (instance->listedLive_)
        return;
    instance->liveAt_ = live_.insert(live_.end(), instance);
    instance->listedLive_ = true;
}

void CCtrl2::RemoveLiveInstance(CCtrl2Instance* instance) {
    if (!instance->listedLive_)
        return;
    live_.erase(instance->liveAt_);
    instance->listedLive_ = false;
}

void CCtrl2::PushInstance(CCtrl2Instance* instance) {
    contextStack_.push_back(current_);
    current_ = instance;
}

void CCtrl2::PopInstance() {
    if (contextStack_.empty()) {
        current_ = nullptr;
        return;
    }
    current_ = contextStack_.back();
    contextStack_.pop_back();
}

} // namespace world
