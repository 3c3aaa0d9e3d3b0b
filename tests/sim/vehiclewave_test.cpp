// The wave-ride controller on a test water surface, and the simple physics and vehicle controllers: their
// update is the health step only, the physics commands they find through the registry refuse them, and the
// wheel model they carry (probe, contacts, forces) on a flat terrain.
#include <gtest/gtest.h>

#include "ctrlfixture.h"
#include "sim/healthctrl2.h"
#include "sim/vehiclectrl2.h"
#include "sim/waveanimctrl2.h"
#include "support/qlmwriter.h"
#include "world/obj.h"

namespace {

using sim::CVehicleCtrl2Instance;

sim::Wheel Wheel(const math::Vec3& point, float restLength) {
    sim::Wheel w;
    w.point = point;
    w.suspensionLength = restLength;
    return w;
}
using sim::CWaveAnimCtrl2Instance;

class WaveRideTest : public simtest::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        boat = Make("cobj", "/boat");
        Ok("create cwaveanimctrl2 /ctrl/wave; /boat.attachctrl2 /ctrl/wave; /boat.setpos 10 50 20");
        inst = InstanceOf<CWaveAnimCtrl2Instance>(boat);
        ASSERT_NE(inst, nullptr);
        water.wave = [this](float x, float z) { return amplitude + 0 * x * z; };
    }
    bool Frame() {
        boat->TickSubtree(0.02f, true);
        return inst->Update(0); // the instance's own answer, after the frame's step
    }
    float Height() { return boat->GetPosition().y; }

    world::CObj* boat = nullptr;
    CWaveAnimCtrl2Instance* inst = nullptr;
    float amplitude = 3;
};

TEST_F(WaveRideTest, TheObjectRidesTheWavesWithoutDrifting) {
    EXPECT_FALSE(inst->Update(0.02f)) << "without water nothing moves";
    EXPECT_EQ(Height(), 50.0f);
    UseWater(0);
    inst->Update(0.02f);
    EXPECT_EQ(Height(), 53.0f);
    amplitude = -2;
    inst->Update(0.02f);
    EXPECT_EQ(Height(), 48.0f);
    Ok("/boat.ctrlcmd wave {setscale 2}");
    inst->Update(0.02f);
    EXPECT_EQ(Height(), 46.0f);
    Ok("/boat.ctrlcmd wave {setscale 0}");
    inst->Update(0.02f);
    EXPECT_EQ(Height(), 50.0f) << "back at the base";
    // A move between frames moves the base.
    Ok("/boat.ctrlcmd wave {setscale 1}");
    inst->Update(0.02f);
    Ok("/boat.setpos 10 100 20");
    inst->Update(0.02f);
    EXPECT_EQ(Height(), 100.0f) << "100 - (-2) + (-2)";
    Ok("/boat.ctrlcmd wave {activate 0}");
    amplitude = 5;
    EXPECT_FALSE(inst->Update(0.02f));
    EXPECT_EQ(Height(), 100.0f);
    EXPECT_EQ(Err("/ctrl/wave.setscale 2"), "TCLScript: wave.setscale - call via 'ctrlcmd' only.");
}

class VehicleTest : public simtest::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        car = Make("cobj", "/car");
        Ok("create cvehiclectrl2 /ctrl/car; /ctrl/car.sethealthpts 100; /car.attachctrl2 /ctrl/car");
        Ok("/car.setpos 500 110 500");
        inst = InstanceOf<CVehicleCtrl2Instance>(car);
        ASSERT_NE(inst, nullptr);
    }
    void FlatGround(float height) {
        dir.Write("flat.qlm", testsupport::WriteQlm(testsupport::QlmFromWords(1, 1, 64, 1, [height](int, int) {
                      return testsupport::QlmWord(static_cast<uint32_t>(height));
                  })));
        Ok("create clevelmap /map; /map.loadmap flat.qlm");
    }

    world::CObj* car = nullptr;
    CVehicleCtrl2Instance* inst = nullptr;
};

TEST_F(VehicleTest, TheUpdateOnlyRegeneratesHealthAndTheObjectStays) {
    Ok("/ctrl/car.sethealthtype energy; /ctrl/car.sethealthrefresh 1000");
    Ok("/car.ctrlcmd car {dechealthpts 50}");
    car->TickSubtree(0.1f, true);
    EXPECT_NEAR(inst->health, 60.0f, 1e-3);
    ExpectVec(car->GetPosition(), {500, 110, 500}, 0);
    Ok("create cvphysicsctrl2 /ctrl/body");
    world::CObj* crate = Make("cobj", "/crate");
    Ok("/crate.attachctrl2 /ctrl/body");
    EXPECT_NE(InstanceOf<sim::CVPhysicsCtrl2Instance>(crate), nullptr);
    crate->TickSubtree(0.1f, true);
    ExpectVec(crate->GetPosition(), {}, 0);
}

TEST_F(VehicleTest, PhysicsCommandsFoundThroughTheRegistryRefuseTheVehicle) {
    // On the template and through "ctrlcmd": the vehicle has no physics fields to set.
    for (const char* cmd : {"setmass 2", "setkfa 1", "setkdl 1", "setlinvelmax 3", "setangvelmax {1 1 1}"}) {
        const std::string name = std::string(cmd).substr(0, std::string(cmd).find(' '));
        EXPECT_EQ(Err(std::string("/ctrl/car.") + cmd), "TCLScript: car." + name + " - not a physics controller.");
        EXPECT_EQ(Err(std::string("/car.ctrlcmd car {") + cmd + "}"),
                  "TCLScript: car." + name + " - not a physics controller.");
    }
    for (const char* cmd : {"setlinvel {1 0 0}", "setangforce {0 1 0}", "getlinvelv"}) {
        const std::string name = std::string(cmd).substr(0, std::string(cmd).find(' '));
        EXPECT_EQ(Err(std::string("/car.ctrlcmd car {") + cmd + "}"),
                  "TCLScript: car." + name + " - not a physics controller.");
        EXPECT_EQ(Err(std::string("/ctrl/car.") + cmd), "TCLScript: car." + name + " - call via 'ctrlcmd' only.");
    }
    // The health commands are its own.
    EXPECT_EQ(Ok("/car.ctrlcmd car gethealthpts"), "100.0");
}

// High above the ground the probe's march ends where its budget (the rest length / 5 steps of 5) runs out:
// exactly at a rest length of 10 (ratio 1, no contact), and 15 down for a rest length of 12 (ratio 0.8).
TEST_F(VehicleTest, WheelsWhoseProbeEndsBeyondTheRestLengthMakeContactsAndForces) {
    Ok("/car.setpos 500 1000 500");
    inst->wheels = {Wheel({-5, -2, 5}, 12), Wheel({5, -2, 5}, 10), Wheel({-5, -2, -5}, 12), Wheel({5, -2, -5}, 10)};
    inst->ProbeWheels(0.02f);
    for (const sim::Wheel& w : inst->wheels) {
        EXPECT_EQ(w.ratio, 1.0f) << "no terrain: no probe";
        EXPECT_EQ(w.currentLength, w.suspensionLength);
    }

    FlatGround(100);
    inst->ProbeWheels(0.02f);
    Ok("create cvehiclesys /sys/vehicles");
    sim::CVehicleSys* system = sim::GetVehicleSys();
    ASSERT_NE(system, nullptr);
    inst->ProbeWheels(0.02f);
    EXPECT_NEAR(inst->wheels[0].ratio, 0.8f, 1e-6);
    EXPECT_EQ(inst->wheels[0].currentLength, 15.0f);
    ExpectVec(inst->wheels[0].contact, {495, 983, 505}, 0);
    EXPECT_EQ(inst->wheels[1].ratio, 1.0f);
    EXPECT_EQ(inst->wheels[1].currentLength, 10.0f);
    ASSERT_EQ(system->Contacts().size(), 2u);
    const sim::VehicleContact& front = system->Contacts()[0];
    EXPECT_EQ(front.kind, 3);
    EXPECT_EQ(front.factor, 5.0f);
    EXPECT_EQ(front.vehicle, car->GetHandle());
    ExpectVec(front.point, inst->wheels[0].contact, 0); // only wheel 0 of its pair touches
    ExpectVec(front.direction, {1, 0, 0}, 1e-6f);
    inst->steering = 1.5707963f;
    inst->ProbeWheels(0.02f);
    ASSERT_EQ(system->Contacts().size(), 4u);
    ExpectVec(system->Contacts()[2].direction, {0, 0, -1}, 1e-6f); // the front pair's side axis steered
    ExpectVec(system->Contacts()[3].direction, {1, 0, 0}, 1e-6f);  // the rear pair's is not

    inst->steering = 0;
    inst->throttle = 1;
    inst->ComputeWheelForces(0.02f);
    ASSERT_EQ(inst->wheelForces.size(), 4u);
    ExpectVec(inst->wheelForces[0], {0, 600, 0}, 1e-3f); // (1 - 0.8) x 3000 up, the body at rest
    ExpectVec(inst->wheelForces[1], {}, 0);
    ExpectVec(inst->wheelForces[2], {0, 600, 500}, 1e-3f); // a rear wheel drives
    inst->throttle = -1;
    inst->ComputeWheelForces(0.02f);
    ExpectVec(inst->wheelForces[2], {0, 600, -250}, 1e-3f); // and brakes at half the force
    ExpectVec(inst->force, {}, 0);                          // the wheel forces act on nothing
}

TEST_F(VehicleTest, OnlyPairsThatExistAreConsidered) {
    Ok("/car.setpos 500 1000 500");
    FlatGround(100);
    Ok("create cvehiclesys /sys/vehicles");
    inst->wheels = {Wheel({0, -2, 0}, 10), Wheel({0, -2, 0}, 10), Wheel({0, -2, 0}, 12)};
    inst->ProbeWheels(0.02f);
    EXPECT_LT(inst->wheels[2].ratio, 1.0f);
    EXPECT_EQ(sim::GetVehicleSys()->Contacts().size(), 0u) << "wheel 2 has no partner";
}

TEST_F(VehicleTest, TheForceStepDampsWhenTheGateIsOpen) {
    inst->mass = 2;
    inst->velocity = {1, 0, 0};
    inst->angularVelocity = {0, 1, 0};
    inst->ApplyGravity(0.02f);
    ExpectVec(inst->force, {}, 0); // the gate is shut
    inst->forceGate = 1;
    inst->spin.m[0][0] = 2;
    inst->ApplyGravity(0.02f);
    ExpectVec(inst->force, {-0.4f, -19.6f, 0}, 1e-5f);
    ExpectVec(inst->torque, {0, -2, 0}, 1e-6f);
    EXPECT_EQ(inst->spin.m[0][0], 0.5f) << "replaced by its inverse";
    inst->spin = math::Mat3{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
    inst->ApplyGravity(0.02f);
    ExpectVec(inst->torque, {0, -2, 0}, 1e-6f); // a singular spin matrix damps nothing
    ExpectVec(inst->PointVelocity({0, 0, 1}), {2, 0, 0}, 1e-6f);
}

} // namespace
