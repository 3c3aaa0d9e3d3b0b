/*
 * Draws the level's messages, pause panel and continue overlay from two building blocks: flat
 * rectangles and the system font. Rectangles are drawn in runs between BeginRects, which sets the
 * render state and strip topology, and EndRects, which returns to triangle lists; text follows
 * after the run, so it lies on top. The font object is shared, so each function resets the font
 * fields it changed before it returns. All sizes and fades are worked out anew from the arguments
 * in each call, and nothing is remembered between frames.
 */
#include "render/levelscreens.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/messagebox.h"
#include "app/messages.h"
#include "render/bitmapfont.h"
#include "render/messageboxview.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"

namespace render {
namespace {

namespace gfx = platform::gfx;

// The size that message positions and scales refer to. On a 1280 x 960 screen both factors are 2,
// so x = 320 lands on pixel 640.
constexpr float LayoutWidth = 640.0f;
constexpr float LayoutHeight = 480.0f;

// Colours of the pause panel.
constexpr uint32_t PanelColour = panelcolour::Back;
constexpr uint32_t FrameColour = panelcolour::Frame;
constexpr uint32_t HighlightColour = panelcolour::Highlight;
constexpr uint32_t HighlightFaded = panelcolour::HighlightFaded;
constexpr uint32_t TitleText = panelcolour::Title;
constexpr uint32_t EntryText = panelcolour::Text;
// Same use as EntryText, for an entry that cannot be chosen.
constexpr uint32_t GreyedEntryText = 0xAF304A57u;

// Messages.
constexpr int PauseTitle = 23;
constexpr int ContinueEntry = 24;
constexpr int LeaveEntry = 25;
constexpr int RestartEntry = 26;
constexpr int ContinuePrompt = 32;
constexpr int MenuPrompt = 33;

// Untextured screen rectangles, each a strip of four corners: the render state for a run of them.
void BeginRects(CRenderDevice& device) {
    // Rect sets none of this itself, so a call outside a BeginRects and EndRects pair would draw
    // with whatever state was left.
    device.States().SetRenderMode(rendermode::Overlay, 0, -1);
    device.Textures().SetTexture(0, 0);
    device.Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleStrip);
    if (device.Shaders().GetCurrentVertexShader() != render::ScreenFvf)
        device.Shaders().SetVertexShader(render::ScreenFvf);
}

void EndRects(CRenderDevice& device) {
    // Later draws that expect separate triangles would otherwise be read as strips.
    device.Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleList);
}

// Corners top-left, top-right, bottom-left, bottom-right, moved by `shift` on both axes.
void Rect(CRenderDevice& device, float x, float y, float width, float height, uint32_t colour, float shift) {
    const float x0 = x + shift, y0 = y + shift, x1 = x + width + shift, y1 = y + height + shift;
    const FontVertex corners[4] = {{x0, y0, 0, 1, colour, 0, 0},
                                   {x1, y0, 0, 1, colour, 1, 0},
                                   {x0, y1, 0, 1, colour, 0, 1},
                                   {x1, y1, 0, 1, colour, 1, 1}};
    // The 2 counts triangles, not corners: a strip of four corners makes two.
    device.Draws().DrawPrimitiveUP(corners, sizeof(FontVertex), 2);
}

std::string Message(int number) {
    return std::string(app::GetLocalizedMessage(number));
}

} // namespace

void DrawScreenText(CRenderDevice& device, const game::ScreenText& text) {
    CBitmapFont* font = device.Builtins().SystemFont();
    if (font == nullptr)
        return;
    const float w = static_cast<float>(device.GetWidth());
    const float h = static_cast<float>(device.GetHeight());
    font->blendType = BlendAlphaBlend;
    font->SetScale(w / LayoutWidth * text.scaleX, h / LayoutHeight * text.scaleY);
    font->characterLimit = text.characterLimit;
    font->DrawText(text.x * w / LayoutWidth, text.y * h / LayoutHeight, text.colour, text.text,
                   static_cast<uint32_t>(text.drawFlags), 0);
    // The next user of the font would otherwise inherit this message's scale, character limit and
    // blending.
    font->SetScale(1, 1);
    font->characterLimit = CBitmapFont::kNoCharacterLimit;
    font->blendType = BlendNone;
}

void DrawPauseMenu(CRenderDevice& device, const game::PauseMenuView& view) {
    CBitmapFont* font = device.Builtins().SystemFont();
    // In the order shown, which is not the order of the message numbers. Entry k of the view,
    // counted from 1, is entries[k - 1].
    const std::string entries[3] = {Message(ContinueEntry), Message(RestartEntry), Message(LeaveEntry)};
    float widest = 0, lh = 0;
    if (font != nullptr) {
        lh = font->LineHeight();
        for (const std::string& entry : entries) {
            float width, height;
            font->MeasureText(entry, width, height, false);
            widest = std::max(widest, width);
        }
    }
    const float screenW = static_cast<float>(device.GetWidth());
    const float screenH = static_cast<float>(device.GetHeight());
    // The width leaves 10 pixels on each side of the widest entry; the title is not measured.
    // Without a font both measures stay 0 and the panel is 20 by 14 pixels.
    const float pw = widest + 20.0f;
    // Four lines, the title and three entries, plus the gaps that line() adds. With a line height
    // of 16 the panel is 78 high and the entries start 21, 39 and 57 below its top, leaving 5
    // pixels under the last.
    const float ph = 4.0f * lh + 14.0f;
    const float left = screenW / 2 - pw / 2;
    const float top = screenH / 2 - ph / 2;
    // The line of entry k (1..3).
    auto line = [&](int k) { return top + static_cast<float>(k) * lh + 3.0f + 2.0f * static_cast<float>(k); };
    // Keeps the highlight inside the panel and on an existing entry, whatever selection comes in.
    const int selection = std::clamp(view.selection, 1, 3);

    // The highlight fades out and in again every two units of the blink phase.
    const float wave = view.blink <= 1.0f ? view.blink : 2.0f - view.blink;
    const auto weight = static_cast<uint32_t>(static_cast<uint8_t>(std::clamp(255.0f * wave, 0.0f, 255.0f)));
    const uint32_t highlight = app::ColorLerp(HighlightColour, HighlightFaded, weight);

    constexpr float shift = -0.5f;
    BeginRects(device);
    // Order matters: the panel lies at the bottom, then the title bar, the four frame edges two
    // pixels outside it, and the highlight last. All share one shift, so their edges still meet.
    Rect(device, left, top, pw, ph, PanelColour, shift);
    Rect(device, left, top, pw, lh, FrameColour, shift);
    Rect(device, left - 2, top - 2, pw + 4, 2, FrameColour, shift);
    Rect(device, left - 2, top + ph, pw + 4, 2, FrameColour, shift);
    Rect(device, left - 2, top, 2, ph, FrameColour, shift);
    Rect(device, left + pw, top, 2, ph, FrameColour, shift);
    Rect(device, left, line(selection), pw, lh, highlight, shift);
    EndRects(device);

    if (font != nullptr) {
        font->blendType = BlendColorAddSmooth;
        font->DrawText(left, top, TitleText, Message(PauseTitle), TextDrawFlags::Left, 0);
        for (int k = 1; k <= 3; ++k) {
            // Only the colour tells that restart is not on offer; the highlight can still rest on
            // it.
            const uint32_t colour = k == 2 && view.networkGame ? GreyedEntryText : EntryText;
            font->blendType = k == selection ? BlendColorAddSmooth : BlendColorAddAlpha;
            font->DrawText(screenW / 2, line(k), colour, entries[k - 1], TextDrawFlags::XCentred, 0);
        }
        font->blendType = BlendNone;
    }
    // Drawn last so that it covers the panel, and drawn even without a system font.
    if (view.confirmBox != nullptr)
        device.MessageBoxView().Draw(*view.confirmBox, true);
}

void DrawContinueOverlay(CRenderDevice& device, float countdown) {
    const float screenW = static_cast<float>(device.GetWidth());
    const float screenH = static_cast<float>(device.GetHeight());
    // Darker over the first five seconds, up to 0xAE.
    const float k = std::min((15.0f - countdown) * 0.2f, 1.0f);
    const auto level = static_cast<uint32_t>(std::clamp(k, 0.0f, 1.0f) * 255.0f);
    const uint32_t alpha = (level * 0xAFu) / 256u;
    BeginRects(device);
    Rect(device, 0, 0, screenW, screenH, alpha << 24, 0.0f);
    EndRects(device);

    CBitmapFont* font = device.Builtins().SystemFont();
    // Written as a negated comparison so that a countdown that is not a number also returns here.
    if (font == nullptr || !(countdown < 10.5f))
        return;
    // From black to grey 0xCE within the first second of the prompt.
    const auto b = static_cast<uint32_t>(std::max(countdown - 9.5f, 0.0f) * 255.0f);
    // At 10.5 seconds left b is 255 and the grey 0; at 10 b is 127 and the grey 103; from 9.5 on b
    // is 0 and the grey 206.
    const uint32_t g = ((255u - std::min(b, 255u)) * 0xCFu) / 256u;
    const uint32_t colour = 0xFE000000u | (g << 16) | (g << 8) | g;
    // Rounded to the nearest second: 9.6 shows 10 and 9.4 shows 09. Below zero it stays at 00.
    const int seconds = std::max(static_cast<int>(countdown + 0.5f), 0);
    char number[16];
    std::snprintf(number, sizeof number, "%02d", seconds);
    const std::string text = Message(ContinuePrompt) + "\n" + Message(MenuPrompt) + "\n" + number;
    font->blendType = BlendColorAddSmooth;
    font->DrawText(screenW / 2, screenH / 2 + 5.0f * font->LineHeight(), colour, text, TextDrawFlags::FullCentred, 0);
    font->blendType = BlendNone;
}

} // namespace render
