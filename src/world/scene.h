#pragma once
// CScene ("cscene"): the root of a level's world, created by the level scripts at "/gfx/scene". The level
// manager ticks and visits the world through it every frame; the object pools, the pool commands of scene
// objects and the actors put objects under it. One scene is current at a time, reached through GetScene()
// (world/services.h). Game thread only.
#include <cstdint>

#include "world/obj.h"
#include "world/sceneindex.h"
#include "world/services.h"

namespace world {

class CScene : public CObj {
public:
    CScene();

    // A scene-object child joins the index, or leaves it.
    void AddChild(core::CBase* child) override;
    void RemoveChild(core::CBase* child) override;
    // Where the scene-object children stand, in the order of the child list.
    const CSceneIndex& Index() const { return index_; }

    using CObj::Update;
    // The tick of the whole world. Once after a level has loaded with dt 0 and no controllers (bounds of
    // everything loaded), then every frame with the frame time and controllers on, which counts a tick.
    void Update(float dt, bool runControllers) {
        if (runControllers)
            ++ticks_;
        TickSubtree(dt, runControllers);
    }
    // The ticks with controllers so far: what an object's recorded motion is dated by (CObj::GetTickMotion).
    uint32_t Ticks() const { return ticks_; }
    // Visits every child as visible; the scene itself is never tested against the view.
    void VisitChildren(render::FrameVisitContext& context);
    // Moves the children that carry a player controller or a player gun controller to the end of the child list,
    // keeping the order within both groups, so the player's objects are ticked and visited after all others.
    // Parents and subtree bits do not change.
    void ReorderChildren();

    static inline core::CClassDescriptor* Descriptor = nullptr;

private:
    uint32_t ticks_ = 0;
    CSceneIndex index_; // goes before the base class takes the children out
    // In its slot for its whole life; declared last, so it leaves it before any member goes.
    core::ServiceAttachment<CScene> attached_{sceneSlot, this};
};

} // namespace world
