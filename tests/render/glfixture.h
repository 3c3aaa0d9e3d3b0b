#pragma once
// The render device on real OpenGL, headless: SDL's offscreen driver and Mesa's software rasteriser. One main
// window serves the whole test program (this thread is its window thread, so the device's window-thread
// operations run at once); every test creates the device for it in a small window and releases it again.
// llvmpipe renders the same pixels on every run, so tests compare exact values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gfx/gfxdevice.h"
#include "platform/os/windowsystem.h"
#include "render/renderfixture.h"

namespace testsupport {

class HeadlessGlWindow : public ::testing::Environment {
public:
    void SetUp() override {
        if (system != nullptr)
            return;
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        system = platform::CreateWindowSystem(false).release();
        platform::MainWindowDesc desc;
        desc.title = "render";
        desc.width = 64;
        desc.height = 48;
        desc.openGL = true;
        desc.beforeCreate = platform::gfx::PrepareGlWindow;
        ASSERT_TRUE(system->CreateMainWindow(desc)) << system->LastError();
    }
    // The window system stays for the whole process: closing it would unload the GL driver before the leak
    // check, which could then no longer tell the driver's own per-process allocations from ours.

    // Never deleted (see above); a global keeps it reachable.
    static inline platform::WindowSystem* system = nullptr;
};

// One environment for the whole program, however many files include this.
inline ::testing::Environment* const headlessGlWindow = ::testing::AddGlobalTestEnvironment(new HeadlessGlWindow);

class GlRenderTest : public RenderDeviceTest {
protected:
    static constexpr int Width = 64;
    static constexpr int Height = 48;

    void SetUp() override {
        RenderDeviceTest::SetUp();
        device->UseGfxDevice(platform::gfx::CreateGfxDevice(platform::gfx::Backend::GL));
        gfx = nullptr;
        ASSERT_TRUE(device->Init(HeadlessGlWindow::system, backBufferWidth, backBufferHeight, 0))
            << device->GetErrorText();
    }
    // The back buffer's size; a user of the fixture that draws whole game frames sets it before SetUp.
    int backBufferWidth = Width;
    int backBufferHeight = Height;

    // Reads a colour surface (the back buffer by default); a scene in progress is closed for it and opened again.
    std::vector<uint8_t> Read(platform::gfx::Surface* surface = nullptr) {
        const bool inScene = device->InScene();
        if (inScene)
            device->EndScene();
        std::vector<uint8_t> pixels;
        uint32_t w = 0, h = 0;
        platform::gfx::GfxDevice* g = device->Gfx();
        EXPECT_TRUE(g->ReadSurface(surface ? surface : g->GetBackBuffer(), pixels, w, h)) << g->LastError();
        width = w;
        if (inScene) {
            EXPECT_TRUE(device->BeginScene(0.0f));
        }
        return pixels;
    }
    // The colour of pixel (x, y) of the last Read, y from the top, as 0xRRGGBB.
    uint32_t Rgb(const std::vector<uint8_t>& p, uint32_t x, uint32_t y) const {
        const uint8_t* q = &p[(y * width + x) * 4];
        return static_cast<uint32_t>(q[0]) | (q[1] << 8) | (q[2] << 16);
    }

    uint32_t width = Width;
};

} // namespace testsupport
