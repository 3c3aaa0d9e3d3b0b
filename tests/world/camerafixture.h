#pragma once
// The camera "/gfx/scene/viewer_000" linked to a target "/gfx/scene/ship" that moves and turns on the fake clock,
// with a stand-in physics controller (its velocity and max speed set by the test), a flat terrain loaded from a
// QLM file written in the test, and a water surface of fixed heights attached to the water slot.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/classlist.h"
#include "files/filemgr.h"
#include "files/services.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "support/fakeclock.h"
#include "support/qlmwriter.h"
#include "support/scenefixture.h"
#include "support/tempdir.h"
#include "terrain/levelmap.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"
#include "world/interfaces.h"
#include "world/scene.h"
#include "world/services.h"
#include "world/viewer.h"

namespace testsupport {

// A physics controller instance as the camera sees one: a velocity and its template's max speed.
class MotionInstance final : public world::CCtrl2Instance, public world::IPhysicsMotion {
public:
    math::Vec3 GetVelocity() const override { return velocity; }
    float GetMaxSpeed() const override { return maxSpeed; }
    math::Vec3 velocity;
    float maxSpeed = 0;
};

class MotionCtrl2 final : public world::CCtrl2 {
public:
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override {
        return instance != nullptr ? instance : new MotionInstance;
    }
    static bool ClassInit(core::CClassDescriptor* d, core::CObjManager* k) {
        core::SetListedParent(d, k);
        return true;
    }
    static core::CBase* ClassFactory(core::CClassDescriptor*) { return new MotionCtrl2; }
};

// Water of one height over x in [x0, x1) (all z), dry elsewhere.
class StripWater final : public world::IWaterSurface {
public:
    StripWater(float x0, float x1, float height) : x0_(x0), x1_(x1), height_(height) {}

    float GetHeightAt(float x, float z) const override { return GetSurfaceHeightAt(x, z); }
    float GetSurfaceHeightAt(float x, float) const override { return x >= x0_ && x < x1_ ? height_ : 0.0f; }
    float WaveHeight(const math::Vec3&) const override { return 0; }
    void AddWaveHeight(math::Vec3&) const override {}

private:
    float x0_, x1_, height_;
    core::ServiceAttachment<world::IWaterSurface> attached_{world::waterSurfaceSlot, this};
};

class CameraTest : public SceneTest {
protected:
    void InstallClasses() override {
        SceneTest::InstallClasses();
        files::InstallFilesClasses();
        core::SetClassImplementation("cphysicsctrl2", MotionCtrl2::ClassInit, MotionCtrl2::ClassFactory);
    }
    void SetUp() override {
        SceneTest::SetUp();
        Make<world::CScene>("cscene", "/gfx/scene");
        camera = Make<world::CViewer>("cviewer", "/gfx/scene/viewer_000");
        ship = Make("cobj", "/gfx/scene/ship");
        last = clock.NowMs();
    }

    // Places the target and turns it to the yaw (radians about y; 0 looks along +z, pi/2 along +x).
    void Place(const math::Vec3& p, float yawRadians) {
        yaw = yawRadians;
        ship->SetPosition(p);
        ship->SetRotation(Yaw(yawRadians));
    }

    static math::Quat Yaw(float radians) {
        math::Quat q;
        return math::QuatFromAxisAngle(q, math::Vec3{0, 1, 0}, radians);
    }

    // One frame of `ms` milliseconds on the fake clock: the target moves by its velocity and turns by its turn
    // rate, then the camera updates with the frame time the clock gives. Returns the frame time.
    float Step(uint32_t ms) {
        clock.Advance(ms);
        const float dt = static_cast<float>(clock.NowMs() - last) / 1000.0f;
        last = clock.NowMs();
        const math::Vec3 p = ship->GetPosition();
        yaw += turnRate * dt;
        ship->SetPosition(math::Vec3{p.x + velocity.x * dt, p.y + velocity.y * dt, p.z + velocity.z * dt});
        ship->SetRotation(Yaw(yaw));
        camera->UpdateCamera(dt);
        return dt;
    }

    // A flat terrain of 2 x 2 tiles (2048 units a side) at the height.
    world::CLevelMap* FlatTerrain(uint32_t height) {
        Ok("create cfilemgr /sys/filemgr");
        files::GetFileManager()->SetWorkingDirectory(dir.Path());
        dir.Write("maps/flat.qlm", WriteQlm(QlmFromWords(2, 2, 64, 1, [height](int, int) { return QlmWord(height); })));
        Ok("create clevelmap /gfx/scene/map");
        Ok("/gfx/scene/map.loadmap maps/flat.qlm");
        auto* map = Find<world::CLevelMap>("/gfx/scene/map");
        EXPECT_NE(map, nullptr);
        if (map != nullptr) {
            EXPECT_EQ(map->GetHeight(math::Vec3{1000, 0, 1000}), static_cast<float>(height));
        }
        return map;
    }

    // The target's physics controller, attached on first use.
    MotionInstance* Motion() {
        if (objects().Lookup("/ctrl/physics") == nullptr) {
            Ok("create cphysicsctrl2 /ctrl/physics");
            Ok("/gfx/scene/ship.attachctrl2 /ctrl/physics");
        }
        return dynamic_cast<MotionInstance*>(ship->FindController(objects().GetClass("cphysicsctrl2")));
    }

    static void ExpectVec(const math::Vec3& v, const math::Vec3& expected, float tolerance = 1e-3f) {
        EXPECT_NEAR(v.x, expected.x, tolerance);
        EXPECT_NEAR(v.y, expected.y, tolerance);
        EXPECT_NEAR(v.z, expected.z, tolerance);
    }

    testsupport::FakeClock clock;
    uint64_t last = 0;
    TempDir dir;
    world::CViewer* camera = nullptr;
    world::CObj* ship = nullptr;
    math::Vec3 velocity;
    float yaw = 0;
    float turnRate = 0;
};

} // namespace testsupport
