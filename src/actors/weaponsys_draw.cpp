// The muzzle flash: a row of view-facing quads along the forward axis, shrinking from the start size to the end
// size, each turned by a random angle, drawn by the frame's weapon-effect pass.
#include <cmath>

#include "actors/weaponsys.h"
#include "core/random.h"
#include "effects/polystrip.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "platform/gfx/gfxtypes.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/services.h"
#include "render/viewfrustum.h"
#include "world/viewer.h"

namespace actors {

// Only queues the weapon system for the later Draw pass. The caller's visible value is returned
// unchanged, whether or not a flash is queued.
bool CWeaponSys::Visit(render::FrameVisitContext& context, bool visible) {
    CObj::Visit(context, visible);
    // The flash may point anywhere, so the test uses a sphere as wide as its length. Without a
    // viewer nothing is culled.
    if (muzzleTimer > 0 && currentMuzzleLength > 0 &&
        (context.viewer == nullptr || !context.viewer->IsSphereOutside(GetPosition(), currentMuzzleLength)))
        context.weaponSystems.push_back(this);
    return visible;
}

bool CWeaponSys::Draw(render::FrameVisitContext& context) {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (!(currentMuzzleLength > 0) || device == nullptr || !device->IsReady())
        return true;
    // A viewer that is null or of another class gives null here, and the context's own matrix is
    // used.
    const auto* camera = dynamic_cast<const world::CViewer*>(context.viewer);
    const math::Mat4 view = camera != nullptr ? camera->view : context.viewMatrix;
    // Depth writes are off so that the overlapping quads do not hide one another.
    device->States().SetRenderMode(static_cast<uint32_t>(muzzleBlendType) | render::rendermode::LightingOff |
                                       render::rendermode::ZWriteOff,
                                   -1, -1);
    device->Textures().SetTexture(muzzleTexture, 0);
    device->Draws().SetPrimitiveType(platform::gfx::PrimitiveType::TriangleStrip);
    device->Shaders().SetVertexShader(world::StripFvf);
    const math::Vec3 forward = Forward();
    const math::Vec3& muzzle = GetPosition();
    // Guards the two divisions below against a step count of 0.
    const float steps = muzzleSteps > 0 ? muzzleSteps : 1.0f;
    const float step = currentMuzzleLength / steps;
    // With length 8, 4 steps and sizes 4 to 2, quads sit at 0, 2, 4 and 6 with sizes 4, 3.5, 3 and
    // 2.5; the end size itself is not reached.
    const float shrink = (muzzleStartSize - muzzleEndSize) / steps;
    float size = muzzleStartSize;
    // A bound on the quads, whatever the steps say: the flash is a handful of quads.
    int quads = 0;
    for (float t = 0; t < currentMuzzleLength && quads < 256; t += step, size -= shrink, ++quads) {
        const math::Vec3 point{muzzle.x + forward.x * t, muzzle.y + forward.y * t, muzzle.z + forward.z * t};
        math::Vec3 v;
        // In view space the corners can differ in x and y alone, which turns the quad to the
        // viewer.
        math::Vec3MulMat4(v, view, point);
        const float a = static_cast<float>(core::Rand()) * 2.0f * 3.14159265f / static_cast<float>(core::RandMax);
        const float c = size * std::cos(a), s = size * std::sin(a);
        // At angle 0, c is the size and s is 0, so the corners lie at plus and minus size: size is
        // half the edge.
        const world::StripVertex corners[4] = {
            {v.x - (c - s), v.y - (c + s), v.z, muzzleColour, 0, 0},
            {v.x - (c + s), v.y + (c - s), v.z, muzzleColour, 0, 1},
            {v.x + (c + s), v.y - (c - s), v.z, muzzleColour, 1, 0},
            {v.x + (c - s), v.y + (c + s), v.z, muzzleColour, 1, 1},
        };
        device->Draws().DrawPrimitiveUP(corners, sizeof(world::StripVertex), 2);
    }
    // Later draws should not inherit the strip setting.
    device->Draws().SetPrimitiveType(platform::gfx::PrimitiveType::TriangleList);
    return true;
}

} // namespace actors
