#pragma once
// A kernel with the world's, the simulation's, the media's and the actors' classes, and a gun built the way
// level scripts build one: the object "/gfx/scene/gun" at the origin facing +z with a turret child and a mount
// under the turret, the template "/ctrl/gun", a container "/cnt/targets" and a one-state machine, so that the
// gun refreshes its target and aim point. Frames run the instance's update with a fixed step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "actors/classes.h"
#include "ai/classes.h"
#include "ai/gunctrl2.h"
#include "ai/playergunctrl2.h"
#include "core/random.h"
#include "effects/classes.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "media/classes.h"
#include "sim/simclasses.h"
#include "support/kernelfixture.h"
#include "terrain/classes.h"
#include "water/classes.h"
#include "world/obj.h"
#include "world/worldclasses.h"

namespace guntest {

constexpr float Degrees = 57.29578f;

class GunTest : public testsupport::KernelTest {
protected:
    void SetUp() override {
        world::InstallWorldClasses();
        world::InstallTerrainClasses();
        world::InstallWaterClasses();
        world::InstallEffectsClasses();
        sim::InstallSimClasses();
        media::InstallMediaClasses();
        actors::InstallActorClasses();
        actors::InstallAiClasses();
        KernelTest::SetUp();
        core::SeedRand(1);
        Ok("set ::log {}");
        // An event script deletes the gun's own object once the test asks for it.
        Ok("set ::deleteOnSight 0; proc gone {} {if {$::deleteOnSight} {delete /gfx/scene/gun}}");
        Ok("create cscene /gfx/scene");
    }

    // The gun object with its turret and mount, the template and its instance; `templateClass` may be the
    // player gun's. Event scripts of the template log "EVENT".
    actors::CGunCtrl2Instance* BuildGun(const std::string& templateClass = "cgunctrl2") {
        Ok("create " + templateClass + " /ctrl/gun");
        for (const char* event : {"fire", "fireoff", "insight", "outofsight", "turnon", "turnoff", "mounton",
                                  "mountoff", "rtriggeron", "rtriggeroff", "fire2", "fire2off"})
            Ok(std::string("/ctrl/gun.onevent ") + event + " {lappend ::log " + event + "; gone}");
        Ok("create cobj /gfx/scene/gun; create cobj /gfx/scene/gun/turret; create cobj /gfx/scene/gun/turret/mount");
        Ok("create cobjcontainer /cnt/targets");
        Ok("create cfsm /fsm/gun; create cfsmstate /fsm/gun/s; /fsm/gun.collectstates");
        Ok("/gfx/scene/gun.attachctrl2 /ctrl/gun");
        Cmd("assignturret turret; assignmount turret/mount; settargetcontainer /cnt/targets; addfsm /fsm/gun");
        return Gun();
    }

    actors::CGunCtrl2Instance* Gun() {
        auto* object = world::AsObj(objects().Lookup("/gfx/scene/gun"));
        auto* t = dynamic_cast<world::CCtrl2*>(objects().Lookup("/ctrl/gun"));
        return object != nullptr && t != nullptr ? actors::AsGunInstance(object->FindControllerInstance(t)) : nullptr;
    }

    // Commands for the gun's instance.
    std::string Cmd(const std::string& script) { return Ok("/gfx/scene/gun.ctrlcmd gun {" + script + "}"); }

    // A scene object at the point, made a member of the target container and the gun's target.
    void Target(const std::string& name, const math::Vec3& p) {
        const std::string path = "/gfx/scene/" + name;
        if (objects().Lookup(path) == nullptr)
            Ok("create cobj " + path + "; /cnt/targets.addobj " + path);
        Ok(path + ".setpos " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z));
        Cmd("setcontainertarget " + path);
    }

    // The point at the distance in the direction of yaw (to the right of +z) and pitch (up), in degrees.
    static math::Vec3 At(float yaw, float pitch, float distance) {
        const float y = yaw / Degrees, p = pitch / Degrees;
        return {distance * std::cos(p) * std::sin(y), distance * std::sin(p), distance * std::cos(p) * std::cos(y)};
    }

    void Run(int frames, float dt = 0.1f) {
        for (int i = 0; i < frames; ++i)
            if (actors::CGunCtrl2Instance* gun = Gun())
                gun->Update(dt);
    }

    // The yaw of the turret and the pitch of the mount, in degrees, against the world's axes.
    float Yaw(const std::string& path = "/gfx/scene/gun/turret") {
        math::Vec3 f;
        math::QuatAxisZ(world::AsObj(objects().Lookup(path))->GetRotation(), f);
        return std::atan2(f.x, f.z) * Degrees;
    }
    float Pitch(const std::string& path = "/gfx/scene/gun/turret/mount") {
        math::Vec3 f;
        math::QuatAxisZ(world::AsObj(objects().Lookup(path))->GetRotation(), f);
        return std::atan2(f.y, std::sqrt(f.x * f.x + f.z * f.z)) * Degrees;
    }

    std::string Log() {
        std::string log = Ok("set ::log");
        Ok("set ::log {}");
        return log;
    }
};

} // namespace guntest
