// The render device's life: creation by bit depth, multisampling and vsync, the device operations on the
// window thread, resizing, lost-device recovery through Present, frame-rate figures and exit.
#include "render/renderdevice.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/interfaces.h"
#include "app/services.h"
#include "app/messagebox.h"
#include "platform/os/nullwindowsystem.h"
#include "render/renderfixture.h"
#include "support/fakeclock.h"

namespace {

using namespace platform::gfx;
using testsupport::RenderDeviceTest;

using RenderDeviceLife = RenderDeviceTest;

// Depths of 16 and 32 select full screen with a back buffer of that depth; the other depths tried,
// 0 and 24, give a window that follows the desktop's format. A 16-bit back buffer goes with D16. A
// 32-bit one gets D24S8, or D16 when the device refuses D24S8, as in the third row. An X1R5G5B5
// desktop still gets an R5G6B5 back buffer.
TEST_F(RenderDeviceLife, ChoosesFormatsByBitDepth) {
    struct Case {
        int bits;
        Format desktop;
        std::vector<Format> refused;
        Format backBuffer;
        Format depth;
        bool windowed;
    };
    const Case cases[] = {
        {16, Format::X8R8G8B8, {}, Format::R5G6B5, Format::D16, false},
        {32, Format::X8R8G8B8, {}, Format::A8R8G8B8, Format::D24S8, false},
        {32, Format::X8R8G8B8, {Format::D24S8}, Format::A8R8G8B8, Format::D16, false},
        {0, Format::X8R8G8B8, {}, Format::X8R8G8B8, Format::D24S8, true},
        {24, Format::A8R8G8B8, {}, Format::A8R8G8B8, Format::D24S8, true},
        {0, Format::R5G6B5, {}, Format::R5G6B5, Format::D16, true},
        {0, Format::X1R5G5B5, {}, Format::R5G6B5, Format::D16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " desktop " << FormatName(c.desktop));
        // Each case starts from a new render device, so no mode or format carries over from the
        // case before. Deleting the object also ends the null device it owned, so both device and
        // gfx have to be set again before use.
        objects().DeleteObject("/sys/renderdev");
        Ok("create crenderdev /sys/renderdev");
        device = render::GetRenderDevice();
        auto null = std::make_unique<NullGfxDevice>(NullGfxDevice::Recording::On);
        null->SetDisplayModes({}, DisplayMode{1024, 768, 60, c.desktop});
        null->SetRefusedFormats(c.refused);
        // The plain pointer is taken before the move, since the unique_ptr is empty afterwards.
        gfx = null.get();
        device->UseGfxDevice(std::move(null));
        ASSERT_TRUE(device->Init(nullptr, 320, 200, c.bits)) << device->GetErrorText();
        const PresentParams& p = gfx->GetPresentParams();
        EXPECT_EQ(p.backBufferWidth, 320u);
        EXPECT_EQ(p.backBufferHeight, 200u);
        EXPECT_EQ(p.backBufferFormat, c.backBuffer);
        EXPECT_EQ(p.depthStencilFormat, c.depth);
        EXPECT_TRUE(p.autoDepthStencil);
        EXPECT_EQ(p.windowed, c.windowed);
        EXPECT_EQ(device->IsWindowed(), c.windowed);
        // Of the depth formats used here only D24S8 carries stencil bits, so falling back to D16
        // also means doing without a stencil.
        EXPECT_EQ(device->DepthHasStencil(), c.depth == Format::D24S8);
        EXPECT_TRUE(device->IsReady());
    }
}

// A mode fits when the desktop holds it or, in full screen, when the display lists it; "init" refuses any other,
// which would otherwise be retried on every frame.
TEST_F(RenderDeviceLife, AModeMustFitTheDisplayAndTheFallbackIsTheDesktops) {
    gfx->SetDisplayModes({{640, 480, 60, Format::X8R8G8B8}, {1280, 1024, 60, Format::X8R8G8B8}},
                         DisplayMode{1024, 768, 60, Format::X8R8G8B8});
    struct Case {
        int width, height, bits;
        bool usable;
    } cases[] = {
        {800, 600, 0, true},    {1024, 768, 32, true},   {1024, 768, 0, true},  {1280, 1024, 32, true},
        {1280, 1024, 0, false}, {1600, 1200, 32, false}, {0, 600, 0, false},    {800, -1, 32, false},
        {100000, 600, 0, false},
    };
    // The desktop is 1024 x 768. 1280 x 1024 does not fit it as a window, but passes at 32 bits
    // because the display lists it. 1024 x 768 at 32 bits is not listed and passes because it fits
    // the desktop. 1600 x 1200 meets neither condition.
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(device->ModeUsable(c.width, c.height, c.bits, why), c.usable)
            << c.width << "x" << c.height << " bits " << c.bits;
        // The reason is filled in exactly when the mode is refused.
        EXPECT_EQ(why.empty(), c.usable) << why;
    }
    int w = 0, h = 0;
    device->FallbackMode(w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    gfx->SetDisplayModes({}, DisplayMode{});
    device->FallbackMode(w, h);
    EXPECT_EQ(w, 800) << "no desktop known";
    EXPECT_EQ(h, 600);

    Create(800, 600, 0);
    gfx->SetDisplayModes({}, DisplayMode{1024, 768, 60, Format::X8R8G8B8});
    // The size is checked before it is taken over, so a refused call leaves no reset pending.
    EXPECT_NE(Err("/sys/renderdev.init 4000 3000 0").find("larger than the display"), std::string::npos);
    EXPECT_FALSE(device->ResetPending());
    // A width or height of 0 keeps the one held before: 0 0 0 is the window in force, and changes nothing.
    Ok("/sys/renderdev.init 0 0 0");
    EXPECT_FALSE(device->ResetPending());
    Ok("/sys/renderdev.init 1024 768 0");
    EXPECT_TRUE(device->ResetPending());
    // A depth of 0 is a window, 32 full screen.
    const struct {
        const char* args;
        int width, height, bits;
        const char* refusal; // a part of the error, or none
    } rows[] = {
        {"0 0 0", 1024, 768, 0, nullptr},
        {"800 0 0", 800, 768, 0, nullptr},
        {"0 600 0", 800, 600, 0, nullptr},
        {"0 0 32", 800, 600, 32, nullptr},
        {"0 0 0", 800, 600, 0, nullptr},
        {"4000 0 0", 800, 600, 0, "4000 x 600 is larger than the display"},
        {"-1 0 0", 800, 600, 0, "-1 x 600 is no screen size."},
    };
    // The rows build on each other, so their order matters: each zero is filled from the mode
    // requested before, which starts as the 1024 x 768 of the call above. "800 0 0" gives 800 x
    // 768, and "0 600 0" then gives 800 x 600. A refused row leaves the request as it was, while
    // its message names the size after filling in, hence "4000 x 600".
    for (const auto& row : rows) {
        const std::string call = std::string("/sys/renderdev.init ") + row.args;
        if (row.refusal != nullptr) {
            EXPECT_NE(Err(call).find(row.refusal), std::string::npos) << call;
        } else {
            Ok(call);
        }
        // No Present runs in this loop, so what is compared is the mode asked for and not the one
        // in force.
        const render::CModeRequest::Mode mode = device->RequestedMode();
        EXPECT_EQ(mode.width, row.width) << call;
        EXPECT_EQ(mode.height, row.height) << call;
        EXPECT_EQ(mode.bits, row.bits) << call;
    }
}

TEST_F(RenderDeviceLife, TakesTheLargestMultisampleLevelAndWritesItBack) {
    struct Case {
        int asked;
        uint32_t deviceMax;
        int used;
    };
    // The level used is the smaller of the one asked for and the device's maximum: 4 asked with a
    // maximum of 2 gives 2. Anything below 2 means no multisampling, so 1 and -3 both become 0.
    const Case cases[] = {{4, 2, 2}, {4, 0, 0}, {2, 8, 2}, {0, 8, 0}, {1, 8, 0}, {-3, 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked << " samples on a device with " << c.deviceMax);
        objects().DeleteObject("/sys/renderdev");
        Ok("create crenderdev /sys/renderdev");
        device = render::GetRenderDevice();
        auto null = std::make_unique<NullGfxDevice>(NullGfxDevice::Recording::On);
        Caps caps;
        caps.maxMultiSample = c.deviceMax;
        null->SetCaps(caps);
        gfx = null.get();
        device->UseGfxDevice(std::move(null));
        config->SetInt(app::CFG_GFX_AALEVEL, c.asked);
        ASSERT_TRUE(device->Init(nullptr, 320, 200, 0)) << device->GetErrorText();
        EXPECT_EQ(gfx->GetPresentParams().multiSample, static_cast<uint32_t>(c.used));
        // Init writes the level it settled on back to the configuration, so the setting shows what
        // is in force and not what was wished for.
        EXPECT_EQ(config->GetInt(app::CFG_GFX_AALEVEL), c.used);
    }
}

TEST_F(RenderDeviceLife, WaitsForTheRetraceOnlyInFullScreenWithVsync) {
    struct Case {
        int bits;
        int vsync;
        bool waits;
    };
    // Both conditions are needed: the last row has vsync on but runs in a window, and does not
    // wait.
    const Case cases[] = {{32, 0, false}, {32, 1, true}, {16, 1, true}, {0, 1, false}};
    for (const Case& c : cases) {
        objects().DeleteObject("/sys/renderdev");
        Ok("create crenderdev /sys/renderdev");
        device = render::GetRenderDevice();
        auto null = std::make_unique<NullGfxDevice>(NullGfxDevice::Recording::On);
        gfx = null.get();
        device->UseGfxDevice(std::move(null));
        config->SetInt(app::CFG_GFX_VSYNC, c.vsync);
        ASSERT_TRUE(device->Init(nullptr, 320, 200, c.bits));
        EXPECT_EQ(gfx->GetPresentParams().vsync, c.waits) << c.bits << " " << c.vsync;
    }
}

TEST_F(RenderDeviceLife, CreationClearsAndPresentsOnceAndZeroKeepsTheModeWhenReinitialising) {
    ASSERT_TRUE(device->Init(nullptr, 640, 480, 0));
    EXPECT_EQ(gfx->CountCalls("CreateDevice"), 1u);
    // The first Init also makes the device current, clears it and presents one frame, so a test
    // that counts calls has to clear the log first, as Create does.
    EXPECT_EQ(gfx->CountCalls("MakeCurrent"), 1u);
    EXPECT_EQ(gfx->LastArgs("Clear"), "flags=7 color=00000000 z=1 stencil=0");
    EXPECT_EQ(gfx->PresentCount(), 1u);

    gfx->ClearCalls();
    // On a device that already exists Init resets instead of creating, and a width and height of 0
    // stand for the 640 x 480 in force.
    ASSERT_TRUE(device->Init(nullptr, 0, 0, 0));
    EXPECT_EQ(gfx->CountCalls("CreateDevice"), 0u);
    EXPECT_EQ(gfx->LastArgs("ResetDevice"), "640x480 windowed=1 samples=0");
}

TEST_F(RenderDeviceLife, WithoutHardwareTransformAndLightingShowsMessage46AndFails) {
    platform::NullWindowSystem window;
    Caps caps;
    caps.hardwareTnL = false;
    gfx->SetCaps(caps);
    {
        // Attached only for the Init call, so that the message box reaches this window system. The
        // inner block detaches it again before window goes out of scope.
        core::ServiceAttachment<platform::WindowSystem> shown(app::windowSystemSlot, &window);
        EXPECT_FALSE(device->Init(&window, 640, 480, 0));
    }
    EXPECT_FALSE(device->IsReady());
    // The caps are examined before anything is created, so there is nothing to release after this
    // failure.
    EXPECT_EQ(gfx->CountCalls("CreateDevice"), 0u);
    auto boxes = window.ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("'transform and lighting' (TnL)"), std::string::npos);
}

TEST_F(RenderDeviceLife, FailedCreationLeavesTheDevicesMessage) {
    // Without an earlier mode there is nothing a width of 0 could keep, so the first Init fails
    // where a later one would succeed.
    EXPECT_FALSE(device->Init(nullptr, 0, 480, 0));
    EXPECT_FALSE(device->IsReady());
    EXPECT_FALSE(device->GetErrorText().empty());
    EXPECT_FALSE(device->Present());
}

// The graphics device has been handed over but Init has not run. In that state each operation
// reports failure and does not touch the device.
TEST_F(RenderDeviceLife, NothingWorksBeforeInit) {
    EXPECT_FALSE(device->IsReady());
    EXPECT_FALSE(device->Present());
    EXPECT_FALSE(device->Resize(800, 600, 0));
    EXPECT_FALSE(device->BeginScene(0.0f));
    EXPECT_FALSE(device->Clear());
    EXPECT_FALSE(device->CanDraw());
}

TEST_F(RenderDeviceLife, AnUnchangedResizeResetsNothingAndAChangedOneLosesTheNextFrame) {
    Create(640, 480, 0);
    // Left out, the depth stays as it is; the 800 x 600 reset below is still windowed.
    ASSERT_TRUE(device->Resize(640, 480));
    EXPECT_FALSE(device->ResetPending());
    EXPECT_TRUE(device->Present());
    EXPECT_EQ(gfx->CountCalls("ResetDevice"), 0u);

    ASSERT_TRUE(device->Resize(800, 600));
    EXPECT_TRUE(device->ResetPending());
    // False tells the caller that this frame was given up for the reset. The request is used up by
    // it, so the following Present succeeds.
    EXPECT_FALSE(device->Present());
    EXPECT_EQ(gfx->LastArgs("ResetDevice"), "800x600 windowed=1 samples=0");
    EXPECT_FALSE(device->ResetPending());
    EXPECT_TRUE(device->Present());

    // A new depth switches to full screen.
    ASSERT_TRUE(device->Resize(800, 600, 32));
    EXPECT_FALSE(device->Present());
    EXPECT_FALSE(device->IsWindowed());
    EXPECT_EQ(gfx->GetPresentParams().backBufferFormat, Format::A8R8G8B8);
}

TEST_F(RenderDeviceLife, ALostDeviceIsRetriedEverySecondAndResetOnceItCanBe) {
    // Replaces real time: waits are added up in SleptMs, and the test does not take three seconds.
    testsupport::FakeClock clock;
    Create();
    gfx->SetLost(true);
    // True does not mean that a picture was shown. While the device stays lost, Present waits 1000
    // ms, leaves the reset pending and still returns true; false is kept for the frame in which
    // the device was reset.
    EXPECT_TRUE(device->Present()) << "still lost: nothing re-initialised";
    EXPECT_EQ(clock.SleptMs(), 1000u);
    EXPECT_TRUE(device->ResetPending());
    EXPECT_TRUE(device->Present());
    EXPECT_EQ(clock.SleptMs(), 2000u);
    EXPECT_EQ(gfx->CountCalls("ResetDevice"), 0u);

    gfx->SetLost(false);
    EXPECT_FALSE(device->Present()) << "the frame of the recovery is lost";
    // The wait comes before the device is asked again, so the successful attempt costs its second
    // too. After that Present no longer sleeps, and the total stays at 3000.
    EXPECT_EQ(clock.SleptMs(), 3000u);
    EXPECT_EQ(gfx->CountCalls("ResetDevice"), 1u);
    EXPECT_FALSE(device->ResetPending());
    EXPECT_TRUE(device->Present());
    EXPECT_EQ(clock.SleptMs(), 3000u);
}

TEST_F(RenderDeviceLife, KeepsFrameRatesWhileTheStatisticsAreShown) {
    testsupport::FakeClock clock(10000);
    Create();
    EXPECT_TRUE(device->Present());
    // With the statistics hidden, a present leaves the momentary rate at 0.
    EXPECT_EQ(device->Overlays().FrameRate().Instant(), 0.0f);
    device->SetStatisticsDisplay(true);
    for (int i = 0; i < 60; ++i) {
        // One frame every 20 ms is 1000 / 20 = 50 frames per second.
        clock.Advance(20);
        device->Present();
    }
    EXPECT_FLOAT_EQ(device->Overlays().FrameRate().Instant(), 50.0f);
    // The first window started at 0 and closed at the first present; the second runs 20 ms per frame.
    EXPECT_NEAR(device->Overlays().FrameRate().Average(), 50.0f, 1.0f);
}

TEST_F(RenderDeviceLife, ExitReleasesTheDeviceAndTheDestructorUnregisters) {
    Create();
    // One object serves as both render device and console device, so both registrations have to go
    // when it is deleted.
    EXPECT_EQ(app::GetRenderDevice(), device);
    EXPECT_EQ(app::GetConsoleDevice(), device);
    EXPECT_TRUE(device->Exit());
    EXPECT_FALSE(device->IsReady());
    // Exit gives up the graphics device but the object stays registered; it is the deletion that
    // clears the registrations. After it device points to nothing, so the checks go through the
    // global getters.
    EXPECT_EQ(device->Gfx(), nullptr);
    objects().DeleteObject("/sys/renderdev");
    EXPECT_EQ(render::GetRenderDevice(), nullptr);
    EXPECT_EQ(app::GetRenderDevice(), nullptr);
    EXPECT_EQ(app::GetConsoleDevice(), nullptr);
}

// Records on which thread the device operations and the drawing thread's MakeCurrent run.
struct ThreadLog {
    struct Entry {
        std::string operation;
        std::thread::id thread;
    };
    // Entries arrive from the window thread and from the drawing thread, so adding one takes this
    // lock.
    std::mutex mutex;
    std::vector<Entry> entries;
};

// Notes each operation before passing it on to the null device, so the log holds the order in
// which the calls began, including calls the null device makes to itself. The log is held by
// reference and must outlive the device.
class ThreadRecordingDevice final : public NullGfxDevice {
public:
    explicit ThreadRecordingDevice(ThreadLog& log) : log_(log) {}
    bool CreateDevice(void* window, const PresentParams& params) override {
        Note("create");
        return NullGfxDevice::CreateDevice(window, params);
    }
    bool ResetDevice(const PresentParams& params) override {
        Note("reset");
        return NullGfxDevice::ResetDevice(params);
    }
    DeviceState TestCooperativeLevel() override {
        Note("test");
        return NullGfxDevice::TestCooperativeLevel();
    }
    void ReleaseDevice() override {
        Note("release");
        NullGfxDevice::ReleaseDevice();
    }
    bool MakeCurrent() override {
        Note("current");
        return NullGfxDevice::MakeCurrent();
    }

private:
    void Note(const char* operation) {
        std::lock_guard lock(log_.mutex);
        log_.entries.push_back({operation, std::this_thread::get_id()});
    }
    ThreadLog& log_;
};

// The game thread creates, resets and releases the device through the window thread. Halfway it holds the scene
// lock and waits for the window thread, which meanwhile handles a new window size: Resize must not need the
// scene lock, or both threads would wait for ever. The new size reaches the next Present.
TEST_F(RenderDeviceLife, DeviceOperationsRunOnTheWindowThreadAndAResizeNeverWaitsForTheGame) {
    platform::NullWindowSystem window; // this thread is its window thread
    // Window events are of no interest here; the loop is run for the requests it serves.
    struct Handler : platform::WindowEventHandler {
        void OnWindowEvent(platform::WindowSystem&, const platform::WindowEvent&) override {}
    } handler;
    objects().DeleteObject("/sys/renderdev");
    Ok("create crenderdev /sys/renderdev");
    device = render::GetRenderDevice();
    ThreadLog log;
    device->UseGfxDevice(std::make_unique<ThreadRecordingDevice>(log));

    render::CRenderDevice* renderDevice = device;
    bool created = false, resized = false, lostFrame = false;
    PresentParams after;
    std::thread::id gameThread;
    // Init, the scene, Present and Exit all run on this second thread, while the test's own thread
    // serves as the window thread in RunMessageLoop.
    std::thread game([&] {
        gameThread = std::this_thread::get_id();
        created = renderDevice->Init(&window, 640, 480, 0);
        if (created && renderDevice->BeginScene(0.0f)) {
            // SendRequest runs the function on the window thread and waits for its result, while
            // this thread is still between BeginScene and EndScene. If Resize took the scene lock,
            // neither thread could go on and the test would hang.
            resized = window.SendRequest([&] { return renderDevice->Resize(800, 600); });
            renderDevice->EndScene();
            lostFrame = !renderDevice->Present();
            // Copied before Exit, since there is no graphics device left to ask afterwards.
            after = renderDevice->Gfx()->GetPresentParams();
            renderDevice->Exit();
        }
        // Posted whether or not Init succeeded; without it the message loop would not end and the
        // test would never reach join.
        window.PostQuit(0);
    });
    // The loop has to run before join: the game thread waits for requests that are served only
    // here, so joining first would block both.
    window.RunMessageLoop(handler);
    game.join();
    EXPECT_TRUE(created);
    EXPECT_TRUE(resized);
    EXPECT_TRUE(lostFrame);
    EXPECT_EQ(after.backBufferWidth, 800u);
    EXPECT_EQ(after.backBufferHeight, 600u);
    EXPECT_FALSE(device->IsReady());

    std::string order;
    for (const auto& e : log.entries) {
        order += e.operation + " ";
        // An equality in both directions: "current" must run on the game thread, and everything
        // else must not.
        EXPECT_EQ(e.thread == gameThread, e.operation == "current") << e.operation;
    }
    // The reset asks for itself whether the device is still lost.
    EXPECT_EQ(order, "create current test reset test release ");
}

} // namespace
