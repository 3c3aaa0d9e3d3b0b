#pragma once
// The simulation's kernel (simfixture.h) with what its controllers meet in a level: a network sink that records
// the health messages, a water surface of the test's making and a collision contact being delivered.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/services.h"
#include "sim/interfaces.h"
#include "sim/services.h"
#include "simfixture.h"
#include "support/fakenetwork.h"
#include "world/interfaces.h"
#include "world/services.h"

namespace simtest {

// Plays the role the test sets (a single-player game unless told otherwise) and keeps every health message.
class RecordingNetwork : public testsupport::FakeNetworkSink {
public:
    RecordingNetwork() {
        multiplayer = false;
        host = false;
    }
    void Host() { multiplayer = host = hosting = true; }
    void Join() {
        multiplayer = true;
        host = hosting = false;
    }
    void BroadcastHealth(const core::NetHealth& health) override {
        if (IsHostingMultiplayer())
            healths.push_back(health);
    }
    std::vector<core::NetHealth> healths;
};

// Water at a fixed height whose waves are a function of x and z.
class TestWater : public world::IWaterSurface {
public:
    float height = 0;
    std::function<float(float, float)> wave = [](float, float) { return 0.0f; };
    float GetHeightAt(float, float) const override { return height; }
    float GetSurfaceHeightAt(float, float) const override { return height; }
    float WaveHeight(const math::Vec3& p) const override { return wave(p.x, p.z); }
    void AddWaveHeight(math::Vec3& p) const override { p.y += 0.4f * wave(p.x, p.z); }
};

class TestContacts : public sim::IContactSource {
public:
    const sim::ContactView* GetCurrentContact() const override { return current ? &contact : nullptr; }
    sim::ContactView contact;
    bool current = false;
};

class ControllerTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        core::networkSinkSlot.Attach(&network);
        sim::contactSourceSlot.Attach(&contacts);
        Ok("set ::log {}");
    }
    void TearDown() override {
        sim::contactSourceSlot.Detach(&contacts);
        core::networkSinkSlot.Detach(&network);
        world::waterSurfaceSlot.Detach(&water);
        SimTest::TearDown();
    }
    void UseWater(float height) {
        water.height = height;
        world::waterSurfaceSlot.Detach(&water);
        world::waterSurfaceSlot.Attach(&water);
    }

    // The script log the events append to, and a fresh one.
    std::string Log() { return Ok("set ::log"); }
    std::string TakeLog() {
        std::string log = Log();
        Ok("set ::log {}");
        return log;
    }

    // The first instance of the template on the object, as T.
    template <class T> T* InstanceOf(world::CObj* object) {
        for (world::CCtrl2Instance* i = object->GetControllers(); i != nullptr; i = i->GetNext())
            if (auto* t = dynamic_cast<T*>(i))
                return t;
        return nullptr;
    }

    RecordingNetwork network;
    TestWater water;
    TestContacts contacts;
};

} // namespace simtest
