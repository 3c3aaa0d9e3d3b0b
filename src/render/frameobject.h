#pragma once
// What the draw passes call on the objects the scene visit collected. The collector lists hold plain objects;
// scene objects are IFrameObjects (the generic draw slot and the world sphere), and mesh objects on the mesh,
// shadow-caster and reflected lists are also IMeshObjects, and the terrain in the terrain slot is also an
// ITerrainReflection. The passes reach them through these interfaces, as the classes behind them belong to the
// areas above this one.
#include <cstdint>

#include "core/base.h"
#include "math/types.h"

namespace render {

class CRenderDevice;
class FrameVisitContext;

class IFrameObject {
public:
    virtual ~IFrameObject() = default;
    // The generic draw: terrain, sky, water, lights, bolts, the cockpit and the debug displays draw themselves
    // through it, with the state the pass set.
    virtual bool Draw(FrameVisitContext& context) = 0;
    virtual const math::BoundingSphere& GetWorldSphere() const = 0;
};

class IMeshObject {
public:
    virtual ~IMeshObject() = default;
    // The opaque materials, the translucent ones or both, through the mesh vertex shaders when useShader is set.
    virtual bool DrawMesh(FrameVisitContext& context, bool opaque, bool translucent, bool useShader) = 0;
    // The silhouette in the shadow colour, seen by the light camera the shadow pass set.
    virtual bool DrawShadow(uint32_t shadowColor) = 0;
    // Lit by its own vertex colours: the mesh lights leave the directional lights out.
    virtual bool IsStaticShaded() const = 0;
    // Shows the sun's shadow map on itself.
    virtual bool ReceivesShadow() const = 0;
    // The share of the far-fade range a clone mesh uses (its view factor); plain meshes use all of it.
    virtual float FarFadeFactor() const { return 1.0f; }
};

// The terrain's mirrored drawing, which the water's reflection pass asks for through the frame's terrain slot.
class ITerrainReflection {
public:
    virtual ~ITerrainReflection() = default;
    // The terrain mirrored in the water plane at that height, with the view and clip plane the pass set.
    virtual bool DrawReflection(FrameVisitContext& context, float waterHeight) = 0;
};

// The level's water, which renders the mirrored scene into its reflection texture once per frame, after the visit
// and the shadow pass and before the main passes (render::waterReflectionSlot).
class IWaterReflection {
public:
    virtual ~IWaterReflection() = default;
    // Draws the frame's sky, terrain, reflected meshes, strips, glows and particles mirrored in the water plane
    // into the reflection target, and stores the plane's height in the context. The caller restores the view,
    // projection and viewport.
    virtual void RenderReflection(FrameVisitContext& context) = 0;
};

// A particle system on the frame's particle list. The particle pass sets identity world and view transforms and
// binds the shared buffers; each system moves its particles into view space with the frame's view matrix itself.
class IParticleSystem {
public:
    virtual ~IParticleSystem() = default;
    // Writes the live particles' quads into the shared vertex buffer and draws them.
    virtual bool RenderParticles(const math::Mat4& view) = 0;
    // The blend type the system draws with (alpha-blended systems draw after others at the same distance).
    virtual uint32_t GetParticleBlendType() const = 0;
};

// A glow or glow cone on the frame's glow lists. The glow pass has set identity world and view transforms; the draw
// places its camera-facing quads in view space with the view it is given, and judges its brightness from the eye.
class IGlowObject {
public:
    virtual ~IGlowObject() = default;
    virtual bool DrawGlow(const math::Vec3& eye, const math::Mat4& view) = 0;
};

// A trail on the frame's poly-strip list, drawn in world space with the camera position of the view in force
// (the mirrored one in the water's reflection).
class IPolyStripObject {
public:
    virtual ~IPolyStripObject() = default;
    virtual bool DrawStrip(const math::Vec3& camera) = 0;
};

// A corona on the frame's corona list: the corona pass resets its visibility before it draws the list through
// the generic draw, which reads the frame's corona view-projection.
class ICoronaObject {
public:
    virtual ~ICoronaObject() = default;
    virtual bool ResetVisibility() = 0;
};

// The one vertex and index buffer every particle system draws through (render::particleBuffersSlot).
class IParticleBuffers {
public:
    virtual ~IParticleBuffers() = default;
    virtual void Bind(CRenderDevice& device) = 0;
};

// The cockpit in the frame's cockpit slot: the cockpit pass runs its per-frame update (the scene tick does not)
// before its generic draw, and places the frame's lights in the frame of the ship it follows.
class ICockpitObject {
public:
    virtual ~ICockpitObject() = default;
    virtual bool UpdateCockpit(float dt) = 0;
    // The followed ship's position and rotation; false when it does not exist.
    virtual bool GetLinkFrame(math::Vec3& position, math::Quat& rotation) const = 0;
};

inline ICockpitObject* AsCockpitObject(core::CBase* object) {
    return dynamic_cast<ICockpitObject*>(object);
}
inline IFrameObject* AsFrameObject(core::CBase* object) {
    return dynamic_cast<IFrameObject*>(object);
}
inline IMeshObject* AsMeshObject(core::CBase* object) {
    return dynamic_cast<IMeshObject*>(object);
}
inline ITerrainReflection* AsTerrainReflection(core::CBase* object) {
    return dynamic_cast<ITerrainReflection*>(object);
}
inline IParticleSystem* AsParticleSystem(core::CBase* object) {
    return dynamic_cast<IParticleSystem*>(object);
}
inline IGlowObject* AsGlowObject(core::CBase* object) {
    return dynamic_cast<IGlowObject*>(object);
}
inline IPolyStripObject* AsPolyStripObject(core::CBase* object) {
    return dynamic_cast<IPolyStripObject*>(object);
}
inline ICoronaObject* AsCoronaObject(core::CBase* object) {
    return dynamic_cast<ICoronaObject*>(object);
}

} // namespace render
