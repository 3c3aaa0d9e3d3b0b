/*
 * Moves an object along keyed positions and rotations by advancing one track for each and writing
 * the blended result to the object. Update does this every frame, ResetAndApply puts the object on
 * the starting keys, and Goto moves both tracks to a chosen point without writing to the object,
 * which follows at the next Update. Key positions are multiplied by the object's scale wherever
 * they are applied.
 */
#include "sim/splineanimctrl2.h"

#include <algorithm>

#include "math/quaternion.h"
#include "math/vector.h"
#include "world/obj.h"

namespace sim {

namespace splineanimctrl2 {} // namespace splineanimctrl2

math::Quat CSplineAnimCtrl2Instance::Turned(const math::Quat& q) const {
    if (!turn)
        return q;
    math::Quat out;
    // A half turn about y has the sine of 90 degrees, 1, in y and the cosine, 0, in w.
    return math::QuatMultiply(out, math::Quat{0, 1, 0, 0}, q);
}

bool CSplineAnimCtrl2Instance::Update(float dt) {
    world::CObj* object = BeginUpdate(dt);
    if (object == nullptr)
        return false;
    if (Playable(Position)) {
        CSampleTrack& t = *tracks_[Position];
        const float w = t.Advance(dt);
        // The frame that reaches the end (finished 1) is still written, so the object lands on the
        // last key. From the next frame on (finished 2) it is left alone and other code can move
        // it.
        if (t.finished != 2)
            object->SetPosition(BlendPositions(t, w) * object->GetScale());
    }
    if (Playable(Rotation)) {
        CSampleTrack& t = *tracks_[Rotation];
        const float w = t.Advance(dt);
        if (t.finished != 2)
            object->SetRotation(Turned(BlendRotations(t, w)));
    }
    return true;
}

void CSplineAnimCtrl2Instance::ResetAndApply() {
    world::CObj* object = GetObject();
    // One sample is enough here, since only the starting key is used and nothing is blended.
    if (CSampleTrack* t = GetTrack(Position); t != nullptr && t->Count() > 0) {
        t->Reset();
        if (object != nullptr)
            object->SetPosition(PositionKey(*t->samples, t->current) * object->GetScale());
    }
    if (CSampleTrack* t = GetTrack(Rotation); t != nullptr && t->Count() > 0) {
        t->Reset();
        if (object != nullptr)
            object->SetRotation(Turned(RotationKey(*t->samples, t->current)));
    }
}

math::Vec3 CSplineAnimCtrl2Instance::GetLinearVelocity() const {
    const CSampleTrack* t = GetTrack(Position);
    const world::CObj* object = GetObject();
    if (t == nullptr || !t->HasPair() || object == nullptr)
        return {};
    const float dt = t->samples->Time(t->next) - t->samples->Time(t->current);
    if (dt == 0)
        return {};
    const math::Vec3 a = PositionKey(*t->samples, t->current);
    const math::Vec3 b = PositionKey(*t->samples, t->next);
    const float k = object->GetScale() * (t->timeScale / dt);
    return {(b.x - a.x) * k, (b.y - a.y) * k, (b.z - a.z) * k};
}

void CSplineAnimCtrl2Instance::Goto(float fraction) {
    CSampleTrack* position = GetTrack(Position);
    if (position == nullptr || position->Count() == 0)
        return;
    const float last = position->samples->Time(position->Count() - 1);
    // Fractions above 1 act as 1, an infinite one too (the path's length times an infinity is no time at all when
    // the path ends at or before 0).
    const float at = last * std::min(fraction, 1.0f);
    // A NaN fails the comparison and so becomes the end of the path.
    float c = at < last ? at : last;
    // On a path of 8 s, a fraction of 0.25 means 2 s forward, but 6 s when playing backward.
    if (position->backward)
        c = last - c;
    const float kept = GetTimeScale();
    CSampleTrack* rotation = GetTrack(Rotation);
    for (CSampleTrack* t : {position, rotation}) {
        if (t == nullptr)
            continue;
        // Reset comes first because Seek does not clear finished, and a finished track would not
        // play on. Both tracks get the position track's time, which keeps them in step even if
        // their lengths differ.
        t->Reset();
        t->Seek(c);
    }
    SetTimeScale(kept);
}

float CSplineAnimCtrl2Instance::GetProgress() const {
    const CSampleTrack* t = GetTrack(Position);
    if (t == nullptr || t->Count() == 0 || t->current < 0 || t->current >= t->Count())
        return 0.0f;
    const float last = t->samples->Time(t->Count() - 1);
    return last != 0 ? (t->elapsed + t->samples->Time(t->current)) / last : 0.0f;
}

world::CCtrl2Instance* CSplineAnimCtrl2::Instantiate(world::CCtrl2Instance* instance) {
    // A derived class can pass in its own instance; one is created here only when none is given.
    return CObjAnimCtrl2::Instantiate(instance != nullptr ? instance : new CSplineAnimCtrl2Instance);
}

} // namespace sim
