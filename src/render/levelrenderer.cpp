/*
 * Turns the level's drawing calls into calls on the parts of the one render device, keeping no
 * state of its own between them. Nearly every method fetches the device afresh through Device()
 * and does nothing, or returns false, when it is missing or not ready. World and cockpit share one
 * depth buffer by splitting its range: BeginMainView sets the far part and clears, and DrawCockpit
 * then switches to the near part, so it belongs after the passes. ShowLoadingScreen and BlackFrame
 * run and present whole frames themselves, so they are not meant for the inside of an open scene.
 */
#include "render/levelrenderer.h"

#include "app/messagebox.h"
#include "app/timer.h"
#include "files/filemgr.h"
#include "render/framepasses.h"
#include "render/levelscreens.h"
#include "render/messageboxview.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/screenshotbitmap.h"
#include "render/textwindow.h"

namespace render {

namespace {

// The split of the depth range: the cockpit gets 0 to 0.05 and the world 0.05 to 1. Both sides use
// this constant, so the two ranges cannot overlap by more than their common edge.
constexpr float NearRange = 0.05f;

// An unchecked downcast: every context passed to this renderer must really be a FrameVisitContext.
FrameVisitContext& Visit(game::IFrameContext& context) {
    return static_cast<FrameVisitContext&>(context);
}

CRenderDevice* Device() {
    CRenderDevice* device = GetRenderDevice();
    return device != nullptr && device->IsReady() ? device : nullptr;
}

// Reads the current viewport first, so that only the depth range changes and the rectangle stays
// as it was.
void DepthRange(CRenderDevice& device, float minZ, float maxZ) {
    platform::gfx::Viewport viewport;
    device.Transforms().GetViewport(viewport);
    viewport.minZ = minZ;
    viewport.maxZ = maxZ;
    device.Transforms().SetViewport(viewport);
}

} // namespace

bool CLevelRenderer::BeginScene(float realFrameTime) {
    CRenderDevice* device = Device();
    return device != nullptr && device->BeginScene(realFrameTime);
}

void CLevelRenderer::EndScene() {
    if (CRenderDevice* device = Device())
        device->EndScene();
}

bool CLevelRenderer::Present() {
    CRenderDevice* device = Device();
    return device != nullptr && device->Present();
}

void CLevelRenderer::SetFrameFog(float start, float end, uint32_t color) {
    CRenderDevice* device = Device();
    if (device == nullptr)
        return;
    device->States().SetFogRange(start, end);
    // The far fade covers the last 1000 units before the fog's end: an end of 5000 fades from 4000
    // to 5000.
    device->States().SetFarFadeRange(end - 1000.0f, end);
    device->States().SetFogColor(color);
    // Cleared to the fog colour, so that geometry fully in fog merges with the empty background.
    device->States().SetClearColor(color);
}

void CLevelRenderer::SetLights(game::IFrameContext& context) {
    if (CRenderDevice* device = Device())
        SetFrameLights(*device, Visit(context));
}

void CLevelRenderer::BeginMainView(const game::FrameView& view) {
    CRenderDevice* device = Device();
    if (device == nullptr)
        return;
    device->States().SetRenderMode(0, 0, -1);
    device->Transforms().SetWorldTransform(math::Mat4());
    device->Transforms().SetViewTransform(view.view, true);
    device->Transforms().SetProjectionTransform(view.projection);
    DepthRange(*device, NearRange, 1.0f);
    device->Clear(true);
}

void CLevelRenderer::DrawPasses(game::IFrameContext& context, const game::PassSwitches& switches) {
    if (CRenderDevice* device = Device())
        DrawFramePasses(*device, Visit(context), switches);
}

void CLevelRenderer::DrawCockpit(game::IFrameContext& context, float dt) {
    CRenderDevice* device = Device();
    if (device == nullptr)
        return;
    // Whatever the cockpit draws now gets a depth no greater than any the world wrote, so it stays
    // in front without a second depth clear, however close the world geometry is. The range is not
    // put back here; the next BeginMainView sets it again.
    DepthRange(*device, 0.0f, NearRange);
    DrawFrameCockpit(*device, Visit(context), dt);
}

void CLevelRenderer::DrawFade() {
    if (CRenderDevice* device = Device())
        device->Overlays().DrawFade();
}

void CLevelRenderer::BlackFrame() {
    CRenderDevice* device = Device();
    if (device == nullptr)
        return;
    device->Overlays().FadeFrom(0, 0, 0);
    device->Overlays().FadeTo(0, 0, 0);
    device->States().SetClearColor(0xFF000000u);
    device->Clear(true);
    // The scene is empty on purpose: the clear has already made the picture, and a scene that
    // fails to begin must not be ended.
    if (device->BeginScene(0.0f))
        device->EndScene();
    device->Present();
}

void CLevelRenderer::ShowLoadingScreen(const std::string& picture) {
    CRenderDevice* device = Device();
    if (device == nullptr)
        return;
    files::CFileManager* files = files::GetFileManager();
    if (!picture.empty()) {
        // The picture's own reads must not draw loading frames over a screen that has no picture yet.
        if (files != nullptr)
            files->showProgress = false;
        // The level's own textures must not be looked for under the loading pictures' folder afterwards.
        const std::string previousPath =
            device->Textures().GetTexturePaths()[static_cast<size_t>(device->Textures().GetCurrentTexturePath())];
        device->Textures().SetTexturePath("loadscreens/");
        // Remembered so that only a pack opened here is closed again; without it the picture is
        // still looked for.
        const bool pack = files != nullptr && files->OpenResourceFile("menu.qrf");
        device->Textures().AddNoShrink(picture);
        device->Textures().LoadTexture(picture);
        if (pack)
            files->CloseResourceFile();
        device->Textures().SetTexturePath(previousPath);
        if (files != nullptr)
            files->showProgress = true;
    }
    if (device->Shaders().GetCurrentVertexShader() != render::ScreenFvf)
        device->Shaders().SetVertexShader(render::ScreenFvf);
    device->States().SetRenderMode(rendermode::Overlay, 0, -1);
    // Looked up by name, since the result of the load is not used. Zero or less counts as no
    // picture and leads to the single black frame below.
    int index = device->Textures().GetTextureIndex(picture);
    if (index <= 0)
        index = 0;
    if (files != nullptr)
        files->loadingScreenTexture = index;
    device->Textures().SetTexture(index, 0);
    if (index == 0) {
        device->States().SetClearColor(0xFF000000u);
        device->Clear(true);
        if (device->BeginScene(0.0f))
            device->EndScene();
        device->Present();
        return;
    }
    app::CTimer timer;
    timer.Init();
    // The fade follows the clock and not a number of frames, so a slow machine draws fewer steps
    // in the same time. At 500 ms the weight is 127, at 999 ms 254, so full white is approached
    // but not reached.
    for (uint64_t elapsed = timer.ElapsedMs(); elapsed < LoadingFadeMs; elapsed = timer.ElapsedMs()) {
        const auto alpha = static_cast<uint32_t>(static_cast<float>(elapsed) * 0.001f * 255.0f);
        if (!device->BeginScene(0.0f)) {
            device->Present(); // a lost device comes back in Present
            continue;
        }
        // Mode and texture are set again for each frame, as BeginScene or a reset in Present may
        // have changed them.
        device->States().SetRenderMode(rendermode::Overlay, 0, -1);
        device->Textures().SetTexture(index, 0);
        // Only the left 0.625 and the top 0.9375 of the texture are shown, the share that 640 x
        // 480 pixels take of 1024 x 512.
        device->Draws().DrawQuad2D(0, 0, static_cast<float>(device->GetWidth()),
                                   static_cast<float>(device->GetHeight()), 0, 0, 0.625f, 0.9375f,
                                   app::ColorLerp(0x00FFFFFFu, 0xFFFFFFFFu, alpha), 0);
        device->EndScene();
        device->Present();
    }
}

void CLevelRenderer::DrawWindows(core::CBase* uiRoot, float dt) {
    if (uiRoot == nullptr || CBaseWindow::Descriptor == nullptr)
        return;
    for (core::CBase* child : uiRoot->GetChildren()) {
        if (child == nullptr || !child->IsA(CBaseWindow::Descriptor))
            continue;
        // The IsA test above is what makes this cast valid. Only direct children of the root are
        // visited here.
        static_cast<CBaseWindow*>(child)->DrawClipped(dt);
    }
}

bool CLevelRenderer::SaveScreenshot(const std::string& fileName) {
    CRenderDevice* device = Device();
    if (device == nullptr)
        return false;
    CQBitmap bitmap;
    return device->GetScreenshot(bitmap) && bitmap.SaveBMP(fileName);
}

bool CLevelRenderer::StatisticsShown() const {
    CRenderDevice* device = Device();
    return device != nullptr && device->Overlays().StatisticsShown();
}

void CLevelRenderer::AddStatisticsText(std::string_view text) {
    if (CRenderDevice* device = Device())
        device->Overlays().AppendStatsText(text);
}

void CLevelRenderer::DrawScreenText(const game::ScreenText& text) {
    // The qualifier is needed: inside the class the plain name finds this member and not the free
    // function.
    if (CRenderDevice* device = Device())
        render::DrawScreenText(*device, text);
}

void CLevelRenderer::DrawMessageBox(app::CMessageBox& box) {
    if (CRenderDevice* device = Device())
        device->MessageBoxView().Draw(box, true);
}

void CLevelRenderer::DrawPauseMenu(const game::PauseMenuView& view) {
    if (CRenderDevice* device = Device())
        render::DrawPauseMenu(*device, view);
}

void CLevelRenderer::DrawContinueOverlay(float countdown) {
    if (CRenderDevice* device = Device())
        render::DrawContinueOverlay(*device, countdown);
}

void CLevelRenderer::ClearSubtitle() {
    // Uses GetRenderDevice and not Device(), so the subtitle is also cleared while the device
    // exists but is not ready. SetShadows does the same, so the setting is not lost then.
    if (CRenderDevice* device = GetRenderDevice())
        device->Overlays().ShowSubtitle("", 0);
}

void CLevelRenderer::SetShadows(bool on) {
    if (CRenderDevice* device = GetRenderDevice())
        device->States().SetShadowsEnabled(on);
}

void InstallLevelRenderer() {
    // Stateless: one object serves every level, attached once however often this is called.
    static CLevelRenderer renderer;
    game::levelRendererSlot.Detach(&renderer);
    game::levelRendererSlot.Attach(&renderer);
}

} // namespace render
