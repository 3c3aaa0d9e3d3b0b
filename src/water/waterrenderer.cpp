/*
 * Draws the water and makes the textures it needs. Create builds one 17 x 17 vertex grid, its
 * indices and a wave height stream that all patches share, while each cell keeps only a colour
 * buffer of its own. In a frame, RenderWaveTextures turns the moving layers into a normal map,
 * RenderReflection draws the mirrored scene and leaves its matrix in the water, and Draw then
 * joins both on the visible cells, so it must come last. Wave textures and drawing each have a
 * pixel program path and a texture stage path, chosen by which programs were made. State changed
 * for a pass is put back at its end.
 */
#include "water/waterrenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "math/matrix.h"
#include "math/transform.h"
#include "render/drawpasses.h"
#include "render/framevisitcontext.h"
#include "render/programlife.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/shaderconstants.h"
#include "render/shadowbuffer.h"
#include "water/watermap.h"
#include "water/watershaders.h"
#include "world/viewer.h"

namespace world {

namespace gfx = platform::gfx;

namespace waterrenderer {

// Three floats, x, y and z, for each vertex.
constexpr uint32_t GridStride = 12;
constexpr uint32_t GridBytes = WaterGridVertices * GridStride; // 3,468
// Four bytes a vertex: one packed colour in a cell's own buffer, or one float in the shared wave
// stream, which therefore uses the same size.
constexpr uint32_t ColourBytes = WaterGridVertices * 4;        // 1,156
// 16 x 16 squares of two triangles each: 256 x 6 = 1,536 indices and 256 x 2 = 512 triangles.
constexpr uint32_t IndexCount = 1536;
constexpr uint32_t PatchTriangles = 512;
constexpr uint32_t TargetSize = 256;
// The wave targets are drawn level by level at 256, 128, 64, 32 and 16 texels a side.
constexpr uint32_t WaveLevels = 5;
// Version 1.1 with the major number in the high byte. It is compared with the pixel program
// version as well.
constexpr uint32_t VertexPrograms11 = 0x101;
constexpr uint32_t QuadFvf = gfx::fvf::XyzRhw | gfx::fvf::Tex4;
constexpr uint32_t WaterMode = uint32_t{render::rendermode::LightingOff} | uint32_t{render::BlendAlphaBlend};
constexpr uint32_t WaveMode = render::rendermode::ZWriteOff | render::rendermode::ZTestOff;
constexpr uint32_t WhiteBorder = 0xFFFFFFFFu;
// Fog and far fade distances are multiplied by this in the reflection, so the mirrored scene ends
// nearer than the direct one.
constexpr float ReflectionRange = 0.75f;
constexpr float SkyLift = 5000.0f;
constexpr float FarFadeShift = 500.0f;
// The bump offsets fall off by this times half the horizontal distance over the fog end.
constexpr float RippleFalloff = 0.6f;

// Shared constant registers of the water programs (watershaders.h).
constexpr int FogRegister = 16;
constexpr int DrawParams = 17;
// A matrix takes four registers, so this one fills 12 to 15, right below the fog at 16, and the
// reflection matrix fills 20 to 23, right below Halves. Moving one of them can overwrite a
// neighbour.
constexpr int ShadowMatrix = 12;
constexpr int ReflectionMatrix = 20;
constexpr int Halves = 24;
constexpr int WaveParams = 25;

// The full-screen quad of the wave textures: a screen position and four coordinate sets.
struct QuadVertex {
    float x, y, z, rhw;
    float t[4][2];
};

// An ARGB channel from 0..1: 255 at 1 or more, 0 at 0 or less, else rounded.
uint32_t Byte(float v) {
    if (v >= 1.0f)
        return 255;
    // Written as a negation so that a NaN also ends up as 0 instead of reaching the cast. A value
    // of 0.5 gives 127.5 + 0.5 = 128.
    if (!(v > 0.0f))
        return 0;
    return static_cast<uint32_t>(v * 255.0f + 0.5f);
}

void SetTableFog(render::CRenderDevice& device, gfx::FogMode mode) {
    if (device.GetCaps().tableFog)
        device.States().SetState(gfx::RenderState::FogTableMode, static_cast<uint32_t>(mode));
}

// Covers stages 0 to stages - 1. Each caller ends with RestoreFiltering for the same count, which
// hands the choice back to the device's own texture filtering.
void SetLinearFiltering(render::CRenderDevice& device, int stages) {
    for (int s = 0; s < stages; ++s) {
        device.States().SetStageState(s, gfx::StageState::MagFilter, static_cast<uint32_t>(gfx::TextureFilter::Linear));
        device.States().SetStageState(s, gfx::StageState::MinFilter, static_cast<uint32_t>(gfx::TextureFilter::Linear));
        device.States().SetStageState(s, gfx::StageState::MipFilter, static_cast<uint32_t>(gfx::TextureFilter::Linear));
    }
}

void RestoreFiltering(render::CRenderDevice& device, int stages) {
    for (int s = 0; s < stages; ++s)
        device.States().SetTextureFiltering(true, s);
}

// Sets two arguments for each operation. An operation with a third one, such as MultiplyAdd, needs
// its ColorArg0 set separately, as DrawFixed does.
void SetStage(render::CRenderDevice& device, int stage, gfx::TextureOp colourOp, uint32_t colour1, uint32_t colour2,
              gfx::TextureOp alphaOp, uint32_t alpha1, uint32_t alpha2) {
    render::CRenderStates& s = device.States();
    s.SetStageState(stage, gfx::StageState::ColorOp, static_cast<uint32_t>(colourOp));
    s.SetStageState(stage, gfx::StageState::ColorArg1, colour1);
    s.SetStageState(stage, gfx::StageState::ColorArg2, colour2);
    s.SetStageState(stage, gfx::StageState::AlphaOp, static_cast<uint32_t>(alphaOp));
    s.SetStageState(stage, gfx::StageState::AlphaArg1, alpha1);
    s.SetStageState(stage, gfx::StageState::AlphaArg2, alpha2);
}

// A disabled colour operation ends the chain, so the stages above this one take no part either.
void DisableStage(render::CRenderDevice& device, int stage) {
    device.States().SetStageState(stage, gfx::StageState::ColorOp, static_cast<uint32_t>(gfx::TextureOp::Disable));
    device.States().SetStageState(stage, gfx::StageState::AlphaOp, static_cast<uint32_t>(gfx::TextureOp::Disable));
}

// The quad covering an S x S level, with each coordinate set from (u, v) at the top-left corner to (u + 1, v + 1).
std::array<QuadVertex, 4> Quad(uint32_t size, const float (&corner)[4][2]) {
    // Pixel centres lie on whole coordinates here, so the quad is moved by half a pixel to make
    // texels and pixels line up: for 256 it runs from -0.5 to 255.5.
    const float s = static_cast<float>(size) - 0.5f;
    // Top left, bottom left, top right, bottom right: the order of a triangle strip. The callers
    // set that primitive type before they draw.
    const float xs[4] = {-0.5f, -0.5f, s, s}, ys[4] = {-0.5f, s, -0.5f, s};
    const float du[4] = {0, 0, 1, 1}, dv[4] = {0, 1, 0, 1};
    std::array<QuadVertex, 4> quad{};
    for (int i = 0; i < 4; ++i) {
        quad[i] = {xs[i], ys[i], 0.5f, 1.0f, {}};
        // The coordinates span one whole texture whatever the size of the level, so each level
        // holds the same picture at its own resolution.
        for (int k = 0; k < 4; ++k) {
            quad[i].t[k][0] = corner[k][0] + du[i];
            quad[i].t[k][1] = corner[k][1] + dv[i];
        }
    }
    return quad;
}

// Draws into one level of the target. The caller must have set the triangle strip type, the
// textures and either a pixel program or the texture stages. False means that the scene could not
// be begun or ended.
bool RenderQuad(render::CRenderDevice& device, render::CRenderTarget& target, uint32_t level,
                const std::array<QuadVertex, 4>& quad) {
    if (!target.BeginScene(level))
        return false;
    device.Shaders().SetVertexShader(QuadFvf);
    device.Draws().DrawPrimitiveUP(quad.data(), sizeof(QuadVertex), 2);
    return target.EndScene();
}

} // namespace waterrenderer

// With a null device, or one that is not ready, nothing is made and device_ keeps its value; while
// that is null, the drawing methods return at once. A buffer that cannot be made does not stop the
// rest.
void CWaterRenderer::Create(render::CRenderDevice* device) {
    if (device == nullptr || !device->IsReady() || device->Gfx() == nullptr)
        return;
    device_ = device;
    const gfx::Caps& caps = device->GetCaps();
    // Below vertex programs 1.1 the vertices are processed in software, and the buffers have to be
    // created for that. DrawFixed makes the same test before it switches the device over, so the
    // two must stay in step.
    bufferUsage_ = caps.vertexShaderVersion < waterrenderer::VertexPrograms11 ? gfx::usage::SoftwareProcessing : 0u;
    if (grid_.Create(device, waterrenderer::GridBytes, 0, bufferUsage_)) {
        if (auto* p = static_cast<float*>(grid_.Lock(0))) {
            for (int i = 0; i <= 16; ++i)
                for (int j = 0; j <= 16; ++j) {
                    // Vertex i * 17 + j stands at x = j, z = i, in cells and not in world units: i
                    // = 2, j = 3 is vertex 37 at (3, 0, 2). SetPatchTransform scales and moves the
                    // grid to its patch.
                    float* v = p + 3 * (i * 17 + j);
                    v[0] = static_cast<float>(j);
                    v[1] = 0.0f;
                    v[2] = static_cast<float>(i);
                }
            grid_.Unlock();
        }
    }
    if (indices_.Create(device, waterrenderer::IndexCount, bufferUsage_)) {
        if (uint16_t* p = indices_.Lock(0)) {
            for (uint16_t r = 0; r < 16; ++r)
                for (uint16_t c = 0; c < 16; ++c) {
                    // The corner of the square with the lowest index; its neighbour in the next
                    // row is 17 further on. For r = 1, c = 2 it is 19, which gives the triangles
                    // 19, 36, 20 and 20, 36, 37, written from index 6 * 18 = 108.
                    const auto d = static_cast<uint16_t>(r * 17 + c);
                    const uint16_t quad[6] = {d,
                                              static_cast<uint16_t>(d + 17),
                                              static_cast<uint16_t>(d + 1),
                                              static_cast<uint16_t>(d + 1),
                                              static_cast<uint16_t>(d + 17),
                                              static_cast<uint16_t>(d + 18)};
                    std::copy(quad, quad + 6, p + 6 * (r * 16 + c));
                }
            indices_.Unlock();
        }
    }
    if (waveStream_.Create(device, waterrenderer::ColourBytes, 0, bufferUsage_)) {
        if (void* p = waveStream_.LockAll(waterrenderer::ColourBytes)) {
            // All bits zero is 0.0f, so the water lies flat until FillWaveStream brings the first
            // waves.
            std::memset(p, 0, waterrenderer::ColourBytes);
            waveStream_.Unlock();
        }
    }
    waveHeight_ = std::make_unique<render::CRenderTarget>(device);
    waveNormal_ = std::make_unique<render::CRenderTarget>(device);
    reflection_ = std::make_unique<render::CRenderTarget>(device);
    // Both wave targets get five levels, each of which is drawn by hand. The reflection below has
    // a single level.
    waveHeight_->Create(waterrenderer::TargetSize, waterrenderer::TargetSize, false, waterrenderer::WaveLevels, false);
    waveNormal_->Create(waterrenderer::TargetSize, waterrenderer::TargetSize, false, waterrenderer::WaveLevels, false);
    reflection_->Create(waterrenderer::TargetSize, waterrenderer::TargetSize, true, 1, true);
    // Pixel programs only where both program models are there (CreatePixelShader answers 0 where they are off).
    if (caps.pixelShaderVersion >= waterrenderer::VertexPrograms11 && caps.vertexShaderVersion >= waterrenderer::VertexPrograms11) {
        programs_[WaterPixel] = device->Shaders().CreatePixelShader(WaterPixelProgram());
        programs_[WaveHeightPixel] = device->Shaders().CreatePixelShader(WaveHeightPixelProgram());
        programs_[WaveNormalPixel] = device->Shaders().CreatePixelShader(WaveNormalPixelProgram());
    }
    // The fixed path's vertex program is asked for on every device, and Draw does nothing without
    // it. The shaded one is of use only together with the water's pixel program, so it is made
    // only when that exists.
    const gfx::VertexDeclaration declaration = WaterDeclaration();
    programs_[FixedVertex] = device->Shaders().CreateVertexShader(declaration, WaterVertexProgram(false));
    if (programs_[WaterPixel] != 0)
        programs_[ShadedVertex] = device->Shaders().CreateVertexShader(declaration, WaterVertexProgram(true));
}

// Gives back what Create and SetPatchColours made. The programs go first, while device_ can still
// be asked. The colour buffers are dropped as well, so after a new Create the cells have to be
// allocated and their colours set again before anything is drawn.
void CWaterRenderer::Release() {
    if (render::ProgramsDeletable(device_)) {
        for (int p = 0; p < ProgramCount; ++p) {
            const uint32_t handle = programs_[static_cast<size_t>(p)];
            if (handle == 0)
                continue;
            // Vertex and pixel programs share one array but are deleted by different calls, so a
            // new entry in the array must be sorted into the right branch here.
            if (p == FixedVertex || p == ShadedVertex)
                device_->Shaders().DeleteVertexShader(handle);
            else
                device_->Shaders().DeletePixelShader(handle);
        }
    }
    // The handles are forgotten even where they could not be deleted, so that no later test takes
    // them for usable programs.
    programs_.fill(0);
    // The targets leave the device's registry with their destructors.
    waveHeight_.reset();
    waveNormal_.reset();
    reflection_.reset();
    waveStream_.Release();
    render::BufferRelease(grid_);
    render::BufferRelease(indices_);
    for (render::CStaticVB& buffer : colours_)
        render::BufferRelease(buffer);
    colours_.clear();
    device_ = nullptr;
}

// Clearing first matters: resize alone would keep the buffers of cells that already exist.
// Afterwards no cell has colours, and none is drawn until SetPatchColours gives it some.
void CWaterRenderer::AllocateCells(uint32_t count) {
    colours_.clear();
    colours_.resize(count);
}

// The colours must hold one entry for each of the 289 grid vertices, row by row like the grid. The
// old buffer goes first, so a null pointer simply takes the cell's colours away and DrawPatch then
// skips it. A cell outside the allocated range is ignored.
void CWaterRenderer::SetPatchColours(uint32_t cell, const uint32_t* colours) {
    if (cell >= colours_.size())
        return;
    render::CStaticVB& buffer = colours_[cell];
    render::BufferRelease(buffer);
    if (colours == nullptr || device_ == nullptr || !buffer.Create(device_, waterrenderer::ColourBytes, 0, bufferUsage_))
        return;
    if (void* p = buffer.Lock(0)) {
        std::memcpy(p, colours, waterrenderer::ColourBytes);
        buffer.Unlock();
    }
}

bool CWaterRenderer::HasColourBuffer(uint32_t cell) const {
    return cell < colours_.size() && colours_[cell].buffer != nullptr;
}

// Copies the wave field into the stream that every patch reads, so one upload a frame moves all of
// the water. When the stream cannot be locked, the old waves and their peak both stay.
void CWaterRenderer::FillWaveStream(const WaveSpectrum& spectrum) {
    if (device_ == nullptr)
        return;
    auto* p = static_cast<float*>(waveStream_.LockAll(waterrenderer::ColourBytes));
    if (p == nullptr)
        return;
    float peak = 0;
    for (int i = 0; i <= 16; ++i)
        for (int j = 0; j <= 16; ++j) {
            // The field is 16 x 16 and repeats, while the grid has 17 vertices a side. The last
            // row and column take the values of the first, so i = 16, j = 5 reads Value(0, 5), and
            // neighbouring patches meet without a gap.
            p[i * 17 + j] = spectrum.Value(i % 16, j % 16);
            peak = std::max(peak, std::fabs(p[i * 17 + j]));
        }
    waveStream_.Unlock();
    // Kept for SampledRegion, which needs to know how far a wave can move a vertex up or down. It
    // is set only after a successful fill, so it describes what the stream holds.
    wavePeak_ = peak;
}

// ---- the wave textures ---------------------------------------------------------------------------------------------

void CWaterRenderer::RenderWaveTextures(CWaterMap& water, float dt) {
    // The normal target is needed on both paths; the height target only decides which path is
    // taken.
    if (device_ == nullptr || !device_->IsReady() || !waveNormal_ || waveNormal_->GetTexture() == nullptr)
        return;
    device_->States().EnableFog(false);
    if (programs_[WaveHeightPixel] != 0 && programs_[WaveNormalPixel] != 0 && waveHeight_->GetTexture() != nullptr)
        WaveTexturesShaded(water, dt);
    else
        WaveTexturesFixed(water, dt);
}

// The four layers of the source texture, weighted, into the height target; the height target's slopes into the
// normal target. The normals of a frame come from the heights drawn in the frame before: a software rasteriser
// finishes a target drawn in the same frame before it lets a draw sample it, and the main thread waits for that
// (about 2 ms of a low-detail frame at 800 x 600), while the last frame's heights are long finished. The layers move
// a fraction of a texel a frame, so the lag does not show. The first frame, and the first after the targets were
// made again, draws its heights first.
void CWaterRenderer::WaveTexturesShaded(CWaterMap& water, float dt) {
    render::CRenderDevice& d = *device_;
    waterrenderer::SetLinearFiltering(d, 4);
    // With no time passed the layers stand still, but the textures are drawn all the same.
    if (dt > 0)
        for (WaterPatchAnim& layer : water.layers_)
            layer.Update(water.animClock_, dt);
    d.States().SetRenderMode(waterrenderer::WaveMode, 0, -1);
    for (int s = 0; s < 4; ++s)
        d.States().SetTextureAddress(gfx::TextureAddress::Wrap, s);
    d.States().SetCullMode(gfx::CullMode::None);
    d.Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleStrip);
    // This count tells whether the textures were made anew since the heights were last drawn. If
    // heightsDrawnIn_ is 1 and the count is now 2, the old heights are gone and must be drawn
    // before the normals read them.
    const uint32_t made = waveHeight_->TexturesMade();
    const bool lastHeights = heightsDrawnIn_ != 0 && heightsDrawnIn_ == made;
    if (!lastHeights) {
        heightsDrawnIn_ = DrawWaveHeights(water) ? made : 0;
        DrawWaveNormals();
    } else {
        // This order is what gives the one frame lag: swapped, the normals would sample heights
        // drawn a moment ago.
        DrawWaveNormals();
        // A level that failed leaves 0 here, so the next frame draws its heights first again.
        heightsDrawnIn_ = DrawWaveHeights(water) ? made : 0;
    }
    // DrawWaveNormals leaves the height target bound on all four stages. It has to be taken off
    // before it is next drawn into.
    for (int s = 0; s < 4; ++s)
        d.Textures().SetTexture(0, s);
    d.Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleList);
    d.Shaders().SetPixelShader(0);
    d.States().SetCullMode(gfx::CullMode::CounterClockwise);
    waterrenderer::RestoreFiltering(d, 4);
}

bool CWaterRenderer::DrawWaveHeights(CWaterMap& water) {
    render::CRenderDevice& d = *device_;
    float corner[4][2];
    for (int k = 0; k < 4; ++k) {
        corner[k][0] = water.layers_[static_cast<size_t>(k)].u;
        corner[k][1] = water.layers_[static_cast<size_t>(k)].v;
    }
    // Puts the source texture on all four stages, one for each layer. This also removes the height
    // target that DrawWaveNormals may have left there, which must not be sampled while it is being
    // drawn.
    for (int s = 0; s < 4; ++s)
        d.Textures().SetTexture(water.waveTexture_, s);
    d.Shaders().SetPixelShader(programs_[WaveHeightPixel]);
    const float weights[4] = {water.layers_[0].weight, water.layers_[1].weight, water.layers_[2].weight,
                              water.layers_[3].weight};
    d.Shaders().SetPixelShaderConstant(0, weights, 1);
    bool drawn = true;
    // The call stands before the && so that a failed level does not stop the remaining ones from
    // being drawn.
    for (uint32_t level = 0; level < waterrenderer::WaveLevels; ++level)
        drawn = RenderQuad(d, *waveHeight_, level, waterrenderer::Quad(waterrenderer::TargetSize >> level, corner)) &&
                drawn;
    return drawn;
}

void CWaterRenderer::DrawWaveNormals() {
    render::CRenderDevice& d = *device_;
    for (int s = 0; s < 4; ++s)
        d.SetRenderTargetTexture(*waveHeight_, s);
    d.Shaders().SetPixelShader(programs_[WaveNormalPixel]);
    for (uint32_t level = 0; level < waterrenderer::WaveLevels; ++level) {
        // One texel of the current level, 1/256 at the top and 1/16 at the bottom, so the sampled
        // neighbours stay one texel from their common centre on every level. At the top the left
        // sample starts at u = 0.5/256 and the right one at 2.5/256.
        const float texel = 1.0f / static_cast<float>(waterrenderer::TargetSize >> level);
        // Left, right, lower and upper neighbour of each texel.
        const float neighbours[4][2] = {{0.5f * texel, 1.5f * texel},
                                        {2.5f * texel, 1.5f * texel},
                                        {1.5f * texel, 2.5f * texel},
                                        {1.5f * texel, 0.5f * texel}};
        RenderQuad(d, *waveNormal_, level, waterrenderer::Quad(waterrenderer::TargetSize >> level, neighbours));
    }
}

// Without pixel programs: two of the layers, one tinted by the layers' weights, dotted into a normal map by the
// texture stages.
void CWaterRenderer::WaveTexturesFixed(CWaterMap& water, float dt) {
    render::CRenderDevice& d = *device_;
    if (dt > 0) {
        // Only the two layers that this path samples move, each at its own fraction of the time.
        // Both also push the shared clock on: a frame of 16 ms adds 8 ms and about 3.9 ms.
        water.layers_[2].Update(water.animClock_, dt * 0.5f);
        water.layers_[3].Update(water.animClock_, dt * 0.243f);
    }
    // Layer 3 goes to stage 0 and layer 2 to stage 1. The other two coordinate sets become zero
    // and are not sampled, as stage 2 is disabled.
    const float corner[4][2] = {{water.layers_[3].u, water.layers_[3].v}, {water.layers_[2].u, water.layers_[2].v}};
    d.States().SetRenderMode(waterrenderer::WaveMode, 0, -1);
    d.States().SetTextureAddress(gfx::TextureAddress::Wrap, 0);
    d.States().SetTextureAddress(gfx::TextureAddress::Wrap, 1);
    d.States().SetCullMode(gfx::CullMode::None);
    d.Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleStrip);
    // The dot product stage reads a channel as signed around one half, so the weights are centred
    // there: weight 0 gives 128, weight 1 gives 0.8 and so 204, weight -1 gives 0.2 and so 51.
    const auto w = [&](int k) { return waterrenderer::Byte(water.layers_[static_cast<size_t>(k)].weight * 0.3f + 0.5f); };
    d.States().SetTextureFactor(gfx::ColorArgb(w(0), w(1), w(2), w(3)));
    // The state takes a 32-bit integer, so the float is passed as its bits. The negative bias
    // makes the small levels sample finer source levels, and it must go back to 0 afterwards or
    // later draws on these stages would have it too.
    d.States().SetStageState(0, gfx::StageState::MipMapLodBias, gfx::FloatBits(-5.0f));
    d.States().SetStageState(1, gfx::StageState::MipMapLodBias, gfx::FloatBits(-5.0f));
    waterrenderer::SetStage(d, 0, gfx::TextureOp::Modulate, gfx::texarg::Texture, gfx::texarg::TFactor, gfx::TextureOp::SelectArg1,
             gfx::texarg::Texture, gfx::texarg::Current);
    waterrenderer::SetStage(d, 1, gfx::TextureOp::DotProduct3, gfx::texarg::Texture, gfx::texarg::Current, gfx::TextureOp::SelectArg1,
             gfx::texarg::Texture, gfx::texarg::Current);
    waterrenderer::DisableStage(d, 2);
    d.Textures().SetTexture(water.waveTexture_, 0);
    d.Textures().SetTexture(water.waveTexture_, 1);
    for (uint32_t level = 0; level < waterrenderer::WaveLevels; ++level)
        RenderQuad(d, *waveNormal_, level, waterrenderer::Quad(waterrenderer::TargetSize >> level, corner));
    d.States().SetStageState(0, gfx::StageState::MipMapLodBias, gfx::FloatBits(0.0f));
    d.States().SetStageState(1, gfx::StageState::MipMapLodBias, gfx::FloatBits(0.0f));
    // Stage 0 returns to texture times vertex colour, the setting DrawFixed also leaves behind.
    waterrenderer::SetStage(d, 0, gfx::TextureOp::Modulate, gfx::texarg::Texture, gfx::texarg::Diffuse, gfx::TextureOp::Modulate,
             gfx::texarg::Texture, gfx::texarg::Diffuse);
    waterrenderer::DisableStage(d, 1);
    d.Textures().SetTexture(0, 1);
    d.Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleList);
    d.States().SetCullMode(gfx::CullMode::CounterClockwise);
}

// ---- the reflection pass -------------------------------------------------------------------------------------------

void CWaterRenderer::RenderReflection(CWaterMap& water, render::FrameVisitContext& context, const CViewer& camera) {
    // Nothing has been changed on the device yet at this return or at the one for an empty region,
    // so neither has anything to put back.
    if (device_ == nullptr || !device_->IsReady() || !reflection_ || reflection_->GetTexture() == nullptr)
        return;
    render::CRenderDevice& d = *device_;
    const float h = water.refHeight_.current;
    // y' = 2H - y, in front of the camera's view.
    math::Mat4 mirror;
    // Only two entries change, the rest stays as in the identity. With the water at 100, a point
    // at y = 130 goes to -130 + 200 = 70, as far below the surface as it was above.
    mirror.m[1][1] = -1.0f;
    mirror.m[3][1] = 2.0f * h;
    math::Mat4 view, viewProjection;
    // Vectors are rows here, so the factor on the left acts first: mirror, then view, then
    // projection.
    math::MatrixMultiply(view, mirror, camera.view);
    math::MatrixMultiply(viewProjection, view, camera.projection);
    // Finds the part of the target that the visible cells can sample. It reads the water's list of
    // visible patches, which must already have been built for this frame.
    const ReflectionRegion region = SampledRegion(water, camera, viewProjection);
    // No wet cell in view: nothing would show what the pass draws.
    if (region.Empty())
        return;
    render::ViewFrustum regionFrustum;
    const bool partial = !region.Whole(static_cast<int>(waterrenderer::TargetSize));
    if (partial)
        RegionFrustum(camera.viewProjection, camera, region, static_cast<int>(waterrenderer::TargetSize),
                      regionFrustum);
    // For the length of the pass the water holds the mirrored view alone. At the end it gets view
    // times projection, which BeginPatches uploads to look up the reflection.
    water.reflectionMatrix_ = view;

    d.Transforms().SetWorldTransform(math::Mat4{});
    d.Transforms().SetViewTransform(view, true);
    d.Transforms().SetProjectionTransform(camera.projection);
    // Mirroring turns the winding of every triangle around, so the other side has to be culled.
    // Both branches below set it back.
    d.States().SetCullMode(gfx::CullMode::Clockwise);
    const bool clipPlanes = d.GetCaps().maxUserClipPlanes > 0;
    if (clipPlanes) {
        d.States().SetClipPlaneEnable(0);
        // Keeps what lies above the surface: with h = 100, y = 130 gives 30 and stays, y = 80
        // gives -20 and is cut. Without it, things under water would show up in the reflection.
        const math::Plane plane{0.0f, 1.0f, 0.0f, -h};
        d.States().SetClipPlane(0, plane);
        if (d.GetCaps().vertexShaderVersion >= waterrenderer::VertexPrograms11) {
            // The same plane in clip space: plane x ((V' P)^-1)^T as a row vector.
            math::Mat4 inverse;
            math::Mat4Inverse(inverse, viewProjection);
            const float p[4] = {plane.a, plane.b, plane.c, plane.d};
            float q[4] = {};
            // A clip space point times the inverse is the world point again, so moving the inverse
            // over to the plane gives the same signed value for every point. This form is needed
            // because, with vertex programs, user clip planes are tested in clip space.
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    q[j] += p[i] * inverse.m[j][i];
            d.States().SetClipPlane(1, math::Plane{q[0], q[1], q[2], q[3]});
        }
        d.States().SetClipping(true);
        d.States().SetReflectionClip(true);
    }
    if (reflection_->BeginScene(0)) {
        d.Clear(false);
        // Saved so that the exact values can be set back after the pass. A fade from 4,000 to
        // 5,000 runs from 3,000 to 3,750 in the reflection.
        const float fadeStart = d.States().GetFarFadeStart(), fadeEnd = d.States().GetFarFadeEnd();
        d.States().SetFarFadeRange(fadeStart * waterrenderer::ReflectionRange,
                                   fadeEnd * waterrenderer::ReflectionRange);
        context.waterHeight = h;
        // Set only when part of the target is enough. It points to a local of this method, so it
        // has to be cleared before the method returns.
        context.reflectionRegion = partial ? &regionFrustum : nullptr;
        const uint8_t mask = water.reflectionMask_;
        if ((mask & reflect::Sky) != 0 && context.sky != nullptr) {
            if (CObj* sky = AsObj(context.sky)) {
                // The sky is raised just for this draw and put back straight after, because the
                // direct view uses the same object.
                const math::Vec3 p = sky->GetPosition();
                sky->SetPosition({p.x, p.y + waterrenderer::SkyLift, p.z});
                render::DrawSky(d, context);
                sky->SetPosition(p);
            }
        }
        d.States().SetRenderMode(0, 0, -1);
        if ((mask & reflect::Map) != 0)
            render::DrawTerrainReflection(d, context);
        // The shorter fog holds for the meshes alone: the terrain is drawn before it, and the full
        // range returns before strips, glows and particles.
        const float fogStart = d.States().GetFogStart(), fogEnd = d.States().GetFogEnd();
        d.States().SetFogRange(fogStart * waterrenderer::ReflectionRange, fogEnd * waterrenderer::ReflectionRange);
        if ((mask & reflect::Meshes) != 0)
            render::DrawReflectedMeshes(d, context);
        // No user clip plane is enabled from here on, so the strips, glows and particles that
        // follow are drawn whole.
        d.States().SetClipPlaneEnable(0);
        d.States().SetFogRange(fogStart, fogEnd);
        if ((mask & reflect::Strips) != 0)
            render::DrawPolyStrips(d, context);
        if ((mask & reflect::Glows) != 0)
            render::DrawGlows(d, context);
        if ((mask & reflect::Particles) != 0)
            render::DrawParticles(d, context);
        context.reflectionRegion = nullptr;
        d.States().SetRenderMode(0, -1, -1);
        d.States().SetFarFadeRange(fadeStart, fadeEnd);
        d.States().SetCullMode(gfx::CullMode::CounterClockwise);
        reflection_->EndScene();
    } else {
        // The target could not be begun, so only what was set before the attempt is undone.
        d.States().SetClipPlaneEnable(0);
        d.States().SetCullMode(gfx::CullMode::CounterClockwise);
    }
    if (clipPlanes) {
        d.States().SetClipping(false);
        d.States().SetReflectionClip(false);
    }
    // From here on the matrix takes a world point to the reflection's clip space. BeginPatches
    // relies on this, so a frame's reflection has to run before its draw.
    water.reflectionMatrix_ = viewProjection;
}

ReflectionRegion CWaterRenderer::SampledRegion(const CWaterMap& water, const CViewer& camera,
                                              const math::Mat4& reflection) const {
    ReflectionSampling s;
    s.reflection = reflection;
    s.camera = camera.GetPosition();
    // The farthest a wave can move a vertex from its patch height, up or down: a peak of 12 at a
    // height scale of 0.5 gives 6.
    s.waveLift = std::fabs(water.heightScale_.current) * wavePeak_;
    // Must stay the same test as in Draw, since only the shaded path shifts the reflection lookup
    // by the ripples. If the two differed, the region could miss texels that the water samples.
    s.ripple = programs_[WaterPixel] != 0 && programs_[ShadedVertex] != 0 && water.usePixelProgram_;
    // Only the wave programs' normals have z 1 and x and y within -1..1.
    s.rippleBounded = programs_[WaveHeightPixel] != 0 && programs_[WaveNormalPixel] != 0 &&
                      waveHeight_->GetTexture() != nullptr && waveNormal_->GetTexture() != nullptr;
    s.bumpScale = water.bumpScale_;
    // As the draw's constants have it: 0.6 x 0.5 / fog end.
    const float fogEnd = device_->States().GetFogEnd();
    // The product of the first two values BeginPatches uploads, with the same answer of 0 for a
    // fog end of 0. With a fog end of 5,000 it is 0.6 x 0.0001 = 0.00006.
    s.rippleFade = fogEnd != 0.0f ? waterrenderer::RippleFalloff * (0.5f / fogEnd) : 0.0f;
    return SampledReflectionRegion(water.grid_, water.visible_, camera, s, static_cast<int>(waterrenderer::TargetSize));
}

// ---- the water -----------------------------------------------------------------------------------------------------

void CWaterRenderer::Draw(CWaterMap& water, render::FrameVisitContext& context, const CViewer& camera) {
    if (device_ == nullptr || !device_->IsReady() || programs_[FixedVertex] == 0)
        return;
    render::CRenderDevice& d = *device_;
    const bool stencil = d.DepthHasStencil();
    // Writes 1 into the stencil wherever a water pixel passes the depth test, so the buffer marks
    // the visible water after the draw.
    if (stencil) {
        d.States().SetState(gfx::RenderState::StencilEnable, 1u);
        d.States().SetState(gfx::RenderState::StencilRef, 1u);
        d.States().SetState(gfx::RenderState::StencilFunc, static_cast<uint32_t>(gfx::Cmp::Always));
        d.States().SetState(gfx::RenderState::StencilPass, static_cast<uint32_t>(gfx::StencilOp::Replace));
    }
    // The fade starts 500 earlier for the water. It is undone below by adding the same amount to
    // the current start and not from a saved value, so whatever runs in between must leave the
    // start as it found it.
    d.States().SetFarFadeRange(d.States().GetFarFadeStart() - waterrenderer::FarFadeShift, d.States().GetFarFadeEnd());
    d.States().EnableFog(true);
    if (programs_[WaterPixel] != 0 && programs_[ShadedVertex] != 0 && water.usePixelProgram_)
        DrawShaded(water, context, camera);
    else
        DrawFixed(water, camera);
    d.States().EnableFog(false);
    d.States().SetFarFadeRange(d.States().GetFarFadeStart() + waterrenderer::FarFadeShift, d.States().GetFarFadeEnd());
    if (stencil)
        d.States().SetState(gfx::RenderState::StencilEnable, 0u);
}

// Sets what is the same for all patches of a frame: states, shared streams, program and constants.
// It comes before the first SetPatchTransform and is matched by EndPatches. The fog constants are
// taken as they are at this moment, so a later change to the fade range needs a new upload.
void CWaterRenderer::BeginPatches(CWaterMap& water, const CViewer& camera, uint32_t vertexProgram, float repetitions) {
    render::CRenderDevice& d = *device_;
    d.States().SetTextureAddress(gfx::TextureAddress::Wrap, 0);
    // Lets the coordinates of set 0 be interpolated the short way round across the texture's edge.
    d.States().SetState(gfx::RenderState::Wrap0, gfx::wrap::U | gfx::wrap::V);
    d.States().SetRenderMode(waterrenderer::WaterMode, 0, -1);
    waterrenderer::SetTableFog(d, gfx::FogMode::Linear);
    d.Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleList);
    // Stream 0 is the flat grid and stream 2 the wave heights, both shared. Stream 1, the colours,
    // is bound for each patch by DrawPatch.
    d.SetStreamSource(grid_, waterrenderer::GridStride, 0);
    d.SetStreamSource(waveStream_, 4, 2);
    d.SetIndices(indices_, 0);
    d.Shaders().SetVertexShader(vertexProgram);
    const float fogEnd = d.States().GetFogEnd();
    const float params[4] = {waterrenderer::RippleFalloff, fogEnd != 0.0f ? 0.5f / fogEnd : 0.0f, water.bumpScale_,
                             repetitions / 1024.0f};
    d.Shaders().SetVertexShaderConstant(waterrenderer::DrawParams, params, 1);
    d.Shaders().SetVSConstFog(waterrenderer::FogRegister);
    const math::Vec3 p = camera.GetPosition();
    const float position[4] = {p.x, p.y, p.z, 1.0f};
    d.Shaders().SetVertexShaderConstant(render::vsconst::CameraPosition, position, 1);
    const float halves[4] = {0.0f, 0.5f, -1.0f, 1.0f};
    d.Shaders().SetVertexShaderConstant(waterrenderer::Halves, halves, 1);
    math::Mat4 reflection;
    // The programs take one matrix column in each register, so the matrices with row vectors used
    // here are transposed before the upload.
    math::MatrixTranspose(reflection, water.reflectionMatrix_);
    d.Shaders().SetVertexShaderConstant(waterrenderer::ReflectionMatrix, &reflection.m[0][0], 4);
    const float wave[4] = {water.colourFactor_.current, water.heightScale_.current, 0.0f, 0.0f};
    d.Shaders().SetVertexShaderConstant(waterrenderer::WaveParams, wave, 1);
}

// Places the shared grid on a cell. The world transform must be set first, as the three calls
// after it take their matrices from the device's current transforms.
void CWaterRenderer::SetPatchTransform(CWaterMap& water, uint32_t cell, const math::Mat4* shadowMatrix) {
    render::CRenderDevice& d = *device_;
    const uint32_t width = water.grid_.Width();
    math::Mat4 world;
    world.m[0][0] = WaterCellSize;
    world.m[2][2] = WaterCellSize;
    // Cells are numbered row by row: with a width of 64, cell 133 is column 5 of row 2. The
    // vertical scale stays 1, so wave heights are in world units.
    world.m[3][0] = WaterPatchSize * static_cast<float>(cell % width);
    world.m[3][1] = water.grid_.Patch(cell).height;
    world.m[3][2] = WaterPatchSize * static_cast<float>(cell / width);
    d.Transforms().SetWorldTransform(world);
    d.Shaders().SetVSConstWorld(render::vsconst::World);
    d.Shaders().SetVSConstWorldView(render::vsconst::WorldView);
    d.Shaders().SetVSConstWorldViewProj(render::vsconst::WorldViewProj);
    // Joins the patch's world matrix with the shadow map's, so the program can go from grid vertex
    // to shadow texel in one step. Without a matrix the registers keep their old values.
    if (shadowMatrix != nullptr) {
        math::Mat4 toMap, transposed;
        math::MatrixMultiply(toMap, world, *shadowMatrix);
        math::MatrixTranspose(transposed, toMap);
        d.Shaders().SetVertexShaderConstant(waterrenderer::ShadowMatrix, &transposed.m[0][0], 4);
    }
}

void CWaterRenderer::DrawPatch(uint32_t cell) {
    // A cell can be in the visible list and still have no buffer, for instance when creating it
    // failed.
    if (!HasColourBuffer(cell))
        return;
    device_->SetStreamSource(colours_[cell], 4, 1);
    device_->Draws().DrawIndexedPrimitive(0, WaterGridVertices, 0, waterrenderer::PatchTriangles);
}

// Wrapping would bend the coordinates of later draws, and the extra streams belong to the water's
// vertex layout only.
void CWaterRenderer::EndPatches() {
    device_->States().SetState(gfx::RenderState::Wrap0, 0u);
    device_->UnbindStream(1);
    device_->UnbindStream(2);
}

// The bumped reflection with the sun's shadow: wave normals on stage 0, the reflection (clamped) on 2, the shadow
// map (white border) on 3.
void CWaterRenderer::DrawShaded(CWaterMap& water, render::FrameVisitContext& context, const CViewer& camera) {
    render::CRenderDevice& d = *device_;
    BeginPatches(water, camera, programs_[ShadedVertex], water.texScale_);
    d.SetRenderTargetTexture(*waveNormal_, 0);
    d.SetRenderTargetTexture(*reflection_, 2);
    d.States().SetTextureAddress(gfx::TextureAddress::Clamp, 2);
    const render::CShadowBuffer* shadow = d.States().ShadowsEnabled() ? context.shadowBuffer : nullptr;
    if (shadow != nullptr) {
        d.SetRenderTargetTexture(shadow->shadowTexture, 3);
        // Outside the shadow map the sampler answers white instead of repeating the map's edge
        // over the rest of the water.
        d.States().SetTextureAddress(gfx::TextureAddress::Border, 3);
        d.States().SetStageState(3, gfx::StageState::BorderColor, waterrenderer::WhiteBorder);
    }
    // Only stages 0 to 2; the shadow map on stage 3 keeps the filtering it has.
    waterrenderer::SetLinearFiltering(d, 3);
    d.Shaders().SetPixelShader(programs_[WaterPixel]);
    // Two pixel constants: the first holds the fade in all four channels, the second is added as
    // the shadow factor's floor, 0 with a shadow map and 1 without.
    const float fade[8] = {water.fade_, water.fade_, water.fade_, water.fade_, 0, 0, 0, 0};
    float constants[8];
    std::copy(fade, fade + 8, constants);
    // Without a shadow map the shadow factor is 1.
    std::fill(constants + 4, constants + 8, shadow != nullptr ? 0.0f : 1.0f);
    d.Shaders().SetPixelShaderConstant(0, constants, 2);
    for (uint32_t cell : water.visible_) {
        SetPatchTransform(water, cell, shadow != nullptr ? shadow->GetTextureMatrix() : nullptr);
        DrawPatch(cell);
    }
    d.Shaders().SetPixelShader(0);
    d.States().SetTextureAddress(gfx::TextureAddress::Wrap, 2);
    // Takes the normal, reflection and shadow targets off the stages, so that they can be drawn
    // into again in the next frame.
    for (int s = 0; s < 4; ++s)
        d.Textures().SetTexture(0, s);
    if (shadow != nullptr)
        d.States().SetTextureAddress(gfx::TextureAddress::Wrap, 3);
    waterrenderer::RestoreFiltering(d, 3);
    EndPatches();
}

// Texture stages: the wave normals times the colour, plus the reflection (scaled by the fade where the device
// multiplies and adds in one stage, else added smoothly). The normal texture repeats half as often.
void CWaterRenderer::DrawFixed(CWaterMap& water, const CViewer& camera) {
    render::CRenderDevice& d = *device_;
    const bool software = d.GetCaps().vertexShaderVersion < waterrenderer::VertexPrograms11;
    // The counterpart of the buffer usage chosen in Create: buffers made for software processing
    // are drawn with the device switched to it, and it is switched back at the end.
    if (software) {
        d.States().SetState(gfx::RenderState::SoftwareVertexProcessing, 1u);
        d.States().SetClipping(true);
    }
    BeginPatches(water, camera, programs_[FixedVertex], water.texScale_ * 0.5f);
    d.SetRenderTargetTexture(*waveNormal_, 0);
    waterrenderer::SetStage(d, 0, gfx::TextureOp::Modulate, gfx::texarg::Texture, gfx::texarg::Diffuse, gfx::TextureOp::Modulate,
             gfx::texarg::Texture, gfx::texarg::Diffuse);
    d.SetRenderTargetTexture(*reflection_, 1);
    d.States().SetTextureAddress(gfx::TextureAddress::Clamp, 1);
    if (d.GetCaps().multiplyAdd) {
        // A fade of 1 gives 0.8 and so 204; from 1.25 on the byte stays at 255.
        const uint32_t g = waterrenderer::Byte(water.fade_ * 0.8f);
        d.States().SetTextureFactor(gfx::ColorArgb(0, g, g, g));
        waterrenderer::SetStage(d, 1, gfx::TextureOp::MultiplyAdd, gfx::texarg::TFactor, gfx::texarg::Texture,
                 gfx::TextureOp::SelectArg1, gfx::texarg::Diffuse, gfx::texarg::Current);
        // The third argument, to which the product is added: current colour plus factor times
        // reflection.
        d.States().SetStageState(1, gfx::StageState::ColorArg0, gfx::texarg::Current);
    } else {
        waterrenderer::SetStage(d, 1, gfx::TextureOp::AddSmooth, gfx::texarg::Current, gfx::texarg::Texture,
                 gfx::TextureOp::SelectArg1, gfx::texarg::Diffuse, gfx::texarg::Current);
    }
    waterrenderer::DisableStage(d, 2);
    // This path fades out 1,000 units before the far end.
    d.States().SetFarFadeRange(d.States().GetFarFadeStart() - waterrenderer::FarFadeShift, d.States().GetFarFadeEnd());
    // BeginPatches uploaded the fog constants before the fade start was moved, so they have to be
    // sent again or the move would not reach the vertex program.
    d.Shaders().SetVSConstFog(waterrenderer::FogRegister);
    for (uint32_t cell : water.visible_) {
        SetPatchTransform(water, cell, nullptr);
        DrawPatch(cell);
    }
    waterrenderer::SetStage(d, 0, gfx::TextureOp::Modulate, gfx::texarg::Texture, gfx::texarg::Diffuse, gfx::TextureOp::Modulate,
             gfx::texarg::Texture, gfx::texarg::Diffuse);
    waterrenderer::DisableStage(d, 1);
    d.Textures().SetTexture(0, 0);
    d.Textures().SetTexture(0, 1);
    d.States().SetTextureAddress(gfx::TextureAddress::Wrap, 1);
    // Takes back this path's own 500 only; Draw takes back the other. A start of 4,000 goes to
    // 3,500, 3,000, 3,500 and 4,000 again.
    d.States().SetFarFadeRange(d.States().GetFarFadeStart() + waterrenderer::FarFadeShift, d.States().GetFarFadeEnd());
    EndPatches();
    if (software) {
        d.States().SetState(gfx::RenderState::SoftwareVertexProcessing, 0u);
        d.States().SetClipping(false);
    }
}

} // namespace world
