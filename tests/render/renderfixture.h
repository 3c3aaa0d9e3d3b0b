#pragma once
// A kernel with the configuration and "/sys/renderdev" on the null graphics device, created for a 640 x 480
// window unless a test asks for something else before Init.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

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
        auto null = std::make_unique<platform::gfx::NullGfxDevice>(platform::gfx::NullGfxDevice::Recording::On);
        gfx = null.get();
        device->UseGfxDevice(std::move(null));
    }

    // Creates the device in a window of that size; the call log starts empty afterwards.
    void Create(int width = 640, int height = 480, int bits = 0) {
        ASSERT_TRUE(device->Init(nullptr, width, height, bits)) << device->GetErrorText();
        gfx->ClearCalls();
    }

    // `count` vertex-shader constant registers from `first`, as the graphics device holds them.
    std::vector<float> VertexConstants(uint32_t first, uint32_t count) {
        std::vector<float> v(static_cast<size_t>(count) * 4);
        EXPECT_TRUE(gfx->GetVertexShaderConstant(first, v.data(), count));
        return v;
    }

    app::CConfigInfo* config = nullptr;
    render::CRenderDevice* device = nullptr;
    platform::gfx::NullGfxDevice* gfx = nullptr; // owned by the render device until it exits
};

// The same device, created for the 640 x 480 window before every test.
class CreatedRenderDeviceTest : public RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        Create();
    }
};

} // namespace testsupport
