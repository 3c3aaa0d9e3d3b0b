/*
 * Turns frame time and a few stored settings into overlays drawn as 2D quads and bitmap-font text.
 * The setters store state, Advance moves the fade and subtitle timers, and the draw methods read
 * the result, so Advance has to run before the drawing for a frame to show its own time. The fade,
 * subtitle and statistics setters hand the value they found to KeepDeviceState before they change
 * it, and the restoring calls go back through the device to this object. The console and the
 * statistics share one font, so both set its scale and blend type before they draw.
 */
#include "render/frameoverlays.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "app/console.h"
#include "platform/os/clock.h"
#include "platform/os/memorystatus.h"
#include "render/keptstate.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"

namespace render {

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t OverlayText = 0xFFCFCFCFu;
// The top byte is alpha: 0x4F is 79 of 255, so the band is about 31 percent opaque.
constexpr uint32_t SubtitleBand = 0x4F000000u;
// The overlays are laid out for a 640 x 480 screen and scaled to the real one.
constexpr float LayoutX = 0.0015625f;
// These are 1/640 and 1/480 as factors: on a 1280 x 960 screen both scales come out as 2.
constexpr float LayoutY = 0.0020833334f;

constexpr uint32_t ConsoleBack = 0xC0101820u;
constexpr uint32_t ConsoleOutput = 0xFFB0B0B0u;
constexpr uint32_t ConsoleInput = 0xFFFFFFFFu;
constexpr size_t ConsoleShownLines = 12;

} // namespace

// ---- frame rate ----------------------------------------------------------------------------------------------------

void CFrameRate::Tick() {
    double now = static_cast<double>(platform::NowMs()) * 0.001;
    // Two presents within the same millisecond read the same time; the previous rate then stands,
    // as the division would be by zero.
    if (now != lastPresentTime_)
        instant_ = static_cast<float>(1.0 / (now - lastPresentTime_));
    lastPresentTime_ = now;
    ++framesInWindow_;
    // The window closes at the first frame past one second and divides by its true length: 61
    // frames in 1.016 s give about 60.04.
    if (now - windowStart_ > 1.0) {
        average_ = static_cast<float>(framesInWindow_ / (now - windowStart_));
        framesInWindow_ = 0;
        windowStart_ = now;
    }
}

// ---- frame time ----------------------------------------------------------------------------------------------------

CFrameOverlays::CFrameOverlays(CRenderDevice& device) : device_(device) {}

void CFrameOverlays::Advance(float frameTime) {
    // Counts on whether or not a fade is active; FadeFrom and FadeTo start it again at 0.
    fadeElapsed_ += frameTime;
    if (subtitleShown_) {
        subtitleRemaining_ -= frameTime;
        if (subtitleRemaining_ <= 0)
            subtitleShown_ = false;
    }
}

// Later overlays cover earlier ones. ShowStats is called even with the statistics hidden, because
// it also empties the added text.
void CFrameOverlays::DrawEndOfFrame() {
    DrawSubtitle();
    DrawConsole();
    ShowStats();
}

// ---- fades and subtitles -----------------------------------------------------------------------------------------

void CFrameOverlays::KeepFade() {
    KeepDeviceState("the fade", GetFade(),
                    [](CRenderDevice& device, const Fade& found) { device.Overlays().PutBackFade(found); });
}

// The elapsed time comes back with the flags, so a fade found halfway goes on from there instead
// of starting over.
void CFrameOverlays::PutBackFade(const Fade& fade) {
    fadeFrom_ = fade.from;
    fadeTo_ = fade.to;
    fadeColour_ = fade.colour;
    fadeDuration_ = fade.duration;
    fadeElapsed_ = fade.elapsed;
    fadeTexture_ = fade.texture;
}

void CFrameOverlays::SetStatisticsDisplay(bool on) {
    KeepDeviceState("the statistics overlay", showStats_.load(),
                    [](CRenderDevice& device, bool found) { device.Overlays().SetStatisticsDisplay(found); });
    showStats_ = on;
}

void CFrameOverlays::FadeFrom(uint32_t milliseconds, uint32_t argb, int textureIndex) {
    // Kept before the zero check, because switching a fade off is also a change to put back. Zero
    // clears this direction's flag alone: a running FadeTo survives FadeFrom with 0.
    KeepFade();
    if (milliseconds == 0) {
        fadeFrom_ = false;
        return;
    }
    fadeTo_ = false;
    fadeFrom_ = true;
    // The caller's alpha is dropped, since DrawFade ORs its own into the top byte and leftover
    // bits would mix with it.
    fadeColour_ = argb & 0x00FFFFFFu;
    fadeDuration_ = static_cast<float>(milliseconds / 1000.0);
    fadeElapsed_ = 0;
    fadeTexture_ = textureIndex > 0 ? textureIndex : 0;
}

void CFrameOverlays::FadeTo(uint32_t milliseconds, uint32_t argb, int textureIndex) {
    KeepFade();
    if (milliseconds == 0) {
        fadeTo_ = false;
        return;
    }
    // At most one direction is active; DrawFade tests fadeFrom_ first, so a stale flag there would
    // hide this fade.
    fadeFrom_ = false;
    fadeTo_ = true;
    fadeColour_ = argb & 0x00FFFFFFu;
    fadeDuration_ = static_cast<float>(milliseconds / 1000.0);
    fadeElapsed_ = 0;
    fadeTexture_ = textureIndex > 0 ? textureIndex : 0;
}

void CFrameOverlays::DrawFade() {
    if (!fadeFrom_ && !fadeTo_)
        return;
    // The duration is not zero here, as the setters return early on 0 milliseconds. Half a second
    // into a 2 second fade gives 63, which a fade from a colour turns into 255 - 63 = 192.
    int alpha = static_cast<int>(fadeElapsed_ / fadeDuration_ * 255.0f);
    if (fadeFrom_) {
        alpha = 255 - alpha;
        if (alpha <= 0) {
            alpha = 0;
            // Ended ahead of the ready check, so the fade finishes on time even while the device
            // cannot draw.
            fadeFrom_ = false;
        }
    } else {
        // The elapsed time runs on past the duration; unclamped, the value would no longer fit the
        // eight alpha bits it is shifted into.
        alpha = std::clamp(alpha, 0, 255);
    }
    if (!device_.IsReady())
        return;
    device_.States().SetRenderMode(rendermode::Overlay, 0, -1);
    device_.Textures().SetTexture(fadeTexture_, 0);
    device_.Draws().DrawQuad2D(0, 0, static_cast<float>(device_.GetWidth()), static_cast<float>(device_.GetHeight()), 0,
                               0, 1, 1, fadeColour_ | static_cast<uint32_t>(alpha) << 24, 0);
}

void CFrameOverlays::EnableSubtitles(bool on) {
    subtitlesEnabled_ = on;
    // The text and its time stay stored, but enabling subtitles again does not bring them back, as
    // the shown flag remains false.
    if (!on)
        subtitleShown_ = false;
}

void CFrameOverlays::ShowSubtitle(const std::string& text, uint32_t milliseconds) {
    if (!subtitlesEnabled_)
        return;
    // The text is copied only while code from another machine shows its first subtitle.
    if (core::KeepsAsFound("the subtitle"))
        KeepDeviceState("the subtitle", Subtitle{subtitleShown_, subtitleText_, subtitleRemaining_},
                        [](CRenderDevice& device, const Subtitle& found) { device.Overlays().PutBackSubtitle(found); });
    if (milliseconds != 0) {
        subtitleText_ = text;
        subtitleShown_ = true;
        subtitleRemaining_ = static_cast<float>(milliseconds / 1000.0);
    } else {
        subtitleText_.clear();
        subtitleRemaining_ = 0;
        subtitleShown_ = false;
    }
}

void CFrameOverlays::PutBackSubtitle(const Subtitle& subtitle) {
    // If subtitles were disabled in the meantime, the kept one comes back hidden, with empty text
    // and no time left.
    subtitleShown_ = subtitle.shown && subtitlesEnabled_;
    subtitleText_ = subtitleShown_ ? subtitle.text : std::string();
    subtitleRemaining_ = subtitleShown_ ? subtitle.remaining : 0.0f;
}

void CFrameOverlays::DrawSubtitle() {
    CBitmapFont* font = device_.Builtins().SystemFont();
    if (!subtitleShown_ || font == nullptr)
        return;
    float width, height;
    // Measured before SetScale, so the height is in layout units and is scaled by sy once, in the
    // band's quad below.
    font->MeasureText(subtitleText_, width, height, false);
    const float sx = static_cast<float>(device_.GetWidth()) * LayoutX;
    const float sy = static_cast<float>(device_.GetHeight()) * LayoutY;
    device_.States().SetRenderMode(rendermode::Overlay, 0, -1);
    device_.Textures().SetTexture(0, 0);
    device_.Draws().DrawQuad2D(0, sy * 385.0f, sx * 640.0f, sy * height, 0, 0, 0, 0, SubtitleBand, 0);
    font->blendType = BlendColorAddAlpha;
    font->SetScale(sx, sy);
    font->DrawText(sx * 48.0f, sy * 385.0f, OverlayText, subtitleText_, TextDrawFlags::Left, 0);
    // The font belongs to the device's built-ins, so the layout scale must not leak into the next
    // text drawn with it.
    font->SetScale(1, 1);
    font->blendType = BlendNone;
}

// ---- console and statistics --------------------------------------------------------------------------------------

void CFrameOverlays::DrawConsole() {
    app::CConsole* console = app::GetConsole();
    if (console == nullptr || !console->IsVisible() || device_.Builtins().StatsFont() == nullptr)
        return;
    CBitmapFont& font = *device_.Builtins().StatsFont();
    font.SetScale(1, 1);
    const std::deque<std::string>& output = console->GetOutput();
    // No more than the output holds, so the loop's start index cannot wrap below zero: 30 lines
    // start at 18, and 5 lines start at 0.
    const size_t shown = std::min(output.size(), ConsoleShownLines);
    const float lineStep = font.lineSpacing;
    const float margin = 4.0f;
    // Margins above and below, the output lines and one edit line: with a spacing of 14, a line
    // height of 16 and 12 lines, 8 + 168 + 16 = 192 pixels.
    const float bandHeight = margin * 2 + lineStep * static_cast<float>(shown) + font.LineHeight();
    device_.States().SetRenderMode(rendermode::Overlay, 0, -1);
    device_.Textures().SetTexture(0, 0);
    device_.Draws().DrawQuad2D(0, 0, static_cast<float>(device_.GetWidth()), bandHeight, 0, 0, 0, 0, ConsoleBack, 0);
    font.blendType = BlendAlphaBlend;
    float y = margin;
    for (size_t i = output.size() - shown; i < output.size(); ++i) {
        font.DrawText(margin, y, ConsoleOutput, output[i], TextDrawFlags::Left, 0);
        y += lineStep;
    }
    const std::string& edit = console->GetEditLine();
    font.DrawText(margin, y, ConsoleInput, edit, TextDrawFlags::Left, 0);
    float cursorX, unusedHeight;
    // The width of the text before the cursor places the underscore, which is drawn separately so
    // that the edit line does not shift. The cursor is limited to the line's length.
    font.MeasureText(std::string_view(edit).substr(0, std::min(console->GetCursor(), edit.size())), cursorX,
                     unusedHeight, true);
    font.DrawText(margin + cursorX, y, ConsoleInput, "_", TextDrawFlags::Left, 0);
    font.blendType = BlendNone;
}

std::string CFrameOverlays::StatsLines() const {
    char line[160];
    // Stays 0 in the output when the memory status cannot be read.
    uint64_t availableKb = 0;
    platform::MemoryStatus memory;
    if (platform::ReadMemoryStatus(memory))
        availableKb = memory.availablePhysical / 1024;
    // The width of 6 counts the point and decimals, so 7.5 prints as 007.50 and the figures keep
    // their columns. Output beyond the buffer is cut off.
    std::snprintf(line, sizeof line, "fps:%06.2f [%06.2f]\ndp:%u dip:%u tris:%u quads:%u mem:%llukb\n",
                  static_cast<double>(frameRate_.Instant()), static_cast<double>(frameRate_.Average()),
                  device_.Draws().GetDrawCalls(), device_.Draws().GetIndexedDrawCalls(), device_.Draws().GetTriangles(),
                  device_.Draws().GetQuads(), static_cast<unsigned long long>(availableKb));
    return line;
}

void CFrameOverlays::ShowStats() {
    if (showStats_ && device_.Builtins().StatsFont() != nullptr) {
        const std::string lines = StatsLines();
        CBitmapFont& font = *device_.Builtins().StatsFont();
        font.SetScale(1, 1);
        font.blendType = BlendAlphaBlend;
        font.DrawText(48, 36, OverlayText, lines, TextDrawFlags::Left, 0);
        if (!statsText_.empty())
            font.DrawTextAtLastPos(OverlayText, statsText_, TextDrawFlags::Left, 0);
        font.blendType = BlendNone;
    }
    // Outside the condition, or text appended while the overlay is hidden would pile up frame
    // after frame.
    statsText_.clear();
}

} // namespace render
