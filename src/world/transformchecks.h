#pragma once
// What the transform commands of scene objects (and the camera's own "setrot") check before they act:
// CObj::SetPosition and its siblings silently ignore a transform that would leave the object or a descendant
// outside the float range, and a script is told so instead. Each check fails the command with its message and
// returns false.
#include "core/commandprototype.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "world/obj.h"

namespace world {

// An object already lost to numbers outside the float range takes any finite position.
inline bool PositionUsable(const CObj& self, const math::Vec3& target, core::CBase* o, core::CCommandPrototype* p) {
    if (self.AcceptsPosition(target) || (math::IsFinite(target) && !math::IsFinite(self.position)))
        return true;
    return p->FailFor(o, "position out of range.");
}

inline bool RotationUsable(const CObj& self, const math::Quat& q, core::CBase* o, core::CCommandPrototype* p) {
    math::Quat check = q;
    if (!math::QuatMakeNormalizable(check))
        return p->FailFor(o, "rotation must be finite and not zero.");
    if (!self.AcceptsRotation(q))
        return p->FailFor(o, "rotation out of range.");
    return true;
}

inline bool ScaleUsable(const CObj& self, float s, core::CBase* o, core::CCommandPrototype* p) {
    if (self.AcceptsScale(s))
        return true;
    return p->FailFor(o, "scale out of range.");
}

} // namespace world
