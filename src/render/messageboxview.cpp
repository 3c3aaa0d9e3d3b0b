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
#include "render/keptpicture.h"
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
    // The picture under the box where nobody draws it anew (a level, the loading screen, a video).
    CKeptPicture under(device_);
    // The button a click went down on, 0 for none: the click answers when it comes up over the same one.
    int clicked = 0;
    for (;;) {
        // A quit asked for while the box waits (the window closed, a signal) ends the wait: the box takes the
        // answer that starts nothing, the right button of a two-button box.
        if (core::IEngineHooks* hooks = core::GetEngineHooks(); hooks != nullptr && hooks->QuitRequested())
            return box.type == 2 || box.type == 3 ? 2 : 1;
        app::IInputManager* input = app::GetInputManager();
        int pointer[2] = {0, 0};
        const bool pointing = input != nullptr && input->PointerPosition(pointer[0], pointer[1]);
        DrawFrame(box, true, pointing ? pointer : nullptr, &under);
        // Nobody can answer: the first button, as every unseen box is (its text is in the log already).
        if (input == nullptr || !input->CanBePressed())
            return 1;
        input->Update(0.0f);
        platform::SleepMs(StepSleepMs);
        if (int answer = box.UpdateInput(input->CurrentActions(), input->PreviousActions()); answer != 0)
            return answer;
        if (!input->PointerPosition(pointer[0], pointer[1]))
            continue;
        const MessageBoxLayout layout = Layout(box);
        int over = 0;
        for (int i = 0; i < layout.buttonCount; ++i)
            if (layout.buttons[i].Holds(static_cast<float>(pointer[0]), static_cast<float>(pointer[1])))
                over = i + 1;
        if (input->DeviceButtonWentDown(0)) {
            clicked = over;
            if (over != 0)
                box.focus = over;
        } else if (clicked != 0 && !input->DeviceButtonDown(0)) {
            const int button = clicked;
            clicked = 0;
            if (over == button)
                return box.Confirm(button);
        }
    }
}

void CMessageBoxView::DrawFrame(app::CMessageBox& box, bool withSound) {
    DrawFrame(box, withSound, nullptr, nullptr);
}

void CMessageBoxView::DrawFrame(app::CMessageBox& box, bool withSound, const int* pointer, CKeptPicture* under) {
    const bool wasInScene = device_.InScene();
    if (!wasInScene && !device_.BeginScene(0.0f))
        return;
    // The picture under the box anew, so that the pointer an earlier frame drew where the mouse was does not stay
    // behind and only the box's shows: drawn by its owner where it can (the menu, without its own pointer), else the
    // picture that was on the screen when the box came, read before the box is first drawn over it.
    bool drawnAnew = false;
    if (!wasInScene)
        if (app::IMenuManager* menu = app::GetMenuManager())
            drawnAnew = menu->DrawBehindMessageBox();
    bool overKept = false;
    if (!drawnAnew && under != nullptr) {
        if (!under->Taken()) {
            // The back buffer is read outside a scene: this one ends first, with nothing drawn over what it holds.
            device_.EndScene(false);
            under->Take();
            if (!device_.BeginScene(0.0f))
                return;
        }
        under->Draw();
        overKept = under->Held();
    }
    Draw(box, withSound);
    if (pointer != nullptr)
        DrawPointer(static_cast<float>(pointer[0]), static_cast<float>(pointer[1]));
    // The kept picture shows the device's overlays already.
    device_.EndScene(!overKept);
    device_.Present();
    if (wasInScene)
        device_.BeginScene(0.0f);
}

void CMessageBoxView::DrawPointer(float x, float y) {
    // An arrow with its tip on the point: a dark one under a light one, so it shows on the box and around it.
    device_.Textures().SetTexture(0, 0);
    device_.Shaders().SetVertexShader(render::ScreenFvf);
    device_.States().SetRenderMode(rendermode::Overlay, 0, -1);
    auto arrow = [&](float grow, uint32_t colour) {
        // Clockwise on the screen, as the device culls the other way round.
        const FontVertex v[3] = {{x - grow, y - 2 * grow, 0, 1, colour, 0, 0},
                                 {x + 12 + 2 * grow, y + 12 + grow, 0, 1, colour, 0, 0},
                                 {x - grow, y + 17 + grow, 0, 1, colour, 0, 0}};
        device_.Draws().DrawPrimitiveUP(v, sizeof(FontVertex), 1);
    };
    arrow(1.5f, 0xFF000000u);
    arrow(0.0f, 0xFFFFFFFFu);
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

MessageBoxLayout CMessageBoxView::Layout(const app::CMessageBox& box) const {
    MessageBoxLayout layout;
    CBitmapFont* font = device_.Builtins().SystemFont();
    if (font == nullptr)
        return layout;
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
    layout.box.x0 = screenW / 2 - boxW / 2 - 0.5f;
    layout.box.y0 = screenH / 2 - boxH / 2 - 0.5f;
    layout.box.x1 = layout.box.x0 + boxW;
    layout.box.y1 = layout.box.y0 + boxH;
    layout.captionHeight = ch;
    layout.textTop = layout.box.y0 + 0.5f + ch + 10.0f;

    // A button spans 0.6 of its label's width to each side of its centre and half its height up and down.
    const float buttonY = layout.textTop + th + lh;
    auto button = [&](int label, float x) {
        float lw, lbh;
        font->MeasureText(std::string(app::GetLocalizedMessage(label)), lw, lbh, false);
        MessageBoxLayout::Area& area = layout.buttons[layout.buttonCount++];
        area = {x - 0.6f * lw, buttonY - 0.5f * lbh, x + 0.6f * lw, buttonY + 0.5f * lbh};
    };
    const float centre = screenW / 2;
    const float offset = 0.33f * boxW;
    if (box.type == 1) {
        button(OkLabel, centre);
    } else if (box.type == 2 || box.type == 3) {
        button(box.type == 2 ? OkLabel : YesLabel, centre - offset);
        button(box.type == 2 ? CancelLabel : NoLabel, centre + offset);
    }
    return layout;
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
    const MessageBoxLayout layout = Layout(box);
    const std::string text = box.ComposeText();
    const auto& [x0, y0, x1, y1] = layout.box;

    device_.Textures().SetTexture(0, 0);
    device_.Shaders().SetVertexShader(render::ScreenFvf);
    device_.States().SetRenderMode(box.translucent ? rendermode::Overlay : 0xE0000000u, 0, -1);
    Rect(x0, y0, x1, y1, BoxBack);
    if (!box.caption.empty())
        Rect(x0, y0, x1, y0 + layout.captionHeight, BoxFrame);
    Frame(x0, y0, x1, y1, 2.0f, BoxFrame);

    font->blendType = BlendColorAddAlpha;
    if (!box.caption.empty())
        font->DrawText(x0 + 0.5f, y0 + 0.5f, CaptionText, box.caption, TextDrawFlags::Left, 0);
    font->DrawText(static_cast<float>(device_.GetWidth()) / 2, layout.textTop, BodyText, text, TextDrawFlags::XCentred,
                   0);
    font->blendType = BlendNone;

    const int labels[2][2] = {{OkLabel, CancelLabel}, {YesLabel, NoLabel}};
    for (int i = 0; i < layout.buttonCount; ++i) {
        const int label = box.type == 3 ? labels[1][i] : labels[0][i];
        DrawButton(std::string(app::GetLocalizedMessage(label)).c_str(), layout.buttons[i], box.focus == i + 1,
                   box.blinkPhase);
    }
}

void CMessageBoxView::DrawButton(const char* label, const MessageBoxLayout::Area& area, bool highlighted,
                                 float blinkPhase) {
    CBitmapFont* font = device_.Builtins().SystemFont();
    device_.Textures().SetTexture(0, 0);
    device_.Shaders().SetVertexShader(render::ScreenFvf);
    device_.States().SetRenderMode(rendermode::Overlay, 0, -1);
    if (highlighted) {
        // The focused button pulses with a triangle wave of the blink phase.
        const float wave = blinkPhase <= 1.0f ? blinkPhase : 2.0f - blinkPhase;
        const auto weight = static_cast<uint32_t>(std::clamp(255.0f * wave, 0.0f, 255.0f));
        Rect(area.x0, area.y0, area.x1, area.y1, app::ColorLerp(ButtonOn, ButtonOff, weight));
    }
    Frame(area.x0, area.y0, area.x1, area.y1, 2.0f, highlighted ? panelcolour::FocusFrame : BoxFrame);
    font->blendType = BlendColorAddSmooth;
    font->DrawText((area.x0 + area.x1) / 2, (area.y0 + area.y1) / 2, BodyText, label, TextDrawFlags::FullCentred, 0);
    font->blendType = BlendNone;
}

} // namespace render
