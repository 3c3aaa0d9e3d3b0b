/*
 * Gives the game side its access to the scene, viewers and objects, which it passes in as plain
 * core::CBase pointers. The methods find out with a dynamic_cast whether the object is of the
 * class they need; if it is not, they do nothing or return a neutral value. For a frame,
 * CreateFrameContext makes the context, Collect resets and fills it by visiting the scene, and
 * FirstLightDirection reads the light list afterwards, so it must follow Collect.
 * InstallLevelWorld puts the single instance into game::levelWorldSlot.
 */
#include "world/levelworld.h"

#include <algorithm>
#include <cmath>

#include "core/objmanager.h"
#include "game/interfaces.h"
#include "game/services.h"
#include "math/constants.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"
#include "render/scenelight.h"
#include "render/shadowbuffer.h"
#include "world/light.h"
#include "world/obj.h"
#include "world/scene.h"
#include "world/viewer.h"

namespace world {
namespace {

// The cast is unchecked, so a context handed to Collect or FirstLightDirection must be one made by
// CreateFrameContext.
render::FrameVisitContext& Context(game::IFrameContext& context) {
    return static_cast<render::FrameVisitContext&>(context);
}

class LevelWorld final : public game::ILevelWorld {
public:
    std::unique_ptr<game::IFrameContext> CreateFrameContext() override {
        return std::make_unique<render::FrameVisitContext>();
    }

    void ReorderScene(core::CBase* scene) override {
        if (auto* s = dynamic_cast<CScene*>(scene))
            s->ReorderChildren();
    }

    void UpdateScene(core::CBase* scene, float dt, bool runControllers) override {
        if (auto* s = dynamic_cast<CScene*>(scene))
            s->Update(dt, runControllers);
    }

    bool IsViewer(core::CBase* object) const override { return dynamic_cast<CViewer*>(object) != nullptr; }

    void UpdateCamera(core::CBase* viewer, float dt) override {
        if (auto* v = dynamic_cast<CViewer*>(viewer))
            v->UpdateCamera(dt);
    }

    // An object that is not a viewer yields a default-constructed FrameView rather than an error.
    game::FrameView ViewOf(core::CBase* viewer) const override {
        game::FrameView view;
        if (auto* v = dynamic_cast<CViewer*>(viewer)) {
            view.view = v->view;
            view.projection = v->projection;
            view.position = v->GetPosition();
            view.forward = v->forward;
            view.farDistance = v->ViewDistance() * static_cast<float>(v->RangeFactor());
        }
        return view;
    }

    // Looks only at the scene's direct children and returns the handle of the first match in child
    // order. 0 means that the scene or class is missing or that no child has such a controller.
    uint32_t FindControllerOwner(core::CBase* scene, std::string_view controllerClass) const override {
        core::CClassDescriptor* descriptor = core::GetObjManager()->GetClass(controllerClass);
        if (scene == nullptr || descriptor == nullptr)
            return 0;
        for (core::CBase* child : scene->GetChildren())
            if (auto* obj = dynamic_cast<CObj*>(child); obj != nullptr && obj->FindController(descriptor) != nullptr)
                return obj->GetHandle();
        return 0;
    }

    bool HasController(core::CBase* object, std::string_view controllerClass) const override {
        core::CClassDescriptor* descriptor = core::GetObjManager()->GetClass(controllerClass);
        auto* obj = dynamic_cast<CObj*>(object);
        return obj != nullptr && descriptor != nullptr && obj->FindController(descriptor) != nullptr;
    }

    void StepObject(core::CBase* object, float dt) override {
        if (auto* obj = dynamic_cast<CObj*>(object)) {
            obj->SavePrevPosition(dt);
            obj->UpdateBoundingSphere();
        }
    }

    void Collect(game::IFrameContext& context, core::CBase* scene, core::CBase* viewer) override {
        render::FrameVisitContext& ctx = Context(context);
        ctx.Reset();
        auto* camera = dynamic_cast<CViewer*>(viewer);
        ctx.viewer = camera;
        ctx.shadowTerrain = render::GetShadowTerrain();
        // The sun's light camera is placed before the visit, whose casters are culled against it.
        if (render::CRenderDevice* device = render::GetRenderDevice();
            device != nullptr && camera != nullptr && device->States().ShadowsEnabled()) {
            if (render::CShadowBuffer* shadow = device->GetShadowBuffer()) {
                // This direction stands in when nothing is registered under the globalsun path or
                // the object there is not a CLight.
                math::Vec3 sun{1, 1, 0};
                if (auto* light = dynamic_cast<CLight*>(core::GetObjManager()->Lookup("/gfx/scene/globalsun")))
                    sun = light->direction;
                // The sun's projection squares half the far plane's distance when no shadow distance is set: a
                // view reaching farther than that can carry is held to the farthest shadow distance there is.
                const float far = camera->ViewDistance() * static_cast<float>(camera->RangeFactor());
                const render::ShadowView view{camera->GetPosition(), camera->forward,
                                              std::min(far, 2 * math::MaxViewDistance)};
                shadow->UpdateProjection(view, sun, ctx.shadowTerrain);
                // Set only once the projection is up to date, because the visit below culls the
                // shadow casters against it.
                ctx.shadowBuffer = shadow;
            }
        }
        // A null viewer does not stop the visit: CObj::Visit and CLight::Visit then skip their
        // view tests, so nothing is culled by the camera.
        if (auto* s = dynamic_cast<CScene*>(scene))
            s->VisitChildren(ctx);
    }

    bool FirstLightDirection(const game::IFrameContext& context, math::Vec3& direction) const override {
        const auto& ctx = static_cast<const render::FrameVisitContext&>(context);
        if (ctx.lights.empty())
            return false;
        // Directional lights are kept ahead of point lights, so this is a point light's direction
        // only when no directional light was collected. On a false return the caller's value is
        // left untouched.
        direction = ctx.lights.front()->GetLightDirection();
        return true;
    }

    void SetViewMode(core::CBase* viewer, int32_t mode) override {
        if (auto* v = dynamic_cast<CViewer*>(viewer))
            v->SetViewMode(mode);
    }

    // Returns the mode reached after the step, or ViewObserver when the object is not a viewer.
    int32_t CycleViewMode(core::CBase* viewer) override {
        auto* v = dynamic_cast<CViewer*>(viewer);
        if (v == nullptr)
            return ViewObserver;
        v->CycleViewMode();
        return v->viewMode;
    }

    void RestoreDefaultFov(core::CBase* viewer) override {
        if (auto* v = dynamic_cast<CViewer*>(viewer))
            v->fovX = v->fovY = v->storedFov = CViewer::DefaultFov;
    }
};

} // namespace

void InstallLevelWorld() {
    // Stateless: one object serves every level, attached once however often this is called.
    static LevelWorld levelWorld;
    // Detaching first makes a repeated call end with one attachment instead of two. The static
    // object lives until the program ends, so the slot's pointer stays valid.
    game::levelWorldSlot.Detach(&levelWorld);
    game::levelWorldSlot.Attach(&levelWorld);
}

} // namespace world
