#include "render/shadowbuffer.h"

#include <cmath>

#include "core/log.h"
#include "math/camera.h"
#include "math/transform.h"
#include "math/vector.h"
#include "render/deviceguards.h"
#include "render/renderdevice.h"

namespace render {

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t White = 0xFFFFFFFFu;
constexpr uint32_t BlurVertexFvf = 0x404; // pre-transformed position and four coordinate pairs
// Lighting, depth writes and depth test off, no blending.
constexpr uint32_t FlatMode = 0xE0000000u;

// The mean of the four taps, with alpha 0.
constexpr const char* BlurShader = "vec4 PixelMain() {\n"
                                   "    vec4 sum = (tex0() + tex1() + tex2() + tex3()) * 0.25;\n"
                                   "    return vec4(sum.rgb, 0.0);\n"
                                   "}\n";

struct BlurVertex {
    float x, y, z, rhw;
    float uv[4][2];
};
static_assert(sizeof(BlurVertex) == 48);

// Clip x and y (-1..1) to map coordinates: u = 0.5x + 0.5, v = -0.5y + 0.5; z kept.
math::Mat4 BiasMatrix() {
    math::Mat4 m;
    m.m[0][0] = 0.5f;
    m.m[1][1] = -0.5f;
    m.m[3][0] = 0.5f;
    m.m[3][1] = 0.5f;
    return m;
}

float DistanceSq(const math::Vec3& a, const math::Vec3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

} // namespace

CShadowBuffer::CShadowBuffer(CRenderDevice* device) : shadowTexture(device), blurTexture(device), device_(device) {}

CShadowBuffer::~CShadowBuffer() {
    ReleaseResources();
}

bool CShadowBuffer::Create(uint32_t newWidth, uint32_t newHeight) {
    if (blurShader == 0)
        blurShader = device_->Shaders().CreatePixelShader(BlurShader);
    if (!shadowTexture.Create(newWidth, newHeight, false, 1, true) ||
        !blurTexture.Create(newWidth, newHeight, false, 1, true)) {
        errorText = "CShadowBuffer::Create() failed (CreateTexture)!";
        core::LogPrintf(core::LogLevel::Error, "%s", errorText.c_str());
        return false;
    }
    created = true;
    width = newWidth;
    height = newHeight;
    gfx::GfxDevice* g = device_->Gfx();
    const bool inScene = device_->InScene();
    if (RenderTargetScope target(shadowTexture, 0); target.Active()) {
        if (!inScene)
            g->BeginScene();
        g->Clear(gfx::clear::Target, White, 0.0f, 0);
        if (!inScene)
            g->EndScene();
    }
    return true;
}

bool CShadowBuffer::BeginScene() {
    device_->States().AllowLighting(false);
    device_->States().EnableFog(false);
    // With the blur the silhouettes go into the intermediate, which the blur then reads into the map.
    if (!(blurShader != 0 ? blurTexture : shadowTexture).BeginScene(0))
        return false;
    device_->States().SetRenderMode(FlatMode, 0, -1);
    device_->Gfx()->Clear(gfx::clear::Target, White, 0.0f, 0);
    device_->Shaders().SetVertexShader(platform::gfx::fvf::Xyz);
    return true;
}

void CShadowBuffer::Blur(const CRenderTarget& from) {
    const float du = 1.0f / static_cast<float>(width);
    const float dv = 1.0f / static_cast<float>(height);
    BlurVertex quad[4];
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Two 2 x 2 box filters in a row weigh the 3 x 3 texels from the pixel's own one by 1 2 1 times 1 2 1 / 16.
    // A filtered tap between four texels is their mean, so the mean of four such taps, each half a texel to the
    // right of and below the texel centres of a 2 x 2 box, is the same sum in one pass.
    for (int i = 0; i < 4; ++i) {
        const float u = corners[i][0], v = corners[i][1];
        quad[i].x = u * static_cast<float>(width) - 0.5f;
        quad[i].y = v * static_cast<float>(height) - 0.5f;
        quad[i].z = 0.0f;
        quad[i].rhw = 1.0f;
        const float near = 0.5f, far = 1.5f;
        const float taps[4][2] = {{u + near * du, v + near * dv},
                                  {u + far * du, v + near * dv},
                                  {u + far * du, v + far * dv},
                                  {u + near * du, v + far * dv}};
        for (int t = 0; t < 4; ++t) {
            quad[i].uv[t][0] = taps[t][0];
            quad[i].uv[t][1] = taps[t][1];
        }
    }
    for (int stage = 0; stage < 4; ++stage) {
        device_->SetRenderTargetTexture(from, stage);
        device_->States().SetTextureAddress(gfx::TextureAddress::Clamp, stage);
        device_->States().SetStageState(stage, gfx::StageState::MagFilter,
                                        static_cast<uint32_t>(gfx::TextureFilter::Linear));
        device_->States().SetStageState(stage, gfx::StageState::MinFilter,
                                        static_cast<uint32_t>(gfx::TextureFilter::Linear));
    }
    device_->States().SetCullMode(gfx::CullMode::None);
    device_->Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleStrip);
    device_->Shaders().SetVertexShader(BlurVertexFvf);
    device_->Shaders().SetPixelShader(blurShader);
    device_->Draws().DrawPrimitiveUP(quad, sizeof(BlurVertex), 2);
    // The source must not stay bound while it becomes a target again.
    for (int stage = 0; stage < 4; ++stage) {
        device_->Textures().SetTexture(0, stage);
        device_->States().SetTextureFiltering(true, stage);
    }
}

bool CShadowBuffer::EndScene() {
    CRenderTarget& drawn = blurShader != 0 ? blurTexture : shadowTexture;
    if (blurShader != 0) {
        // From the silhouettes in the intermediate into the map; the intermediate's target is current again after.
        if (RenderTargetScope target(shadowTexture, 0); target.Active())
            Blur(blurTexture);
        for (int stage = 0; stage < 4; ++stage)
            device_->States().SetTextureAddress(gfx::TextureAddress::Wrap, stage);
    }
    if (!drawn.EndScene()) {
        errorText = "CShadowBuffer::EndScene() failed (SetRenderTarget)!";
        return false;
    }
    device_->States().SetCullMode(gfx::CullMode::CounterClockwise);
    device_->States().AllowLighting(true);
    device_->Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleList);
    device_->Shaders().SetPixelShader(0);
    device_->States().SetRenderMode(0, 0, -1);
    frameMap = true;
    return true;
}

void CShadowBuffer::UpdateProjection(const ShadowView& view, const math::Vec3& sun, const IShadowTerrain* terrain) {
    frameMap = false;
    sunDirection[0] = sun.x;
    sunDirection[1] = sun.y;
    sunDirection[2] = sun.z;
    const float dist = shadowDistance > -1.0f ? shadowDistance : 0.5f * view.farDistance;
    const math::Vec3& cam = view.position;
    math::Vec3 centre{cam.x + view.forward.x * 0.5f * dist, cam.y + view.forward.y * 0.5f * dist,
                      cam.z + view.forward.z * 0.5f * dist};
    centre.y = terrain != nullptr ? terrain->GetCellMaxHeight(centre) : 0.0f;
    if (terrain != nullptr) {
        const math::Vec3 hit = terrain->RayHit(cam, view.forward, view.farDistance);
        if (DistanceSq(hit, cam) < DistanceSq(centre, cam))
            centre = hit;
    }
    float d = std::sqrt(DistanceSq(centre, cam));
    if (!(d > 0.01f))
        d = 0.01f;
    math::Vec3 toSun{sun.x, sun.y, sun.z};
    const float length = math::Vec3Length(toSun);
    if (length > 0)
        toSun = {toSun.x / length, toSun.y / length, toSun.z / length};
    else
        toSun = {0, 1, 0};
    const math::Vec3 eye{centre.x + toSun.x * dist, centre.y + toSun.y * dist, centre.z + toSun.z * dist};
    // Looking straight down (or up) the y axis, y cannot serve as the up vector: z does.
    const math::Vec3 up = std::fabs(toSun.y) > 0.999f ? math::Vec3{0, 0, 1} : math::Vec3{0, 1, 0};
    math::MatrixLookAtLH(lightView, eye, centre, up);
    math::MatrixOrthoLH(lightProjection, 2.0f * d, 1.5f * d, 1.0f, 2.0f * dist);
    math::Mat4 viewProjection;
    math::MatrixMultiply(viewProjection, lightView, lightProjection);
    FromMatrix(viewProjection, true);
    math::MatrixMultiply(textureMatrix, viewProjection, BiasMatrix());
}

bool CShadowBuffer::ReleaseResources() {
    shadowTexture.ReleaseResources();
    blurTexture.ReleaseResources();
    if (blurShader != 0 && device_->Gfx() != nullptr && device_->Gfx()->IsCreated())
        device_->Shaders().DeletePixelShader(blurShader);
    blurShader = 0;
    return true;
}

} // namespace render
