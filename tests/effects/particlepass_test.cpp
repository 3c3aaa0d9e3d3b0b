// The particle pass: the shared buffers bound once, farthest system first, and at equal distance the alpha-blended
// system after the others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/particlesys.h"
#include "meshfixture.h"
#include "render/drawpasses.h"
#include "render/framevisitcontext.h"

namespace {

// Records the order in which the pass draws the systems.
class OrderedSystem : public core::CBase, public render::IParticleSystem {
public:
    OrderedSystem(std::string n, uint32_t blend, std::vector<std::string>& log)
        : name(std::move(n)), blend_(blend), log_(log) {}
    // Draws nothing and ignores the matrix; the name added to the log is the only trace of the
    // call.
    bool RenderParticles(const math::Mat4&) override {
        log_.push_back(name);
        return true;
    }
    uint32_t GetParticleBlendType() const override { return blend_; }
    std::string name;

private:
    uint32_t blend_;
    // A reference to the test's own vector, which is declared before the systems and so outlives
    // them.
    std::vector<std::string>& log_;
};

// Adds nothing to the mesh fixture, which supplies the device, the recorded calls and the objects;
// it only names the suite.
class ParticlePass : public meshtest::MeshSceneTest {};

TEST_F(ParticlePass, DrawsFarthestFirstAndAlphaBlendedLastAmongEquals) {
    std::vector<std::string> log;
    OrderedSystem nearAdd("near", 1, log), blendA("blendA", 5, log), addA("addA", 1, log), blendB("blendB", 5, log),
        far("far", 5, log);
    render::FrameVisitContext context;
    // Pushed in neither distance nor blend order, so the expected sequence can only come from the
    // pass's sorting.
    context.particles.push_back({&blendA, 100});
    context.particles.push_back({&nearAdd, 10});
    context.particles.push_back({&addA, 100});
    context.particles.push_back({&far, 900});
    context.particles.push_back({&blendB, 100});
    render::DrawParticles(*device, context);
    // Distance decides first: `far` at 900 leads although it is alpha-blended, and `near` at 10
    // ends the list although it is not. Among the three at 100, addA goes before the blend type 5
    // pair, and that pair comes out in reverse order of insertion.
    const std::vector<std::string> expected = {"far", "addA", "blendB", "blendA", "near"};
    EXPECT_EQ(log, expected);
}

TEST_F(ParticlePass, BindsTheSharedBuffersOnlyWhenThereIsSomethingToDraw) {
    auto* s = dynamic_cast<world::CParticleSys*>(objects().CreateByClassName("cparticlesys", "/p"));
    ASSERT_NE(s, nullptr);
    render::FrameVisitContext context;
    // Drops the calls made while the system was created, so the counts below belong to the passes
    // alone.
    gfx->ClearCalls();
    render::DrawParticles(*device, context);
    EXPECT_EQ(gfx->CountCalls("SetIndices"), 0u);
    EXPECT_EQ(gfx->CountCalls("SetStreamSource"), 0u);

    // The counts are not cleared here: the empty pass left them at 0, so 1 means a single binding
    // by the second pass.
    context.particles.push_back({s, 1});
    render::DrawParticles(*device, context);
    EXPECT_EQ(gfx->CountCalls("SetIndices"), 1u);
    EXPECT_EQ(gfx->CountCalls("SetStreamSource"), 1u);
}

} // namespace
