#pragma once
// CCtrl2 ("cctrl2", abstract): the template of a controller. A script creates it (usually under "/ctrl"),
// configures its defaults with commands and gives it the event scripts that run for its instances. Attaching
// it to a scene object makes a CCtrl2Instance that copies the defaults.
//
// The template's commands act on its current instance when there is one (during "ctrlcmd" and while an event
// script runs for an instance) and on its defaults otherwise. The current instance is pushed and popped rather
// than simply set, because nesting is normal: an event script may itself "ctrlcmd" another object, or raise an
// event of this same template on a different instance.
//
// Deleting a template first detaches every live instance from its object (each runs its "exit" with that instance
// current), so templates may be deleted while objects use them. The kernel does it before the template is destroyed
// (BeforeDestroy), while the template is still whole, so that the exit scripts reach the instance through the
// template's own commands as on a detach. A template destroyed without it (one that no kernel holds) detaches them in
// its destructor, when the derived parts are already gone: command handlers of derived controller classes find
// their class with a checked cast (dynamic_cast), never a static one. Game thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base.h"
#include "core/commandprototype.h"
#include "core/interfaces.h"
#include "core/poolallocator.h"
#include "world/lifetoken.h"

namespace world {

class CCtrl2Instance;

class CCtrl2 : public core::CBase, public core::IStatisticsSource {
public:
    using LiveList = core::PoolList<CCtrl2Instance*>;

    CCtrl2() = default;
    ~CCtrl2() override;

    // Detaches every live instance from its object, running each one's "exit".
    void BeforeDestroy() override { DetachAll(); }

    // Fills the instance from the template's defaults; with none, a controller class first makes a new
    // instance of its instance type. The abstract template makes none and returns its argument.
    virtual CCtrl2Instance* Instantiate(CCtrl2Instance* instance) { return instance; }

    const core::IStatisticsSource* AsStatisticsSource() const override { return this; }
    uint32_t LiveInstanceCount() const override { return static_cast<uint32_t>(live_.size()); }

    // The instance on whose behalf a command or event runs, or null.
    CCtrl2Instance* GetCurrentInstance() const { return current_; }
    void PushInstance(CCtrl2Instance* instance);
    void PopInstance();

    // Every instance made by this template that still exists, in order of linking. An instance keeps its own place
    // in the list, so that one leaving costs the same however many there are.
    const LiveList& LiveInstances() const { return live_; }
    void AddLiveInstance(CCtrl2Instance* instance);
    void RemoveLiveInstance(CCtrl2Instance* instance);

    std::weak_ptr<const void> WatchLife() { return life_.Watch(); }

    static core::CommandTable Commands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

private:
    void DetachAll();

    CCtrl2Instance* current_ = nullptr;
    std::vector<CCtrl2Instance*> contextStack_;
    LiveList live_;
    LifeToken life_;
};

// The controller template behind an object, or null (a controller class without an implementation yet makes
// plain objects).
CCtrl2* AsCtrl2(core::CBase* object);

// For commands bound with core::On: the template's current instance as I, or null after failing the command as
// every instance-only command fails when no "ctrlcmd" or event runs for an instance.
template <class I> I* CurrentInstance(core::CBase* o, core::CCommandPrototype* p) {
    CCtrl2* t = AsCtrl2(o);
    I* i = t != nullptr ? dynamic_cast<I*>(t->GetCurrentInstance()) : nullptr;
    if (i == nullptr)
        p->FailFor(o, "call via 'ctrlcmd' only.");
    return i;
}

} // namespace world
