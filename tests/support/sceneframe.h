#pragma once
// One world frame in the order the level frame runs it, for tests and the script runner: the scene tick, the
// camera update, then the visit into a fresh collector with "/gfx/scene/viewer_000" as the frame's camera.
#include <string>

#include "core/objmanager.h"
#include "render/framevisitcontext.h"
#include "render/scenelight.h"
#include "world/obj.h"
#include "world/scene.h"
#include "world/viewer.h"

namespace testsupport {

class WorldFrame {
public:
    // What the level load does once the level scripts have run: the player's objects go last and the scene is
    // ticked with dt 0 and no controllers, which computes all bounds.
    void Load() {
        if (world::CScene* scene = world::GetScene()) {
            scene->ReorderChildren();
            scene->Update(0, false);
        }
    }

    void Run(float dt) {
        world::CScene* scene = world::GetScene();
        if (scene == nullptr)
            return;
        scene->Update(dt, true);
        world::CViewer* viewer = Camera();
        if (viewer != nullptr)
            viewer->UpdateCamera(dt);
        context.Reset();
        context.viewer = viewer;
        scene->VisitChildren(context);
    }

    static world::CViewer* Camera() {
        core::CObjManager* kernel = core::GetObjManager();
        return kernel ? dynamic_cast<world::CViewer*>(kernel->Lookup("/gfx/scene/viewer_000")) : nullptr;
    }

    // The names of the listed lights or cameras in list order, separated by blanks.
    std::string LightNames() const {
        std::string text;
        for (render::ISceneLight* light : context.lights)
            Append(text, dynamic_cast<world::CObj*>(light));
        return text;
    }
    std::string ViewerNames() const {
        std::string text;
        for (render::ViewFrustum* viewer : context.viewers)
            Append(text, dynamic_cast<world::CObj*>(viewer));
        return text;
    }

    render::FrameVisitContext context;

private:
    static void Append(std::string& text, const world::CObj* object) {
        if (!text.empty())
            text += ' ';
        text += object ? object->GetName() : std::string("?");
    }
};

} // namespace testsupport
