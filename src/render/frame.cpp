// The render device's frame: begin and end of the scene with what runs on frame time, the fade, the subtitle
// band, the console and statistics overlays, the screenshot copy, the built-in fonts and textures, and the glyph
// drawing the bitmap fonts ask for.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <span>

#include "app/console.h"
#include "core/log.h"
#include "platform/common/bytereader.h"
#include "platform/gfx/ddsreader.h"
#include "platform/gfx/formats.h"
#include "platform/os/memorystatus.h"
#include "render/builtinresources.h"
#include "render/gpubuffers.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/screenshotbitmap.h"

namespace render {

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t GlyphFvf = 0x144; // pre-transformed position, diffuse colour, one coordinate set
// Colours are packed ARGB: the subtitle band 0x4F000000 is black at 0x4F = 79 of 255, about 31
// percent cover.
constexpr uint32_t OverlayText = 0xFFCFCFCFu;
constexpr uint32_t SubtitleBand = 0x4F000000u;
// The overlays are laid out for a 640 x 480 screen and scaled to the real one.
constexpr float LayoutX = 0.0015625f;
// The factors are 1/640 and 1/480. On a 1280 x 960 screen both scales come to 2, so layout height
// 385 lands on pixel row 770.
constexpr float LayoutY = 0.0020833334f;

constexpr uint32_t ConsoleBack = 0xC0101820u;
constexpr uint32_t ConsoleOutput = 0xFFB0B0B0u;
constexpr uint32_t ConsoleInput = 0xFFFFFFFFu;
// Caps how many output lines the console band shows, and with it the band's height.
constexpr size_t ConsoleShownLines = 12;

} // namespace

// ---- scene -------------------------------------------------------------------------------------------------------

bool CRenderDevice::BeginScene(float frameTime) {
    // The lock is kept when the call succeeds and is released by EndScene, so every successful
    // BeginScene needs its EndScene. The failure path unlocks here.
    sceneLock_.lock();
    // The order of the tests matters: the device's own scene is opened last, so a refusal by the
    // first two leaves no open scene behind.
    if (!IsReady() || inScene_ || !gfx_->BeginScene()) {
        errorText_ = "CRenderDevice::BeginScene() failed!";
        sceneLock_.unlock();
        return false;
    }
    // The first append of every frame starts the ring again.
    for (CDynamicVB* buffer : dynamicVBs_)
        buffer->discardNext = true;
    // Runs whether or not a fade is active; FadeFrom and FadeTo set it back to 0 when they start
    // one.
    fadeElapsed_ += frameTime;
    if (subtitleShown_) {
        // Time is taken off before the frame draws. A 16 ms subtitle set between frames is already
        // gone if the next frame time is 20 ms.
        subtitleRemaining_ -= frameTime;
        if (subtitleRemaining_ <= 0)
            subtitleShown_ = false;
    }
    for (auto& slot : animSlots_) {
        // A period of 0 must be skipped, as the loop below would never end with it.
        if (slot->period > 0) {
            slot->time += frameTime;
            // Subtracting whole periods keeps the remainder, so the animation does not drift after
            // a long frame: period 0.5 and time 1.6 give 1.1, 0.6, then 0.1.
            while (slot->time >= slot->period)
                slot->time -= slot->period;
        }
    }
    inScene_ = true;
    return true;
}

// Without an open scene this returns before the unlock, since the lock is not held for it. The
// overlays come last, over everything the frame has drawn, and need the device's scene still open.
void CRenderDevice::EndScene() {
    if (!inScene_)
        return;
    DrawSubtitle();
    DrawConsole();
    ShowStats();
    // Cleared only after ShowStats, which prints these counters. The printed figures are taken
    // before the statistics text itself is drawn.
    drawCalls_ = indexedDrawCalls_ = triangles_ = quads_ = 0;
    inScene_ = false;
    gfx_->EndScene();
    sceneLock_.unlock();
}

// ---- fades and subtitles -----------------------------------------------------------------------------------------

void CRenderDevice::FadeFrom(uint32_t milliseconds, uint32_t argb, int textureIndex) {
    // Zero cancels a running fade of this direction only; a FadeTo in progress goes on.
    if (milliseconds == 0) {
        fadeFrom_ = false;
        return;
    }
    // The two directions share colour, duration, clock and texture, so starting one has to end the
    // other.
    fadeTo_ = false;
    fadeFrom_ = true;
    // The alpha byte is dropped because DrawFade ORs its own alpha into that place each frame.
    fadeColour_ = argb & 0x00FFFFFFu;
    fadeDuration_ = static_cast<float>(milliseconds / 1000.0);
    fadeElapsed_ = 0;
    fadeTexture_ = textureIndex > 0 ? textureIndex : 0;
}

// The counterpart of FadeFrom: the cover grows from clear to full and then stays full until a
// FadeTo with zero time or a new FadeFrom ends it.
void CRenderDevice::FadeTo(uint32_t milliseconds, uint32_t argb, int textureIndex) {
    if (milliseconds == 0) {
        fadeTo_ = false;
        return;
    }
    fadeFrom_ = false;
    fadeTo_ = true;
    fadeColour_ = argb & 0x00FFFFFFu;
    fadeDuration_ = static_cast<float>(milliseconds / 1000.0);
    fadeElapsed_ = 0;
    fadeTexture_ = textureIndex > 0 ? textureIndex : 0;
}

void CRenderDevice::DrawFade() {
    if (!fadeFrom_ && !fadeTo_)
        return;
    // The division is sound because both setters turn away a zero time before they raise their
    // flag. A quarter of the way through, 0.25 * 255 is cut to 63: FadeTo draws with alpha 63,
    // FadeFrom with 255 - 63 = 192.
    int alpha = static_cast<int>(fadeElapsed_ / fadeDuration_ * 255.0f);
    if (fadeFrom_) {
        alpha = 255 - alpha;
        // A fade from a colour ends itself here. This comes before the readiness test, so it also
        // ends while the device cannot draw.
        if (alpha <= 0) {
            alpha = 0;
            fadeFrom_ = false;
        }
    } else {
        alpha = std::clamp(alpha, 0, 255);
    }
    if (!IsReady())
        return;
    SetRenderMode(rendermode::Overlay, 0, -1);
    SetTexture(fadeTexture_, 0);
    DrawQuad2D(0, 0, static_cast<float>(GetWidth()), static_cast<float>(GetHeight()), 0, 0, 1, 1,
               fadeColour_ | static_cast<uint32_t>(alpha) << 24, 0);
}

// Switching off hides the current subtitle for good: switching on again does not bring it back,
// the next ShowSubtitle does.
void CRenderDevice::EnableSubtitles(bool on) {
    subtitlesEnabled_ = on;
    if (!on)
        subtitleShown_ = false;
}

// There is no queue: a new text replaces the one on screen and restarts its time, and zero
// milliseconds clears it at once. Calls made while subtitles are off are dropped, not kept for
// later.
void CRenderDevice::ShowSubtitle(const std::string& text, uint32_t milliseconds) {
    if (!subtitlesEnabled_)
        return;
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

void CRenderDevice::DrawSubtitle() {
    if (!subtitleShown_ || !systemFont_)
        return;
    float width, height;
    // Measured while the font is still at scale 1; the band then multiplies the height by sy, to
    // match the text drawn at that scale.
    systemFont_->MeasureText(subtitleText_, width, height, false);
    const float sx = static_cast<float>(GetWidth()) * LayoutX;
    const float sy = static_cast<float>(GetHeight()) * LayoutY;
    SetRenderMode(rendermode::Overlay, 0, -1);
    SetTexture(0, 0);
    DrawQuad2D(0, sy * 385.0f, sx * 640.0f, sy * height, 0, 0, 0, 0, SubtitleBand, 0);
    systemFont_->blendType = BlendColorAddAlpha;
    systemFont_->SetScale(sx, sy);
    systemFont_->DrawText(sx * 48.0f, sy * 385.0f, OverlayText, subtitleText_, TextDrawFlags::Left, 0);
    // The scale has to go back to 1, or the next frame's measuring would start from a scaled font.
    systemFont_->SetScale(1, 1);
    systemFont_->blendType = BlendNone;
}

// ---- console and statistics --------------------------------------------------------------------------------------

void CRenderDevice::DrawConsole() {
    app::CConsole* console = app::GetConsole();
    if (console == nullptr || !console->IsVisible() || !statsFont_)
        return;
    CBitmapFont& font = *statsFont_;
    // The console is laid out in real pixels, unlike the subtitle, so it does not grow with the
    // screen.
    font.SetScale(1, 1);
    const std::deque<std::string>& output = console->GetOutput();
    const size_t shown = std::min(output.size(), ConsoleShownLines);
    const float lineStep = font.lineSpacing;
    const float margin = 4.0f;
    // A margin above and below, one step per output line and the edit line. With 3 lines, a
    // spacing of 10 and a line height of 12 that is 8 + 30 + 12 = 50 pixels.
    const float bandHeight = margin * 2 + lineStep * static_cast<float>(shown) + font.LineHeight();
    SetRenderMode(rendermode::Overlay, 0, -1);
    SetTexture(0, 0);
    DrawQuad2D(0, 0, static_cast<float>(GetWidth()), bandHeight, 0, 0, 0, 0, ConsoleBack, 0);
    font.blendType = BlendAlphaBlend;
    float y = margin;
    // Shows the newest lines, oldest of them on top: with 40 lines the loop runs from 28 to 39. As
    // shown is at most the size, the subtraction cannot wrap.
    for (size_t i = output.size() - shown; i < output.size(); ++i) {
        font.DrawText(margin, y, ConsoleOutput, output[i], TextDrawFlags::Left, 0);
        y += lineStep;
    }
    const std::string& edit = console->GetEditLine();
    font.DrawText(margin, y, ConsoleInput, edit, TextDrawFlags::Left, 0);
    float cursorX, unusedHeight;
    // The width of the text left of the cursor places the underscore. The cursor is limited to the
    // length of the edit line.
    font.MeasureText(std::string_view(edit).substr(0, std::min(console->GetCursor(), edit.size())), cursorX,
                     unusedHeight, true);
    font.DrawText(margin + cursorX, y, ConsoleInput, "_", TextDrawFlags::Left, 0);
    font.blendType = BlendNone;
}

std::string CRenderDevice::StatsLines() const {
    char line[160];
    uint64_t availableKb = 0;
    platform::MemoryStatus memory;
    // If the memory status cannot be read, the line shows 0 kb.
    if (platform::ReadMemoryStatus(memory))
        availableKb = memory.availablePhysical / 1024;
    // snprintf cuts the text at the buffer's end instead of running over it. The closing newline
    // lets the extra statistics text start on a line of its own.
    std::snprintf(line, sizeof line, "fps:%06.2f [%06.2f]\ndp:%u dip:%u tris:%u quads:%u mem:%llukb\n",
                  static_cast<double>(instantFps_), static_cast<double>(averageFps_), drawCalls_, indexedDrawCalls_,
                  triangles_, quads_, static_cast<unsigned long long>(availableKb));
    return line;
}

void CRenderDevice::ShowStats() {
    if (showStats_ && statsFont_) {
        const std::string lines = StatsLines();
        CBitmapFont& font = *statsFont_;
        font.SetScale(1, 1);
        font.blendType = BlendAlphaBlend;
        font.DrawText(48, 36, OverlayText, lines, TextDrawFlags::Left, 0);
        if (!statsText_.empty())
            font.DrawTextAtLastPos(OverlayText, statsText_, TextDrawFlags::Left, 0);
        font.blendType = BlendNone;
    }
    // Cleared even with the statistics hidden, so text gathered for one frame does not pile up
    // over the next ones.
    statsText_.clear();
}

// ---- screenshots -------------------------------------------------------------------------------------------------

bool CRenderDevice::GetScreenshot(CQBitmap& bitmap) {
    // Without a live device the pointer stays null, and both cases end in the same error.
    gfx::Surface* back = Live() ? gfx_->GetBackBuffer() : nullptr;
    if (back == nullptr)
        return Fail("CRenderDevice::GetScreenshot(): GetBackBuffer() failed!");
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    if (!gfx_->ReadSurface(back, pixels, width, height))
        return Fail("CRenderDevice::GetScreenshot(): Access to image surface failed!");
    // The bitmap takes the viewport's size, but never more than the surface holds: a viewport larger than the
    // back buffer (a resize not yet applied) must not make the copy read past the pixels.
    const uint32_t w = std::min(static_cast<uint32_t>(GetWidth()), width);
    const uint32_t h = std::min(static_cast<uint32_t>(GetHeight()), height);
    if (!bitmap.CopyFromReadback(pixels, width, height, w, h))
        return Fail("CRenderDevice::GetScreenshot(): LockRect() failed!");
    return true;
}

// ---- built-in resources ------------------------------------------------------------------------------------------

int CRenderDevice::LoadBuiltinTexture(int resource, const char* name, gfx::Format format) {
    // A name that is already registered gives back its index, so repeated calls do not create a
    // second texture.
    if (int index = GetTextureIndex(name); index > 0)
        return index;
    std::span<const uint8_t> bytes = resources::FindBuiltinResource(resource);
    platform::ByteReader header(bytes);
    uint32_t height = 0, width = 0;
    // The tests read the header in sequence: the tag, 8 bytes skipped, then height before width,
    // as the DDS format has them. The size test comes first and also keeps the subtraction below
    // from wrapping.
    if (bytes.size() < gfx::DdsHeaderSize || !header.Tag("DDS ") || !header.Skip(8) || !header.U32(height) ||
        !header.U32(width) || !Live())
        return -1;
    // The pixel data must fill level 0 of the size the header claims; a shorter resource is refused, not read past.
    if (width == 0 || height == 0 || width > 4096 || height > 4096 ||
        bytes.size() - gfx::DdsHeaderSize < gfx::LevelBytes(format, width, height))
        return -1;
    // The slot is only chosen here and filled by RegisterTexture at the end. A failure in between
    // returns without registering anything, and the unique_ptr frees the texture.
    const size_t slot = FreeTextureSlot();
    std::unique_ptr<gfx::Texture> texture;
    if (!gfx_->CreateTexture(width, height, 1, 0, format, gfx::Pool::Managed, texture))
        return -1;
    gfx::LockedRect rect;
    if (!texture->LockRect(0, rect, 0))
        return -1;
    // The format comes from the caller, not from the header, so the two must agree. DXT5 stores 4
    // x 4 pixel blocks of 16 bytes: a 256 x 256 texture is 64 rows of 1024 bytes.
    const uint32_t rowBytes = gfx::RowPitch(format, width);
    const uint32_t rows = gfx::RowCount(format, height);
    // Copied row by row because the source rows are packed, while the locked texture may have a
    // wider pitch.
    for (uint32_t row = 0; row < rows; ++row)
        std::memcpy(static_cast<uint8_t*>(rect.bits) + static_cast<size_t>(row) * static_cast<size_t>(rect.pitch),
                    bytes.data() + gfx::DdsHeaderSize + static_cast<size_t>(row) * rowBytes, rowBytes);
    if (!texture->UnlockRect(0))
        return -1;
    return RegisterTexture(slot, std::move(texture), name, -1);
}

bool CRenderDevice::LoadBuiltinFont(std::unique_ptr<CBitmapFont>& font, int textureResource, int metricsResource,
                                    const char* name) {
    const int index = LoadBuiltinTexture(textureResource, name, gfx::Format::Dxt5);
    if (index < 0)
        return false;
    // An existing font keeps its object and metrics and only gets the new texture index, so
    // pointers to it stay valid when the resources are loaded again.
    if (font) {
        font->SetTextureIndex(index);
        return true;
    }
    std::span<const uint8_t> metrics = resources::FindBuiltinResource(metricsResource);
    font = std::make_unique<CBitmapFont>();
    if (!font->ParseMetrics(this, index, metrics.data(), metrics.size())) {
        core::LogPrintf(core::LogLevel::Error, "CRenderDevice: the built-in font %s cannot be read", name);
        // The overlays test the font pointer before they draw, so a dropped font makes them skip
        // their text.
        font.reset();
    }
    return true;
}

bool CRenderDevice::LoadSystemFont() {
    return LoadBuiltinFont(systemFont_, resources::kSystemFontTexture, resources::kSystemFontMetrics, "sysfontt");
}

bool CRenderDevice::LoadSystemTextures() {
    // Both loads run before the results are joined, so a missing first texture does not keep the
    // second from loading.
    const bool sheet = LoadBuiltinTexture(resources::kLoadingAnimation, "loadanim", gfx::Format::Dxt1) > 0;
    const bool spot =
        LoadBuiltinTexture(resources::kLightSpotTexture, resources::kLightSpotName, gfx::Format::Dxt5) > 0;
    return sheet && spot;
}

bool CRenderDevice::LoadSystemFont2() {
    return LoadBuiltinFont(statsFont_, resources::kStatisticsFontTexture, resources::kStatisticsFontMetrics,
                           "sysfontt2");
}

bool CRenderDevice::LoadSystemCursor() {
    return LoadBuiltinTexture(resources::kCursorTexture, resources::kCursorName, gfx::Format::A8R8G8B8) > 0;
}

// Nothing here is fatal: each failure is logged as a warning and the next resource is still tried.
void CRenderDevice::LoadBuiltinResources() {
    if (!LoadSystemFont())
        core::LogPrintf(core::LogLevel::Warning, "CRenderDevice: the system font is missing");
    if (!LoadSystemTextures())
        core::LogPrintf(core::LogLevel::Warning, "CRenderDevice: a built-in texture is missing");
    if (!LoadSystemFont2())
        core::LogPrintf(core::LogLevel::Warning, "CRenderDevice: the statistics font is missing");
    if (!LoadSystemCursor())
        core::LogPrintf(core::LogLevel::Warning, "CRenderDevice: the cursor is missing");
}

// ---- glyphs ------------------------------------------------------------------------------------------------------

void CRenderDevice::BeginGlyphs(int32_t textureIndex, uint32_t renderMode) {
    if (!IsReady())
        return;
    // Without mip filtering the glyphs are sampled from the texture's top level.
    SetStageState(0, gfx::StageState::MipFilter, static_cast<uint32_t>(gfx::TextureFilter::None));
    SetTexture(textureIndex, 0);
    SetRenderMode(renderMode, 0, -1);
    SetVertexShader(GlyphFvf);
    // Four corners as a fan make the triangles 0 1 2 and 0 2 3, so each quad must list its corners
    // in order around the outline.
    primitiveType_ = gfx::PrimitiveType::TriangleFan;
}

void CRenderDevice::DrawGlyphQuad(const FontVertex (&quad)[4]) {
    if (!IsReady())
        return;
    DrawPrimitiveUP(quad, sizeof(FontVertex), 2);
}

void CRenderDevice::EndGlyphs() {
    if (!IsReady())
        return;
    // The primitive type is device state that outlasts the glyphs: left as a fan, later draws that
    // expect a triangle list would come out wrong.
    primitiveType_ = gfx::PrimitiveType::TriangleList;
    SetTextureFiltering(true, 0);
}

} // namespace render
