/*
 * Draws the layers of a frame, one function per layer, from the object lists of the visit context.
 * A pass typically sets the device state its layer needs, walks its list, asks each object for the
 * interface of that layer and skips those that lack it. Meshes are sorted by distance and split at
 * the far fade during the opaque call, and the translucent call walks the same lists backwards, so
 * the opaque call has to come first. Passes that give the device an identity view store the real
 * one in the context or hand it to the objects.
 */
#include "render/drawpasses.h"

#include <cmath>
#include <vector>

#include "core/base.h"
#include "core/objmanager.h"
#include "math/matrix.h"
#include "render/deviceguards.h"
#include "render/frameobject.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/scenelight.h"
#include "render/services.h"
#include "render/shaderconstants.h"
#include "render/shadowbuffer.h"

namespace render {

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t PixelShaders11 = 0x101;
constexpr uint32_t GlowFvf = 0x142; // position, diffuse colour, one coordinate pair
// Lighting and depth writes off, additive colour.
constexpr uint32_t CoronaMode = 0xC0000001u;

// Chooses between the two mesh paths: without vertex shaders the far lists are neither filled nor
// drawn by the mesh passes, and every mesh takes the fixed-function path.
bool VertexShaders(const CRenderDevice& device) {
    return device.GetCaps().vertexShaderVersion >= platform::gfx::ShaderVersion11;
}

void DrawObject(core::CBase* object, FrameVisitContext& context) {
    if (IFrameObject* o = AsFrameObject(object); o != nullptr)
        o->Draw(context);
}

void DrawList(FrameVisitContext::ObjectList& list, FrameVisitContext& context) {
    for (core::CBase* object : list)
        DrawObject(object, context);
}

// Derived from the device's current view, so it must be called before a pass replaces that view
// with identity.
math::Vec3 CameraPosition(const CRenderDevice& device) {
    math::Vec3 position;
    math::Mat4CameraPosition(device.Transforms().GetViewTransform(), position);
    return position;
}

void SetFogTable(CRenderDevice& device, gfx::FogMode mode) {
    if (device.GetCaps().tableFog && device.Gfx() != nullptr)
        device.Gfx()->SetRenderState(gfx::RenderState::FogTableMode, mode);
}

// Fixed-function colour sources: statically shaded meshes carry their light in the vertex colour.
void SetMaterialSources(CRenderDevice& device, bool staticShaded) {
    if (staticShaded) {
        device.States().SetEmissiveMaterialSource(gfx::MaterialSource::Color1);
        device.States().SetDiffuseMaterialSource(gfx::MaterialSource::Material);
        device.States().SetAmbientMaterialSource(gfx::MaterialSource::Material);
    } else {
        device.States().SetEmissiveMaterialSource(gfx::MaterialSource::Material);
        device.States().SetAmbientMaterialSource(gfx::MaterialSource::Color1);
        device.States().SetDiffuseMaterialSource(gfx::MaterialSource::Material);
    }
}

// For 0xFF804020 and a shift of 16 the byte is 0x80, which gives 128 / 255, about 0.5.
float AmbientChannel(uint32_t argb, int shift) {
    return static_cast<float>((argb >> shift) & 0xFF) / 255.0f;
}

// The mesh shaders' lighting: base colour c13, the light towards which normals turn c14 (world space, as the
// shaders' normals are) and its colour c15, the added colour c17.
void SetShaderLighting(CRenderDevice& device, bool staticShaded) {
    const uint32_t ambient = device.States().GetAmbient();
    const float ambientColour[4] = {AmbientChannel(ambient, 16), AmbientChannel(ambient, 8), AmbientChannel(ambient, 0),
                                    AmbientChannel(ambient, 24)};
    const float zero[8] = {};
    // A statically shaded mesh already has its light in the vertex colour: the base becomes one,
    // the directional light is zeroed over two registers, and the ambient colour is added on top.
    if (staticShaded) {
        const float one[4] = {1, 1, 1, 1};
        device.Shaders().SetVertexShaderConstant(vsconst::Ambient, one, 1);
        device.Shaders().SetVertexShaderConstant(vsconst::DirectionalLight, zero, 2);
        device.Shaders().SetVertexShaderConstant(vsconst::AddedColor, ambientColour, 1);
        return;
    }
    device.Shaders().SetVertexShaderConstant(vsconst::Ambient, ambientColour, 1);
    float light[8] = {};
    const std::vector<gfx::Light>& records = device.Lights().GetLightRecords();
    // Just the first record is looked at. If it is missing or not directional, both light
    // registers stay zero and the mesh gets the ambient colour alone.
    if (!records.empty() && records[0].type == gfx::LightType::Directional) {
        const gfx::Light& sun = records[0];
        const float length = std::sqrt(sun.direction.x * sun.direction.x + sun.direction.y * sun.direction.y +
                                       sun.direction.z * sun.direction.z);
        // A zero direction would divide by zero, so it leaves the vector at zero. The sign is
        // turned to point towards the light: (0, -2, 0) becomes (0, 1, 0).
        if (length > 0) {
            light[0] = -sun.direction.x / length;
            light[1] = -sun.direction.y / length;
            light[2] = -sun.direction.z / length;
        }
        light[3] = 1.0f;
        light[4] = sun.diffuse.r;
        light[5] = sun.diffuse.g;
        light[6] = sun.diffuse.b;
        light[7] = 1.0f;
    }
    device.Shaders().SetVertexShaderConstant(vsconst::DirectionalLight, light, 2);
    device.Shaders().SetVertexShaderConstant(vsconst::AddedColor, zero, 1);
}

void DrawMeshEntry(core::CBase* object, FrameVisitContext& context, bool opaque, bool translucent, bool useShader) {
    if (IMeshObject* mesh = AsMeshObject(object); mesh != nullptr)
        mesh->DrawMesh(context, opaque, translucent, useShader);
}

// An object that is not a mesh counts as not statically shaded, so callers need no check of their
// own.
bool StaticShaded(core::CBase* object) {
    const IMeshObject* mesh = AsMeshObject(object);
    return mesh != nullptr && mesh->IsStaticShaded();
}

// Moves the entries whose sphere reaches beyond the start of the far fade (scaled by the object's factor) to the
// end of the far list; an entry reaching exactly to it stays.
void SplitFarFade(CRenderDevice& device, FrameVisitContext::MeshList& near, FrameVisitContext::MeshList& far) {
    const float fadeStart = device.States().GetFarFadeStart();
    const math::Vec3 camera = CameraPosition(device);
    for (auto it = near.begin(); it != near.end();) {
        const math::Vec3& c = it->sphere.centre;
        // Reach is the distance to the far side of the sphere: a centre 90 away with radius 20
        // reaches 110. With a fade start of 100 the entry moves at factor 1 and stays at factor
        // 1.5.
        const float reach = std::sqrt((camera.x - c.x) * (camera.x - c.x) + (camera.y - c.y) * (camera.y - c.y) +
                                      (camera.z - c.z) * (camera.z - c.z)) +
                            it->sphere.radius;
        const IMeshObject* mesh = AsMeshObject(it->mesh);
        const float factor = mesh != nullptr ? mesh->FarFadeFactor() : 1.0f;
        // The iterator steps on before its node leaves the list, so the loop continues in the near
        // list. Splicing relinks the node without a copy, and appending keeps the sorted order of
        // the entries moved.
        if (reach > fadeStart * factor)
            far.splice(far.end(), near, it++);
        else
            ++it;
    }
}

// Nearest first. The opaque loops walk forwards, so near surfaces can hide later ones by depth,
// and the translucent loops walk backwards, so blending goes from far to near.
void SortByDistance(FrameVisitContext::MeshList& list) {
    list.sort([](const MeshListEntry& a, const MeshListEntry& b) { return a.distanceSq < b.distanceSq; });
}

// The sort in DrawParticles calls this for its entries, so an object without the interface needs a
// defined answer too.
uint32_t ParticleBlendType(core::CBase* object) {
    const IParticleSystem* system = AsParticleSystem(object);
    return system != nullptr ? system->GetParticleBlendType() : BlendNone;
}

} // namespace

// Terrain alone is reason enough; otherwise one receiving mesh must be found. Entries already
// moved to the far list by DrawMeshes are not looked at.
bool WantsShadowPass(const CRenderDevice& device, const FrameVisitContext& context) {
    if (device.GetPixelShaderVersion() < PixelShaders11 || context.shadowBuffer == nullptr ||
        !device.States().ShadowsEnabled())
        return false;
    if (context.terrain != nullptr)
        return true;
    for (const MeshListEntry& entry : context.meshes)
        if (const IMeshObject* mesh = AsMeshObject(entry.mesh); mesh != nullptr && mesh->ReceivesShadow())
            return true;
    return false;
}

void DrawSky(CRenderDevice& device, FrameVisitContext& context, bool behindDrawnGround) {
    device.States().EnableFog(false);
    if (context.sky != nullptr) {
        // The flag holds for this one draw and is cleared straight after, so a later sky draw does
        // not inherit it.
        context.skyBehindDrawnGround = behindDrawnGround;
        DrawObject(context.sky, context);
        context.skyBehindDrawnGround = false;
    }
    // Switched off again because the sky's own drawing may have changed it.
    device.States().EnableFog(false);
}

void DrawTerrain(CRenderDevice& device, FrameVisitContext& context, TerrainTiles tiles) {
    device.States().EnableFog(true);
    if (context.terrain != nullptr) {
        context.terrainTiles = tiles;
        DrawObject(context.terrain, context);
        // The default selection comes back at once, so another draw of the terrain covers all
        // tiles unless told otherwise.
        context.terrainTiles = TerrainTiles::All;
    }
    device.States().EnableFog(false);
}

// True also when there is no water or it is not a frame object; false comes from the water's own
// draw.
bool DrawWater(CRenderDevice&, FrameVisitContext& context) {
    IFrameObject* water = context.water != nullptr ? AsFrameObject(context.water) : nullptr;
    return water == nullptr || water->Draw(context);
}

void DrawTerrainReflection(CRenderDevice& device, FrameVisitContext& context) {
    device.States().EnableFog(true);
    if (ITerrainReflection* terrain = context.terrain != nullptr ? AsTerrainReflection(context.terrain) : nullptr) {
        // Culling is off for the reflected terrain and ends as Clockwise, where the glow and strip
        // passes end as CounterClockwise: mirroring reverses the winding of triangles.
        device.States().SetCullMode(gfx::CullMode::None);
        terrain->DrawReflection(context, context.waterHeight);
        device.States().SetCullMode(gfx::CullMode::Clockwise);
    }
    device.States().EnableFog(false);
}

// False when there is no shadow buffer or when its scene cannot be begun or ended. The light's
// view and projection are not put back here, so the caller has to restore the camera's.
bool DrawShadowCasters(CRenderDevice& device, FrameVisitContext& context) {
    CShadowBuffer* shadow = context.shadowBuffer;
    if (shadow == nullptr)
        return false;
    // The billboard basis is left alone, so it does not turn towards the light.
    device.Transforms().SetViewTransformNoBillboard(shadow->lightView);
    device.Transforms().SetProjectionTransform(shadow->lightProjection);
    if (!shadow->BeginScene())
        return false;
    for (core::CBase* caster : context.shadowCasters)
        if (IMeshObject* mesh = AsMeshObject(caster); mesh != nullptr)
            mesh->DrawShadow(device.States().GetShadowColor());
    return shadow->EndScene();
}

// Draw order is near opaque, far opaque, far translucent, near translucent, then the clones. Near
// meshes use fixed-function lighting and far ones the shader, each with its lighting set just
// before its draw.
void DrawMeshes(CRenderDevice& device, FrameVisitContext& context, bool opaque, bool translucent) {
    const bool vsOk = VertexShaders(device);
    device.States().SetReflectionClip(false);
    device.States().EnableFog(true);
    // Sorting comes before splitting so that both lists end up ordered. A translucent-only call
    // skips both and relies on the lists an earlier opaque call left behind.
    if (opaque) {
        SortByDistance(context.meshes);
        if (vsOk)
            SplitFarFade(device, context.meshes, context.farFadeMeshes);
    }
    device.Shaders().SetVSConstFog(vsconst::Fog);
    if (opaque) {
        for (const MeshListEntry& entry : context.meshes) {
            const bool staticShaded = StaticShaded(entry.mesh);
            // Repeated for each entry, since static and dynamic meshes may alternate in the sorted
            // list and the lights depend on the entry's sphere.
            SetMaterialSources(device, staticShaded);
            device.Lights().SelectLights(entry.sphere, staticShaded);
            DrawMeshEntry(entry.mesh, context, true, false, false);
        }
    }
    if (vsOk) {
        device.States().SetTexGenSuppressed(true);
        // Table fog is off for the shader draws and returns to Linear after them, before the
        // fixed-function translucent meshes are drawn.
        SetFogTable(device, gfx::FogMode::None);
        if (opaque) {
            for (const MeshListEntry& entry : context.farFadeMeshes) {
                SetShaderLighting(device, StaticShaded(entry.mesh));
                DrawMeshEntry(entry.mesh, context, true, false, true);
            }
        }
        if (translucent) {
            // Backwards through an ascending list, farthest first. The far list goes before the
            // near one so that blending works from back to front across both.
            for (auto it = context.farFadeMeshes.rbegin(); it != context.farFadeMeshes.rend(); ++it) {
                SetShaderLighting(device, StaticShaded(it->mesh));
                DrawMeshEntry(it->mesh, context, false, true, true);
            }
        }
        SetFogTable(device, gfx::FogMode::Linear);
        device.States().SetTexGenSuppressed(false);
    }
    if (translucent) {
        for (auto it = context.meshes.rbegin(); it != context.meshes.rend(); ++it) {
            const bool staticShaded = StaticShaded(it->mesh);
            SetMaterialSources(device, staticShaded);
            device.Lights().SelectLights(it->sphere, staticShaded);
            DrawMeshEntry(it->mesh, context, false, true, false);
        }
        // The last mesh drawn may have been static, so the sources of ordinary meshes are put
        // back.
        SetMaterialSources(device, false);
    }
    // Called while fog is still on: the clone pass does not enable it itself.
    DrawCloneMeshes(device, context, opaque, translucent);
    device.States().EnableFog(false);
}

// Follows the same order and the same sort-then-split rule as DrawMeshes, but sets lights and
// material sources once for all clones instead of per entry.
void DrawCloneMeshes(CRenderDevice& device, FrameVisitContext& context, bool opaque, bool translucent) {
    const bool vsOk = VertexShaders(device);
    if (opaque) {
        SortByDistance(context.cloneMeshes);
        if (vsOk)
            SplitFarFade(device, context.cloneMeshes, context.farFadeClones);
    }
    // Both lists are tested, since the split may have moved every clone to the far one. Leaving
    // here keeps the current light selection untouched.
    if (context.cloneMeshes.empty() && context.farFadeClones.empty())
        return;
    // Clones share one placement's lights: only the frame's leading directional lights.
    device.Lights().SelectDirectionalLights();
    SetMaterialSources(device, false);
    if (opaque)
        for (const MeshListEntry& entry : context.cloneMeshes)
            DrawMeshEntry(entry.mesh, context, true, false, false);
    if (vsOk) {
        // Clones are treated as not statically shaded, so one set of lighting constants serves
        // both far loops.
        SetShaderLighting(device, false);
        SetFogTable(device, gfx::FogMode::None);
        if (opaque)
            for (const MeshListEntry& entry : context.farFadeClones)
                DrawMeshEntry(entry.mesh, context, true, false, true);
        if (translucent)
            for (auto it = context.farFadeClones.rbegin(); it != context.farFadeClones.rend(); ++it)
                DrawMeshEntry(it->mesh, context, false, true, true);
        SetFogTable(device, gfx::FogMode::Linear);
    }
    if (translucent)
        for (auto it = context.cloneMeshes.rbegin(); it != context.cloneMeshes.rend(); ++it)
            DrawMeshEntry(it->mesh, context, false, true, false);
}

// Opaque and translucent parts are drawn in a single call per object, in the order of the list and
// without sorting. With vertex shaders every reflected mesh takes the shader path, however near it
// is.
void DrawReflectedMeshes(CRenderDevice& device, FrameVisitContext& context) {
    device.Shaders().SetVSConstFog(vsconst::Fog);
    if (VertexShaders(device)) {
        SetFogTable(device, gfx::FogMode::None);
        for (core::CBase* object : context.reflected) {
            SetShaderLighting(device, StaticShaded(object));
            DrawMeshEntry(object, context, true, true, true);
        }
        SetFogTable(device, gfx::FogMode::Linear);
        return;
    }
    device.States().EnableFog(true);
    for (core::CBase* object : context.reflected) {
        const bool staticShaded = StaticShaded(object);
        SetMaterialSources(device, staticShaded);
        // The lights are picked by world sphere, which comes from the frame object interface;
        // without it the previous selection stays.
        if (const IFrameObject* o = AsFrameObject(object))
            device.Lights().SelectLights(o->GetWorldSphere(), staticShaded);
        DrawMeshEntry(object, context, true, true, false);
    }
}

void DrawParticles(CRenderDevice& device, FrameVisitContext& context) {
    if (context.particles.empty())
        return;
    {
        // The inner scope ends before fog is switched off, and with it the guard puts the camera's
        // view back.
        ViewGuard view(device);
        // Kept before the device view becomes identity, because each system receives the real view
        // when it renders.
        context.viewMatrix = view.Saved();
        device.Transforms().SetWorldTransform(math::Mat4{});
        device.States().EnableFog(true);
        device.Transforms().SetViewTransform(math::Mat4{}, true);
        // The shared buffers are optional: without the service the systems are still drawn.
        if (IParticleBuffers* buffers = GetParticleBuffers())
            buffers->Bind(device);
        device.Shaders().SetVertexShader(GlowFvf);
        // A stable merge sort; at equal distance an alpha-blended system goes first, so that, drawn from the
        // back of the list, it comes after the others.
        context.particles.sort([](const DistanceEntry& a, const DistanceEntry& b) {
            if (a.distanceSq != b.distanceSq)
                return a.distanceSq < b.distanceSq;
            // False when both systems are alpha-blended, as a strict ordering demands; such pairs
            // keep their list order.
            return ParticleBlendType(a.object) == BlendAlphaBlend && ParticleBlendType(b.object) != BlendAlphaBlend;
        });
        for (auto it = context.particles.rbegin(); it != context.particles.rend(); ++it)
            if (IParticleSystem* system = AsParticleSystem(it->object); system != nullptr)
                system->RenderParticles(context.viewMatrix);
    }
    device.States().EnableFog(false);
}

void DrawGlows(CRenderDevice& device, FrameVisitContext& context) {
    ViewGuard view(device);
    context.viewMatrix = view.Saved();
    device.Transforms().SetWorldTransform(math::Mat4{});
    device.Transforms().SetViewTransform(math::Mat4{}, true);
    device.States().SetCullMode(gfx::CullMode::None);
    device.States().EnableFog(true);
    device.Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleStrip);
    device.Shaders().SetVertexShader(GlowFvf);
    math::Vec3 eye;
    // The eye comes from the saved matrix, since the device's own view is identity by now and
    // would give the origin.
    math::Mat4CameraPosition(context.viewMatrix, eye);
    // All glows are drawn before the first cone.
    for (FrameVisitContext::ObjectList* list : {&context.glows, &context.glowCones})
        for (core::CBase* object : *list)
            if (IGlowObject* glow = AsGlowObject(object); glow != nullptr)
                glow->DrawGlow(eye, context.viewMatrix);
    device.Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleList);
    device.States().EnableFog(false);
    device.States().SetCullMode(gfx::CullMode::CounterClockwise);
}

void DrawCoronas(CRenderDevice& device, FrameVisitContext& context) {
    device.Transforms().SetWorldTransform(math::Mat4{});
    device.States().EnableFog(true);
    ViewProjectionGuard viewProjection(device);
    context.viewMatrix = viewProjection.SavedView();
    context.projectionMatrix = viewProjection.SavedProjection();
    // The combined matrix has to be built before both device transforms become identity; from then
    // on the context is where the coronas find it.
    math::Mat4Multiply(context.coronaViewProjection, context.projectionMatrix, context.viewMatrix);
    // Every corona is reset before the first one is drawn, so the draws below start from a cleared
    // state.
    for (core::CBase* object : context.coronas)
        if (ICoronaObject* corona = AsCoronaObject(object))
            corona->ResetVisibility();
    device.Transforms().SetViewTransform(math::Mat4{}, true);
    // With world, view and projection all identity, vertex positions are taken directly as
    // clip-space coordinates.
    device.Transforms().SetProjectionTransform(math::Mat4{});
    device.Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleStrip);
    device.States().SetRenderMode(CoronaMode, 0, -1);
    device.Shaders().SetVertexShader(GlowFvf);
    DrawList(context.coronas, context);
    device.Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleList);
    device.States().EnableFog(false);
}

// Unlike the glow pass this one keeps the camera's view on the device, so strips are drawn from
// world space and the camera position can be read from it.
void DrawPolyStrips(CRenderDevice& device, FrameVisitContext& context) {
    context.viewMatrix = device.Transforms().GetViewTransform();
    device.Transforms().SetWorldTransform(math::Mat4{});
    device.States().EnableFog(true);
    device.States().SetCullMode(gfx::CullMode::None);
    if (device.Gfx() != nullptr)
        device.Gfx()->SetRenderState(gfx::RenderState::Wrap0, gfx::wrap::U);
    device.Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleStrip);
    device.Shaders().SetVertexShader(GlowFvf);
    const math::Vec3 camera = CameraPosition(device);
    for (core::CBase* object : context.polyStrips)
        if (IPolyStripObject* strip = AsPolyStripObject(object); strip != nullptr)
            strip->DrawStrip(camera);
    if (device.Gfx() != nullptr)
        device.Gfx()->SetRenderState(gfx::RenderState::Wrap0, 0u);
    device.Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleList);
    device.States().SetCullMode(gfx::CullMode::CounterClockwise);
    device.States().EnableFog(false);
}

namespace {

// Shared by bolts and weapon effects: identity world and view with the billboard basis updated to
// match, fog on for the list, and the guard restoring the camera's view on return.
void DrawBillboarded(CRenderDevice& device, FrameVisitContext& context, FrameVisitContext::ObjectList& list) {
    ViewGuard view(device);
    device.Transforms().SetWorldTransform(math::Mat4{});
    device.Transforms().SetViewTransform(math::Mat4{}, true);
    device.States().EnableFog(true);
    DrawList(list, context);
    device.States().EnableFog(false);
}

} // namespace

void DrawBolts(CRenderDevice& device, FrameVisitContext& context) {
    DrawBillboarded(device, context, context.bolts);
}

void DrawWeaponEffects(CRenderDevice& device, FrameVisitContext& context) {
    DrawBillboarded(device, context, context.weaponSystems);
}

void DrawLightIcons(CRenderDevice& device, FrameVisitContext& context) {
    const math::Mat4 view = device.Transforms().GetViewTransform();
    for (ISceneLight* light : context.lights)
        light->DrawIcon(view);
}

void DrawDebugVolumes(CRenderDevice& device, FrameVisitContext& context) {
    // Both sides of the volumes are drawn, so one stays visible with the camera inside it.
    device.States().SetCullMode(gfx::CullMode::None);
    DrawList(context.debugVolumes, context);
    device.States().SetCullMode(gfx::CullMode::CounterClockwise);
}

void DrawSoundSources(CRenderDevice& device, FrameVisitContext& context) {
    // The view as the frame set it, with the billboard basis following it.
    device.Transforms().SetViewTransform(device.Transforms().GetViewTransform(), true);
    for (const DistanceEntry& entry : context.soundSources)
        DrawObject(entry.object, context);
}

void DrawFeelers(CRenderDevice& device, FrameVisitContext& context) {
    // Sets the view to its own value; the point is the flag, which brings the billboard basis back
    // in line with it.
    device.Transforms().SetViewTransform(device.Transforms().GetViewTransform(), true);
    DrawList(context.feelers, context);
}

// Copies the lights in list order into plain records, with the colour vector's x, y and z as red,
// green and blue. Pointers in the list must not be null.
std::vector<SceneLight> CollectLightRecords(const FrameVisitContext& context) {
    std::vector<SceneLight> lights;
    lights.reserve(context.lights.size());
    for (const ISceneLight* light : context.lights) {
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
    return lights;
}

// Updates the cockpit, then draws it in front of the scene with lights moved into its frame. The
// changed viewport and lights are not put back here.
void DrawCockpit(CRenderDevice& device, FrameVisitContext& context, float dt) {
    if (context.cockpit == nullptr)
        return;
    ICockpitObject* cockpit = AsCockpitObject(context.cockpit);
    // Read before the update, because a deleted object could no longer be asked for its handle.
    const uint32_t handle = context.cockpit->GetHandle();
    if (cockpit != nullptr)
        cockpit->UpdateCockpit(dt);
    // The cockpit's update fires its script events, which may delete it.
    if (!core::IsAlive(context.cockpit, handle)) {
        // Cleared so that later users of the context do not follow a dangling pointer.
        context.cockpit = nullptr;
        return;
    }
    gfx::Viewport viewport;
    device.Transforms().GetViewport(viewport);
    // Squeezes the cockpit into the nearest twentieth of the depth range: a depth of 1.0 lands at
    // 0.05 and 0.5 at 0.025, so scene pixels deeper than 0.05 cannot cover it.
    viewport.minZ = 0.0f;
    viewport.maxZ = 0.05f;
    device.Transforms().SetViewport(viewport);
    // The cockpit's frame is drawn in the ship's own space, so the lights follow it there.
    math::Vec3 position;
    math::Quat rotation;
    // When the cockpit gives no link frame, the lights stay as they were.
    if (cockpit != nullptr && cockpit->GetLinkFrame(position, rotation))
        device.Lights().SetLightsInFrame(CollectLightRecords(context), position, rotation);
    // Selection follows the move of the lights, so that it works on their new placement.
    if (const IFrameObject* frameObject = AsFrameObject(context.cockpit))
        device.Lights().SelectLights(frameObject->GetWorldSphere(), false);
    DrawObject(context.cockpit, context);
}

} // namespace render
