// Update and vertex fill of 10,240 particles: ten "cparticlesys" emitters of 1024 records each (the most one
// system holds), moved and drawn into the shared vertex buffer on the null graphics device, against a plain loop
// over one flat array doing the same integration, state blend and camera-facing quads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/classes.h"
#include "core/kernel.h"
#include "core/objmanager.h"
#include "effects/classes.h"
#include "effects/particlebuffers.h"
#include "effects/particlesys.h"
#include "math/vector.h"
#include "platform/gfx/nulldevice.h"
#include "render/classes.h"
#include "render/renderdevice.h"
#include "render/services.h"
#include "terrain/classes.h"
#include "water/classes.h"
#include "world/worldclasses.h"

namespace {

constexpr int Systems = 10;
// The ".setparticles 1024" command in Scene repeats this number as text, and Scene then writes
// PerSystem entries of each system's records, so the two must change together.
constexpr int PerSystem = 1024;
constexpr float Step = 1.0f / 60.0f;
constexpr uint32_t ParticleFvf = 0x142; // position, diffuse colour, one coordinate pair

// Both benchmarks take their matrix from here, so they transform the particles by the same view.
math::Mat4 View() {
    math::Mat4 view;
    view.m[3][2] = 100.0f;
    return view;
}

// Owns the kernel for one benchmark run. The pointers in systems and gfx are borrowed, so they
// must not be used once the kernel is gone.
class Scene {
public:
    Scene() {
        app::InstallAppClasses();
        render::InstallRenderClasses();
        world::InstallWorldClasses();
        world::InstallTerrainClasses();
        world::InstallWaterClasses();
        world::InstallEffectsClasses();
        // The classes are installed before this, because the create commands below name them.
        kernel = std::make_unique<core::Kernel>();
        kernel->Eval("create cconfiginfo /sys/cfginfo", nullptr);
        kernel->Eval("create crenderdev /sys/renderdev", nullptr);
        render::CRenderDevice* device = render::GetRenderDevice();
        auto null = std::make_unique<platform::gfx::NullGfxDevice>();
        // The raw pointer is taken before the move hands ownership to the render device;
        // ForgetCalls needs it later.
        gfx = null.get();
        device->UseGfxDevice(std::move(null));
        device->Init(nullptr, 640, 480, 0);
        device->BeginScene(0);
        for (int i = 0; i < Systems; ++i) {
            const std::string path = "/p" + std::to_string(i);
            kernel->Eval("create cparticlesys " + path, nullptr);
            for (const char* command :
                 {".addstate 0xFFFFFFFF 1", ".addstate 0x00808080 4", ".setparams 1 10 1e6 0 5 1 0.5 0.2",
                  ".setparticles 1024", ".addforce 0 -1 0", ".init"})
                kernel->Eval(path + command, nullptr);
            auto* s = dynamic_cast<world::CParticleSys*>(core::GetObjManager()->Lookup(path));
            // Overwrites the records after ".init" with known values: particle k of system i
            // starts at (k, 0, i), moving up at 1, with a life of 1e6 - k.
            for (int k = 0; k < PerSystem; ++k)
                s->records[k] = world::ParticleRecord{{float(k), 0, float(i)}, {0, 1, 0}, 1e6f - float(k), 0.1f};
            systems.push_back(s);
        }
        // What the particle pass sets before the systems draw, so that the draws pass the device's checks.
        particles::CParticleBuffers::Get()->Bind(*device);
        device->Shaders().SetVertexShader(ParticleFvf);
    }
    // The null device keeps a record of every call and draw for the tests; emptied each frame, so that the log
    // does not grow through the run.
    void ForgetCalls() {
        gfx->ClearCalls();
        gfx->ClearDraws();
    }
    // Ends the scene begun in the constructor while the render device can still be looked up, then
    // drops the borrowed pointers before the kernel goes.
    ~Scene() {
        render::GetRenderDevice()->EndScene();
        systems.clear();
        kernel.reset();
    }

    std::unique_ptr<core::Kernel> kernel;
    std::vector<world::CParticleSys*> systems;
    platform::gfx::NullGfxDevice* gfx = nullptr;
};

void BM_ParticleSystems(benchmark::State& state) {
    Scene scene;
    const math::Mat4 view = View();
    for (auto _ : state) {
        for (world::CParticleSys* s : scene.systems) {
            s->UpdateParticles(Step);
            s->Render(view);
        }
        scene.ForgetCalls();
    }
    state.SetItemsProcessed(state.iterations() * Systems * PerSystem);
}
BENCHMARK(BM_ParticleSystems)->Unit(benchmark::kMicrosecond);

struct Flat {
    math::Vec3 position, velocity;
    float life, angle;
};

// The fields follow the order ParticleFvf names: position, colour, coordinate pair, 24 bytes in
// all.
struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Mixes each 8-bit channel with integer weights 255 - m and m. t must lie in 0..1, or the unsigned
// weight wraps. For t = 0.5, m is 127, and 0xFFFFFFFF with 0x00808080 gives 0x7FBFBFBF. The shift
// divides by 256, so 255 at t = 0 comes out as 254.
uint32_t Blend(uint32_t a, uint32_t b, float t) {
    const auto m = static_cast<uint32_t>(t * 255.0f);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((a >> shift) & 0xFF) * (255 - m) + ((b >> shift) & 0xFF) * m) >> 8 & 0xFF) << shift;
    return out;
}

void BM_PlainLoop(benchmark::State& state) {
    std::vector<Flat> particles(Systems * PerSystem);
    // Lays the systems end to end: index 1500 is particle 476 of system 1, at (476, 0, 1).
    for (size_t k = 0; k < particles.size(); ++k)
        particles[k] = Flat{{float(k % PerSystem), 0, float(k / PerSystem)}, {0, 1, 0}, 1e6f - float(k), 0.1f};
    // Room for one system's quads; each system overwrites those of the one before.
    std::vector<Vertex> vertices(PerSystem * 4);
    const math::Mat4 view = View();
    const float lifetime = 1e6f, k = 1.0f / lifetime;
    for (auto _ : state) {
        // The net upward gain per step, 4 / 60 or about 0.067. The constants in this loop have to
        // follow Scene's commands for the comparison to hold.
        const math::Vec3 dv{0, (5.0f - 1.0f) * Step, 0};
        for (int s = 0; s < Systems; ++s) {
            Flat* begin = particles.data() + s * PerSystem;
            for (int i = 0; i < PerSystem; ++i) {
                Flat& p = begin[i];
                p.velocity = math::Vec3{p.velocity.x + dv.x, p.velocity.y + dv.y, p.velocity.z + dv.z};
                // Uses the velocity just updated: in the first step it is 1.067, so y rises by
                // about 0.0178.
                p.position = math::Vec3{p.position.x + p.velocity.x * Step, p.position.y + p.velocity.y * Step,
                                        p.position.z + p.velocity.z * Step};
                p.life -= Step;
                p.angle += 0.7f * Step;
            }
            for (int i = 0; i < PerSystem; ++i) {
                const Flat& p = begin[i];
                // The share of the lifetime used up: a life of 995000 gives 0.005, and so a size
                // of 1.015.
                const float x = (lifetime - p.life) * k;
                const uint32_t colour = Blend(0xFFFFFFFFu, 0x00808080u, x);
                const float size = 1.0f + x * 3.0f;
                math::Vec3 c;
                math::Vec3MulMat4(c, view, p.position);
                const float cs = std::cos(p.angle), sn = std::sin(p.angle);
                // One sine and cosine serve all four corners, each a quarter turn from the last.
                // At angle 0 and size 1 the offsets are (-1,-1), (1,-1), (1,1) and (-1,1). They
                // are added after the view transform, which keeps the quad facing the camera.
                const float qx = size * (sn - cs), qy = -size * (cs + sn);
                Vertex* v = vertices.data() + 4 * i;
                v[0] = Vertex{c.x + qx, c.y + qy, c.z, colour, 0, 1};
                v[1] = Vertex{c.x - qy, c.y + qx, c.z, colour, 1, 1};
                v[2] = Vertex{c.x - qx, c.y - qy, c.z, colour, 1, 0};
                v[3] = Vertex{c.x + qy, c.y - qx, c.z, colour, 0, 0};
            }
            // Makes the vertices count as used after every system; otherwise the compiler could
            // drop writes that the next system overwrites.
            benchmark::DoNotOptimize(vertices.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * Systems * PerSystem);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
