/*
 * Puts vertex and pixel programs on the graphics device and turns renderer state into
 * vertex-shader constants. The current vertex program is cached in currentVertexShader_, so a
 * device reset has to be followed by RestoreVertexShader, while the current pixel program is asked
 * of the device itself. The SetVSConst writers read the transforms, lights, states or animation
 * slots as they stand at the call and send them through SetVertexShaderConstant, so they must run
 * again when those change.
 */
#include "render/shaders.h"

#include <vector>

#include "app/configinfo.h"
#include "math/transform.h"
#include "render/lightset.h"
#include "render/renderstates.h"
#include "render/textureregistry.h"
#include "render/transformstate.h"

namespace render {

namespace gfx = platform::gfx;

namespace shaders {

// The plain position format, current while nothing else is.

} // namespace shaders

// Keeps references, so the five objects must outlive this one.
CShaders::CShaders(RenderCore& core, CTransformState& transforms, CLightSet& lights, CRenderStates& states,
                   CTextureRegistry& textures)
    : core_(core), transforms_(transforms), lights_(lights), states_(states), textures_(textures) {}

// ---- programs ------------------------------------------------------------------------------------------------------

uint32_t CShaders::CreateVertexShader(const gfx::VertexDeclaration& declaration, const char* glsl) {
    uint32_t handle = 0;
    if (!core_.Live() || !core_.gfx->CreateVertexShader(declaration, glsl, handle)) {
        // A missing device ends up in this branch too, so gfx is tested before its error is asked
        // for.
        core_.Fail("CRenderDevice::CreateVertexShader() failed: " +
                   (core_.gfx ? core_.gfx->LastError() : std::string("no device")));
        return 0;
    }
    return handle;
}

void CShaders::DeleteVertexShader(uint32_t handle) {
    if (!core_.Live())
        return;
    // The switch happens even when the deleted shader is not the current one, so callers have to
    // set theirs again before drawing.
    if (currentVertexShader_ != platform::gfx::fvf::Xyz && core_.gfx->SetVertexShader(platform::gfx::fvf::Xyz))
        currentVertexShader_ = platform::gfx::fvf::Xyz;
    core_.gfx->DeleteVertexShader(handle);
}

void CShaders::SetVertexShader(uint32_t fvfOrHandle) {
    if (fvfOrHandle == currentVertexShader_ || !core_.Live())
        return;
    // The cache changes only on success, so after a failure the same request reaches the device
    // again.
    if (core_.gfx->SetVertexShader(fvfOrHandle))
        currentVertexShader_ = fvfOrHandle;
}

// SetVertexShader cannot do this: it would find the cached value equal to the request and return
// early. Dropping the cache to 0 on failure lets the next request through.
void CShaders::RestoreVertexShader() {
    if (currentVertexShader_ != 0 && !core_.gfx->SetVertexShader(currentVertexShader_))
        currentVertexShader_ = 0;
}

uint32_t CShaders::CreatePixelShader(const char* glsl) {
    app::CConfigInfo* config = app::GetConfigInfo();
    // Without a config object, pixel programs count as switched on. These early exits set no error
    // text, unlike a failed build below.
    if ((config && config->GetInt(app::CFG_GFX_USEPS) == 0) || core_.caps.pixelShaderVersion == 0 || !core_.Live())
        return 0;
    uint32_t handle = 0;
    if (!core_.gfx->CreatePixelShader(glsl, handle)) {
        core_.Fail("CRenderDevice::CreatePixelShader() failed: " + core_.gfx->LastError());
        return 0;
    }
    return handle;
}

void CShaders::SetPixelShader(uint32_t handle) {
    if (core_.Live() && core_.gfx->GetPixelShader() != handle)
        core_.gfx->SetPixelShader(handle);
}

void CShaders::DeletePixelShader(uint32_t handle) {
    if (!core_.Live())
        return;
    // Unbinds whichever pixel program is current, even if it is not the one being deleted.
    SetPixelShader(0);
    core_.gfx->DeletePixelShader(handle);
}

// Count is in registers of four floats, so data must hold 4 * count values. Negative numbers are
// refused before the casts, which would turn -1 into 4294967295.
void CShaders::SetVertexShaderConstant(int first, const float* data, int count) {
    if (core_.Live() && first >= 0 && count >= 0)
        core_.gfx->SetVertexShaderConstant(static_cast<uint32_t>(first), data, static_cast<uint32_t>(count));
}

void CShaders::SetPixelShaderConstant(int first, const float* data, int count) {
    if (core_.Live() && first >= 0 && count >= 0)
        core_.gfx->SetPixelShaderConstant(static_cast<uint32_t>(first), data, static_cast<uint32_t>(count));
}

// ---- constant writers ----------------------------------------------------------------------------------------------

void CShaders::SetVSConstWorld(int r) {
    math::Mat4 t;
    math::MatrixTranspose(t, transforms_.GetWorldTransform());
    SetVertexShaderConstant(r, &t.m[0][0], 4);
}

void CShaders::SetVSConstWorldView(int r) {
    math::Mat4 t;
    math::MatrixTranspose(t, transforms_.GetWorldView());
    SetVertexShaderConstant(r, &t.m[0][0], 4);
}

void CShaders::SetVSConstWorldViewProj(int r) {
    math::Mat4 t;
    math::MatrixTranspose(t, transforms_.GetWorldViewProj());
    SetVertexShaderConstant(r, &t.m[0][0], 4);
}

void CShaders::SetVSConstWorldViewInverse(int r) {
    math::Mat4 inverse; // a singular world x view leaves the identity
    // The rows of the inverse are the columns of its transpose, the matrix that carries normals,
    // so no transpose is needed here. The fourth row is left out and register r + 3 stays
    // untouched.
    math::MatrixInverse(inverse, transforms_.GetWorldView());
    for (int row = 0; row < 3; ++row)
        SetVertexShaderConstant(r + row, inverse.m[row], 1);
}

void CShaders::SetVSConstFog(int r) {
    // x * distance + y falls from 1 at the start to 0 at the end; an empty range means none at all.
    auto factors = [](float start, float end, float* out) {
        if (end == start) {
            out[0] = 0.0f;
            out[1] = 1.0f;
        } else {
            // With start 100 and end 300 this gives x = -0.005 and y = 1.5: 1 at distance 100, 0.5
            // at 200, 0 at 300. Nothing is clamped here, so distance 400 would give -0.5.
            out[0] = -1.0f / (end - start);
            out[1] = end / (end - start);
        }
    };
    float c[4];
    factors(states_.GetFogStart(), states_.GetFogEnd(), c);
    factors(states_.GetFarFadeStart(), states_.GetFarFadeEnd(), c + 2);
    SetVertexShaderConstant(r, c, 1);
}

void CShaders::SetVSConstAmbient(int r) {
    const uint32_t ambient = states_.GetAmbient();
    // Red comes from bits 16-23 and alpha goes last: 0xFF804020 becomes about (0.502, 0.251,
    // 0.125, 1).
    const float c[4] = {static_cast<float>((ambient >> 16) & 0xFF) / 255.0f,
                        static_cast<float>((ambient >> 8) & 0xFF) / 255.0f, static_cast<float>(ambient & 0xFF) / 255.0f,
                        static_cast<float>((ambient >> 24) & 0xFF) / 255.0f};
    SetVertexShaderConstant(r, c, 1);
}

void CShaders::SetVSConstDirectionalLight(int r, bool viewSpace) {
    float c[8];
    lights_.DirectionalLightConstants(viewSpace, transforms_.GetViewTransform(), c);
    SetVertexShaderConstant(r, c, 2);
}

void CShaders::SetVSConstLightPositions(int r, int count, bool viewSpace) {
    if (count <= 0)
        return;
    // Three registers go out per light asked for, used or not, so zeros overwrite lights left by
    // an earlier draw. A count of 4 from c20 fills c20 to c31.
    const std::vector<float> c = lights_.LightPositionConstants(count, viewSpace, transforms_.GetViewTransform());
    SetVertexShaderConstant(r, c.data(), 3 * count);
}

void CShaders::SetVSConstTextureAnim(int r, int slot) {
    float c[4] = {};
    // Any index without a slot, not just -1, leaves the offset at zero, so the texture stands
    // still.
    if (const TextureAnimSlot* s = textures_.GetTextureAnimSlot(slot)) {
        c[0] = s->Phase() * s->uShift;
        c[1] = s->Phase() * s->vShift;
    }
    SetVertexShaderConstant(r, c, 1);
}

} // namespace render
