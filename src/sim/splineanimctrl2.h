#pragma once
// The spline animation controller ("csplineanimctrl2", below "cobjanimctrl2"): drives an object along keyed
// positions and rotations in world coordinates. Positions are blended linearly and rotations by slerp between
// successive samples. Unlike its base it ignores the parent, and it leaves scale and visibility samples alone.
// On top, the instance can jump to a fraction of the path, report the fraction reached, fly the path turned
// round by 180 degrees about y, and give its velocity along the path, which the weapons use to lead a target
// riding one.
//
// Spline templates come from script commands or from "loadsplines" (named after their block's path, without a
// target path, so their instances start active). Game thread only.
#include "core/commandprototype.h"
#include "math/types.h"
#include "sim/objanimctrl2.h"

namespace sim {

class CSplineAnimCtrl2Instance : public CObjAnimCtrl2Instance {
public:
    bool Update(float dt) override;
    void ResetAndApply() override;

    // World units per second along the current position interval, with the object's scale and the time scale;
    // zero without a position interval of any length.
    math::Vec3 GetLinearVelocity() const;
    // Places the position and rotation tracks at the fraction of the path's length (above 1 acts as 1), from
    // the end when playing backward; a finished path plays on from there.
    void Goto(float fraction);
    // The played fraction of the position track; 0 without position samples.
    float GetProgress() const;

    bool turn = false; // fly the path facing backwards: written rotations get 180 degrees about y first

private:
    math::Quat Turned(const math::Quat& q) const;
};

class CSplineAnimCtrl2 : public CObjAnimCtrl2 {
public:
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();
};

} // namespace sim
