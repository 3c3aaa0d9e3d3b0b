/*
 * Puts a mesh record on the screen: it binds the buffers and a vertex shader, sets textures and
 * render mode per material, then draws the attribute range of the same index. Draw settles on the
 * programmable or the fixed path once for the whole record, while the shadow silhouettes and the
 * received shadow use the fixed binding with states of their own. All of them work on the device's
 * shared state, so binding has to come before DrawSubset, and the special stage and cull states
 * are set back to fixed values after use.
 */
#include "mesh/qod.h"

#include <algorithm>
#include <cstring>

#include "math/transform.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/shaderconstants.h"
#include "render/shadowbuffer.h"

namespace mesh {

namespace gfx = platform::gfx;

namespace {


// Render modes of the silhouettes: lighting, depth writes and depth test off; with and without the alpha test.
constexpr uint32_t ShadowCutout = 0xF0000000u;
constexpr uint32_t ShadowFlat = 0xE0000000u;
// Lighting and depth writes off, alpha blending.
constexpr uint32_t FlatBlended = 0xC0000005u;
// Lighting and depth writes off, colour multiplied into the target.
constexpr uint32_t ReceiveShadow = 0xC0000003u;

constexpr int PresetTextureFactor = 13;
constexpr int PresetPoints = 17;

// The preset a material takes on the programmable path: the environment-mapped presets become their vertex-shader
// variants; everything else takes the plain one that suits it.
int ShaderPreset(const MeshMaterial& m) {
    // Presets 4 and 5 become 19 and 20. The material's blend type plays no part here, because Draw
    // asks for this preset only in the opaque sweep.
    if (m.preset == 4 || m.preset == 5)
        return m.preset + 15;
    return m.AlphaTested() ? 0 : 12;
}

} // namespace

bool CQOD::BindBuffers(render::CRenderDevice& device, bool programmable) {
    // A library mesh leaves here with false unless a program was asked for and exists. Draw takes
    // that false as the sign to stay on the fixed path.
    if (libraryMesh && (!programmable || vertexShader == 0)) {
        device.Shaders().SetVertexShader(fvf);
        if (vertexBuffer)
            device.SetStreamSource(*vertexBuffer, stride, 0);
        else
            device.UnbindStream(0);
        if (indexBuffer)
            device.SetIndices(*indexBuffer, 0);
        return false;
    }
    if (vertexBuffer)
        device.SetStreamSource(*vertexBuffer, stride, 0);
    else
        device.UnbindStream(0);
    device.Shaders().SetVertexShader(programmable ? vertexShader : fixedShader);
    if (device.States().ReflectionClip())
        device.States().SetClipPlaneEnable(programmable ? 2u : 1u);
    if (indexBuffer)
        device.SetIndices(*indexBuffer, 0);
    return true;
}

void CQOD::DrawSubset(render::CRenderDevice& device, size_t i) {
    if (i >= attributeRanges.size() || !indexBuffer)
        return;
    const AttributeRange& r = attributeRanges[i];
    // The start is counted in indices, not triangles: firstTriangle 10 with triangleCount 4 reads
    // indices 30 to 41.
    device.Draws().DrawIndexedPrimitive(r.firstVertex, r.vertexCount, 3 * r.firstTriangle, r.triangleCount);
}

void CQOD::Draw(render::CRenderDevice& device, bool opaque, bool translucent, bool useShader) {
    bool shaderPath = useShader && device.GetCaps().vertexShaderVersion >= platform::gfx::ShaderVersion11;
    // Without a program for its format a mesh is still drawn, only without the far fade: drawing nothing would
    // make it vanish as it reaches the fade range.
    if (shaderPath && !BindBuffers(device, true))
        shaderPath = false;
    if (!shaderPath)
        BindBuffers(device, false);
    if (materials.empty()) {
        device.Textures().SetTexture(0, 0);
        device.States().SetRenderMode(0, 0, -1);
        DrawSubset(device, 0);
        return;
    }
    // Material i draws range i; a file may list more materials than ranges, and those draw nothing.
    const size_t count = std::min(materials.size(), attributeRanges.size());
    // Each sweep keeps the order of the material list, and a material belongs to exactly one of
    // the two, since only blend type 0 counts as opaque.
    auto sweep = [&](bool wantOpaque) {
        for (size_t i = 0; i < count; ++i) {
            const MeshMaterial& m = materials[i];
            if ((m.BlendType() == 0) != wantOpaque)
                continue;
            device.Textures().SetTexture(m.texture0, 0);
            device.Textures().SetTexture(m.texture1, 1);
            // The texture scroll travels one way only: as a shader constant on the programmable
            // path, hence slot -1 in the render mode, or with the render mode on the fixed path.
            // The opaque case replaces just the low four bits, so mode 0x10000000 becomes
            // 0x10000005 and keeps its alpha test.
            if (shaderPath) {
                device.Shaders().SetVSConstTextureAnim(render::vsconst::TextureScroll, m.animSlot);
                // Opaque materials blend so that the far fade (the vertex alpha) shows.
                if (wantOpaque)
                    device.States().SetRenderMode((m.renderMode & ~0xFu) | 5u, ShaderPreset(m), -1);
                else
                    device.States().SetRenderMode(m.renderMode, m.preset, -1);
            } else {
                device.States().SetRenderMode(m.renderMode, m.preset, m.animSlot);
            }
            DrawSubset(device, i);
        }
    };
    // Opaque first, so that the translucent materials blend over what is already drawn.
    if (opaque)
        sweep(true);
    if (translucent)
        sweep(false);
}

void CQOD::DrawShadow(render::CRenderDevice& device, uint32_t shadowColor, bool highQuality) {
    if (!highQuality && !collisionVertices.empty()) {
        DrawCollisionMesh(device, shadowColor);
        return;
    }
    BindBuffers(device, false);
    device.States().SetTextureFactor(shadowColor);
    // Stage 1 is emptied once for all ranges, as the loop changes only stage 0.
    device.Textures().SetTexture(0, 1);
    const size_t count = std::min(materials.size(), attributeRanges.size());
    for (size_t i = 0; i < count; ++i) {
        const MeshMaterial& m = materials[i];
        // Asked before the blend type, so a material with mode 0x10000003 still casts a textured
        // silhouette, although its blend type alone would skip it.
        if (m.AlphaTested()) {
            device.Textures().SetTexture(m.texture0, 0);
            device.States().SetRenderMode(ShadowCutout, PresetTextureFactor, -1);
        } else if (m.BlendType() == 0 || m.BlendType() == 5) {
            device.Textures().SetTexture(0, 0);
            device.States().SetRenderMode(ShadowFlat, PresetTextureFactor, -1);
        } else {
            continue; // additive materials cast no shadow
        }
        DrawSubset(device, i);
    }
}

void CQOD::DrawReceivedShadow(render::CRenderDevice& device, const render::CShadowBuffer& shadow) {
    gfx::GfxDevice* g = device.Gfx();
    if (!shadow.HasFrameMap() || g == nullptr)
        return;
    BindBuffers(device, false);
    // The map multiplies what is there: white leaves it, the silhouettes darken it. Depth is tested, not written,
    // and the same positions meet the same depths.
    device.States().SetRenderMode(ReceiveShadow, 0, -1);
    device.SetRenderTargetTexture(shadow.shadowTexture, 0);
    device.Textures().SetTexture(0, 1);
    // Set after SetRenderMode and straight on the graphics device, so that the preset does not
    // overwrite them. The stage now passes on the map's colour and alpha alone, without the vertex
    // colour.
    g->SetStageState(0, gfx::StageState::ColorOp, gfx::TextureOp::SelectArg1);
    g->SetStageState(0, gfx::StageState::ColorArg1, gfx::texarg::Texture);
    g->SetStageState(0, gfx::StageState::AlphaOp, gfx::TextureOp::SelectArg1);
    g->SetStageState(0, gfx::StageState::AlphaArg1, gfx::texarg::Texture);
    // Eye-space positions back to the world, then into the map.
    math::Mat4 inverseView, toMap;
    math::MatrixInverse(inverseView, device.Transforms().GetViewTransform());
    // With row vectors the left factor acts first, so the inverse view stands on the left.
    math::MatrixMultiply(toMap, inverseView, *shadow.GetTextureMatrix());
    device.Transforms().SetTextureTransform(toMap, 0);
    g->SetStageState(0, gfx::StageState::TexCoordIndex, gfx::texcoordgen::CameraSpacePosition);
    g->SetStageState(0, gfx::StageState::TextureTransformFlags, gfx::ttf::Count2);
    // Beyond the map nothing is shadowed.
    device.States().SetTextureAddress(gfx::TextureAddress::Border, 0);
    g->SetStageState(0, gfx::StageState::BorderColor, 0xFFFFFFFFu);
    if (materials.empty()) {
        DrawSubset(device, 0);
    } else {
        // Alpha-tested materials are left out because the map occupies stage 0 and this render
        // mode has no alpha test: their cut-out parts would be darkened as if solid.
        const size_t count = std::min(materials.size(), attributeRanges.size());
        for (size_t i = 0; i < count; ++i)
            if (materials[i].BlendType() == 0 && !materials[i].AlphaTested())
                DrawSubset(device, i);
    }
    // Back to what preset 0 set up, which the device believes is in force.
    g->SetStageState(0, gfx::StageState::ColorOp, gfx::TextureOp::Modulate);
    g->SetStageState(0, gfx::StageState::ColorArg2, gfx::texarg::Diffuse);
    g->SetStageState(0, gfx::StageState::AlphaOp, gfx::TextureOp::Modulate);
    g->SetStageState(0, gfx::StageState::AlphaArg2, gfx::texarg::Diffuse);
    // Zero takes the vertex's own first coordinate set again. Left on camera-space positions, the
    // next textured draw under preset 0 would be mapped by eye position.
    g->SetStageState(0, gfx::StageState::TexCoordIndex, 0);
    g->SetStageState(0, gfx::StageState::TextureTransformFlags, gfx::ttf::Disable);
    device.States().SetTextureAddress(gfx::TextureAddress::Wrap, 0);
    device.Textures().SetTexture(0, 0);
}

void CQOD::DrawCollisionMesh(render::CRenderDevice& device, uint32_t color) {
    if (collisionIndices.empty() || collisionVertices.empty())
        return;
    device.Textures().SetTexture(0, 0);
    device.States().SetTextureFactor(color);
    device.States().SetRenderMode(FlatBlended, render::PresetFactorOnly, -1);
    device.Shaders().SetVertexShader(platform::gfx::fvf::Xyz);
    device.States().SetCullMode(gfx::CullMode::None);
    device.Draws().DrawIndexedPrimitiveUP(collisionVertices.data(), sizeof(math::Vec3), collisionIndices.data(), 0,
                                          static_cast<uint32_t>(collisionVertices.size()),
                                          static_cast<uint32_t>(collisionIndices.size() / 3));
    // A fixed value, not the mode found on entry, so a caller that needs another cull mode has to
    // set it again.
    device.States().SetCullMode(gfx::CullMode::CounterClockwise);
}

void CQOD::BindStream(render::CRenderDevice& device) {
    if (vertexBuffer)
        device.SetStreamSource(*vertexBuffer, stride, 0);
    else
        device.UnbindStream(0);
}

// Unlike BindBuffers, this makes no exception for library meshes and leaves the clip planes alone;
// the given shader has to suit the record's vertex layout.
bool CQOD::BindWithShader(render::CRenderDevice& device, uint32_t shader) {
    BindStream(device);
    if (indexBuffer)
        device.SetIndices(*indexBuffer, 0);
    device.Shaders().SetVertexShader(shader);
    return true;
}

// Binds nothing and sets no primitive type: the caller does both beforehand, for instance with
// BindStream. The vertex count is passed as the primitive count, which fits only a point list,
// where each vertex is one primitive.
void CQOD::DrawPoints(render::CRenderDevice& device) {
    device.States().SetRenderMode(FlatBlended, PresetPoints, -1);
    const size_t count = std::min(materials.size(), attributeRanges.size());
    for (size_t i = 0; i < count; ++i)
        device.Draws().DrawPrimitive(attributeRanges[i].firstVertex, attributeRanges[i].vertexCount);
}

uint32_t CQOD::GetVertexCount() const {
    return indexBuffer ? vertexCount : 0;
}

bool CQOD::CreateSoftwareVB(render::CRenderDevice& device, uint32_t minimumVersion) {
    if (device.GetCaps().vertexShaderVersion >= minimumVersion)
        return true;
    if (!vertexBuffer || !indexBuffer)
        return false;
    // The new pair stays local until both buffers exist, so a failed Create returns with the
    // record's old buffers still in place.
    auto vb = std::make_unique<render::CStaticVB>();
    auto ib = std::make_unique<render::CStaticIB>();
    if (!vb->Create(&device, vertexBuffer->size, vertexBuffer->fvf, gfx::usage::SoftwareProcessing) ||
        !ib->Create(&device, indexBuffer->count, gfx::usage::SoftwareProcessing))
        return false;
    void* from = vertexBuffer->Lock(0);
    void* to = vb->Lock(0);
    if (from != nullptr && to != nullptr)
        std::memcpy(to, from, vertexBuffer->size);
    vertexBuffer->Unlock();
    vb->Unlock();
    const uint16_t* fromIndices = indexBuffer->Lock(0);
    uint16_t* toIndices = ib->Lock(0);
    if (fromIndices != nullptr && toIndices != nullptr)
        std::memcpy(toIndices, fromIndices, indexBuffer->count * sizeof(uint16_t));
    indexBuffer->Unlock();
    ib->Unlock();
    // Moving in the new owners frees the old buffers, so this has to follow the copies.
    vertexBuffer = std::move(vb);
    indexBuffer = std::move(ib);
    return true;
}

void CQOD::Destroy() {
    vertexBuffer.reset();
    indexBuffer.reset();
    attributeRanges.clear();
    // The tree goes before the collision arrays, because it may refer to them. Calling Destroy
    // again, as the destructor does after an explicit call, finds everything empty and changes
    // nothing.
    collisionTree.reset();
    collisionVertices.clear();
    collisionIndices.clear();
    materials.clear();
    name.clear();
}

} // namespace mesh
