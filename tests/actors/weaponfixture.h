#pragma once
// A kernel with the world's, the simulation's and the actors' classes, the object pools, the scene root, the
// collision manager and a recording network sink (a single-player game unless the test says otherwise), plus a
// pool of laser shots ("lasers", template "/ctrl/laser": 500 units per second, 10 hit points, no gravity), a
// weapon system "/gfx/scene/gun" at the origin firing along +z, and targets of the test's making: mesh objects
// with a box around them and a health controller. Frames run on the fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actors/classes.h"
#include "actors/weapon.h"
#include "actors/weaponctrl2.h"
#include "actors/weaponsys.h"
#include "ai/classes.h"
#include "core/classlist.h"
#include "core/services.h"
#include "math/quaternion.h"
#include "mesh/collisiontree.h"
#include "sim/collmgr.h"
#include "sim/healthctrl2.h"
#include "sim/simclasses.h"
#include "support/fakeclock.h"
#include "support/fakenetwork.h"
#include "support/scenefixture.h"
#include "world/heapmgr.h"
#include "world/objflags.h"
#include "world/scene.h"

namespace weapontest {

// A scene object with a sphere of its own and, when given one, a box of triangles (a cube of half size h).
class TargetMesh : public world::CObj {
public:
    const math::BoundingSphere& GetLocalBoundingSphere() const override { return sphere; }
    const mesh::CollisionTree* GetCollisionMesh() const override { return tree ? tree.get() : nullptr; }

    void MakeBox(float h) {
        for (int i = 0; i < 8; ++i)
            positions.push_back(math::Vec3{(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h});
        const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                      {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const auto& f : faces)
            for (uint16_t k : {f[0], f[1], f[2], f[0], f[2], f[3]})
                indices.push_back(k);
        tree = std::make_unique<mesh::CollisionTree>();
        mesh::CollisionTriangleSource source(positions.data(), static_cast<uint32_t>(positions.size()),
                                             sizeof(math::Vec3), indices.data(),
                                             static_cast<uint32_t>(indices.size() / 3));
        ASSERT_TRUE(tree->Build(&source, true));
    }

    math::BoundingSphere sphere{math::Vec3{0, 0, 0}, 1.0f};
    std::vector<math::Vec3> positions;
    std::vector<uint16_t> indices;
    std::unique_ptr<mesh::CollisionTree> tree;

    static bool ClassInit(core::CClassDescriptor* d, core::CObjManager* k) {
        d->SetParent(k->GetClass("cobj"));
        return true;
    }
    static core::CBase* ClassFactory(core::CClassDescriptor*) { return new TargetMesh; }
};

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
    void BroadcastFireAtTarget(const core::NetShotAtTarget& shot) override {
        FakeNetworkSink::BroadcastFireAtTarget(shot);
        shotsAtTarget.push_back(shot);
    }
    void SendFireAtTargetRequest(uint32_t weaponSystem, uint32_t target, uint32_t slot) override {
        FakeNetworkSink::SendFireAtTargetRequest(weaponSystem, target, slot);
        requestedTargets.push_back(target);
        requestedSlots.push_back(slot);
    }
    void BroadcastFireAtPoint(const core::NetShotAtPoint& shot) override {
        FakeNetworkSink::BroadcastFireAtPoint(shot);
        shotsAtPoint.push_back(shot);
    }
    void BroadcastHit(const core::NetContact& contact) override {
        FakeNetworkSink::BroadcastHit(contact);
        hits.push_back(contact);
    }
    std::vector<core::NetShotAtTarget> shotsAtTarget;
    std::vector<core::NetShotAtPoint> shotsAtPoint;
    std::vector<uint32_t> requestedTargets;
    std::vector<uint32_t> requestedSlots;
    std::vector<core::NetContact> hits;
};

class WeaponTest : public testsupport::SceneTest {
protected:
    void InstallClasses() override {
        SceneTest::InstallClasses();
        sim::InstallSimClasses();
        actors::InstallActorClasses();
        actors::InstallAiClasses();
    }

    void SetUp() override {
        SceneTest::SetUp();
        core::networkSinkSlot.Attach(&network);
        objects().RegisterClass("ctarget", TargetMesh::ClassInit, core::DoNothing, TargetMesh::ClassFactory);
        Ok("create ccollmgr /sys/collmgr");
        collisions = sim::GetCollMgr();
        pools = Make<world::CHeapMgr>("cheapmgr", "/sys/heapmgr");
        scene = Make<world::CScene>("cscene", "/gfx/scene");
        Ok("set ::log {}");
        Ok("create cweaponctrl2 /ctrl/laser; /ctrl/laser.sethitpoints 10");
        Ok("/ctrl/laser.onevent init {setlinvel {0 0 50}}");
        Ok("/ctrl/laser.onevent hit {lappend ::log hit:[objcmd getname] {*}[objcmd getpos]}");
        laser = Find<actors::CWeaponCtrl2>("/ctrl/laser");
        laser->gravityForce = 0;
        laser->linearDamping = 0;
        scripts.files["laser.qsc"] = "# class: cweapon\nattachctrl2 /ctrl/laser\nsetcoll 1\nsetcollnode 1\n";
        Ok("/sys/heapmgr.addheapentry laser lasers 4 0");
        lasers = pools->GetEntryHandle("lasers");
        gun = Make<actors::CWeaponSys>("cweaponsys", "/gfx/scene/gun");
    }

    void TearDown() override {
        core::networkSinkSlot.Detach(&network);
        SceneTest::TearDown();
    }

    // One frame of ms milliseconds on the fake clock: the scene tick, then the collision pass.
    void Step(uint32_t ms) {
        const uint64_t before = clock.NowMs();
        clock.Advance(ms);
        const float dt = static_cast<float>(clock.NowMs() - before) * 0.001f;
        frame.Run(dt);
        if (collisions != nullptr)
            collisions->Update(dt);
    }

    // A target at the position with a box of half size h and health 100 under a health controller.
    TargetMesh* Target(const std::string& path, const math::Vec3& at, float h = 5.0f) {
        TargetMesh* t = Make<TargetMesh>("ctarget", path);
        t->sphere.radius = h * 1.75f;
        t->MakeBox(h);
        t->collisionType = sim::colltype::Box;
        t->collisionMask = 0x3E;
        t->SetPosition(at);
        t->objectFlags |= world::objflag::CollisionOn;
        t->SetCollision(true, true);
        t->MarkDirty();
        if (Find<core::CBase>("/ctrl/hp") == nullptr) {
            Ok("create chealthctrl2 /ctrl/hp");
            Find<sim::CHealthCtrl2>("/ctrl/hp")->maxHealth = 100;
        }
        EXPECT_EQ(t->AttachController(Find<world::CCtrl2>("/ctrl/hp")), world::CtrlResult::Attached);
        return t;
    }

    // The error text of a failing command without the interpreter's prefix.
    std::string Error(const std::string& script) {
        const std::string text = Err(script);
        const size_t at = text.find(": ");
        return at == std::string::npos ? text : text.substr(at + 2);
    }

    static float Health(const world::CObj* o) {
        for (world::CCtrl2Instance* i = o->GetControllers(); i != nullptr; i = i->GetNext())
            if (world::IHealthTarget* h = i->AsHealth())
                return h->GetHealth();
        return -1;
    }

    // Pool members waiting in "lasers".
    size_t Waiting(uint32_t entry) const { return pools->GetEntry(entry)->GetChildren().size(); }

    static math::Vec3 Forward(const world::CObj* o) {
        math::Vec3 f;
        return math::QuatAxisZ(o->GetRotation(), f);
    }

    testsupport::FakeClock clock;
    RecordingNetwork network;
    sim::CCollMgr* collisions = nullptr;
    world::CHeapMgr* pools = nullptr;
    world::CScene* scene = nullptr;
    actors::CWeaponCtrl2* laser = nullptr;
    actors::CWeaponSys* gun = nullptr;
    uint32_t lasers = 0;
};

} // namespace weapontest
