#include "render/messageboxview.h"

#include <algorithm>
#include <string>

#include "app/codepage.h"
#include "app/interfaces.h"
#include "app/messages.h"
#include "app/services.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/services.h"
#include "platform/os/clock.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"

namespace render {

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t BoxBack = panelcolour::Back;
constexpr uint32_t BoxFrame = panelcolour::Frame;
constexpr uint32_t CaptionText = panelcolour::Title;
constexpr uint32_t BodyText = panelcolour::Text;
constexpr uint32_t ButtonOn = panelcolour::Highlight;
constexpr uint32_t ButtonOff = panelcolour::HighlightFaded;
constexpr int OkLabel = 19, YesLabel = 17, NoLabel = 18, CancelLabel = 20;
constexpr int MessageSound = 5;

} // namespace

bool CMessageBoxView::CanPresent() const {
    return device_.IsReady();
}

int CMessageBoxView::Present(app::CMessageBox& box) {
    for (;;) {
        // A quit asked for while the box waits (the window closed, a signal) ends the wait: the box takes the
        // answer that starts nothing, the right button of a two-button box.
        if (core::IEngineHooks* hooks = core::GetEngineHooks(); hooks != nullptr && hooks->QuitRequested())
            return box.type == 2 || box.type == 3 ? 2 : 1;
        DrawFrame(box, true);
        app::IInputManager* input = app::GetInputManager();
        // Nobody can answer: the first button, as every unseen box is (its text is in the log already).
        if (input == nullptr || !input->CanBePressed())
            return 1;
        input->Update(0.0f);
        platform::SleepMs(StepSleepMs);
        if (int answer = box.UpdateInput(input->CurrentActions(), input->PreviousActions()); answer != 0)
            return answer;
    }
}

void CMessageBoxView::DrawFrame(app::CMessageBox& box, bool withSound) {
    const bool wasInScene = device_.InScene();
    if (!wasInScene && !device_.BeginScene(0.0f))
        return;
    Draw(box, withSound);
    device_.EndScene();
    device_.Present();
    if (wasInScene)
        device_.BeginScene(0.0f);
}

void CMessageBoxView::Rect(float x0, float y0, float x1, float y1, uint32_t colour) {
    const FontVertex v[4] = {{x0, y0, 0, 1, colour, 0, 0},
                             {x1, y0, 0, 1, colour, 0, 0},
                             {x0, y1, 0, 1, colour, 0, 0},
                             {x1, y1, 0, 1, colour, 0, 0}};
    device_.Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleStrip);
    device_.Draws().DrawPrimitiveUP(v, sizeof(FontVertex), 2);
    device_.Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleList);
}

void CMessageBoxView::Frame(float x0, float y0, float x1, float y1, float t, uint32_t colour) {
    Rect(x0 - t, y0 - t, x1 + t, y0, colour);
    Rect(x0 - t, y1, x1 + t, y1 + t, colour);
    Rect(x0 - t, y0, x0, y1, colour);
    Rect(x1, y0, x1 + t, y1, colour);
}

void CMessageBoxView::Draw(app::CMessageBox& box, bool withSound) {
    if (withSound && box.firstFrame) {
        if (app::ISoundManager* sound = app::GetSoundManager()) {
            box.firstFrame = false;
            sound->PlaySystemSound(MessageSound, 0.0f, false);
        }
    }
    CBitmapFont* font = device_.Builtins().SystemFont();
    if (font == nullptr || !device_.IsReady())
        return;
    font->SetScale(1, 1);
    const std::string text = box.ComposeText();
    float tw, th, cw = 0, ch = 0;
    font->MeasureText(text, tw, th, false);
    const float lh = font->LineHeight();
    if (!box.caption.empty())
        font->MeasureText(box.caption, cw, ch, false);

    const float screenW = static_cast<float>(device_.GetWidth());
    const float screenH = static_cast<float>(device_.GetHeight());
    const float boxW = std::max(tw, cw) + 20.0f;
    const float boxH = ch + th + 20.0f + (box.type != 0 ? 1.5f * lh : 0.0f);
    const float x0 = screenW / 2 - boxW / 2 - 0.5f;
    const float y0 = screenH / 2 - boxH / 2 - 0.5f;
    const float x1 = x0 + boxW;
    const float y1 = y0 + boxH;

    device_.Textures().SetTexture(0, 0);
    device_.Shaders().SetVertexShader(render::ScreenFvf);
    device_.States().SetRenderMode(box.translucent ? rendermode::Overlay : 0xE0000000u, 0, -1);
    Rect(x0, y0, x1, y1, BoxBack);
    if (!box.caption.empty())
        Rect(x0, y0, x1, y0 + ch, BoxFrame);
    Frame(x0, y0, x1, y1, 2.0f, BoxFrame);

    font->blendType = BlendColorAddAlpha;
    const float left = x0 + 0.5f, top = y0 + 0.5f;
    if (!box.caption.empty())
        font->DrawText(left, top, CaptionText, box.caption, TextDrawFlags::Left, 0);
    font->DrawText(screenW / 2, top + ch + 10.0f, BodyText, text, TextDrawFlags::XCentred, 0);
    font->blendType = BlendNone;

    const float buttonY = top + ch + 10.0f + th + lh;
    const float centre = screenW / 2;
    const float offset = 0.33f * boxW;
    switch (box.type) {
    case 1:
        DrawButton(std::string(app::GetLocalizedMessage(OkLabel)).c_str(), centre, buttonY, box.focus == 1,
                   box.blinkPhase);
        break;
    case 2:
    case 3: {
        const std::string leftLabel(app::GetLocalizedMessage(box.type == 2 ? OkLabel : YesLabel));
        const std::string rightLabel(app::GetLocalizedMessage(box.type == 2 ? CancelLabel : NoLabel));
        DrawButton(leftLabel.c_str(), centre - offset, buttonY, box.focus == 1, box.blinkPhase);
        DrawButton(rightLabel.c_str(), centre + offset, buttonY, box.focus == 2, box.blinkPhase);
        break;
    }
    default:
        break;
    }
}

void CMessageBoxView::DrawButton(const char* label, float x, float y, bool highlighted, float blinkPhase) {
    CBitmapFont* font = device_.Builtins().SystemFont();
    float lw, lh;
    font->MeasureText(label, lw, lh, false);
    const float x0 = x - 0.6f * lw, x1 = x + 0.6f * lw;
    const float y0 = y - 0.5f * lh, y1 = y + 0.5f * lh;
    device_.Textures().SetTexture(0, 0);
    device_.Shaders().SetVertexShader(render::ScreenFvf);
    device_.States().SetRenderMode(rendermode::Overlay, 0, -1);
    if (highlighted) {
        // The focused button pulses with a triangle wave of the blink phase.
        const float wave = blinkPhase <= 1.0f ? blinkPhase : 2.0f - blinkPhase;
        const auto weight = static_cast<uint32_t>(std::clamp(255.0f * wave, 0.0f, 255.0f));
        Rect(x0, y0, x1, y1, app::ColorLerp(ButtonOn, ButtonOff, weight));
    }
    Frame(x0, y0, x1, y1, 2.0f, BoxFrame);
    font->blendType = BlendColorAddSmooth;
    font->DrawText(x, y, BodyText, label, TextDrawFlags::FullCentred, 0);
    font->blendType = BlendNone;
}

} // namespace render
