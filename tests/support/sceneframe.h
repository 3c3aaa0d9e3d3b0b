#pragma once
// One world frame in the order the level frame runs it, for tests and the script runner: the scene tick, then
// the visit into a fresh collector.
#include <string>

#include "core/objmanager.h"
#include "render/framevisitcontext.h"
#include "render/scenelight.h"
#include "world/obj.h"
#include "world/scene.h"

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
        context.Reset();
        scene->VisitChildren(context);
    }

    // The names of the listed lights in list order, separated by blanks.
    std::string LightNames() const {
        std::string text;
        for (render::ISceneLight* light : context.lights)
            Append(text, dynamic_cast<world::CObj*>(light));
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
