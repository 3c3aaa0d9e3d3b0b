#include "render/framepasses.h"

#include <vector>

#include "render/deviceguards.h"
#include "render/drawpasses.h"
#include "render/frameobject.h"
#include "render/scenelight.h"
#include "render/services.h"

namespace render {

namespace gfx = platform::gfx;

void SetFrameLights(CRenderDevice& device, FrameVisitContext& context) {
    device.Lights().SetLights(CollectLightRecords(context));
}

void DrawFramePasses(CRenderDevice& device, FrameVisitContext& context, const game::PassSwitches& switches) {
    if (WantsShadowPass(device, context)) {
        // The map is a target of its own: the main view's transforms and viewport come back afterwards.
        {
            ViewProjectionGuard viewProjection(device);
            ViewportGuard viewport(device);
            DrawShadowCasters(device, context);
        }
        device.States().SetRenderMode(0, 0, -1);
    }
    if (IWaterReflection* water = GetWaterReflection()) {
        // The reflection is a target of its own too, seen through the mirrored view.
        ViewProjectionGuard viewProjection(device);
        ViewportGuard viewport(device);
        water->RenderReflection(context);
        device.Transforms().SetWorldTransform(math::Mat4{});
    }
    // The opaque ground first, the sky behind it, then the ground fading into the sky over it.
    DrawTerrain(device, context, TerrainTiles::Opaque);
    DrawSky(device, context, true);
    DrawTerrain(device, context, TerrainTiles::Fading);
    DrawMeshes(device, context, true, false);
    DrawWater(device, context);
    DrawMeshes(device, context, false, true);
    if (switches.showLights)
        DrawLightIcons(device, context);
    if (switches.showTriggers)
        DrawDebugVolumes(device, context);
    if (switches.showFeelers)
        DrawFeelers(device, context);
    if (switches.showSoundSources)
        DrawSoundSources(device, context);
    if (switches.showParticles)
        DrawParticles(device, context);
    DrawGlows(device, context);
    DrawWeaponEffects(device, context);
    DrawCoronas(device, context);
    if (switches.showParticles)
        DrawPolyStrips(device, context);
    DrawBolts(device, context);
}

void DrawFrameCockpit(CRenderDevice& device, FrameVisitContext& context, float dt) {
    gfx::Viewport viewport;
    device.Transforms().GetViewport(viewport);
    viewport.minZ = 0.0f;
    viewport.maxZ = 0.05f;
    device.Transforms().SetViewport(viewport);
    DrawCockpit(device, context, dt);
}

} // namespace render
