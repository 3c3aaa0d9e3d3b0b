#pragma once
// CShaders: the render device's vertex and pixel programs and their constants. It makes and deletes the programs
// on the graphics device, keeps the current vertex shader (an FVF code or a program handle) so an unchanged one is
// not set again, and writes the vertex-shader constants the mesh, terrain and water programs share
// (shaderconstants.h has the register layout) from the device's transforms, lights, fog and ambient, and
// texture-animation slots.
//
// The render device owns the one set (CRenderDevice::Shaders()). Failures leave their message in the device's
// error text. Game thread only.
#include <cstdint>

#include "platform/gfx/gfxtypes.h"
#include "render/rendercore.h"

namespace render {

class CLightSet;
class CRenderStates;
class CTextureRegistry;
class CTransformState;

class CShaders {
public:
    CShaders(RenderCore& core, CTransformState& transforms, CLightSet& lights, CRenderStates& states,
             CTextureRegistry& textures);
    CShaders(const CShaders&) = delete;
    CShaders& operator=(const CShaders&) = delete;

    // A vertex shader from a declaration and GLSL program (null: the fixed-function pipeline with that layout);
    // 0 on failure.
    uint32_t CreateVertexShader(const platform::gfx::VertexDeclaration& declaration, const char* glsl);
    // Makes the plain position format current first, so the deleted shader is never current.
    void DeleteVertexShader(uint32_t handle);
    // Makes an FVF code or a vertex-shader handle current, unless it already is.
    void SetVertexShader(uint32_t fvfOrHandle);
    uint32_t GetCurrentVertexShader() const { return currentVertexShader_; }
    // After a reset, which forgot the current vertex shader: the cached one is made current again (or forgotten
    // when that fails), as the drawing code relies on it being current.
    void RestoreVertexShader();
    // 0 when pixel programs are switched off (CFG_GFX_USEPS), missing, or fail to build.
    uint32_t CreatePixelShader(const char* glsl);
    void SetPixelShader(uint32_t handle);
    void DeletePixelShader(uint32_t handle);
    void SetVertexShaderConstant(int first, const float* data, int count);
    void SetPixelShaderConstant(int first, const float* data, int count);

    // The constant writers; r is the first register.
    void SetVSConstWorld(int r);
    void SetVSConstWorldView(int r);
    void SetVSConstWorldViewProj(int r);
    // Rows 1 to 3 of the inverse of world x view, not transposed.
    void SetVSConstWorldViewInverse(int r);
    // (-1 / (fogEnd - fogStart), fogEnd / (fogEnd - fogStart), the same for the far fade): x * distance + y runs
    // from 1 at the start to 0 at the end. An empty range gives (0, 1): no fog, no fade.
    void SetVSConstFog(int r);
    void SetVSConstAmbient(int r);
    // The direction towards the first directional light (in view space when asked) and its colour; zeros when
    // the frame starts with no directional light.
    void SetVSConstDirectionalLight(int r, bool viewSpace);
    // Per selected light: position (in view space when asked), colour, attenuation; zeros beyond them.
    void SetVSConstLightPositions(int r, int count, bool viewSpace);
    // The scroll offset of a texture-animation slot; zeros for -1.
    void SetVSConstTextureAnim(int r, int slot);

private:
    RenderCore& core_;
    CTransformState& transforms_;
    CLightSet& lights_;
    CRenderStates& states_;
    CTextureRegistry& textures_;
    uint32_t currentVertexShader_ = 0;
};

} // namespace render
