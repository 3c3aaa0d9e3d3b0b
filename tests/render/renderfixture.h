#pragma once
// A kernel with the configuration and "/sys/renderdev" on the null graphics device, created for a 640 x 480
// window unless a test asks for something else before Init.
#include <gtest/gtest.h>

#include <memory>

#include "app/classes.h"
#include "app/configinfo.h"
#include "platform/gfx/nulldevice.h"
#include "render/classes.h"
#include "render/renderdevice.h"
#include "support/kernelfixture.h"

namespace testsupport {

class RenderDeviceTest : public KernelTest {
protected:
    void SetUp() override {
        app::InstallAppClasses();
        render::InstallRenderClasses();
        KernelTest::SetUp();
        Ok("create cconfiginfo /sys/cfginfo");
        config = app::GetConfigInfo();
        ASSERT_NE(config, nullptr);
        Ok("create crenderdev /sys/renderdev");
        device = render::GetRenderDevice();
        ASSERT_NE(device, nullptr);
        auto null = std::make_unique<platform::gfx::NullGfxDevice>();
        gfx = null.get();
        device->UseGfxDevice(std::move(null));
    }

    // Creates the device in a window of that size; the call log starts empty afterwards.
    void Create(int width = 640, int height = 480, int bits = 0) {
        ASSERT_TRUE(device->Init(nullptr, width, height, bits)) << device->GetErrorText();
        gfx->ClearCalls();
    }

    app::CConfigInfo* config = nullptr;
    render::CRenderDevice* device = nullptr;
    platform::gfx::NullGfxDevice* gfx = nullptr; // owned by the render device until it exits
};

} // namespace testsupport
