#pragma once
// CCtrl2Instance: the per-object state of a controller, made by its template (CCtrl2) when the template is
// attached to a scene object, and advanced every frame by the object's tick. Instances are reference counted:
// the object's controller list holds one reference to its first instance and each instance one to the next;
// the template's list of live instances holds plain pointers and keeps nothing alive. Once its object lets go of
// it (on detach, or when the object is destroyed), an instance lives on only while someone else holds a reference.
//
// Derived instance classes keep the seven operations below in this order and add theirs after them.
// Game thread only.
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/refcounted.h"
#include "core/tclobjref.h"
#include "world/ctrl2.h"

namespace core {
class CClassDescriptor;
}

namespace world {

class CObj;
class IHealthTarget;
class IWeaponHit;

class CCtrl2Instance : public core::CRefCounted {
public:
    CCtrl2Instance() = default;
    // Leaves the template's live list and releases the next instance.
    ~CCtrl2Instance() override;
    CCtrl2Instance(const CCtrl2Instance&) = delete;
    CCtrl2Instance& operator=(const CCtrl2Instance&) = delete;

    // Runs the template's "init" event for this instance.
    virtual bool Init();
    // Runs the template's "exit" event for this instance.
    virtual bool Exit();
    virtual void SetActive(bool on) { active_ = on; }
    virtual bool IsActive() const { return active_; }
    // The per-frame step; called every frame whether active or not, so each controller tests its own flag.
    virtual bool Update(float dt);
    // Takes the object unless a required class is given and the object is not of it; controller classes that
    // only work on one kind of object demand it here.
    virtual bool Attach(CObj* object, const core::CClassDescriptor* required);

    // What a hit asks of the instance: health controllers answer AsHealth, and the AI, gun and player
    // controllers raise their hit flag and counter in NoteHit. Other controllers keep these defaults.
    virtual IHealthTarget* AsHealth() { return nullptr; }
    virtual void NoteHit() {}
    // Weapon controllers (the instance riding a projectile) answer what their hits deal and who fired them.
    virtual IWeaponHit* AsWeapon() { return nullptr; }

    // Stores the template and joins its live list.
    void LinkToTemplate(CCtrl2* ctrlTemplate);
    // Runs an event script of the template on behalf of this instance: false without a template, else the
    // event's result (true when the template has no script for it).
    bool FireEvent(std::string_view name);

    // Runs fn(template) with this instance as the template's current instance, restoring the previous one
    // afterwards. The instance is held for the run, and a template that the run deletes is not touched again.
    // False without a template.
    template <class Fn> bool RunOnBehalf(Fn&& fn);

    CCtrl2* GetTemplate() const { return template_; }
    CObj* GetObject() const { return object_; }
    CCtrl2Instance* GetNext() const { return next_; }

private:
    friend class CObj;
    friend class CCtrl2;

    CCtrl2* template_ = nullptr;
    CObj* object_ = nullptr;
    CCtrl2Instance* next_ = nullptr;    // counted
    CCtrl2::LiveList::iterator liveAt_; // its place in its template's live list, while listed
    bool listedLive_ = false;
    bool active_ = true;
};

// Replaces what a counted slot holds: the new instance gains a reference, the old one loses one.
void AssignInstance(CCtrl2Instance*& slot, CCtrl2Instance* value);

template <class Fn> bool CCtrl2Instance::RunOnBehalf(Fn&& fn) {
    CCtrl2* t = template_;
    if (t == nullptr)
        return false;
    AddRef();
    std::weak_ptr<const void> templateLife = t->WatchLife();
    t->PushInstance(this);
    bool ok = std::forward<Fn>(fn)(t);
    if (!templateLife.expired())
        t->PopInstance();
    core::ReleaseRef(this);
    return ok;
}

} // namespace world
