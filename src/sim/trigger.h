#pragma once
// Triggers: invisible volumes in the scene tree that watch one object or the members of a container (their
// actuators) and fire "inrange" when one of them enters and "outrange" when none is inside any more. Entry and
// exit use two volumes, an inner (in-range) and an outer (out-range) one, so an object hovering at the border
// does not fire again and again. CTrigger ("ctrigger", below "cobj", abstract) holds the actuators and the
// state; the shapes CBoxTrigger, CCylinderTrigger and CSphereTrigger give the volumes. Box and cylinder follow
// the trigger's position and rotation, the cylinder running along local z with its length centred on the
// position; a sphere needs no rotation, only its position.
//
// Every frame's update tests the actuators' positions as they are at that moment of the scene tick. Triggers
// take no part in collision (their collision class "ctrigger" has no handler) and are drawn only by the
// trigger display ("showtrigger" of the level manager). Actuators are held by handle, so deleted ones are
// simply not found. Game thread only.
#include <cstdint>
#include <string>

#include "core/commandprototype.h"
#include "math/types.h"
#include "world/obj.h"

namespace sim {

class CObjContainer;

class CTrigger : public world::CObj {
public:
    CTrigger();

    // The trigger display: after the usual visit, a visible trigger whose out-range volume is in view joins the
    // frame's debug volumes while the display is on. Returns the visibility it was given.
    bool Visit(render::FrameVisitContext& context, bool visible) override;
    bool WantsVisit() const override { return IsVisible(); }
    bool WantsUpdate() const override { return true; }
    void SetVisible(bool on) override;
    // The containment test of the frame (the frame time is not used).
    bool Update(float dt) override;
    core::CClassDescriptor* GetCollisionClass() const override;

    // Whether the point lies in the in-range (outer false) or the out-range (outer true) volume.
    virtual bool Contains(const math::Vec3& p, bool outer) const = 0;
    // The sphere around the out-range volume, for the display's view test.
    virtual math::BoundingSphere DisplaySphere() const = 0;

    // The path of a container, or false (the old one stays) when the path names none.
    bool SetActuatorContainer(const std::string& path);
    // The scene object at the path; anything else clears the actuator object.
    void SetActuatorObject(const std::string& path);
    CObjContainer* ActuatorContainer() const;

    uint32_t actuatorContainer = 0; // handle
    uint32_t actuatorObject = 0;    // handle
    uint32_t actuatingObject = 0;   // the object that made "inrange" fire, only while it runs
    bool inRange = false;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

protected:
    // p in the trigger's own axes, relative to its position.
    math::Vec3 ToLocal(const math::Vec3& p) const;

private:
    // Fires the event; false when the script deleted the trigger.
    bool Fire(const char* event);
};

class CBoxTrigger : public CTrigger {
public:
    bool Contains(const math::Vec3& p, bool outer) const override;
    math::BoundingSphere DisplaySphere() const override;
    // The in-range box in translucent red, then the out-range box in translucent green, each filled and as
    // wireframe.
    bool Draw(render::FrameVisitContext& context) override;

    math::Vec3 inRangeExtents; // half extents
    math::Vec3 outRangeExtents;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();
};

// The cross-section test is made per axis: the volume is a square prism of half-width radius, not round.
class CCylinderTrigger : public CTrigger {
public:
    bool Contains(const math::Vec3& p, bool outer) const override;
    math::BoundingSphere DisplaySphere() const override;
    bool Draw(render::FrameVisitContext& context) override;

    float inRangeRadius = 0, inRangeLength = 0;
    float outRangeRadius = 0, outRangeLength = 0;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();
};

class CSphereTrigger : public CTrigger {
public:
    bool Contains(const math::Vec3& p, bool outer) const override;
    math::BoundingSphere DisplaySphere() const override;
    bool Draw(render::FrameVisitContext& context) override;

    float inRangeRadius = 0, outRangeRadius = 0;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();
};

} // namespace sim
