/*
 * Keeps the scene tree consistent while transforms, flags and controllers change. Positions,
 * rotations and scales are world values, so a change to one object is carried through its whole
 * subtree by Move, Rotate or ScaleAbout, after a test that the results stay finite. Changes set
 * TransformDirty up to the root; TickSubtree then runs controllers and updates and rebuilds the
 * bounding spheres, which Visit uses for culling. Controllers form a reference-counted linked
 * list, and since running one may delete the object, the code around such a run holds the instance
 * and watches life_.
 */
#include "world/obj.h"

#include <cmath>
#include <vector>

#include "app/constants.h"
#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "render/framevisitcontext.h"
#include "render/viewfrustum.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"
#include "world/scene.h"
#include "world/sceneindex.h"
#include "world/services.h"
#include "world/worldclasses.h"

namespace world {

namespace {

constexpr float ChangeThreshold = 1e-6f;

} // namespace

// Returns null for a null pointer and for an object that is no scene object, so loops over
// children use it as their filter.
CObj* AsObj(core::CBase* object) {
    core::ISceneObject* scene = object != nullptr ? object->AsSceneObject() : nullptr;
    // CObj is the one implementation of ISceneObject.
    return static_cast<CObj*>(scene);
}

const CObj* AsObj(const core::CBase* object) {
    return AsObj(const_cast<core::CBase*>(object));
}

CObj::CObj() = default;

CObj::~CObj() {
    if (indexPlace_.index != nullptr)
        indexPlace_.index->Remove(*this);
    // The record goes first: it takes the object's candidate pairs out of the collision manager's set.
    collisionRecord_.reset();
    // An instance can outlive the object when a running walk still holds a reference to it, so its
    // back pointer is cleared before the list is let go.
    for (CCtrl2Instance* i = controllers_; i != nullptr; i = i->next_)
        i->object_ = nullptr;
    AssignInstance(controllers_, nullptr);
}

// Fires the init event, then initialises the controllers in list order, stopping at the first that
// fails. False also means that the object was deleted on the way, so a caller must not touch it
// after a false result without checking.
bool CObj::Init() {
    // Taken before the event, because life_ itself is gone once a script has deleted the object.
    std::weak_ptr<const void> alive = life_.Watch();
    if (!FireEvent("init"))
        return false;
    if (alive.expired() || controllers_ == nullptr)
        return !alive.expired();
    CCtrl2Instance* i = controllers_;
    i->AddRef();
    while (i != nullptr) {
        bool ok = i->Init();
        // The link is read after the run, so changes the script made behind this instance are
        // seen. DetachController leaves a detached instance's next_ in place, so the walk goes on
        // even when an instance detaches itself. The next one is held before this one is released,
        // as that release may be the last.
        CCtrl2Instance* next = alive.expired() ? nullptr : i->next_;
        if (next != nullptr)
            next->AddRef();
        core::ReleaseRef(i);
        if (!ok || alive.expired()) {
            core::ReleaseRef(next);
            return ok && !alive.expired();
        }
        i = next;
    }
    return true;
}

void CObj::AddChild(core::CBase* child) {
    core::CBase::AddChild(child);
    if (CObj* o = AsObj(child)) {
        // Passing false for a child without the bit cannot lose another's wish: Propagate
        // recomputes the bit from the object's own wish and all its children.
        PropagateVisitFlag((o->objectFlags & objflag::WantsVisit) != 0);
        PropagateUpdateFlag((o->objectFlags & objflag::WantsUpdate) != 0);
        PropagateControllerFlag((o->objectFlags & objflag::HasControllers) != 0);
    }
}

void CObj::RemoveChild(core::CBase* child) {
    core::CBase::RemoveChild(child);
    // The child must already be out of the list here, or its bits would still count. Each bit then
    // stays set only if the object itself or a remaining child needs it.
    PropagateVisitFlag(false);
    PropagateUpdateFlag(false);
    PropagateControllerFlag(false);
}

// Keeps the rule that a bit is set when the object itself, or something below it, has the wish.
// Switching on sets the bit upwards until an ancestor already has it. Switching off recomputes
// each object on the way up: if C under B under A loses its wish, B's bit clears when nothing else
// below B needs it, while A keeps its bit if another child still has one.
template <class OwnWish> void CObj::Propagate(uint8_t bit, bool on, OwnWish ownWish) {
    CObj* o = this;
    if (((o->objectFlags & bit) != 0) == on)
        return;
    while (true) {
        bool value = on || ownWish(o);
        if (!value) {
            for (core::CBase* child : o->GetChildren()) {
                const CObj* c = AsObj(child);
                if (c != nullptr && (c->objectFlags & bit) != 0) {
                    value = true;
                    break;
                }
            }
        }
        o->objectFlags = value ? (o->objectFlags | bit) : (o->objectFlags & ~bit);
        // Once a parent's bit already equals the new state, the chain above it is taken to be
        // right and the climb ends.
        CObj* parent = AsObj(o->GetParent());
        if (parent == nullptr || ((parent->objectFlags & bit) != 0) == on)
            return;
        o = parent;
    }
}

void CObj::PropagateVisitFlag(bool on) {
    Propagate(objflag::WantsVisit, on, [](const CObj* o) { return o->WantsVisit(); });
}

void CObj::PropagateUpdateFlag(bool on) {
    Propagate(objflag::WantsUpdate, on, [](const CObj* o) { return o->WantsUpdate(); });
}

void CObj::PropagateControllerFlag(bool on) {
    Propagate(objflag::HasControllers, on, [](const CObj* o) { return o->controllers_ != nullptr; });
}

void CObj::RecomputeSubtreeFlags() {
    // Uses the object's own wishes alone: bits of children are not consulted, ancestors are not
    // told, and the controller bit is left as it is.
    objectFlags = WantsVisit() ? (objectFlags | objflag::WantsVisit) : (objectFlags & ~objflag::WantsVisit);
    objectFlags = WantsUpdate() ? (objectFlags | objflag::WantsUpdate) : (objectFlags & ~objflag::WantsUpdate);
}

// Adds to the three counters without clearing them, so a caller can sum over many objects but must
// start them at zero. One instance can count in all three.
void CObj::CountControllers(uint32_t& all, uint32_t& active, uint32_t& health) const {
    const core::CClassDescriptor* healthClass = FindWorldClass(kHealthClass);
    for (const CCtrl2Instance* i = controllers_; i != nullptr; i = i->next_) {
        ++all;
        if (i->IsActive())
            ++active;
        if (healthClass != nullptr && i->template_ != nullptr && i->template_->IsA(healthClass))
            ++health;
    }
}

// Ancestors are marked too because their spheres enclose this one, and because TickWalk turns back
// at an object that is not dirty and has no controllers or update wishes in its subtree. It climbs
// all the way, even past ancestors that are already marked.
void CObj::MarkDirty() {
    for (CObj* o = this; o != nullptr; o = AsObj(o->GetParent()))
        o->displayFlags |= displayflag::TransformDirty;
}

bool CObj::Visit(render::FrameVisitContext& context, bool visible) {
    // A sphere of radius 0 is not tested, so an object without extent keeps the visibility it was
    // given.
    if (visible && worldSphere.radius > 0 && context.viewer != nullptr &&
        context.viewer->IsSphereOutside(worldSphere.centre, worldSphere.radius))
        visible = false;
    if (visible) {
        for (core::CBase* child : GetChildren())
            if (CObj* c = AsObj(child))
                c->Visit(context, true);
    } else if ((objectFlags & objflag::WantsVisit) != 0) {
        for (core::CBase* child : GetChildren()) {
            CObj* c = AsObj(child);
            if (c != nullptr && (c->objectFlags & objflag::WantsVisit) != 0)
                c->Visit(context, false);
        }
    }
    return visible;
}

bool CObj::Draw(render::FrameVisitContext&) {
    return true;
}

void CObj::SetActive(bool on) {
    objectFlags = on ? (objectFlags | objflag::Active) : (objectFlags & ~objflag::Active);
    // Comes after the flag change, so that WantsUpdate() is asked about the new state.
    PropagateUpdateFlag(WantsUpdate());
}

void CObj::SetVisible(bool on) {
    displayFlags = on ? (displayFlags | displayflag::Visible) : (displayFlags & ~displayflag::Visible);
}

void CObj::SetVisibleAll(bool on) {
    for (core::CBase* child : GetChildren())
        if (CObj* c = AsObj(child))
            c->SetVisibleAll(on);
    SetVisible(on);
}

void CObj::SetActiveAll(bool on) {
    for (core::CBase* child : GetChildren())
        if (CObj* c = AsObj(child))
            c->SetActiveAll(on);
    SetActive(on);
}

namespace {

// Whether `fits` holds for the object and every scene object below it.
template <class Fits> bool SubtreeFits(const CObj& object, const Fits& fits) {
    if (!fits(object))
        return false;
    for (const core::CBase* child : object.GetChildren())
        if (const CObj* c = AsObj(child); c != nullptr && !SubtreeFits(*c, fits))
            return false;
    return true;
}

math::Vec3 Sum(const math::Vec3& a, const math::Vec3& b) {
    math::Vec3 out;
    return math::Vec3Add(out, a, b);
}

// Half the way from `from` to `to`, for a step that leaves the float range although both ends lie within it.
math::Vec3 HalfStep(const math::Vec3& from, const math::Vec3& to) {
    // Each end is halved before subtracting. From -3e38 to 3e38 the full step of 6e38 is beyond
    // the largest float, about 3.4e38, but the half step of 3e38 fits.
    return math::Vec3{to.x * 0.5f - from.x * 0.5f, to.y * 0.5f - from.y * 0.5f, to.z * 0.5f - from.z * 0.5f};
}

// Each object of the subtree whose position is no number takes the target outright; the others keep theirs, as
// there is no offset from a lost position that could carry them.
void PlaceLost(CObj& object, const math::Vec3& p) {
    if (!math::IsFinite(object.position)) {
        object.position = p;
        object.displayFlags |= displayflag::TransformDirty;
        object.PositionChanged();
    }
    for (core::CBase* child : object.GetChildren())
        if (CObj* c = AsObj(child))
            PlaceLost(*c, p);
}

} // namespace

// Tests the target for the whole subtree before anything moves, so SetPosition never leaves some
// children moved and others not. The sums are the same ones Move will compute.
bool CObj::AcceptsPosition(const math::Vec3& p) const {
    if (!math::IsFinite(p))
        return false;
    math::Vec3 d;
    math::Vec3Subtract(d, p, position);
    if (math::IsFinite(d))
        return SubtreeFits(*this, [&](const CObj& o) { return math::IsFinite(Sum(o.position, d)); });
    // Reached when the full difference is not finite. If the cause is a position that is itself
    // infinite or not a number, the half step is not finite either and the target is refused.
    const math::Vec3 half = HalfStep(position, p);
    return SubtreeFits(*this, [&](const CObj& o) {
        const math::Vec3 middle = Sum(o.position, half);
        return math::IsFinite(middle) && math::IsFinite(Sum(middle, half));
    });
}

void CObj::SetPosition(const math::Vec3& p) {
    // A step below 1e-6 on every axis is ignored. Comparisons with a NaN are false, so a NaN in
    // either position falls through to the checks below.
    if (std::fabs(p.x - position.x) < ChangeThreshold && std::fabs(p.y - position.y) < ChangeThreshold &&
        std::fabs(p.z - position.z) < ChangeThreshold)
        return;
    if (!AcceptsPosition(p)) {
        // The one refusal that still has an effect: a finite target for an object whose own
        // position is lost. Any other refused target leaves the subtree as it was.
        if (math::IsFinite(p) && !math::IsFinite(position)) {
            PlaceLost(*this, p);
            MarkDirty();
        }
        return;
    }
    math::Vec3 d;
    math::Vec3Subtract(d, p, position);
    if (math::IsFinite(d)) {
        Move(d);
    } else {
        // From one end of the float range to the other: the difference does not fit in a float, its halves do.
        const math::Vec3 half = HalfStep(position, p);
        Move(half);
        Move(half);
    }
    // Move marks only the descendants, so the object itself and its ancestors are marked here.
    MarkDirty();
}

void CObj::PositionChanged() {
    if (indexPlace_.index != nullptr)
        indexPlace_.index->Moved(*this);
}

// Children hold world positions, so each must be shifted by the same offset to stay in place
// relative to its parent. The spatial index is told of every object moved.
void CObj::Move(const math::Vec3& d) {
    math::Vec3Add(position, position, d);
    PositionChanged();
    for (core::CBase* child : GetChildren()) {
        if (CObj* c = AsObj(child)) {
            c->Move(d);
            c->displayFlags |= displayflag::TransformDirty;
        }
    }
}

namespace {

bool HasSceneChildren(const core::CBase* object) {
    for (const core::CBase* child : object->GetChildren())
        if (AsObj(child) != nullptr)
            return true;
    return false;
}

} // namespace

// Works out the turn without changing the object. False means that q cannot be made into a unit
// quaternion, and the outputs are then not to be used.
bool CObj::TurnTowards(const math::Quat& q, math::Quat& unit, math::Quat& delta, math::Mat4& pivot) const {
    math::Quat usable = q;
    if (!math::QuatMakeNormalizable(usable))
        return false;
    math::QuatNormalize(usable, unit);
    // delta = unit (x) conj(rotation) turns the current orientation into the new one; the pivot matrix turns
    // points about the object's position: p' = (p - position) * R(delta) + position.
    const math::Quat conj{-rotation.x, -rotation.y, -rotation.z, rotation.w};
    math::QuatMultiply(delta, conj, unit);
    math::Mat3 r;
    math::QuatRotationMatrix(delta, r);
    math::Vec3 turned;
    math::Vec3MulMat3(turned, r, position);
    // The last row is position minus its rotated self, so the pivot maps the object's own position
    // to turned + (position - turned), which is where it already was. Only the descendants orbit.
    pivot = math::Mat4{{{r.m[0][0], r.m[0][1], r.m[0][2], 0},
                        {r.m[1][0], r.m[1][1], r.m[1][2], 0},
                        {r.m[2][0], r.m[2][1], r.m[2][2], 0},
                        {position.x - turned.x, position.y - turned.y, position.z - turned.z, 1}}};
    return true;
}

namespace {

// Whether the pivot matrix leaves every position of the subtree within the float range.
bool TurnFits(const CObj& object, const math::Mat4& pivot) {
    return SubtreeFits(object, [&](const CObj& o) {
        math::Vec3 moved;
        return math::IsFinite(math::Vec3MulMat4(moved, pivot, o.position));
    });
}

} // namespace

bool CObj::AcceptsRotation(const math::Quat& q) const {
    math::Quat unit, delta;
    math::Mat4 pivot;
    // Without scene children nothing orbits, so the pivot's reach does not matter and any q that
    // can be normalised is accepted.
    return TurnTowards(q, unit, delta, pivot) && (!HasSceneChildren(this) || TurnFits(*this, pivot));
}

void CObj::SetRotation(const math::Quat& q) {
    if (std::fabs(q.x - rotation.x) < ChangeThreshold && std::fabs(q.y - rotation.y) < ChangeThreshold &&
        std::fabs(q.z - rotation.z) < ChangeThreshold && std::fabs(q.w - rotation.w) < ChangeThreshold)
        return;
    math::Quat unit, delta;
    math::Mat4 pivot;
    if (!TurnTowards(q, unit, delta, pivot))
        return;
    if (!HasSceneChildren(this)) {
        // With no scene children to carry along, the target is stored directly, without the
        // rounding of a product, and the position is not touched.
        rotation = unit;
    } else {
        if (!TurnFits(*this, pivot))
            return;
        Rotate(delta, pivot);
    }
    MarkDirty();
}

void CObj::Rotate(const math::Quat& q, const math::Mat4& pivot) {
    // The same pivot serves the whole subtree, so every descendant circles the object first turned
    // and not its own parent.
    math::Vec3MulMat4(position, pivot, position);
    PositionChanged();
    math::Quat turned;
    math::QuatMultiply(turned, rotation, q); // q (x) rotation: the old rotation first, then q
    // Normalising after each product keeps rounding errors from building up over many turns.
    math::QuatNormalize(turned, rotation);
    for (core::CBase* child : GetChildren()) {
        if (CObj* c = AsObj(child)) {
            c->Rotate(q, pivot);
            c->displayFlags |= displayflag::TransformDirty;
        }
    }
}

namespace {

// Gives every scene object of the subtree the scale outright; their offsets stay where they are.
void ForceScale(CObj* object, float s) {
    object->scale = s;
    object->displayFlags |= displayflag::TransformDirty;
    for (core::CBase* child : object->GetChildren())
        if (CObj* c = AsObj(child))
            ForceScale(c, s);
}

// Where ScaleAbout puts a position.
math::Vec3 ScaledAbout(const math::Vec3& position, float ratio, const math::Vec3& centre) {
    math::Vec3 d;
    math::Vec3Subtract(d, position, centre);
    // Equals centre + d * ratio, written as a change to the position. With centre 10, position 14
    // and ratio 3, d is 4 and the result is 14 + (12 - 4) = 22. A position on the centre has d = 0
    // and stays exactly where it is.
    return math::Vec3{position.x + (d.x * ratio - d.x), position.y + (d.y * ratio - d.y),
                      position.z + (d.z * ratio - d.z)};
}

} // namespace

bool CObj::AcceptsScale(float s) const {
    if (!std::isfinite(s))
        return false;
    const float ratio = s / scale;
    // An equal scale needs no work, and when the ratio is not finite SetScale assigns the scale
    // without multiplying anything, so no overflow has to be looked for.
    if (s == scale || !std::isfinite(ratio))
        return true;
    return SubtreeFits(*this, [&](const CObj& o) {
        return std::isfinite(o.scale * ratio) && math::IsFinite(ScaledAbout(o.position, ratio, position));
    });
}

void CObj::SetScale(float s) {
    if (s == scale || !AcceptsScale(s))
        return;
    // The subtree is scaled by a ratio, which keeps the children's relative sizes: going from 2 to
    // 6 gives 3, and a child at 0.5 becomes 1.5.
    const float ratio = s / scale;
    if (!std::isfinite(ratio)) {
        // A subtree scaled to 0 has lost its offsets, and no ratio leads back from 0: the scale is given to
        // every object as it is, rather than filling the transforms with infinities.
        ForceScale(this, s);
        MarkDirty();
        return;
    }
    math::Vec3 centre = position;
    ScaleAbout(s, ratio, centre);
}

void CObj::ScaleAbout(float newScale, float ratio, const math::Vec3& centre) {
    // Offsets grow with the ratio as well as sizes, all measured from the centre of the object
    // first scaled, so the subtree keeps its shape.
    position = ScaledAbout(position, ratio, centre);
    PositionChanged();
    scale *= ratio;
    // Each leaf marks itself and its ancestors, so an object with scene children needs no mark of its own.
    bool scaledChild = false;
    for (core::CBase* child : GetChildren()) {
        if (CObj* c = AsObj(child)) {
            c->ScaleAbout(newScale, ratio, centre);
            scaledChild = true;
        }
    }
    if (!scaledChild)
        MarkDirty();
}

const math::BoundingSphere& CObj::GetLocalBoundingSphere() const {
    return app::EmptyBoundingSphere;
}

// Starts from the object's own sphere in world space and widens it by the direct children that are
// plain CObj objects or derive from the mesh class. Other children do not widen it, so they may
// lie outside the sphere that Visit culls by.
bool CObj::UpdateBoundingSphere() {
    worldSphere = GetLocalBoundingSphere();
    worldSphere.Transform(rotation, position, scale);
    const core::CClassDescriptor* mesh = FindWorldClass(kMeshClass);
    for (core::CBase* child : GetChildren()) {
        CObj* c = AsObj(child);
        if (c == nullptr)
            continue;
        const core::CClassDescriptor* d = c->GetClassDescriptor();
        if (d != Descriptor && (mesh == nullptr || d == nullptr || !d->DerivesFrom(mesh)))
            continue;
        // A child's sphere must be current before it is merged, or the parent would enclose where
        // the child used to be.
        if (c->IsDirty())
            c->UpdateBoundingSphere();
        worldSphere.Merge(c->worldSphere);
    }
    displayFlags &= ~displayflag::TransformDirty;
    return true;
}

namespace {

// The scene tick an object's motion is dated by; 0 without a scene.
uint32_t CurrentTick() {
    const CScene* scene = GetScene();
    return scene != nullptr ? scene->Ticks() : 0;
}

} // namespace

// Does more than save the position: the controllers' updates run in here as well.
bool CObj::SavePrevPosition(float dt) {
    return StepControllers(dt);
}

bool CObj::StepControllers(float dt) {
    // Saved before the controllers run, so the difference taken afterwards is what they moved the
    // object by: from x = 5 to x = 8 the motion is 3.
    prevPosition = position;
    std::weak_ptr<const void> alive = life_.Watch();
    UpdateControllers(dt);
    // The members written below no longer exist if a controller deleted the object.
    if (alive.expired())
        return true;
    math::Vec3Subtract(tickMotion_, position, prevPosition);
    tickMotionTick_ = CurrentTick();
    hasTickMotion_ = true;
    return true;
}

// Gives the motion only if it was measured in the current tick; an older one counts as none, and
// the caller's value is then left alone.
bool CObj::GetTickMotion(math::Vec3& motion) const {
    if (!hasTickMotion_ || tickMotionTick_ != CurrentTick())
        return false;
    motion = tickMotion_;
    return true;
}

void CObj::UpdateControllers(float dt) {
    if (controllers_ == nullptr)
        return;
    std::weak_ptr<const void> alive = life_.Watch();
    // Each instance is held while it runs: its update may detach it, or others, or delete this object.
    CCtrl2Instance* i = controllers_;
    i->AddRef();
    while (i != nullptr) {
        i->Update(dt);
        // Read after the update, so instances detached behind this one are not run. A controller
        // attached during the walk goes in at the head of the list and first runs in the next
        // pass.
        CCtrl2Instance* next = alive.expired() ? nullptr : i->next_;
        if (next != nullptr)
            next->AddRef();
        core::ReleaseRef(i);
        i = next;
    }
}

bool CObj::Update(float) {
    return IsActive();
}

bool CObj::TickSubtree(float dt, bool runControllers) {
    // One handle list serves the whole recursion as a stack, instead of a new vector for every
    // object.
    TickPass pass;
    return TickWalk(dt, runControllers, pass);
}

// Returns false only when this object was deleted during its tick. The order is controllers,
// children, own update, then bounds, so children are ticked after their parent's controllers have
// moved them along.
bool CObj::TickWalk(float dt, bool runControllers, TickPass& pass) {
    std::weak_ptr<const void> alive = life_.Watch();
    std::vector<uint32_t>& handles = pass.handles;
    if (controllers_ != nullptr && runControllers) {
        StepControllers(dt);
        if (alive.expired())
            return false;
    }
    // Tested after the controllers ran, since they may have changed the flags or moved the object.
    // A branch without controllers, update wishes or changes ends here.
    if ((objectFlags & (objflag::HasControllers | objflag::WantsUpdate)) == 0 && !IsDirty())
        return true;

    if (!GetChildren().empty()) {
        core::CObjManager* kernel = core::GetObjManager();
        const size_t first = handles.size();
        // Handles are copied because a tick may delete, move or add children, which would upset a
        // loop over the live list. A child added meanwhile is not in the copy and is not reached
        // by this loop.
        for (core::CBase* child : GetChildren())
            handles.push_back(child->GetHandle());
        const size_t last = handles.size();
        // Indices stay valid when deeper levels make the vector grow. With three children here, a
        // child with two of its own uses places 3 and 4 and shrinks the list back to 3 before
        // returning.
        for (size_t k = first; k < last; ++k) {
            core::CBase* child = kernel != nullptr ? kernel->GetObjectByHandle(handles[k]) : nullptr;
            // A child that an earlier sibling's tick removed or moved is skipped.
            if (child == nullptr || child->GetParent() != this)
                continue;
            if (CObj* c = AsObj(child)) {
                c->TickWalk(dt, runControllers, pass);
                if (alive.expired()) {
                    handles.resize(first);
                    return false;
                }
            }
        }
        handles.resize(first);
    }

    if (WantsUpdate()) {
        Update(dt);
        if (alive.expired())
            return false;
    }
    // Comes last, so the sphere takes in the moves made by controllers, children and the update,
    // and the collision record is refreshed from the finished sphere.
    if (IsDirty()) {
        UpdateBoundingSphere();
        UpdateCollisionRecord();
    }
    return true;
}

core::CClassDescriptor* CObj::GetCollisionClass() const {
    return Descriptor;
}

// Measured up to the present position, so it includes moves made after the controllers ran;
// GetTickMotion holds the controllers' part alone.
MotionSegment CObj::GetMotion() const {
    MotionSegment m;
    m.start = prevPosition;
    math::Vec3Subtract(m.direction, position, prevPosition);
    return m;
}

// An object carries at most one instance per template. Attached is returned even if the instance's
// Init fails or its script detaches it again.
CtrlResult CObj::AttachController(CCtrl2* ctrlTemplate) {
    if (ctrlTemplate == nullptr)
        return CtrlResult::Refused;
    if (FindControllerInstance(ctrlTemplate) != nullptr)
        return CtrlResult::AlreadyAttached;
    CCtrl2Instance* i = ctrlTemplate->Instantiate(nullptr);
    if (i == nullptr)
        return CtrlResult::Refused;
    // Held for the rest of the method, so that a detach from within Init cannot free the instance
    // while it is in use.
    i->AddRef();
    if (!i->Attach(this, nullptr)) {
        core::ReleaseRef(i);
        return CtrlResult::Refused;
    }
    i->LinkToTemplate(ctrlTemplate);
    // The new instance takes over the old list before the head is replaced; the other way round
    // the old head would be lost.
    AssignInstance(i->next_, controllers_);
    AssignInstance(controllers_, i);
    std::weak_ptr<const void> alive = life_.Watch();
    i->Init();
    // The init script may have detached it again.
    if (!alive.expired())
        PropagateControllerFlag(controllers_ != nullptr);
    core::ReleaseRef(i);
    return CtrlResult::Attached;
}

CtrlResult CObj::DetachController(CCtrl2* ctrlTemplate) {
    CCtrl2Instance* i = FindControllerInstance(ctrlTemplate);
    if (i == nullptr)
        return CtrlResult::NotAttached;
    i->AddRef();
    std::weak_ptr<const void> alive = life_.Watch();
    // Exit runs while the instance is still linked and still knows its object.
    i->Exit();
    if (alive.expired()) {
        core::ReleaseRef(i);
        return CtrlResult::Detached;
    }
    // The exit script may have changed the list, so the instance's place is looked up afresh.
    CCtrl2Instance** slot = &controllers_;
    while (*slot != nullptr && *slot != i)
        slot = &(*slot)->next_;
    if (*slot == i) {
        AssignInstance(*slot, i->next_);
        i->object_ = nullptr;
        // Passing false recomputes the bit, so it stays set while another controller, or a child
        // with the bit, remains.
        PropagateControllerFlag(false);
    }
    core::ReleaseRef(i);
    return CtrlResult::Detached;
}

// Attaching puts new instances at the head, so among several matches the most recently attached
// one is found.
CCtrl2Instance* CObj::FindController(const core::CClassDescriptor* descriptor) const {
    for (CCtrl2Instance* i = controllers_; i != nullptr; i = i->next_)
        if (i->template_ != nullptr && i->template_->IsA(descriptor))
            return i;
    return nullptr;
}

CCtrl2Instance* CObj::FindControllerInstance(const CCtrl2* ctrlTemplate) const {
    for (CCtrl2Instance* i = controllers_; i != nullptr; i = i->next_)
        if (i->template_ == ctrlTemplate)
            return i;
    return nullptr;
}

CCtrl2Instance* CObj::FindControllerByName(std::string_view name) const {
    for (CCtrl2Instance* i = controllers_; i != nullptr; i = i->next_)
        if (i->template_ != nullptr && i->template_->GetName() == name)
            return i;
    return nullptr;
}

// Handles the object's own instances first, then those of its scene children. A child that is not
// a scene object is passed over together with everything below it.
void SetControllersActive(CObj* object, bool on) {
    for (CCtrl2Instance* i = object->GetControllers(); i != nullptr; i = i->GetNext())
        i->SetActive(on);
    for (core::CBase* child : object->GetChildren())
        if (CObj* c = AsObj(child))
            SetControllersActive(c, on);
}

} // namespace world
