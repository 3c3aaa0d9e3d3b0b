#pragma once
// A kernel with the world's classes and the test controller class "ctestctrl2", plus one world frame runner.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/services.h"
#include "effects/classes.h"
#include "mesh/qodmgr.h"
#include "platform/gfx/nulldevice.h"
#include "render/renderdevice.h"
#include "support/kernelfixture.h"
#include "support/sceneframe.h"
#include "support/testcontroller.h"
#include "terrain/classes.h"
#include "water/classes.h"
#include "world/worldclasses.h"

namespace testsupport {

class SceneTest : public KernelTest {
protected:
    void SetUp() override {
        InstallClasses();
        KernelTest::SetUp();
        RegisterTestControllerClass(objects());
        ControllerLog().clear();
    }

    // "/sys/renderdev" on the null graphics device (which records every call in `gfx`), made for 640 x 480 and
    // inside a scene, with "/sys/qodmgr" for the debug displays' spheres. The test installs the app, render and
    // mesh classes (InstallClasses) before the kernel is made.
    render::CRenderDevice* StartNullDevice() {
        if (app::GetConfigInfo() == nullptr)
            Ok("create cconfiginfo /sys/cfginfo");
        Ok("create crenderdev /sys/renderdev");
        render::CRenderDevice* device = render::GetRenderDevice();
        auto null = std::make_unique<platform::gfx::NullGfxDevice>(platform::gfx::NullGfxDevice::Recording::On);
        gfx = null.get();
        device->UseGfxDevice(std::move(null));
        EXPECT_TRUE(device->Init(nullptr, 640, 480, 0)) << device->GetErrorText();
        Ok("create cqodmgr /sys/qodmgr");
        EXPECT_TRUE(mesh::GetQODManager()->Init());
        EXPECT_TRUE(device->BeginScene(0));
        return device;
    }

    // The classes the kernel registers: the world's; a test may put stand-ins of its own in place after them.
    virtual void InstallClasses() {
        world::InstallWorldClasses();
        world::InstallTerrainClasses();
        world::InstallWaterClasses();
        world::InstallEffectsClasses();
    }

    // The object made at the path as the class, or null (a failure is reported).
    template <class T = world::CObj> T* Make(const std::string& className, const std::string& path) {
        T* object = dynamic_cast<T*>(objects().CreateByClassName(className, path));
        EXPECT_NE(object, nullptr) << className << " " << path;
        return object;
    }

    template <class T = world::CObj> T* Find(const std::string& path) {
        return dynamic_cast<T*>(objects().Lookup(path));
    }

    // The words of a script's result, as floats.
    std::vector<float> Floats(const std::string& script) {
        std::vector<float> out;
        std::istringstream in(Ok(script));
        float f;
        while (in >> f)
            out.push_back(f);
        return out;
    }

    WorldFrame frame;
    platform::gfx::NullGfxDevice* gfx = nullptr; // owned by the render device of StartNullDevice
};

} // namespace testsupport
