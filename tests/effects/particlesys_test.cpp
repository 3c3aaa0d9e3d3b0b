// The particle systems as scene objects: emission and motion against hand-computed values on a seeded generator,
// the ring under "setparticles", the distance levels, culling and pausing, the commands, and what each class
// writes into the shared vertex buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/random.h"
#include "effects/objemitter.h"
#include "effects/particlebuffers.h"
#include "effects/particlesys.h"
#include "meshfixture.h"
#include "render/framevisitcontext.h"
#include "world/viewer.h"

namespace {

using particles::CParticleBuffers;
using particles::ParticleVertex;

// Holds one camera at z = -100 for the tests that visit a system or count on its distance. The
// tests that call UpdateParticles or Render directly do without the visit and depend only on the
// values they set.
class ParticleSystems : public meshtest::MeshSceneTest {
protected:
    void SetUp() override {
        MeshSceneTest::SetUp();
        Ok("create cviewer /cam");
        // A missing object or one of another class gives null from the cast, and the failed
        // assertion in SetUp keeps the test body from running.
        viewer = dynamic_cast<world::CViewer*>(objects().Lookup("/cam"));
        ASSERT_NE(viewer, nullptr);
        viewer->SetPosition({0, 0, -100}); // looking along +z; far plane 7680
        viewer->UpdateCamera(0.0f);
        context.viewer = viewer;
    }

    // T must be the class that cls creates or one of its bases, otherwise the cast gives null and
    // the test is marked failed. The default root class is enough for tests that need only
    // commands, Update, Render and IsActive.
    template <class T = world::CParticleSysRoot> T* Make(const std::string& cls, const std::string& path) {
        auto* s = dynamic_cast<T*>(objects().CreateByClassName(cls, path));
        EXPECT_NE(s, nullptr) << cls;
        return s;
    }

    // The vertices the last draw wrote.
    std::vector<ParticleVertex> Written(uint32_t count) {
        // A particle takes four vertices, so count is four times the particles drawn. The copy is
        // made while the buffer is locked and stays as it was when a later Render writes over the
        // shared storage.
        std::vector<ParticleVertex> out(count);
        platform::gfx::VertexBuffer* vb = CParticleBuffers::Get()->VertexStorage();
        void* data = nullptr;
        EXPECT_TRUE(vb->Lock(0, 0, &data, 0));
        std::memcpy(out.data(), data, count * sizeof(ParticleVertex));
        vb->Unlock();
        return out;
    }

    world::CViewer* viewer = nullptr;
    render::FrameVisitContext context;
};

// A narrow upward jet with gravity: the direction, speed and box draws do not move it, so each particle's path
// depends only on the partial step w = r * h of its emission.
TEST_F(ParticleSystems, SeededEmitterPlacesAndColoursParticlesAsComputedByHand) {
    auto* s = Make<world::CParticleSys>("cparticlesys", "/p");
    Ok("/p.setpos 0 5 0");
    Ok("/p.addstate 0xFF0000FF 1");
    Ok("/p.addstate 0x00FF0000 3");
    Ok("/p.setparams 0 10 2 20 10 0 0 0"); // emit 10 s, live 2 s, 20 per second, speed 10
    Ok("/p.setinitdir 0 1 0 0");
    Ok("/p.setvariation 0");
    Ok("/p.addforce 0 -10 0");
    Ok("/p.init");

    // At 20 particles per second a frame of 0.05 s makes exactly one emission due, so frame i
    // emits record i.
    const float h = 0.05f;
    // Seven draws per particle: tilt, turn, the box's z, y and x, the speed variation, the partial step.
    core::SeedRand(1234);
    float w[3];
    for (float& wi : w) {
        // Six draws are thrown away so that the seventh, the partial step, is the one kept for
        // each particle.
        for (int i = 0; i < 6; ++i)
            core::Rand();
        wi = core::RandUnit() * h;
    }
    // The same seed again makes the system draw the sequence just read ahead, so w[i] is the
    // partial step that record i gets.
    core::SeedRand(1234);
    for (int frame = 0; frame < 3; ++frame)
        s->UpdateParticles(h);

    // No setparticles command was given, so the system chose this count itself. It lies above the
    // 40 particles that 20 per second and a life of 2 s keep alive at once.
    ASSERT_EQ(s->records.size(), 50u);
    EXPECT_EQ(s->ringIndex, 3u);
    for (int i = 0; i < 3; ++i) {
        // Emission: v = 10 - 10 w, y = 5 + v w; then one motion step per frame from its own on.
        float v = 10.0f - 10.0f * w[i];
        float y = 5.0f + v * w[i];
        // Particle i takes 3 - i steps, and the velocity changes before the position in each. With
        // w = 0 the first particle goes v = 9.5, 9.0, 8.5 and y = 5.475, 5.925, 6.35; the other
        // order would end higher.
        for (int step = i; step < 3; ++step) {
            v -= 10.0f * h;
            y += v * h;
        }
        const world::ParticleRecord& p = s->records[i];
        EXPECT_NEAR(p.position.y, y, 1e-4f) << i;
        EXPECT_NEAR(p.velocity.y, v, 1e-4f) << i;
        EXPECT_FLOAT_EQ(p.position.x, 0.0f);
        // Life falls by whole frames, whatever the partial step was: 1.85, 1.90 and 1.95 s are
        // left.
        EXPECT_NEAR(p.life, 2.0f - h * static_cast<float>(3 - i), 1e-5f);
    }
    // Only three particles were emitted, so the fourth record still carries the negative life that
    // marks it as unused.
    EXPECT_LT(s->records[3].life, 0.0f);

    // The oldest particle is 0.15 s old: state position 0.075, weight 19.
    math::Mat4 view; // identity: view space is world space
    ASSERT_TRUE(s->Render(view));
    EXPECT_EQ(gfx->LastArgs("DrawIndexedPrimitive").empty(), false);
    const std::vector<ParticleVertex> v = Written(12);
    // An age of 0.15 s in a life of 2 s is position 0.075 between the two states, and sizes 1 and
    // 3 blend there to 1.15. The colour weight is 0.075 * 255 = 19.125, truncated to 19.
    const float size = 1.0f + 0.075f * 2.0f;
    EXPECT_NEAR(v[0].x, -size, 1e-4f);
    EXPECT_NEAR(v[2].y - v[0].y, 2 * size, 1e-4f);
    EXPECT_EQ(v[0].colour, particles::BlendColour(0xFF0000FFu, 0x00FF0000u, 0.075f));
}

TEST_F(ParticleSystems, RingStaysInsideWhenTheCountIsRaisedLoweredOrZero) {
    auto* s = Make<world::CParticleSys>("cparticlesys", "/p");
    Ok("/p.addstate 0xFFFFFFFF 1");
    Ok("/p.addstate 0x00FFFFFF 1");
    Ok("/p.setparams 1 10 0.5 60 10 0 0 0");
    Ok("/p.setparticles 40");
    Ok("/p.init");
    core::SeedRand(5);
    // The order makes the ring shrink and grow between runs, so an index left by a larger count
    // has to be brought back inside a smaller one, and one left at zero has to start again.
    const int counts[] = {40, 7, 1024, 0, 3, -1, 12};
    for (int count : counts) {
        Ok("/p.setparticles " + std::to_string(count));
        // A negative count stands for the maximum of 1024, while zero is taken literally and
        // empties the list.
        const uint32_t expected = count < 0 ? 1024u : static_cast<uint32_t>(count);
        EXPECT_EQ(s->records.size(), expected);
        // Two emissions fall due per frame, 50 in all, which carries the index past the end of the
        // rings of 40, 12, 7 and 3 records.
        for (int frame = 0; frame < 25; ++frame) {
            s->UpdateParticles(1.0f / 30.0f);
            EXPECT_TRUE(s->ringIndex < s->records.size() || (s->records.empty() && s->ringIndex == 0)) << count;
        }
        math::Mat4 view;
        // Drawing after each change of the count exercises Render with full, partly filled and
        // empty lists. Its result is not checked, since an empty list has nothing to draw.
        s->Render(view);
    }
    // With no records nothing is emitted, and a looping system stays on.
    Ok("/p.setparticles 0");
    s->UpdateParticles(0.05f);
    EXPECT_TRUE(s->IsActive());
}

TEST_F(ParticleSystems, RingCatchingUpWithLiveParticlesEmitsNothingButStillAdvances) {
    auto* s = Make<world::CParticleSys>("cparticlesys", "/p");
    Ok("/p.addstate 0xFFFFFFFF 1");
    Ok("/p.addstate 0x00FFFFFF 1");
    // Fifteen per second at 1/60 s is a quarter of a particle per frame. The life of 10 s keeps
    // all four records alive when the index comes round after 16 frames, about 0.27 s.
    Ok("/p.setparams 1 100 10 15 1 0 0 0");
    Ok("/p.setparticles 4");
    Ok("/p.init");
    for (int frame = 0; frame < 16; ++frame) // four particles, one every fourth frame
        s->UpdateParticles(1.0f / 60.0f);
    EXPECT_EQ(s->ringIndex, 0u);
    const float life0 = s->records[0].life;
    // Four more frames make a fifth emission due while record 0 is still alive: the emission is
    // dropped, yet the index moves on to 1.
    for (int frame = 0; frame < 4; ++frame)
        s->UpdateParticles(1.0f / 60.0f);
    EXPECT_EQ(s->ringIndex, 1u);
    EXPECT_LT(s->records[0].life, life0); // not re-emitted: still ageing
}

TEST_F(ParticleSystems, DistanceSetsTheLevelOfDetailAndFarSystemsAreNotQueued) {
    auto* s = Make<world::CParticleSys3>("cparticlesys3", "/p");
    const float far = 120.0f * 64.0f;
    // Distances are fractions of the far plane's 7680 units. The first case puts the system 2304
    // units from the camera, at z = 2204.
    struct Case {
        float distance;
        bool queued;
        float factor;
    } cases[] = {{0.3f, true, 1.0f}, {0.45f, true, 0.7f}, {0.6f, true, 0.3f}, {0.8f, true, 0.1f}, {1.3f, false, 0.1f}};
    for (const Case& c : cases) {
        // The visit adds to the context's list, so it is emptied before each case and the viewer
        // set again; otherwise the size would count earlier visits too.
        context.Reset();
        context.viewer = viewer;
        s->SetPosition({0, 0, -100 + c.distance * far});
        s->Visit(context, true);
        EXPECT_EQ(context.particles.size(), c.queued ? 1u : 0u) << c.distance;
        EXPECT_FLOAT_EQ(s->lodFactor, c.factor) << c.distance;
    }
    // With the level of detail switched off the factor is 1 at a distance of 0.8, where the loop
    // above got 0.1.
    Ok("/p.setlod 0");
    context.Reset();
    context.viewer = viewer;
    s->SetPosition({0, 0, -100 + 0.8f * far});
    s->Visit(context, true);
    EXPECT_FLOAT_EQ(s->lodFactor, 1.0f);
    // Hidden or inactive systems are not queued.
    Ok("/p.setvis 0");
    // The system still stands at 0.8 of the far plane, where it was queued before, so only its
    // being hidden can leave the list empty.
    context.Reset();
    context.viewer = viewer;
    s->Visit(context, true);
    EXPECT_TRUE(context.particles.empty());
}

TEST_F(ParticleSystems, LoopingEmitterOutOfViewPausesAndMovingItResumes) {
    auto* s = Make<world::CParticleSys>("cparticlesys", "/p");
    Ok("/p.addstate 0xFFFFFFFF 1");
    Ok("/p.addstate 0x00FFFFFF 1");
    Ok("/p.setparams 1 5 2 15 1 0 0 0");
    Ok("/p.setpos 0 0 -500"); // behind the camera
    Ok("/p.init");
    for (int frame = 0; frame < 60; ++frame) // 4 s of emission, which also clears the move
        s->UpdateParticles(1.0f / 15.0f);
    s->Visit(context, true);
    EXPECT_TRUE(s->paused);
    EXPECT_FALSE(s->WantsUpdate());
    EXPECT_TRUE(context.particles.empty());
    // The new place is behind the camera as well, so it is the move itself that ends the pause,
    // not a return into view.
    s->SetPosition({0, 0, -510});
    EXPECT_FALSE(s->paused);
    EXPECT_TRUE(s->WantsUpdate());
}

TEST_F(ParticleSystems, CommandsStoreWhatTheySay) {
    auto* s = Make("cparticlesys", "/p");
    // The spread is held between 0 and a full turn: 7 becomes 2 * pi and -1 becomes 0.
    Ok("/p.setinitdir 0 1 0 7");
    EXPECT_FLOAT_EQ(s->spread, 6.2831855f);
    Ok("/p.setinitdir 0 1 0 -1");
    EXPECT_FLOAT_EQ(s->spread, 0.0f);
    Ok("/p.setdir 1 0 0");
    // A vector as short as 0.01 is taken as no direction, and the one set before stays.
    Ok("/p.setdir 0 0.01 0");
    EXPECT_FLOAT_EQ(s->direction.x, 1.0f);
    // Each component becomes a switch of 0 or 1: 5 turns into 1, and a value as close to zero as
    // 0.0000001 turns into 0.
    Ok("/p.setrestriction 1 0.0000001 5");
    EXPECT_EQ(s->restriction.x, 1.0f);
    EXPECT_EQ(s->restriction.y, 0.0f);
    EXPECT_EQ(s->restriction.z, 1.0f);
    // The blend type also picks the stage preset, so setshader has to come after setblendtype to
    // have its own value stay.
    Ok("/p.setblendtype colormodulate");
    EXPECT_EQ(s->blendType, 3u);
    EXPECT_EQ(s->stagePreset, 1);
    Ok("/p.setblendtype alphablend");
    EXPECT_EQ(s->blendType, 5u);
    EXPECT_EQ(s->stagePreset, 0);
    Ok("/p.setshader 4");
    EXPECT_EQ(s->stagePreset, 4);
    // An unknown name keeps the blend type but still puts the preset back to 0, undoing the 4 set
    // just before.
    Err("/p.setblendtype glow");
    EXPECT_EQ(s->blendType, 5u);
    EXPECT_EQ(s->stagePreset, 0);
    // Forces add up rather than replace each other: two of -98.1 make -196.2.
    Ok("/p.addforce 0 -98.1 0");
    Ok("/p.addforce 0 -98.1 0");
    EXPECT_FLOAT_EQ(s->force.y, -196.2f);
    Ok("/p.settexture no_such_texture.tga");
    EXPECT_EQ(s->texture, 0);
    Ok("/p.setparticles 5000");
    EXPECT_EQ(s->RecordCount(), 1024u);
}

// A direction comes from a vector of any finite length: a component from about 1.85e19 on has a square past the float
// range, and a length taken in float made such a direction none (launched objects then did not move).
TEST_F(ParticleSystems, ALongVectorGivesItsDirection) {
    auto* p = Make("cparticlesys", "/p");
    auto* s = Make<world::CStrParticleSys>("cstrparticlesys", "/s");
    auto* e = Make<world::CObjEmitter>("cobjemitter", "/e");
    // Each row pairs a command with a reader of the field it fills. The readers hold the object's
    // pointer and are called after the command has run, so they see the new value.
    const struct {
        const char* command; // "%" stands for the three numbers
        std::function<math::Vec3()> direction;
    } commands[] = {
        {"/p.setdir %", [p] { return p->direction; }},
        {"/p.setinitdir % 0", [p] { return p->direction; }},
        {"/s.setaxis %", [s] { return s->stretchAxis; }},
        {"/e.setinitdir % 0", [e] { return e->initialDirection; }},
    };
    // In the third row the length itself, about 4.24e38, is past the float range, not only the
    // squares. In the last the length is 3e19, which gives 2/3, 2/3 and 1/3.
    const struct {
        const char* vector;
        math::Vec3 unit;
    } vectors[] = {
        {"3e19 0 0", {1, 0, 0}},
        {"0 -1.85e19 0", {0, -1, 0}},
        {"3e38 0 -3e38", {0.70710678f, 0, -0.70710678f}},
        {"2e19 2e19 1e19", {2.0f / 3, 2.0f / 3, 1.0f / 3}},
    };
    for (const auto& c : commands) {
        for (const auto& v : vectors) {
            SCOPED_TRACE(std::string(c.command) + " with " + v.vector);
            std::string reset = c.command;
            // Setting +z first makes a dropped vector show: the field would keep (0, 0, 1), which
            // no row expects, instead of a matching value from an earlier round.
            Ok(reset.replace(reset.find('%'), 1, "0 0 5"));
            std::string script = c.command;
            Ok(script.replace(script.find('%'), 1, v.vector));
            const math::Vec3 d = c.direction();
            EXPECT_NEAR(d.x, v.unit.x, 1e-6f);
            EXPECT_NEAR(d.y, v.unit.y, 1e-6f);
            EXPECT_NEAR(d.z, v.unit.z, 1e-6f);
        }
    }
}

TEST_F(ParticleSystems, PreinitRunsWholeStepsWhetherActiveOrNot) {
    auto* s = Make<world::CParticleSys>("cparticlesys", "/p");
    Ok("/p.addstate 0xFFFFFFFF 1");
    Ok("/p.addstate 0x00FFFFFF 1");
    Ok("/p.setparams 1 10 5 15 0 0 0 0");
    Ok("/p.init");
    s->SetActive(false);
    // The time is rounded up to whole steps, so 0.1 s, one and a half steps, takes 0.13332 s off
    // the emission time although the system is inactive. A time of 0 runs no step.
    Ok("/p.preinit 0.1"); // two steps of 1/15 s
    EXPECT_NEAR(s->emitTimeLeft, 10.0f - 2 * 0.06666f, 1e-5f);
    Ok("/p.preinit 0");
    EXPECT_NEAR(s->emitTimeLeft, 10.0f - 2 * 0.06666f, 1e-5f);
    Ok("/p.preinit 1e30"); // bounded, returns
}

TEST_F(ParticleSystems, FewerThanTwoStatesDrawNothingAndSwitchTheSystemOff) {
    auto* s = Make("cpointparticlesys", "/p");
    // Drawing blends between two neighbouring states, and a single one gives no pair.
    Ok("/p.addstate 0xFFFFFFFF 1");
    Ok("/p.init");
    gfx->ClearCalls();
    math::Mat4 view;
    s->Render(view);
    EXPECT_EQ(gfx->CountCalls("DrawIndexedPrimitive"), 0u);
    s->Update(0.05f);
    EXPECT_FALSE(s->IsActive());
}

TEST_F(ParticleSystems, NonLoopingSystemSwitchesOffWhenItsLastParticleDies) {
    auto* s = Make("cparticlesys3", "/p");
    Ok("/p.addstate 0xFFFFFFFF 1");
    Ok("/p.addstate 0x00FFFFFF 1");
    Ok("/p.setparams 0 0.5 0.5 30 1 0 0 0");
    Ok("/p.init");
    // These 0.75 s reach past the 0.5 s of emission, but particles emitted near its end live until
    // about 1 s. The system has to stay on for them, and the next 20 frames outlast them.
    for (int frame = 0; frame < 15 && s->IsActive(); ++frame)
        s->Update(0.05f);
    EXPECT_TRUE(s->IsActive());
    for (int frame = 0; frame < 20 && s->IsActive(); ++frame)
        s->Update(0.05f);
    EXPECT_FALSE(s->IsActive());
}

TEST_F(ParticleSystems, AlternationStartsNegativeAndContinuesAcrossSystems) {
    auto* a = Make<world::CParticleSys>("cparticlesys", "/a");
    auto* b = Make<world::CParticleSys>("cparticlesys", "/b");
    for (const char* p : {"/a", "/b"}) {
        Ok(std::string(p) + ".addstate 0xFFFFFFFF 1");
        Ok(std::string(p) + ".addstate 0x00FFFFFF 1");
        Ok(std::string(p) + ".setparams 1 10 5 15 0 0 1 0");
        Ok(std::string(p) + ".setalternateflag 1");
        Ok(std::string(p) + ".init");
    }
    // Four frames emit one particle in each system. The sign is shared by all systems and flips
    // with each emission, so updating a before b gives a the -1 and b the +1.
    for (int frame = 0; frame < 4; ++frame) {
        a->UpdateParticles(1.0f / 60.0f);
        b->UpdateParticles(1.0f / 60.0f);
    }
    EXPECT_LT(a->records[0].angle, -1.0f); // started at -1, grows away from 0
    EXPECT_GT(b->records[0].angle, 1.0f);
}

TEST_F(ParticleSystems, EmissionStatesBlendByTheTimeIntoThePass) {
    auto* s = Make<world::CParticleSys4>("cparticlesys4", "/p");
    Ok("/p.addstate 0xFFFFFFFF 1");
    Ok("/p.addstate 0x00FFFFFF 1");
    Ok("/p.addemitstate 1 1 0 0 0");
    Ok("/p.addemitstate 3 2 10 0 10");
    Ok("/p.setparams 1 4 1 15 0 0 0 0");
    Ok("/p.init");
    // With 2 of 4 s left the pass is half over, so every value lies midway between the two
    // emission states: lifetime 2, scale 1.5, box 5.
    s->cycleTimeLeft = 2.0f;
    const world::EmitState e = s->CurrentEmitState();
    EXPECT_FLOAT_EQ(e.lifetime, 2.0f);
    EXPECT_FLOAT_EQ(e.sizeScale, 1.5f);
    EXPECT_FLOAT_EQ(e.boxSize.x, 5.0f);
    EXPECT_FLOAT_EQ(e.boxSize.y, 0.0f);
    // An emission time of 0, or lowered below the time run, keeps the index in the table.
    Ok("/p.setparams 1 0 1 15 0 0 0 0");
    EXPECT_FLOAT_EQ(s->CurrentEmitState().lifetime, 1.0f);
    // More time left than the pass lasts would mean -46 s run; the position is held at the first
    // state.
    s->cycleTimeLeft = 50.0f;
    Ok("/p.setparams 1 4 1 15 0 0 0 0");
    EXPECT_FLOAT_EQ(s->CurrentEmitState().lifetime, 1.0f);
    for (int frame = 0; frame < 10; ++frame)
        s->UpdateParticles(0.1f);
    Ok("/p.setparams 1 0 1 15 0 0 0 0");
    for (int frame = 0; frame < 10; ++frame)
        s->UpdateParticles(0.1f);
    // With an emission time of 0 the position in the pass would be a division by zero, and a NaN
    // from it would spread into the lifetimes of new particles.
    for (const world::ParticleRecord4& p : s->records)
        EXPECT_FALSE(std::isnan(p.lifetime));
}

TEST_F(ParticleSystems, EmissionStateParticlesCountTheirAccelerationTwiceInThePositionStep) {
    auto* s = Make<world::CParticleSys4>("cparticlesys4", "/p");
    Ok("/p.addstate 0xFFFFFFFF 1");
    Ok("/p.addstate 0x00FFFFFF 1");
    Ok("/p.addemitstate 10 1 0 0 0");
    Ok("/p.addemitstate 10 1 0 0 0");
    Ok("/p.setparams 1 4 1 15 0 0 0 0");
    Ok("/p.init");
    world::ParticleRecord4& p = s->records[0];
    p = world::ParticleRecord4{{0, 0, 0}, {0, 3, 0}, {0, 10, 0}, 0.0f, 0.0f, 1.0f, 10.0f};
    // A rate of 0 and an empty accumulator keep the update from emitting, so record 0 changes by
    // its motion step alone.
    s->ringIndex = 5;
    s->emitAccumulator = 0;
    s->rate = 0;
    const float h = 0.05f;
    s->UpdateParticles(h);
    // The velocity becomes 3.5 and the acceleration of 10 is added once more for the position:
    // 13.5 * 0.05 = 0.675, where the velocity alone would give 0.175.
    EXPECT_NEAR(p.position.y, (3 + 10 * h + 10) * h, 1e-5f);
    // Reset restarts a system that switched itself off.
    s->SetActive(false);
    Ok("/p.init");
    EXPECT_TRUE(s->IsActive());
}

TEST_F(ParticleSystems, PointRecordAtExactlyZeroMovesOnceMoreAndIsNotDrawn) {
    auto* s = Make<world::CPointParticleSys>("cpointparticlesys", "/p");
    Ok("/p.addstate 0xFFFFFFFF 1");
    Ok("/p.addstate 0x00FFFFFF 1");
    Ok("/p.setparams 0 0 1 15 0 0 5 5"); // the last two reals leave no trace
    Ok("/p.init");
    EXPECT_EQ(s->records[3].position.x, 0.0f); // at the world origin until emitted
    // A life of exactly 0 is the border case: too old to be drawn, yet not negative, so the next
    // update still moves it by 0.05 and only then takes the life below zero. The record at -0.5
    // stays where it is.
    s->records[0] = world::PointParticleRecord{{0, 0, 0}, {1, 0, 0}, 0.0f};
    s->records[1] = world::PointParticleRecord{{0, 0, 0}, {1, 0, 0}, -0.5f};
    gfx->ClearCalls();
    math::Mat4 view;
    s->Render(view);
    EXPECT_EQ(gfx->CountCalls("DrawIndexedPrimitive"), 0u);
    s->UpdateParticles(0.05f);
    EXPECT_FLOAT_EQ(s->records[0].position.x, 0.05f);
    EXPECT_FLOAT_EQ(s->records[0].life, -0.05f);
    EXPECT_FLOAT_EQ(s->records[1].position.x, 0.0f);
}

TEST_F(ParticleSystems, StretchedParticlesStretchAlongTheAxisSeenFromTheSideOnly) {
    auto* s = Make<world::CStrParticleSys>("cstrparticlesys", "/p");
    Ok("/p.addstate 0xFFFFFFFF 2");
    Ok("/p.addstate 0xFFFFFFFF 2");
    Ok("/p.setparams 1 10 1 15 0 0 0 0");
    Ok("/p.init");
    // Both states have size 2, so the age of the record has no influence on the expected sizes.
    s->records[0] = world::PointParticleRecord{{0, 0, 0}, {}, 0.5f};
    math::Mat4 side; // identity: the axis lies in the view plane
    s->Render(side);
    std::vector<ParticleVertex> v = Written(4);
    // Seen from the side the half length is the size 2 times a stretch of 10, 40 from end to end,
    // while the width stays at 4.
    EXPECT_NEAR(std::fabs(v[2].y - v[0].y), 2 * 2 * 10.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(v[0].x - v[1].x), 2 * 2.0f, 1e-3f);
    // From above: the world's y axis is the view's z axis.
    math::Mat4 above;
    above.m[1][1] = 0;
    above.m[1][2] = 1;
    above.m[2][1] = 1;
    above.m[2][2] = 0;
    s->Render(above);
    v = Written(4);
    // Looking along the axis leaves it no length on the screen, so the quad falls back to a plain
    // square of 4 by 4.
    EXPECT_NEAR(std::fabs(v[2].y - v[0].y), 4.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(v[2].x - v[0].x), 4.0f, 1e-3f);
    Err("/p.setaxis 0 0 0");
    Ok("/p.setaxis 0 5 0");
    EXPECT_FLOAT_EQ(s->stretchAxis.y, 1.0f);
}

TEST_F(ParticleSystems, SharedBuffersLiveFromTheFirstSystemToTheLast) {
    // The buffers are process-wide, so this holds only if the systems of earlier tests are gone by
    // now.
    EXPECT_EQ(CParticleBuffers::Get(), nullptr);
    Make("cparticlesys", "/a");
    Make("cstrparticlesys", "/b");
    ASSERT_NE(CParticleBuffers::Get(), nullptr);
    EXPECT_EQ(CParticleBuffers::Get()->Users(), 2u);
    EXPECT_TRUE(CParticleBuffers::Get()->Ready());
    // Each system counts as one user, whatever its class. The first delete leaves one and the
    // buffers stay; the second frees them, and the next system makes them anew.
    Ok("delete /a");
    EXPECT_NE(CParticleBuffers::Get(), nullptr);
    Ok("delete /b");
    EXPECT_EQ(CParticleBuffers::Get(), nullptr);
    Make("cparticlesys4", "/c");
    EXPECT_NE(CParticleBuffers::Get(), nullptr);
}

} // namespace
