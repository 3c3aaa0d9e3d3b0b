#pragma once
// A kernel with the world's, the simulation's and the actors' classes, "/sys/collmgr", a file manager on a
// folder of the test's own (for terrain), a message box that answers at once, and an AI template "/ctrl/ai"
// whose ship "/ship" is a scene object with a sphere of radius 50, weightless unless a test gives it weight.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../sim/collisionfixture.h"
#include "actors/classes.h"
#include "ai/aictrl2.h"
#include "ai/classes.h"
#include "ai/fsm.h"
#include "app/interfaces.h"
#include "app/messagebox.h"
#include "app/services.h"
#include "files/filemgr.h"
#include "math/quaternion.h"
#include "support/qlmwriter.h"
#include "support/tempdir.h"
#include "terrain/levelmap.h"
#include "terrain/services.h"

namespace aitest {

class AnsweringBoxes final : public app::IMessageBoxPresenter {
public:
    bool CanPresent() const override { return true; }
    int Present(app::CMessageBox& box) override {
        shown.push_back(box.ComposeText());
        return 1;
    }
    std::vector<std::string> shown;
};

class AITest : public colltest::CollisionTest {
protected:
    void InstallClasses() override {
        CollisionTest::InstallClasses();
        files::InstallFilesClasses();
        // After the collision tests' stand-in for the pilot: the real one replaces it.
        actors::InstallActorClasses();
        actors::InstallAiClasses();
    }
    void SetUp() override {
        CollisionTest::SetUp();
        Ok("create cfilemgr sys/filemgr");
        files::GetFileManager()->SetWorkingDirectory(dir.Path());
        Ok("set ::log {}");
        ai = Make<actors::CAICtrl2>("caictrl2", "/ctrl/ai");
        ASSERT_NE(ai, nullptr);
        // No drag, no damping, no spin limit worth speaking of: the forces alone move the ship.
        Ok("/ctrl/ai.setkdl 0; /ctrl/ai.setkda 0; /ctrl/ai.setangvelmax {1000 1000 1000}");
    }

    // A ship at the position with the pilot attached; gravity cancelled by an applied force unless `weight`.
    actors::CAICtrl2Instance* Ship(const std::string& path, math::Vec3 p, bool weight = false) {
        colltest::TestMesh* o = Make<colltest::TestMesh>("ctestmesh", path);
        o->localSphere.radius = 50;
        o->SetPosition(p);
        o->MarkDirty();
        o->UpdateBoundingSphere();
        Ok(path + ".attachctrl2 /ctrl/ai");
        actors::CAICtrl2Instance* i = nullptr;
        for (world::CCtrl2Instance* c = o->GetControllers(); c != nullptr; c = c->GetNext())
            if ((i = actors::AsAIInstance(c)) != nullptr)
                break;
        EXPECT_NE(i, nullptr);
        if (i != nullptr && !weight)
            i->appliedForce = math::Vec3{0, -ai->gravityForce, 0};
        return i;
    }

    // A flat terrain of 4 x 4 tiles (4096 units a side) at the height.
    void FlatGround(uint32_t height, uint32_t tiles = 4) {
        dir.Write("flat.qlm", testsupport::WriteQlm(testsupport::QlmFromWords(
                                  tiles, tiles, 64, 1, [=](int, int) { return testsupport::QlmWord(height); })));
        Ok("create clevelmap /map; /map.loadmap flat.qlm");
        ASSERT_NE(world::GetLevelMap(), nullptr);
    }

    // One frame of the ship alone: its controllers, its children, its bounds.
    void Frame(world::CObj* o, float dt) {
        o->TickSubtree(dt, true);
        o->UpdateBoundingSphere();
    }

    // Heading of the ship in the horizontal plane, degrees from world +z toward +x.
    static float Heading(const world::CObj* o) {
        math::Vec3 f;
        math::QuatAxisZ(o->GetRotation(), f);
        return std::atan2(f.x, f.z) * 57.29578f;
    }

    // A machine at the path whose states log "NAME-EVENT" for "init" and "exit"; transitions given as
    // {state, successor, conditions}.
    void Machine(const std::string& path, const std::vector<std::string>& states,
                 const std::vector<std::array<std::string, 3>>& transitions) {
        Ok("create cfsm " + path);
        for (const std::string& s : states) {
            Ok("create cfsmstate " + path + "/" + s);
            for (const char* event : {"init", "exit"})
                Ok(path + "/" + s + ".onevent " + event + " {lappend ::log " + s + "-" + event + "}");
        }
        for (const auto& t : transitions)
            Ok(path + "/" + t[0] + ".addstatetransition " + t[1] + " {" + t[2] + "}");
        Ok(path + ".collectstates");
    }

    std::string TakeLog() {
        std::string log = Ok("set ::log");
        Ok("set ::log {}");
        return log;
    }

    testsupport::TempDir dir;
    AnsweringBoxes boxes;
    core::ServiceAttachment<app::IMessageBoxPresenter> boxesAttached{app::messageBoxPresenterSlot, &boxes};
    actors::CAICtrl2* ai = nullptr;
};

} // namespace aitest
