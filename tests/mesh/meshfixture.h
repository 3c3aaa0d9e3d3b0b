#pragma once
// A kernel with the world's and the mesh area's classes, the render device on the null graphics device (created
// for a 640 x 480 window) and "/sys/qodmgr" initialised with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/classes.h"
#include "files/filemgr.h"
#include "mesh/classes.h"
#include "mesh/qodmgr.h"
#include "render/renderfixture.h"
#include "terrain/classes.h"
#include "water/classes.h"
#include "world/smesh.h"
#include "world/worldclasses.h"

namespace meshtest {

class MeshTest : public testsupport::RenderDeviceTest {
protected:
    void SetUp() override {
        files::InstallFilesClasses();
        world::InstallWorldClasses();
        world::InstallTerrainClasses();
        world::InstallWaterClasses();
        world::InstallEffectsClasses();
        mesh::InstallMeshClasses();
        RenderDeviceTest::SetUp();
        BeforeCreate();
        Create();
        Ok("create cqodmgr /sys/qodmgr");
        manager = mesh::GetQODManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(manager->Init()) << manager->GetErrorText();
        gfx->ClearCalls();
    }

    // Capabilities and the like, set on the null device before the render device is made.
    virtual void BeforeCreate() {}

    bool Load(const std::vector<uint8_t>& bytes) { return manager->LoadQODFromStream(bytes); }

    mesh::CQODManager* manager = nullptr;
};

// The same, inside the device's scene for the whole test.
class MeshSceneTest : public MeshTest {
protected:
    void SetUp() override {
        MeshTest::SetUp();
        ASSERT_TRUE(device->BeginScene(0.0f));
    }
    void TearDown() override {
        device->EndScene();
        MeshTest::TearDown();
    }
};

} // namespace meshtest
