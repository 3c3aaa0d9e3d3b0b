#pragma once
// CObj ("cobj"): base class for anything with a location in the world; meshes, camera, lights, effects, terrain,
// water, triggers, weapons and ships all derive from it. On top of CBase it carries a transform (rotation,
// position, uniform scale), the previous position, three flag bytes, the attached controller instances, a world
// bounding sphere and the collision type and mask.
//
// Two walks cross the scene tree every frame: the tick (TickSubtree: controllers, per-frame updates, bounds)
// and the visit (Visit: the view test that fills the frame's collector lists). The subtree bits of objectFlags
// (wants visit, has controllers, wants update) let both skip whole branches; they are kept incrementally by the
// three Propagate operations, never recounted. Transforms are in world space: moving, turning or scaling an
// object carries its whole subtree rigidly, and changes under 1e-6 are ignored so that repeated identical sets
// from scripts do not dirty the tree.
//
// Only scene-object children take part in the walks, the propagation and the transforms; a plain "cbase" node
// below a scene object ends the scene there. Game thread only.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/base.h"
#include "core/commandprototype.h"
#include "core/interfaces.h"
#include "math/types.h"
#include "render/frameobject.h"
#include "world/interfaces.h"
#include "world/lifetoken.h"
#include "world/objflags.h"

namespace mesh {
class CollisionTree;
}
namespace render {
class FrameVisitContext;
}

namespace world {

class CCtrl2;
class CCtrl2Instance;
class CSceneIndex;
class ContactRecord;
class ICollisionRecord;

// Results of attaching and detaching controllers.
enum class CtrlResult : int32_t { Attached = 0, Refused = 1, AlreadyAttached = 2, Detached = 3, NotAttached = 4 };

// The path an object took in the last tick: from the previous position along the displacement.
struct MotionSegment {
    math::Vec3 start;
    math::Vec3 direction;
};

class CObj : public core::CBase, public core::ISceneObject, public render::IFrameObject {
public:
    CObj();
    // Releases the controller list (its instances die without "exit" unless held elsewhere), then the CBase
    // destructor destroys the children.
    ~CObj() override;

    // Fires "init", then Init of every attached instance in list order; false at the first failure.
    bool Init() override;
    // Appends the child and carries its subtree bits up to this object and its ancestors.
    void AddChild(core::CBase* child) override;
    // Removes the child and recomputes the subtree bits of this object and its ancestors without it.
    void RemoveChild(core::CBase* child) override;
    core::ISceneObject* AsSceneObject() override { return this; }

    // The per-frame operations, in the order every scene class keeps.

    // Tests the world sphere against the frame camera's planes (a radius of 0 or less always passes) and visits
    // the children: all of them when visible, else only those whose subtree wants a visit. Returns the
    // visibility. Adds nothing to the frame; drawable classes override it.
    virtual bool Visit(render::FrameVisitContext& context, bool visible);
    bool Draw(render::FrameVisitContext& context) override;
    const math::BoundingSphere& GetWorldSphere() const override { return worldSphere; }
    virtual bool WantsVisit() const { return false; }
    virtual bool WantsUpdate() const { return false; }
    virtual float GetScale() const { return scale; }
    virtual const math::Quat& GetRotation() const { return rotation; }
    virtual const math::Vec3& GetPosition() const { return position; }
    virtual const math::Vec3& GetPrevPosition() const { return prevPosition; }
    // Sets the active bit, then carries WantsUpdate up the tree.
    virtual void SetActive(bool on);
    // Sets the visible bit only; classes whose visit wish follows visibility also propagate it.
    virtual void SetVisible(bool on);
    // Children first, then this object.
    virtual void SetVisibleAll(bool on);
    // Moves the object and its subtree by the difference, then marks it dirty; nothing when every axis differs
    // by less than 1e-6. A position that would leave the object or a descendant outside the float range is
    // ignored (AcceptsPosition): one infinity would turn the subtree into numbers that never come back. An object
    // whose own position is no number takes a finite p outright.
    virtual void SetPosition(const math::Vec3& p);
    // Takes the normalised rotation, turning the subtree rigidly about the object's position; nothing when every
    // component differs by less than 1e-6, or when AcceptsRotation refuses q.
    virtual void SetRotation(const math::Quat& q);
    // Scales the subtree about the object's position; nothing when the scale is unchanged or AcceptsScale
    // refuses it.
    virtual void SetScale(float s);
    // Whether the transform would leave every number of the object and of each descendant within the float
    // range: a finite position (a step beyond the float range between two finite ends is taken in two halves), a
    // rotation that can be normalised and turns the descendants to finite places, a finite scale that gives
    // every descendant a finite scale and place. What they refuse, the setters ignore and the commands fail.
    bool AcceptsPosition(const math::Vec3& p) const;
    bool AcceptsRotation(const math::Quat& q) const;
    bool AcceptsScale(float s) const;
    // The sphere around the object in its own frame; plain scene objects share one empty sphere.
    virtual const math::BoundingSphere& GetLocalBoundingSphere() const;
    // World sphere from the local sphere, merged with the spheres of "cobj" and mesh children (others, such as
    // cameras and lights, do not enlarge it); clears the dirty bit.
    virtual bool UpdateBoundingSphere();
    // Stores the previous position and updates every attached instance, most recently attached first; then
    // records what the instances moved the object by, dated by the scene's tick.
    virtual bool SavePrevPosition(float dt);
    // What the object's controllers moved it by in the current scene tick; false when they did not run in it (an
    // object without controllers, or one not ticked since). A position set after the tick is not part of it.
    bool GetTickMotion(math::Vec3& motion) const;
    // The class's per-frame work; the base returns the active bit.
    virtual bool Update(float dt);
    // The tick of this object and its subtree: controllers, then the children, then the own update, then the
    // bounds when dirty. Branches without controllers, updates or changed transforms return at once.
    bool TickSubtree(float dt, bool runControllers);
    // Adds the displacement to the position of the object and of its whole subtree, marking each child dirty
    // (not the object itself: the caller marks it when the bounds must follow).
    virtual void Move(const math::Vec3& d);
    // Moves the position by the pivot matrix and turns the rotation by q (q applied after the old rotation),
    // for the object and its subtree.
    virtual void Rotate(const math::Quat& q, const math::Mat4& pivot);
    // Scales the distance from the centre and the scale by the ratio, for the object and its subtree; leaves
    // mark themselves and their ancestors dirty.
    virtual void ScaleAbout(float newScale, float ratio, const math::Vec3& centre);
    // The class the collision manager looks its pair handlers up under: "cobj" unless a class answers its own.
    virtual core::CClassDescriptor* GetCollisionClass() const;
    virtual MotionSegment GetMotion() const;
    // Brings the collision record's rectangle in line with the transform by the collision type (a point, the
    // segment travelled in the last tick for a ray, the world sphere's square otherwise); nothing unless
    // collision is on, the object is not parked and it has a record.
    virtual void UpdateCollisionRecord();
    // The mesh collision tree the narrow phase tests against; mesh objects answer their mesh's.
    virtual const mesh::CollisionTree* GetCollisionMesh() const { return nullptr; }

    // ---- collision (obj_collision.cpp) -------------------------------------------------------------------
    // Off unlinks the record, if any, and touches nothing else. On switches collision on for the children ("cobj"
    // and mesh children get their collision bit and are marked dirty; others only pass the switch on), then links
    // the own record, or creates one when there is none and create is set. The own collision bit is left alone.
    void SetCollision(bool enable, bool create);
    // "setbvcoll": collision on for a mesh object exactly when its mesh has collision data, and the
    // collision-through-children bit where some child without a record of its own takes part.
    void UpdateCollisionNodeFlags();
    // A collision node is an object with a record.
    ICollisionRecord* GetCollisionRecord() const { return collisionRecord_.get(); }
    bool IsCollisionNode() const { return collisionRecord_ != nullptr; }
    // Collision bit set and parked bit clear.
    bool TakesPartInCollision() const {
        return (objectFlags & (objflag::CollisionOn | objflag::Parked)) == objflag::CollisionOn;
    }
    // Called on each side's node with that side first: when the other side's node carries a weapon controller,
    // the self side's object is hit (OnHit with the weapon's hit points, applied); otherwise it collides
    // (OnCollision). Acts on the contact only, not on the object it is called on.
    virtual void HitByWeapon(ContactRecord& contact);
    // "collision" on every health controller instance, then the same on the parent up to the self side's node.
    virtual void OnCollision(ContactRecord& contact);
    // Raises the hit counters of the AI, gun and player controllers, sets the attacker of every health
    // controller, damages them (when apply is set and their hit generator lets the shooter through) and fires
    // "hit" on them; what the part's health could not absorb travels to the parent, up to the self side's node.
    virtual void OnHit(ContactRecord& contact, CCtrl2Instance* weapon, float damage, bool apply);

    // ISceneObject, for the kernel.
    void RecomputeSubtreeFlags() override;
    void CountControllers(uint32_t& all, uint32_t& active, uint32_t& health) const override;

    // Sets the dirty bit on this object and on every scene-object ancestor.
    void MarkDirty();
    // Maintain bits 3, 7 and 6 of objectFlags from the own wish and the children, up the ancestors while a bit
    // changes.
    void PropagateVisitFlag(bool on);
    void PropagateUpdateFlag(bool on);
    void PropagateControllerFlag(bool on);
    // Children first, then the virtual SetActive.
    void SetActiveAll(bool on);

    // The controller side. The list runs from the most recently attached instance to the oldest.
    CCtrl2Instance* GetControllers() const { return controllers_; }
    // Attached, Refused (the template made no instance or the instance refused this object) or AlreadyAttached.
    CtrlResult AttachController(CCtrl2* ctrlTemplate);
    // Runs the instance's "exit" and unlinks it: Detached or NotAttached.
    CtrlResult DetachController(CCtrl2* ctrlTemplate);
    // The first instance whose template's class is that class or derives from it.
    CCtrl2Instance* FindController(const core::CClassDescriptor* descriptor) const;
    CCtrl2Instance* FindControllerInstance(const CCtrl2* ctrlTemplate) const;
    // The first instance whose template's name equals the name exactly.
    CCtrl2Instance* FindControllerByName(std::string_view name) const;

    bool IsActive() const { return (objectFlags & objflag::Active) != 0; }
    bool IsVisible() const { return (displayFlags & displayflag::Visible) != 0; }
    bool IsDirty() const { return (displayFlags & displayflag::TransformDirty) != 0; }

    // Expires when this object is destroyed; for callers that run scripts on its behalf.
    std::weak_ptr<const void> WatchLife() { return life_.Watch(); }

    // The position was written: a direct child of a scene root keeps its place in the scene's index. Every
    // operation of the object that moves it calls this; code that writes `position` itself must too.
    void PositionChanged();

    // Where a direct child of a scene root stands in its scene's index (sceneindex.h); no index for others.
    struct SceneIndexPlace {
        enum Where : uint8_t { Nowhere, InCell, Far, Lost };
        CSceneIndex* index = nullptr;
        uint64_t cell = 0;
        uint64_t order = 0;
        uint32_t slot = 0;
        Where where = Nowhere;
    };

    static core::CommandTable Commands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

    uint8_t objectFlags = objflag::Active;
    uint8_t displayFlags = displayflag::TransformDirty | displayflag::Visible | displayflag::HighShadowQuality;
    uint8_t appFlags = 0;
    math::Quat rotation;
    math::Vec3 position;
    math::Vec3 prevPosition; // the position when the controllers last ran
    float scale = 1.0f;
    math::BoundingSphere worldSphere;
    uint16_t collisionType = 8;    // box
    uint16_t collisionMask = 0x26; // ray, sphere, player

protected:
    // What one walk of TickSubtree keeps. `handles` serves the whole walk: each level appends the handles of the
    // children it ticks behind those of its callers and truncates back when done, so the child lists may change
    // under the walk while one buffer serves the whole tree.
    struct TickPass {
        std::vector<uint32_t> handles;
    };
    virtual bool TickWalk(float dt, bool runControllers, TickPass& pass);

private:
    template <class OwnWish> void Propagate(uint8_t bit, bool on, OwnWish ownWish);
    bool StepControllers(float dt);
    void UpdateControllers(float dt);
    // The normalised q, the turn that takes the rotation there and the matrix that turns points about the
    // position by it; false when q cannot be normalised.
    bool TurnTowards(const math::Quat& q, math::Quat& unit, math::Quat& delta, math::Mat4& pivot) const;

    CCtrl2Instance* controllers_ = nullptr; // one counted reference to the head
    std::unique_ptr<ICollisionRecord> collisionRecord_;
    friend class CSceneIndex;
    SceneIndexPlace indexPlace_;
    math::Vec3 tickMotion_;
    uint32_t tickMotionTick_ = 0;
    bool hasTickMotion_ = false;
    LifeToken life_;
};

// The scene object behind an object, or null. Classes below "cobj" that have no implementation yet make plain
// objects, so the class alone does not tell.
CObj* AsObj(core::CBase* object);
const CObj* AsObj(const core::CBase* object);

// SetActive of every instance attached to the object and to all its descendants.
void SetControllersActive(CObj* object, bool on);

} // namespace world
