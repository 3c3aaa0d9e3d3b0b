/*
 * Draws two meshes through vertex programs of their own: one coloured through a lookup texture by
 * viewing angle, the other shown as point-sprite drops at its vertices. Both draw only in the
 * translucent pass, and both hold a share in one helper that owns the programs and the buffer of
 * random drop phases. Constructors acquire that share and destructors release it, so programs are
 * made with the first object of a kind and deleted with the last. The rain's setqod command must
 * run before drops appear, since it fills the phase buffer that the drawing only checks for.
 * Device states changed for a draw are reset at its end.
 */
#include "effects/effectmesh.h"

#include "core/commandbinding.h"
#include "core/random.h"
#include "effects/services.h"
#include "math/matrix.h"
#include "math/transform.h"
#include "mesh/qodmgr.h"
#include "render/renderdevice.h"
#include "render/services.h"
#include "render/shaderconstants.h"
#include "world/services.h"

namespace world {

namespace gfx = platform::gfx;

namespace {

// The phase buffer is made for software processing on devices at or below this version.
constexpr uint32_t VertexShaders10 = 0x100;
// Alpha blending with the depth test and depth writes.
constexpr uint32_t ViewRayMode = 5;
constexpr int ViewRayPreset = 14;

// c0..c3 world-view-projection, c4..c6 world-view; c12 fog and far fade, c16.x the lookup row, c17 the scroll.
constexpr const char* ViewRayShader = "void VertexMain() {\n"
                                      "    oPos = vec4(dot(v0, c[0]), dot(v0, c[1]), dot(v0, c[2]), dot(v0, c[3]));\n"
                                      "    vec3 p = vec3(dot(v0, c[4]), dot(v0, c[5]), dot(v0, c[6]));\n"
                                      "    vec3 n = normalize(vec3(dot(v2.xyz, c[4].xyz), dot(v2.xyz, c[5].xyz), "
                                      "dot(v2.xyz, c[6].xyz)));\n"
                                      "    float dist = length(p);\n"
                                      "    oD0 = vec4(v3.rgb, dist * c[12].z + c[12].w);\n"
                                      "    oT2 = vec4(dot(n, -p) / dist, c[16].x, 0.0, 1.0);\n"
                                      "    oT0 = vec4(v9.xy + c[17].xy, 0.0, 1.0);\n"
                                      "    oT1 = vec4(v9.xy, 0.0, 1.0);\n"
                                      "}\n";

// c13 the world's up in the object's frame and the size factor, c14 time, frequency, pause and 1 / (1 - pause),
// c15 the rain-mode and full-size switches, c16 the alpha at the start and its change over the visible part.
constexpr const char* RainShader = "void VertexMain() {\n"
                                   "    oPos = vec4(dot(v0, c[0]), dot(v0, c[1]), dot(v0, c[2]), dot(v0, c[3]));\n"
                                   "    float w = oPos.w;\n"
                                   "    float facing = max(dot(v2.xyz, c[13].xyz), 0.0) * c[15].x + c[15].y;\n"
                                   "    float phase = fract(c[14].x * c[14].y + v10.x) - c[14].z;\n"
                                   "    float live = phase >= 0.0 ? 1.0 : 0.0;\n"
                                   "    float progress = max(phase, 0.0) * c[14].w;\n"
                                   "    float alpha = c[16].x + progress * c[16].y;\n"
                                   "    float sizeFactor = progress * c[15].z + live * c[15].w;\n"
                                   "    float size = facing * sizeFactor * c[13].w / w;\n"
                                   "    oPts = size;\n"
                                   "    oD0 = vec4(v3.rgb, size > 1.0 ? alpha : 0.0);\n"
                                   "    oFog = 1.0;\n"
                                   "}\n";

// Describes the mesh vertex in stream 0: position at byte 0, normal at 12, colour at 24 and
// texture coordinates at 28, ending at byte 36. The last number of each entry is the program's
// input register, so 0, 2 and 3 are read as v0, v2 and v3. The caller picks the register of the
// texture coordinates: the view-ray program reads v9, while the rain program is given 4 and does
// not read it.
gfx::VertexDeclaration MeshStream(uint8_t fourth) {
    gfx::VertexDeclaration d;
    d.push_back({0, 0, gfx::DeclType::Float3, 0});
    d.push_back({0, 12, gfx::DeclType::Float3, 2});
    d.push_back({0, 24, gfx::DeclType::Color, 3});
    d.push_back({0, 28, gfx::DeclType::Float2, fourth});
    return d;
}

// Fills one whole register; a program sees all four floats, so unused ones are passed as 0.
void SetConstant(render::CRenderDevice& device, int r, float x, float y, float z, float w) {
    const float c[4] = {x, y, z, w};
    device.Shaders().SetVertexShaderConstant(r, c, 1);
}

// Older vertex programs run in software, with clipping done there as well.
void SoftwareProcessing(render::CRenderDevice& device, bool on) {
    // The same test guards switching on and off, so a device that runs the programs itself is
    // never touched. Calls come in pairs around a draw.
    if (device.GetCaps().vertexShaderVersion >= platform::gfx::ShaderVersion11 || device.Gfx() == nullptr)
        return;
    device.Gfx()->SetRenderState(gfx::RenderState::SoftwareVertexProcessing, on);
    device.Gfx()->SetRenderState(gfx::RenderState::Clipping, on);
}

::mesh::CQOD* Lookup(const std::string& name) {
    ::mesh::CQODManager* manager = ::mesh::GetQODManager();
    // A missing manager gives null like an absent one's answer, and the drawing skips an object
    // whose mesh is null.
    return manager != nullptr ? manager->GetMesh(name) : nullptr;
}

} // namespace

// ---- CEffectMeshShared ---------------------------------------------------------------------------------------------

CEffectMeshShared* CEffectMeshShared::Get() {
    // May be null, and the callers here test for it.
    return effectMeshSlot.Get();
}

void CEffectMeshShared::Acquire(Kind kind) {
    CEffectMeshShared* shared = Get();
    if (shared == nullptr)
        shared = new CEffectMeshShared;
    // Only the step from 0 to 1 makes the program. With no render device at that moment the object
    // is still counted but no program is made, and later users of the kind do not try again until
    // the count has returned to 0.
    if (shared->users_[kind]++ == 0) {
        render::CRenderDevice* device = render::GetRenderDevice();
        if (device != nullptr)
            shared->shaders_[kind] = kind == ViewRay
                                         ? device->Shaders().CreateVertexShader(MeshStream(9), ViewRayShader)
                                         : device->Shaders().CreateVertexShader(
                                               [] {
                                                   gfx::VertexDeclaration d = MeshStream(4);
                                                   // One float per vertex from a second stream, read by
                                                   // the rain program as v10.x: the drop's offset
                                                   // within its cycle.
                                                   d.push_back({1, 0, gfx::DeclType::Float1, 10});
                                                   return d;
                                               }(),
                                               RainShader);
    }
}

void CEffectMeshShared::Release(Kind kind) {
    CEffectMeshShared* shared = Get();
    // A release without a matching acquire is ignored, so the count cannot wrap below zero.
    if (shared == nullptr || shared->users_[kind] == 0)
        return;
    // Each kind is counted apart: the last rain mesh frees the rain program and the phases while
    // view-ray meshes keep theirs.
    if (--shared->users_[kind] == 0) {
        render::CRenderDevice* device = render::GetRenderDevice();
        if (device != nullptr && shared->shaders_[kind] != 0)
            device->Shaders().DeleteVertexShader(shared->shaders_[kind]);
        shared->shaders_[kind] = 0;
        if (kind == Rain) {
            shared->phases_.Release();
            shared->phaseCount_ = 0;
        }
    }
    // Comes last, because the helper may be gone after it.
    if (shared->users_[ViewRay] == 0 && shared->users_[Rain] == 0)
        delete shared;
}

// The buffer only grows, and rain meshes share it: with 500 phases held, a mesh of 300 vertices
// uses the first 300, while one of 800 has the buffer made anew.
bool CEffectMeshShared::EnsurePhases(uint32_t vertices) {
    if (phases_.buffer != nullptr && vertices <= phaseCount_)
        return true;
    render::CRenderDevice* device = render::GetRenderDevice();
    // Emptied before anything can fail, so a failed attempt leaves no stale count and the next
    // call tries again.
    phases_.Release();
    phaseCount_ = 0;
    if (device == nullptr || vertices == 0)
        return false;
    uint32_t usage = gfx::usage::Points;
    if (device->GetCaps().vertexShaderVersion <= VertexShaders10)
        usage |= gfx::usage::SoftwareProcessing;
    // Four bytes for each vertex, one float, the same stride the drawing gives for stream 1.
    if (!phases_.Create(device, vertices * 4, 0, usage))
        return false;
    auto* phase = static_cast<float*>(phases_.Lock(0));
    if (phase == nullptr) {
        phases_.Release();
        return false;
    }
    // Random starting points keep the drops from appearing and vanishing in step.
    for (uint32_t i = 0; i < vertices; ++i)
        phase[i] = core::RandUnit();
    phases_.Unlock();
    phaseCount_ = vertices;
    return true;
}

// ---- CVrMesh -------------------------------------------------------------------------------------------------------

CVrMesh::CVrMesh() {
    // Paired with the release in the destructor; the program lives as long as some view-ray mesh
    // does.
    CEffectMeshShared::Acquire(CEffectMeshShared::ViewRay);
}

CVrMesh::~CVrMesh() {
    CEffectMeshShared::Release(CEffectMeshShared::ViewRay);
}

// Returns true when there is nothing to draw, so a missing mesh, device or program is no error.
// The opaque pass also ends here.
bool CVrMesh::DrawMesh(render::FrameVisitContext&, bool, bool translucent, bool) {
    render::CRenderDevice* device = render::GetRenderDevice();
    CEffectMeshShared* shared = CEffectMeshShared::Get();
    if (!translucent || mesh == nullptr || device == nullptr || shared == nullptr ||
        shared->Shader(CEffectMeshShared::ViewRay) == 0)
        return true;
    // Set before the constants, which are derived from the current world transform.
    device->Transforms().SetWorldTransform(WorldMatrix());
    device->Shaders().SetVSConstWorldViewProj(render::vsconst::WorldViewProj);
    device->Shaders().SetVSConstWorldView(render::vsconst::WorldView);
    device->Shaders().SetVSConstWorldViewInverse(render::vsconst::WorldViewInverse);
    SoftwareProcessing(*device, true);
    mesh->BindWithShader(*device, shared->Shader(CEffectMeshShared::ViewRay));
    // The program uses this value as the second coordinate into the texture of stage 2, so it
    // chooses the row. The first is the cosine between normal and eye direction: 1 where the
    // surface faces the eye, 0 where it is seen edge-on.
    SetConstant(*device, 16, lookupRow, 0, 0, 0);
    device->States().EnableFog(false);
    // Clamping stops a negative cosine, from a surface turned away, from wrapping round to the
    // facing end of the row. Point filtering keeps neighbouring rows from mixing.
    if (gfx::GfxDevice* g = device->Gfx()) {
        g->SetStageState(2, gfx::StageState::AddressU, static_cast<uint32_t>(gfx::TextureAddress::Clamp));
        g->SetStageState(2, gfx::StageState::AddressV, static_cast<uint32_t>(gfx::TextureAddress::Clamp));
        g->SetStageState(2, gfx::StageState::MinFilter, static_cast<uint32_t>(gfx::TextureFilter::Point));
        g->SetStageState(2, gfx::StageState::MagFilter, static_cast<uint32_t>(gfx::TextureFilter::Point));
    }
    device->States().SetRenderMode(ViewRayMode, ViewRayPreset, -1);
    // Stays bound for all materials; the loop changes only stages 0 and 1.
    device->Textures().SetTexture(lookupTexture, 2);
    for (size_t i = 0; i < mesh->materials.size(); ++i) {
        const ::mesh::MeshMaterial& m = mesh->materials[i];
        // The scroll offset goes to c17, which the program adds to the first texture's coordinates
        // but not to the second's.
        device->Shaders().SetVSConstTextureAnim(17, m.animSlot);
        device->Textures().SetTexture(m.texture0, 0);
        device->Textures().SetTexture(m.texture1, 1);
        mesh->DrawSubset(*device, i);
    }
    // Stage 2 goes back to fixed values, wrapping and linear, not to whatever was set before; fog
    // is likewise simply switched on below.
    if (gfx::GfxDevice* g = device->Gfx()) {
        g->SetStageState(2, gfx::StageState::AddressU, static_cast<uint32_t>(gfx::TextureAddress::Wrap));
        g->SetStageState(2, gfx::StageState::AddressV, static_cast<uint32_t>(gfx::TextureAddress::Wrap));
        g->SetStageState(2, gfx::StageState::MinFilter, static_cast<uint32_t>(gfx::TextureFilter::Linear));
        g->SetStageState(2, gfx::StageState::MagFilter, static_cast<uint32_t>(gfx::TextureFilter::Linear));
    }
    SoftwareProcessing(*device, false);
    device->States().EnableFog(true);
    return true;
}

// ---- CRainMesh -----------------------------------------------------------------------------------------------------

CRainMesh::CRainMesh() {
    CEffectMeshShared::Acquire(CEffectMeshShared::Rain);
}

CRainMesh::~CRainMesh() {
    CEffectMeshShared::Release(CEffectMeshShared::Rain);
}

bool CRainMesh::Update(float dt) {
    // The only state the animation keeps: the program works out each drop from this time and its
    // phase, so no drop is stored or moved here.
    time += dt;
    return true;
}

bool CRainMesh::DrawMesh(render::FrameVisitContext&, bool, bool translucent, bool) {
    render::CRenderDevice* device = render::GetRenderDevice();
    CEffectMeshShared* shared = CEffectMeshShared::Get();
    // A rain mesh whose phases were not made draws nothing, since the program would have no second
    // stream to read.
    if (!translucent || mesh == nullptr || device == nullptr || shared == nullptr ||
        shared->Shader(CEffectMeshShared::Rain) == 0 || shared->Phases() == nullptr)
        return true;
    // The world's up in the object's frame: turned by the transposed rotation.
    math::Mat4 r;
    math::MatrixRotationQuaternion(r, rotation);
    // The second column dotted with a normal gives that normal's world height: unrotated it is (0,
    // 1, 0), so upward faces score 1 and downward ones are cut to 0. The program divides the size
    // by w, so drop size 0.5 becomes 500 and shows as 5 points at w 100.
    SetConstant(*device, 13, r.m[0][1], r.m[1][1], r.m[2][1], dropSize * 1000.0f);
    device->Transforms().SetWorldTransform(WorldMatrix());
    device->Shaders().SetVSConstWorldViewProj(render::vsconst::WorldViewProj);
    SoftwareProcessing(*device, true);
    mesh->BindStream(*device);
    device->Shaders().SetVertexShader(shared->Shader(CEffectMeshShared::Rain));
    // Stream 1 with a stride of 4 bytes, as the declaration made in Acquire expects, beside the
    // mesh's own stream 0.
    device->SetStreamSource(*shared->Phases(), 4, 1);
    device->Textures().SetTexture(dropTexture, 0);
    // Stretches the visible part of a cycle to 0..1. Example: with pause 0.25 the first quarter
    // shows no drop; at 0.625 the phase left is 0.375, and times 1.333 that is progress 0.5. A
    // pause of 1 or more would divide by zero or turn negative, so it gives 0.
    const float open = pause < 1.0f ? 1.0f / (1.0f - pause) : 0.0f;
    // Negated time makes the fraction run downwards, so drops pass through their cycle backwards:
    // at time 0.25, frequency 1 and phase 0 it is 0.75 instead of 0.25.
    SetConstant(*device, 14, reverse ? -time : time, frequency, pause, open);
    // Two pairs of opposite switches spare the program a branch. The first pair sizes drops by how
    // far the surface faces up, or ignores facing; the second lets a drop grow with its progress,
    // or gives it full size while it is live.
    SetConstant(*device, 15, rainMode ? 1.0f : 0.0f, rainMode ? 0.0f : 1.0f, fullSize ? 0.0f : 1.0f,
                fullSize ? 1.0f : 0.0f);
    // Sent as start and change: from 1 to 0.2 gives 1 and -0.8, so a drop halfway through has
    // alpha 0.6.
    SetConstant(*device, 16, alphaStart, alphaEnd - alphaStart, 0, 0);
    // Point scaling is off because the program already divides the size by distance; sizes are
    // limited to 64.
    if (gfx::GfxDevice* g = device->Gfx()) {
        g->SetRenderStateF(gfx::RenderState::PointSizeMin, 0.0f);
        g->SetRenderStateF(gfx::RenderState::PointSizeMax, 64.0f);
        g->SetRenderState(gfx::RenderState::PointSpriteEnable, true);
        g->SetRenderState(gfx::RenderState::PointScaleEnable, false);
    }
    device->Draws().SetPrimitiveType(gfx::PrimitiveType::PointList);
    mesh->DrawPoints(*device);
    // Sprites and point lists would spoil the triangle meshes drawn next, so both are undone here.
    if (gfx::GfxDevice* g = device->Gfx())
        g->SetRenderState(gfx::RenderState::PointSpriteEnable, false);
    device->Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleList);
    SoftwareProcessing(*device, false);
    return true;
}

// ---- commands ------------------------------------------------------------------------------------------------------

namespace effectmesh_cmds {

bool CmdVrSetTex(core::CBase* o, core::CCommandPrototype* p) {
    render::CRenderDevice* device = render::GetRenderDevice();
    const int index = device != nullptr ? device->Textures().LoadTexture(p->ArgString(0)) : -1;
    // Index 0 and the failure value -1 both leave the former lookup texture in place, and the
    // command still succeeds.
    if (index > 0)
        core::Self<CVrMesh>(o)->lookupTexture = index;
    return true;
}

// The record, with its buffers moved for software processing on devices whose programs run there.
::mesh::CQOD* LookupSoftware(const std::string& name) {
    ::mesh::CQOD* found = Lookup(name);
    render::CRenderDevice* device = render::GetRenderDevice();
    // An unknown name gives null, and the setters store it, so such an object stops being drawn.
    if (found != nullptr && device != nullptr)
        found->CreateSoftwareVB(*device, platform::gfx::ShaderVersion11);
    return found;
}

// Works through the base class, as only its mesh field is changed.
bool CmdVrSetQod(core::CBase* o, core::CCommandPrototype* p) {
    CSMesh* m = core::Self<CSMesh>(o);
    m->mesh = LookupSoftware(p->ArgString(0));
    m->MarkDirty();
    return true;
}

bool CmdVrSetQodW(core::CBase* o, core::CCommandPrototype* p) {
    core::Self<CSMesh>(o)->secondMesh = LookupSoftware(p->ArgString(0));
    return true;
}

bool CmdRainSetQod(core::CBase* o, core::CCommandPrototype* p) {
    CRainMesh* rain = core::Self<CRainMesh>(o);
    rain->mesh = Lookup(p->ArgString(0));
    rain->MarkDirty();
    // The mesh has been replaced by null at this point, so there is no vertex count to prepare
    // phases for.
    if (rain->mesh == nullptr)
        return true;
    // Sizes the phases to this mesh now, because the drawing does not make them. The result is not
    // needed: the drawing tests the buffer itself.
    if (CEffectMeshShared* shared = CEffectMeshShared::Get())
        shared->EnsurePhases(rain->mesh->vertexCount);
    if (render::CRenderDevice* device = render::GetRenderDevice())
        rain->mesh->CreateSoftwareVB(*device, platform::gfx::ShaderVersion11);
    return true;
}

bool CmdRainSetTexture(core::CBase* o, core::CCommandPrototype* p) {
    render::CRenderDevice* device = render::GetRenderDevice();
    const int index = device != nullptr ? device->Textures().LoadTexture(p->ArgString(0)) : -1;
    // Stored before the test, so a failed load replaces the former texture with -1, unlike the
    // view-ray command, and is reported to the script.
    core::Self<CRainMesh>(o)->dropTexture = index;
    if (index < 0)
        return p->Fail("Texture loading failed!");
    return true;
}

} // namespace effectmesh_cmds

core::CommandTable CVrMesh::Commands() {
    using enum core::Mark;
    // Static, so the rows outlive the call that returns them.
    static const core::CommandDef rows[] = {
        {"settex", "v:s", "SVTX", effectmesh_cmds::CmdVrSetTex, "settex 'name'", LevelObjects},
        {"setvmap", "v:f", "SVVM", core::Set<&CVrMesh::lookupRow>, "setvmap 0.0...1.0", LevelObjects},
        {"setqod", "v:s", "SQOD", effectmesh_cmds::CmdVrSetQod, "setqod 'name'", LevelObjects},
        {"setqodw", "v:s", "SQOW", effectmesh_cmds::CmdVrSetQodW, "setqodw 'name'", LevelObjects},
    };
    return rows;
}

core::CommandTable CRainMesh::Commands() {
    using enum core::Mark;
    // These setters only store values; the drawing reads them afresh each time, so a change shows
    // at the next draw.
    static const core::CommandDef rows[] = {
        {"setqod", "v:s", "STQD", effectmesh_cmds::CmdRainSetQod, "setqod 'name'", LevelObjects},
        {"settexture", "v:s", "STTX", effectmesh_cmds::CmdRainSetTexture, "settexture 'name'", LevelObjects},
        // A pause of +inf leaves no drop in any cycle (the drawing's 1 / (1 - pause) is then taken as 0); one of -inf
        // would make every drop's progress inf x 0.
        {"setparams", "v:fff", "STPS",
         core::SetAll<&CRainMesh::dropSize, &CRainMesh::frequency,
                      core::Via<&CRainMesh::pause, core::UnboundedAbove<>>>,
         "setparams size[pts] freq[1/s] pause[0..1]", LevelObjects},
        {"setalphas", "v:ff", "STAL", core::SetAll<&CRainMesh::alphaStart, &CRainMesh::alphaEnd>,
         "setalphas start[0..1] end[0..1]", LevelObjects},
        {"reverse", "v:b", "STRV", core::Set<&CRainMesh::reverse>, "reverse 0|1", LevelObjects},
        {"rainmode", "v:b", "STRM", core::Set<&CRainMesh::rainMode>, "rainmode 0|1", LevelObjects},
        {"fullsize", "v:b", "STFS", core::Set<&CRainMesh::fullSize>, "fullsize 0|1", LevelObjects},
    };
    return rows;
}

} // namespace world
