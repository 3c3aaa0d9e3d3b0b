#pragma once
// A kernel with the world's and the simulation's classes and "/sys/collmgr", plus the small classes the collision
// tests need: "ctestmesh", a scene object with a local sphere of its own and an optional mesh collision tree;
// "ctesthealth", a controller whose instances answer AsHealth and count NoteHit; "ctestweapon", a controller
// whose instances answer AsWeapon. "cweapon" makes scene objects that answer the collision class "cweapon".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/classlist.h"
#include "mesh/collisiontree.h"
#include "sim/collmgr.h"
#include "sim/simclasses.h"
#include "support/scenefixture.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"
#include "world/interfaces.h"
#include "world/obj.h"
#include "world/objflags.h"

namespace colltest {

// Triangles in the mesh's own frame, built once into a tree.
struct TriangleSoup {
    std::vector<math::Vec3> positions;
    std::vector<uint16_t> indices;
    mesh::CollisionTree tree;

    void Build() {
        mesh::CollisionTriangleSource source(positions.data(), static_cast<uint32_t>(positions.size()),
                                             sizeof(math::Vec3), indices.data(),
                                             static_cast<uint32_t>(indices.size() / 3));
        ASSERT_TRUE(tree.Build(&source, true));
    }
};

// The twelve triangles of the cube from -h to h on every axis.
inline std::shared_ptr<TriangleSoup> Cube(float h = 1.0f) {
    auto soup = std::make_shared<TriangleSoup>();
    for (int i = 0; i < 8; ++i)
        soup->positions.push_back(math::Vec3{(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h});
    const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& f : faces)
        for (uint16_t k : {f[0], f[1], f[2], f[0], f[2], f[3]})
            soup->indices.push_back(k);
    soup->Build();
    return soup;
}

class TestMesh : public world::CObj {
public:
    const math::BoundingSphere& GetLocalBoundingSphere() const override { return localSphere; }
    const mesh::CollisionTree* GetCollisionMesh() const override { return soup ? &soup->tree : nullptr; }

    math::BoundingSphere localSphere{math::Vec3{0, 0, 0}, 1.0f};
    std::shared_ptr<TriangleSoup> soup;

    static bool ClassInit(core::CClassDescriptor* d, core::CObjManager* k) {
        d->SetParent(k->GetClass("cobj"));
        return true;
    }
    static core::CBase* ClassFactory(core::CClassDescriptor*) { return new TestMesh; }
};

// A projectile: its collision class is "cweapon".
class TestProjectile : public TestMesh {
public:
    core::CClassDescriptor* GetCollisionClass() const override { return GetClassDescriptor(); }
    static bool ClassInit(core::CClassDescriptor* d, core::CObjManager* k) {
        core::SetListedParent(d, k);
        return true;
    }
    static core::CBase* ClassFactory(core::CClassDescriptor*) { return new TestProjectile; }
};

class HealthInstance : public world::CCtrl2Instance, public world::IHealthTarget {
public:
    world::IHealthTarget* AsHealth() override { return this; }
    void NoteHit() override { ++hitCount; }
    float GetHealth() const override { return health; }
    void SetAttacker(uint32_t handle) override { attacker = handle; }
    bool TakesDamageFrom(uint32_t who) const override { return onlyFrom == 0 || who == onlyFrom; }
    void Damage(float amount) override {
        health -= amount;
        damageLog.push_back(amount);
    }
    float GetMaxHealth() const override { return 100; }
    void SetHealth(float value) override { health = value; }
    void SetHealthActive(bool) override {}

    float health = 100;
    uint32_t attacker = 0xFFFFFFFF;
    uint32_t onlyFrom = 0; // the hit generator: 0 lets everyone through
    int hitCount = 0;
    std::vector<float> damageLog;
};

class HealthTemplate : public world::CCtrl2 {
public:
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override {
        return instance != nullptr ? instance : new HealthInstance;
    }
    static bool ClassInit(core::CClassDescriptor* d, core::CObjManager* k) {
        if (core::ClassParentName(d->Name()) != nullptr)
            core::SetListedParent(d, k);
        else
            d->SetParent(k->GetClass("cctrl2"));
        return true;
    }
    static core::CBase* ClassFactory(core::CClassDescriptor*) { return new HealthTemplate; }
};

class WeaponInstance : public world::CCtrl2Instance, public world::IWeaponHit {
public:
    world::IWeaponHit* AsWeapon() override { return this; }
    float GetHitPoints() const override { return hitPoints; }
    uint32_t GetShooter() const override { return shooter; }

    float hitPoints = 30;
    uint32_t shooter = 0;
};

class WeaponTemplate : public world::CCtrl2 {
public:
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override {
        return instance != nullptr ? instance : new WeaponInstance;
    }
    static bool ClassInit(core::CClassDescriptor* d, core::CObjManager* k) {
        d->SetParent(k->GetClass("cctrl2"));
        return true;
    }
    static core::CBase* ClassFactory(core::CClassDescriptor*) { return new WeaponTemplate; }
};

class CollisionTest : public testsupport::SceneTest {
protected:
    void InstallClasses() override {
        SceneTest::InstallClasses();
        sim::InstallSimClasses();
        core::SetClassImplementation("cweapon", TestProjectile::ClassInit, TestProjectile::ClassFactory);
        core::SetClassImplementation("caictrl2", HealthTemplate::ClassInit, HealthTemplate::ClassFactory);
    }
    void SetUp() override {
        SceneTest::SetUp();
        objects().RegisterClass("ctestmesh", TestMesh::ClassInit, core::DoNothing, TestMesh::ClassFactory);
        objects().RegisterClass("ctesthealth", HealthTemplate::ClassInit, core::DoNothing,
                                HealthTemplate::ClassFactory);
        objects().RegisterClass("ctestweapon", WeaponTemplate::ClassInit, core::DoNothing,
                                WeaponTemplate::ClassFactory);
        Ok("create ccollmgr /sys/collmgr");
        manager = sim::GetCollMgr();
        ASSERT_NE(manager, nullptr);
    }

    // A mesh object at the position with a sphere of that radius, collision on as a node of the type that takes
    // every type but points.
    TestMesh* Node(const std::string& path, math::Vec3 p, float radius, uint16_t type, bool withCube = false) {
        TestMesh* o = Make<TestMesh>("ctestmesh", path);
        o->localSphere.radius = radius;
        if (withCube)
            o->soup = Cube(radius * 0.57f);
        o->collisionType = type;
        o->collisionMask = 0x3E;
        o->SetPosition(p);
        o->objectFlags |= world::objflag::CollisionOn;
        o->SetCollision(true, true);
        o->MarkDirty();
        return o;
    }

    // Ticks every scene object below the root without controllers: bounds and collision records follow.
    void Tick(float dt = 0) {
        std::vector<uint32_t> handles;
        for (core::CBase* child : objects().GetRoot()->GetChildren())
            handles.push_back(child->GetHandle());
        for (uint32_t h : handles)
            if (world::CObj* o = world::AsObj(objects().GetObjectByHandle(h)))
                o->TickSubtree(dt, false);
    }

    sim::CCollMgr* manager = nullptr;
};

} // namespace colltest
