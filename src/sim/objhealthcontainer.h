#pragma once
// The group containers: CObjHealthContainer ("cobjhealthcontainer", below "cobjcontainer") watches its members'
// health as a group. Every frame it computes the mean health percentage of its members' health controllers,
// fires its own threshold events and "cnthit" when the group's health fell, and "cntkill" once for each member
// whose health controllers all reached 0. CObjAIContainer ("cobjaicontainer") and CObjGunContainer
// ("cobjguncontainer"), both below the health container, run their per-member scripts on the members' AI pilot
// or gun turret controllers instead of their health controllers.
//
// A member whose object was deleted makes the group percentage 0 (its threshold events and "cnthit" follow, no
// "cntkill") and leaves the strongest and weakest member queries without an answer, until scripts take it out of
// the container. Game thread only.
#include <cstdint>
#include <string>

#include "core/commandprototype.h"
#include "sim/healthevents.h"
#include "sim/objcontainer.h"

namespace world {
class CObj;
}

namespace sim {

class CHealthCtrl2Instance;

class CObjHealthContainer : public CObjContainer {
public:
    static constexpr float NoPercentage = -9999.0f;

    // Raises the last percentage to the new member's own when its object exists, then adds it as the plain
    // container does.
    bool AddObject(const std::string& path) override;
    // The group step: fires the crossed events and "cnthit" when the group's health fell since the last step;
    // false when a member has no health controller.
    bool Update(float dt) override;

    // The mean percentage over every health controller of the existing members, 0..100 (0 without any); -1
    // when an existing member has no health controller. Fires "cntkill" when a member was found dead.
    float GetHealthPercent();
    void FireHealthEvents(float oldPercent, float newPercent);
    // The active member with the highest (lowest above 0) percentage of its first health controller, or null.
    world::CObj* FindMaxHealthObject();
    world::CObj* FindMinHealthObject();

    // The registry name of the controller class the per-member scripts address.
    virtual const char* ControllerClass() const { return "chealthctrl2"; }

    // Mean of the object's health controllers' percentages, 0..100; 0 without any.
    static float ObjectPercent(const world::CObj* object);
    // The object's first health controller instance, or null.
    static CHealthCtrl2Instance* FirstHealth(const world::CObj* object);

    HealthEventTable events;
    float lastPercent = NoPercentage;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    // The active member whose first health controller takes(instance, percentage, best so far) prefers, from
    // the starting best; null when an active member has no health controller.
    template <class Takes> world::CObj* FindMember(float start, Takes takes);
};

class CObjAIContainer : public CObjHealthContainer {
public:
    const char* ControllerClass() const override { return "caictrl2"; }

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();
};

class CObjGunContainer : public CObjHealthContainer {
public:
    const char* ControllerClass() const override { return "cgunctrl2"; }

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();
};

} // namespace sim
