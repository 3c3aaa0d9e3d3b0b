#pragma once
// The particle systems: scene objects that emit textured, coloured quads from their position along their emission
// direction, move them under a constant force, fade them through a list of colour and size states, and draw them
// through the one vertex and index buffer every particle system shares (effects/particlebuffers.h).
//
// CParticleSysRoot ("cparticlesysroot", abstract) holds what all five classes share: the emitter's fields, the
// visit with its distance test and level of detail, and the base commands. CParticleSys ("cparticlesys") is the
// reference emitter: camera-facing spinning quads, culled against the view, pausing a looping system while it is
// out of view. CParticleSys3 ("cparticlesys3") gives every particle its own thrust along its own emission
// direction. CParticleSys4 ("cparticlesys4") also blends its emission box, particle lifetime and size through a
// table of emission states repeated every emission period, and counts its particles' age up. CPointParticleSys
// ("cpointparticlesys") draws upright squares without spin, and CStrParticleSys ("cstrparticlesys") stretches them
// along a world axis as the camera sees it.
//
// Every random number is a draw of the engine's one generator (core/random.h), in a fixed order per particle.
// The particle records belong to the system; the ring index always stays below the record count, and a system of
// no records emits nothing. Game thread only.
#include <cstdint>
#include <vector>

#include "core/commandprototype.h"
#include "core/interfaces.h"
#include "effects/particlebuffers.h"
#include "effects/particlestate.h"
#include "math/types.h"
#include "math/vector.h"
#include "render/frameobject.h"
#include "world/obj.h"

namespace render {
class CRenderDevice;
class ViewFrustum;
} // namespace render

namespace world {

class CParticleSysRoot : public CObj, public render::IParticleSystem, public core::IStatisticsSource {
public:
    // The first particle system made creates the shared buffers.
    CParticleSysRoot();
    // The last one destroyed releases them.
    ~CParticleSysRoot() override;

    // The CObj Init, then the last emission point is the position and the system is reset; true even when the
    // CObj Init failed.
    bool Init() override;
    // Queues the system on the frame's particle list when it is active, shown, not culled and nearer than 1.5
    // times the squared far distance, and sets its level of detail; returns the visibility given.
    bool Visit(render::FrameVisitContext& context, bool visible) override;
    bool WantsVisit() const override;
    bool WantsUpdate() const override;
    void SetActive(bool on) override;
    void SetVisible(bool on) override;
    // The particles' update while the object is active.
    bool Update(float dt) override;

    // True when the system need not be drawn; the base never culls.
    virtual bool IsCulled(const render::ViewFrustum& viewer);
    // Emission and motion over dt seconds.
    virtual void UpdateParticles(float dt) = 0;
    // Writes and draws the quads in view space.
    virtual bool Render(const math::Mat4& view) = 0;
    // Back to the start state.
    virtual void Reset() {}
    void SetBlendType(uint32_t type) { blendType = type; }

    // The commands the concrete classes share.
    virtual void SetParticleCount(int32_t n) = 0;
    // The sixth and seventh reals of "setparams"; systems without spin ignore them.
    virtual void SetSpin(float, float) {}
    void SetParams(bool loopOn, const float (&values)[7]);
    void AddState(uint32_t colour, float size) { states.push_back(particles::ParticleState{colour, size}); }
    // Runs the system ahead by the seconds in steps of 1/15 s, whether active or not.
    void Preinit(float seconds);

    // A vector shorter than 0.05 is ignored; a long one gives its direction, however long (its length is taken in
    // double).
    void SetDirection(const math::Vec3& v);
    const math::Vec3& GetLastEmitPosition() const { return lastEmitPos; }
    // A point on the path moved since the last update (one draw).
    math::Vec3 RandomEmitPoint() const;
    // Adds to the constant force; false, with nothing changed, when the sum would leave the float range.
    bool AddForce(const math::Vec3& v);
    uint32_t RecordCount() const { return particleCount; }

    // render::IParticleSystem
    bool RenderParticles(const math::Mat4& view) override { return Render(view); }
    uint32_t GetParticleBlendType() const override { return blendType; }

    // The "objs" statistics.
    const core::IStatisticsSource* AsStatisticsSource() const override { return this; }
    bool IsLooping() const override { return loop; }
    bool IsActive() const override { return CObj::IsActive(); }

    static core::CommandTable Commands();
    // "addstate", "setparams", "setparticles" and "preinit", which every concrete class registers for itself.
    static core::CommandTable EmitterCommands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

    math::Vec3 lastEmitPos;
    math::Vec3 force;
    math::Vec3 direction;
    math::Vec3 boxSize;
    math::Vec3 restriction;
    float delayLeft = 0; // milliseconds
    float delay = 0;     // milliseconds
    float rate = 15;
    float lifetime = 6;
    float emitTimeLeft = 30;
    float emitTime = 30;
    float speed = 0;
    float thrust = 0;
    float spread = 6.2831855f;
    float variation = 0.2f;
    int32_t texture = 0;
    uint32_t blendType = 0;
    int32_t stagePreset = 0;
    float emitAccumulator = 0;
    float lodFactor = 1.0f;
    uint32_t ringIndex = 0;
    uint32_t particleCount = 0;
    bool loop = false;
    bool alternate = false;
    bool lod = true;
    bool paused = false;
    bool moved = false;
    float extentSq = 0;
    std::vector<particles::ParticleState> states;

protected:
    // The update of the systems whose records count their life down (steps shared by CParticleSys,
    // CParticleSys3 and CPointParticleSys): start delay, accumulator, ring, emission, motion, switching off.
    void RunLifeUpdate(float dt);
    virtual bool RecordDead(uint32_t) const { return false; }
    virtual void EmitInto(uint32_t, const math::Mat4&, float) {}
    // Moves the live records; true when any was live.
    virtual bool MoveRecords(const math::Mat4&, float) { return false; }

    // The record count for a requested one: at most 1024 (a negative request gives 1024); the ring index stays
    // inside the new count.
    uint32_t TakeCount(int32_t n);
    // Texture and render mode set, the shared vertex buffer locked whole; null (nothing to draw) without the
    // device or the buffers.
    particles::ParticleVertex* BeginQuads(render::CRenderDevice*& device, int preset);
    void EndQuads(render::CRenderDevice& device, uint32_t vertexCount);
    // The angle's step: away from 0 in its own direction when alternating, else forward.
    float TurnAngle(float angle, float step) const;
    math::Mat4 RotationMatrix() const;

    // The camera-facing, turned quads of the live records (life > 0), coloured and sized by the states.
    template <class Record> bool RenderTurned(const std::vector<Record>& records, const math::Mat4& view, int preset) {
        if (states.size() < 2)
            return true;
        render::CRenderDevice* device = nullptr;
        particles::ParticleVertex* out = BeginQuads(device, preset);
        if (out == nullptr)
            return true;
        const float k = static_cast<float>(states.size() - 1) / lifetime;
        uint32_t n = 0;
        for (const Record& p : records) {
            if (!(p.life > 0))
                continue;
            const particles::StateSample s = particles::SampleStates(states, (lifetime - p.life) * k);
            math::Vec3 centre;
            math::Vec3MulMat4(centre, view, p.position);
            particles::WriteTurnedQuad(out + n, centre, s.size, p.angle, s.colour);
            n += 4;
        }
        EndQuads(*device, n);
        return true;
    }
};

struct ParticleRecord {
    math::Vec3 position;
    math::Vec3 velocity;
    float life = -1;
    float angle = 0;
};

class CParticleSys : public CParticleSysRoot {
public:
    CParticleSys();

    void Move(const math::Vec3& d) override;
    void Rotate(const math::Quat& q, const math::Mat4& pivot) override;
    bool IsCulled(const render::ViewFrustum& viewer) override;
    void UpdateParticles(float dt) override;
    bool Render(const math::Mat4& view) override;
    void Reset() override;
    void SetParticleCount(int32_t n) override;
    void SetSpin(float s, float rateOfSpin) override {
        spin = s;
        spinRate = rateOfSpin;
    }

    static inline core::CClassDescriptor* Descriptor = nullptr;

    float spin = 0;
    float spinRate = 0;
    std::vector<ParticleRecord> records;

protected:
    bool RecordDead(uint32_t i) const override { return records[i].life <= 0; }
    void EmitInto(uint32_t i, const math::Mat4& r, float h) override;
    bool MoveRecords(const math::Mat4& r, float h) override;
};

struct ParticleRecord3 {
    math::Vec3 position;
    math::Vec3 velocity;
    math::Vec3 acceleration;
    float life = -1;
    float angle = 0;
};

class CParticleSys3 : public CParticleSysRoot {
public:
    CParticleSys3();

    void UpdateParticles(float dt) override;
    bool Render(const math::Mat4& view) override;
    void Reset() override;
    void SetParticleCount(int32_t n) override;
    void SetSpin(float s, float rateOfSpin) override {
        spin = s;
        spinRate = rateOfSpin;
    }

    static inline core::CClassDescriptor* Descriptor = nullptr;

    float spin = 0;
    float spinRate = 0;
    std::vector<ParticleRecord3> records;

protected:
    bool RecordDead(uint32_t i) const override { return records[i].life <= 0; }
    void EmitInto(uint32_t i, const math::Mat4& r, float h) override;
    bool MoveRecords(const math::Mat4& r, float h) override;
};

struct EmitState {
    math::Vec3 boxSize;
    float lifetime = 0;
    float sizeScale = 0;
};

struct ParticleRecord4 {
    math::Vec3 position;
    math::Vec3 velocity;
    math::Vec3 acceleration;
    float age = 1e38f;
    float angle = 0;
    float sizeScale = 0;
    float lifetime = 0;
};

class CParticleSys4 : public CParticleSysRoot {
public:
    CParticleSys4();

    void UpdateParticles(float dt) override;
    bool Render(const math::Mat4& view) override;
    void Reset() override;
    void SetParticleCount(int32_t n) override;
    void SetSpin(float s, float rateOfSpin) override {
        spin = s;
        spinRate = rateOfSpin;
    }
    // The blend of the emission states at the current point of the pass, the index held within the table.
    EmitState CurrentEmitState() const;

    static core::CommandTable Commands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

    std::vector<EmitState> emitStates;
    float spin = 0;
    float spinRate = 0;
    float cycleTimeLeft = -1;
    std::vector<ParticleRecord4> records;
};

struct PointParticleRecord {
    math::Vec3 position;
    math::Vec3 velocity;
    float life = -1;
};

class CPointParticleSys : public CParticleSysRoot {
public:
    CPointParticleSys();

    void UpdateParticles(float dt) override;
    bool Render(const math::Mat4& view) override;
    void Reset() override;
    void SetParticleCount(int32_t n) override;

    static inline core::CClassDescriptor* Descriptor = nullptr;

    std::vector<PointParticleRecord> records;

protected:
    bool RecordDead(uint32_t i) const override { return records[i].life <= 0; }
    void EmitInto(uint32_t i, const math::Mat4& r, float h) override;
    bool MoveRecords(const math::Mat4& r, float h) override;
};

class CStrParticleSys : public CPointParticleSys {
public:
    bool Render(const math::Mat4& view) override;
    // False, changing nothing, for a vector of length 0; any other finite vector gives its direction.
    bool SetAxis(const math::Vec3& v);

    static core::CommandTable Commands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

    float stretchFactor = 10;
    math::Vec3 stretchAxis{0, 1, 0};
};

} // namespace world
