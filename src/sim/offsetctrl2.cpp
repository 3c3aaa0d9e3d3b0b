/*
 * Holds an object at a stored offset from a linked one, which is found by name once and by handle
 * from then on. ResolveLink notes who named the link and calls TryLink, which stores either the
 * handle with the offset and relative rotation, or the name for later. Update retries a kept name,
 * then moves the object. rot has to be set before the link is found, because it decides in which
 * frame the offset is stored.
 */
#include "sim/offsetctrl2.h"

#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "world/obj.h"

namespace sim {

namespace {

math::Quat Conjugate(const math::Quat& q) {
    return {-q.x, -q.y, -q.z, q.w};
}

// v * R(q) for a row vector v.
math::Vec3 Turn(const math::Vec3& v, const math::Quat& q) {
    math::Mat3 r;
    math::QuatRotationMatrix(q, r);
    math::Vec3 out;
    return math::Vec3MulMat3(out, r, v);
}

} // namespace

void COffsetCtrl2Instance::ResolveLink(const std::string& name) {
    // Recorded before the try, since Update repeats TryLink in later frames, when other code may
    // be running.
    linkNamedBy = core::RunningOrigin();
    TryLink(name);
}

void COffsetCtrl2Instance::TryLink(const std::string& name) {
    core::CObjManager* kernel = core::GetObjManager();
    world::CObj* self = GetObject();
    // A link code from another machine names is one of its level's objects, as the command's own object is, also
    // when its name finds one only later.
    bool refused = false;
    core::CBase* named = core::LookupArgument(name, refused);
    if (refused)
        return;
    // Unlike the refusal above, which leaves a former link in place, this one drops link, name and
    // wait, so Update has nothing to retry.
    if (named != nullptr && !core::MayReachNamed(linkNamedBy, *named, "setlink")) {
        linkName.reset();
        linked = 0;
        linkWaits = false;
        linkWait.Clear();
        return;
    }
    world::CObj* link = world::AsObj(named);
    if (link == nullptr || self == nullptr) {
        linkName = name;
        linked = 0;
        // A link found while the own object is missing sets no wait, so the next active Update
        // tries again without being woken.
        linkWaits = link == nullptr && kernel != nullptr;
        if (linkWaits)
            linkWait.Add(name, 0);
        else
            linkWait.Clear();
        return;
    }
    linkName.reset();
    linkWaits = false;
    linkWait.Clear();
    linked = link->GetHandle();
    math::Vec3Subtract(offset, self->GetPosition(), link->GetPosition());
    math::Quat own;
    math::QuatNormalize(self->GetRotation(), own);
    const math::Quat inverse = Conjugate(link->GetRotation());
    math::QuatMultiply(rotation, inverse, own);
    if (rot)
        offset = Turn(offset, inverse);
}

bool COffsetCtrl2Instance::Update(float) {
    if (!IsActive())
        return false;
    if (linked == 0) {
        if (!linkName)
            return false;
        // The name finds what it found at the last try until something along it changed.
        if (linkWaits) {
            bool woken = false;
            linkWait.TakeWoken([&](uint32_t) { woken = true; });
            if (!woken)
                return false;
        }
        // A copy: a failed try stores the name again.
        const std::string name = *linkName;
        TryLink(name);
        if (linked == 0)
            return false;
    }
    world::CObj* self = GetObject();
    core::CObjManager* kernel = core::GetObjManager();
    // A deleted link gives null here. linked stays set and the name was cleared when it resolved,
    // so no new search starts.
    world::CObj* link = kernel != nullptr ? world::AsObj(kernel->GetObjectByHandle(linked)) : nullptr;
    if (self == nullptr || link == nullptr)
        return false;
    const math::Vec3 own = self->GetPosition();
    math::Vec3 target;
    if (rot) {
        math::Vec3Add(target, link->GetPosition(), Turn(offset, link->GetRotation()));
        math::Quat turned;
        self->SetRotation(math::QuatMultiply(turned, rotation, link->GetRotation()));
    } else {
        math::Vec3Add(target, link->GetPosition(), offset);
    }
    // An axis outside the mask keeps the object's own coordinate: with mask 5 (X and Z) only y
    // stays. The rotation above is not masked.
    if ((mask & AxisX) == 0)
        target.x = own.x;
    if ((mask & AxisY) == 0)
        target.y = own.y;
    if ((mask & AxisZ) == 0)
        target.z = own.z;
    self->SetPosition(target);
    return true;
}

world::CCtrl2Instance* COffsetCtrl2::Instantiate(world::CCtrl2Instance* instance) {
    return instance != nullptr ? instance : new COffsetCtrl2Instance;
}

} // namespace sim
