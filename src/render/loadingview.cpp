/*
 * Draws one complete loading frame per call and presents it at once. The layers go down back to
 * front: the picture if there is one, a cell of the animation sheet, then the texts. Without a
 * system font the texts are left out, but the frame is still presented.
 */
#include "render/loadingview.h"

#include <string>

#include "app/messages.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"

namespace render {

namespace loadingview {

// One 640th and one 480th: on a 1280 x 960 screen sx and sy both come to 2, so the animation cell
// at 59, 370 lands at 118, 740.
constexpr float LayoutX = 0.0015625f;
constexpr float LayoutY = 0.0020833334f;
constexpr uint32_t PictureMode = 0x60000000u; // no depth test or writes, lighting left as it is
constexpr uint32_t Text = 0xFFAFAFAFu;
constexpr uint32_t Pulse[3] = {0xFF5F5F5Fu, 0xFF8F8F8Fu, 0xFFAFAFAFu};
constexpr int LoadingMessage = 28;

} // namespace loadingview

bool CLoadingView::IsReady() {
    return device_.IsReady();
}

void CLoadingView::DrawFrame(const files::LoadingScreenState& state) {
    if (!device_.IsReady())
        return;
    if (state.text.empty() && state.caption.empty())
        device_.Clear(true);
    // Remembered before the scene is ended, since the last step needs it to reopen the caller's
    // scene.
    const bool wasInScene = device_.InScene();
    if (wasInScene)
        device_.EndScene();
    if (!device_.BeginScene(0.0f))
        return;
    const float w = static_cast<float>(device_.GetWidth());
    const float h = static_cast<float>(device_.GetHeight());
    if (state.pictureTexture > 0) {
        device_.Textures().SetTexture(state.pictureTexture, 0);
        device_.States().SetRenderMode(loadingview::PictureMode, 0, -1);
        // The picture's 640 x 480 lie in the top left of a 1024 x 512 texture.
        device_.Draws().DrawQuad2D(0, 0, w, h, 0, 0, 0.625f, 0.9375f, 0xFFFFFFFFu, 0);
    }
    const float sx = w * loadingview::LayoutX, sy = h * loadingview::LayoutY;
    device_.States().SetRenderMode(rendermode::Overlay, 0, -1);
    device_.Textures().SetTexture(device_.Textures().GetTextureIndex("loadanim"), 0);
    // Sixteen cells in four rows of four: frame 22 gives f = 6, column 2 of row 1, so the cell
    // starts at 0.5, 0.25.
    const uint32_t f = state.frame % 16;
    device_.Draws().DrawQuad2D(59 * sx, 370 * sy, 64 * sx, 64 * sy, static_cast<float>(f % 4) * 0.25f,
                               static_cast<float>(f / 4) * 0.25f, 0.25f, 0.25f, 0xFFFFFFFFu, 0);
    if (CBitmapFont* font = device_.Builtins().SystemFont()) {
        font->blendType = BlendAlphaBlend;
        font->SetScale(0.8f * sx, sy);
        font->DrawText(133 * sx, 394 * sy, loadingview::Pulse[state.frame % 3], app::GetLocalizedMessage(loadingview::LoadingMessage),
                       TextDrawFlags::Left, 0);
        // The message box draws with this same font object, so the scale and the blend type are
        // put back after use.
        font->SetScale(1, 1);
        if (!state.text.empty()) {
            font->SetScale(0.8f * sx, sy);
            font->DrawText(271 * sx, 260 * sy, loadingview::Text, state.text, TextDrawFlags::Left, 0);
            font->SetScale(1, 1);
            font->characterLimit = CBitmapFont::kNoCharacterLimit;
        }
        if (!state.caption.empty()) {
            font->SetScale(1.3f * sx, 1.5f * sy);
            font->DrawText(80 * sx, 42 * sy, loadingview::Text, state.caption, TextDrawFlags::Left, 0);
            font->SetScale(1, 1);
        }
        font->blendType = BlendNone;
    }
    device_.EndScene();
    device_.Present();
    if (wasInScene)
        device_.BeginScene(0.0f);
}

} // namespace render
