#pragma once
// Two mesh classes that draw a mesh record through a vertex program of their own, in the translucent sweep only.
//
// CVrMesh ("cvrmesh"): a translucent mesh whose colour comes from a two-dimensional lookup texture by the angle
// between its normal and the view ray (stage 2; the row chosen by "setvmap"), faded with the far fade.
// CRainMesh ("crainmesh"): the mesh's vertices drawn as point sprites, rain drops that appear, grow and fade
// through a cycle with a random phase per vertex.
//
// Each class's vertex program, and the rain's phase buffer (one float per vertex, rebuilt larger whenever a bigger
// mesh is assigned), are shared by all instances of the class: the first instance made creates them and the last
// one destroyed deletes them (CEffectMeshShared, held in world::effectMeshSlot). Game thread only.
#include <cstdint>

#include "core/commandprototype.h"
#include "effects/services.h"
#include "render/gpubuffers.h"
#include "world/smesh.h"

namespace world {

class CEffectMeshShared {
public:
    enum Kind { ViewRay = 0, Rain = 1 };
    // Counts one more instance of the kind, creating the shared object and the kind's program when needed.
    static void Acquire(Kind kind);
    // Counts one fewer; the last of a kind deletes its program (and the phase buffer), the last of both the object.
    static void Release(Kind kind);
    static CEffectMeshShared* Get();

    uint32_t Shader(Kind kind) const { return shaders_[kind]; }
    // Makes the phase buffer hold at least `vertices` random phases; false (and no buffer) when it cannot.
    bool EnsurePhases(uint32_t vertices);
    render::CStaticVB* Phases() { return phases_.buffer != nullptr ? &phases_ : nullptr; }
    uint32_t PhaseCount() const { return phaseCount_; }

private:
    CEffectMeshShared() = default;
    ~CEffectMeshShared() = default;

    uint32_t users_[2] = {};
    uint32_t shaders_[2] = {};
    render::CStaticVB phases_;
    uint32_t phaseCount_ = 0;

    // In its slot for its whole life; declared last, so it leaves it before any member goes.
    core::ServiceAttachment<CEffectMeshShared> attached_{effectMeshSlot, this};
};

class CVrMesh : public CSMesh {
public:
    CVrMesh();
    ~CVrMesh() override;
    // Translucent sweep only.
    bool DrawMesh(render::FrameVisitContext& context, bool opaque, bool translucent, bool useShader) override;

    static core::CommandTable Commands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

    int32_t lookupTexture = 0;
    float lookupRow = 0;
};

class CRainMesh : public CSMesh {
public:
    CRainMesh();
    ~CRainMesh() override;
    bool WantsUpdate() const override { return true; }
    bool Update(float dt) override;
    // Translucent sweep only.
    bool DrawMesh(render::FrameVisitContext& context, bool opaque, bool translucent, bool useShader) override;

    static core::CommandTable Commands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

    int32_t dropTexture = 0;
    float time = 0;
    float pause = 0.75f;
    float frequency = 0.5f;
    float dropSize = 32;
    float alphaStart = 0;
    float alphaEnd = 1;
    bool reverse = false;
    bool rainMode = true;
    bool fullSize = false;
};

} // namespace world
