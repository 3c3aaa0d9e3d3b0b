// The frame's light set-up; the draw passes and the cockpit have nothing to draw until meshes exist.
#include "render/framepasses.h"

#include <vector>

#include "render/renderdevice.h"
#include "render/scenelight.h"

namespace render {

void SetFrameLights(CRenderDevice& device, FrameVisitContext& context) {
    std::vector<SceneLight> lights;
    for (ISceneLight* light : context.lights) {
        if (light == nullptr)
            continue;
        SceneLight record;
        record.type = light->GetLightType();
        const math::Vec3 colour = light->GetLightColour();
        record.red = colour.x;
        record.green = colour.y;
        record.blue = colour.z;
        record.position = light->GetLightPosition();
        record.direction = light->GetLightDirection();
        record.range = light->GetLightRange();
        const math::Vec3 attenuation = light->GetLightAttenuation();
        record.attenuation0 = attenuation.x;
        record.attenuation1 = attenuation.y;
        record.attenuation2 = attenuation.z;
        lights.push_back(record);
    }
    device.SetLights(lights);
}

void DrawFramePasses(CRenderDevice&, FrameVisitContext&, const game::PassSwitches&) {}

void DrawFrameCockpit(CRenderDevice&, FrameVisitContext&, float) {}

} // namespace render
