// A scripted level run by the level manager, headless: a body dropped above the terrain falls under its physics
// controller, and the level's "map_coll" script sets it down where the terrain reports the ground; it then
// rests there frame after frame. Its container resolves while the level runs.
#include <gtest/gtest.h>

#include <string>

#include "levelfixture.h"
#include "sim/objcontainer.h"
#include "sim/physicsctrl2.h"
#include "sim/simclasses.h"
#include "support/qlmwriter.h"
#include "terrain/levelmap.h"
#include "terrain/services.h"
#include "world/obj.h"
#include "world/services.h"

namespace {

class SimLevel : public leveltest::Level {
protected:
    void SetUp() override {
        sim::InstallSimClasses();
        Level::SetUp();
    }
};

// A slope rising to the north-east: height step i + k at vertex (i, k), 64 units apart.
std::string SlopeMap() {
    const std::vector<uint8_t> bytes = testsupport::WriteQlm(testsupport::QlmFromWords(
        1, 1, 64, 1, [](int i, int k) { return testsupport::QlmWord(static_cast<uint32_t>(i + k)); }));
    return std::string(bytes.begin(), bytes.end());
}

const char* DropScript = R"(
create clevelmap /gfx/scene/map
/gfx/scene/map.loadmap slope.qlm
create cphysicsctrl2 /ctrl/phys
/ctrl/phys.setkdl 0
# Near the ground: once the body is at or below it, it is set down and its weight is held.
proc land {} {
    set o [getobj]
    lassign [$o.getpos] x y z
    set g [/gfx/scene/map.getground $x $y $z]
    if {$y <= $g} {
        $o.setpos $x $g $z
        setlinvelworld {0 0 0}
        setlinforceworld {0 9.81 0}
        incr ::landings
    }
}
set ::landings 0
/ctrl/phys.onevent map_coll land
create cobj /gfx/scene/crate
/gfx/scene/crate.setpos 300 120 420
/gfx/scene/crate.attachctrl2 /ctrl/phys
create cobjcontainer /cnt/cargo
/cnt/cargo.addobj /gfx/scene/late
create cbase /ctrl/spawner
/ctrl/spawner.onevent spawn {create cobj /gfx/scene/late}
/ctrl/spawner.delayevent spawn 500
)";

TEST_F(SimLevel, ADroppedBodyComesToRestAtTheGroundHeightTheTerrainReports) {
    Pack("level.qrf", {{"main.qsc", leveltest::LevelScript(3000) + DropScript}, {"slope.qlm", SlopeMap()}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("level.qrf"));
    world::CObj* crate = world::AsObj(objects().Lookup("/gfx/scene/crate"));
    const world::CLevelMap* map = world::GetLevelMap();
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(map, nullptr);
    level->Run();

    const math::Vec3 p = crate->GetPosition();
    const float ground = map->GetHeight(p);
    EXPECT_NEAR(ground, 300.0f / 64 + 420.0f / 64, 1e-3) << "the slope under the crate";
    EXPECT_EQ(p.y, ground) << "resting on the ground";
    EXPECT_EQ(p.x, 300.0f);
    EXPECT_EQ(p.z, 420.0f);
    // It landed about 1.5 s into the level and stayed: every later frame found it on the ground again.
    EXPECT_GT(std::stoi(Ok("set ::landings")), 100);
    auto* body = dynamic_cast<sim::CPhysicsCtrl2Instance*>(crate->GetControllers());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->velocity.y, 0.0f);

    auto* cargo = dynamic_cast<sim::CObjContainer*>(objects().Lookup("/cnt/cargo"));
    ASSERT_NE(cargo, nullptr);
    EXPECT_EQ(cargo->Elements()[0].id, objects().Lookup("/gfx/scene/late")->GetHandle())
        << "resolved by the level's frames once the object appeared";
    EXPECT_TRUE(level->Exit());
}

} // namespace
