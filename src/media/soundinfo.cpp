// The sound manager's two diagnostic overlays, drawn with the render device's system font.
#include <string>

#include "media/soundmgr.h"
#include "render/bitmapfont.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/services.h"

namespace media {
namespace {

constexpr uint32_t kInfoColour = 0xffcfcfcfu;
constexpr uint32_t kQueuedColour = 0xff7f7f7fu;

} // namespace

void CSoundManager2::DrawSoundInfo() {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr || device->Builtins().SystemFont() == nullptr)
        return;
    if (showStreamInfo)
        DrawStreamInfo();
    // The two overlays have separate switches, so the stream overlay can be drawn while this one
    // is off.
    if (!showInfo)
        return;
    render::CBitmapFont& font = *device->Builtins().SystemFont();
    int owned = 0, normal = 0, playing = 0;
    for (SoundVoice& voice : voices_) {
        // Owner and buffer are counted apart, because a voice can have an owner while its buffer
        // is still null: AssignVoices sets the owner, StartVoice makes the buffer.
        owned += voice.owner != 0;
        if (voice.buffer) {
            normal += voice.buffer->GetMode3D() == platform::audio::Mode3D::Normal;
            playing += voice.buffer->IsPlaying();
        }
    }
    // Gives playing/total, for example 2/40 when two of forty buffers play; a null buffer counts
    // only in the total.
    auto count = [](const std::vector<std::unique_ptr<platform::audio::SoundBuffer>>& buffers) {
        int n = 0;
        for (const auto& buffer : buffers)
            n += buffer && buffer->IsPlaying();
        return std::to_string(n) + "/" + std::to_string(buffers.size());
    };
    const std::string text = "3D Soundbuffer: " + std::to_string(owned) + "/" + std::to_string(normal) + "/" +
                             std::to_string(playing) + "/" + std::to_string(voices_.size()) +
                             "\nSoundbuffer 2D: " + count(sfxBuffers_) + "\nSoundbuffer Sys: " + count(sysBuffers_);
    // The system font is shared, so its blend type is put back afterwards; the scale is reset to
    // 1, 1 instead of to a saved value.
    const uint32_t blend = font.blendType;
    font.blendType = render::BlendColorAddAlpha;
    font.SetScale(0.75f, 0.5f);
    font.DrawText(600, 100, kInfoColour, text, 0, 0);
    font.SetScale(1, 1);
    font.blendType = blend;
}

// Relies on DrawSoundInfo having checked the device and the system font; both are used here
// without a test.
void CSoundManager2::DrawStreamInfo() {
    render::CRenderDevice* device = render::GetRenderDevice();
    render::CBitmapFont& font = *device->Builtins().SystemFont();
    const uint32_t blend = font.blendType;
    font.blendType = render::BlendColorAddAlpha;
    font.SetScale(0.75f, 0.5f);
    const float width = static_cast<float>(device->GetWidth());
    for (size_t i = 0; i < streams_.size(); ++i) {
        const SoundStream& s = *streams_[i];
        // Channels are centred on the quarter points of the screen: at a width of 1024, channel 0
        // sits at 256 and channel 1 at 512.
        const float x = static_cast<float>(i + 1) * width * 0.25f;
        float y = 50;
        // Each call moves y down one line, so the order of the calls is the layout.
        auto line = [&](const std::string& text, uint32_t colour) {
            font.DrawText(x, y, colour, text, render::TextDrawFlags::XCentred, 0);
            y += font.LineHeight();
        };
        // Volumes are hundredths of a decibel: -1200 shows as -12dB.
        line("Stream " + std::string(1, static_cast<char>('0' + i)) + ": " + std::to_string(s.Volume() / 100) + "dB",
             kInfoColour);
        if (const StreamEntry* entry = s.Current()) {
            // The share already played: 750 remaining of 1000 gives 25. An entry of length 0
            // counts as finished, which also avoids the division by zero.
            const int percent =
                entry->Length() == 0
                    ? 100
                    : static_cast<int>(100.0 - static_cast<double>(entry->Remaining()) / entry->Length() * 100.0);
            line(music_.bank.entries[entry->Index()].name + " " + std::to_string(percent) + "%", kInfoColour);
        }
        for (const StreamEntry* queued : s.Queued())
            line(music_.bank.entries[queued->Index()].name, kQueuedColour);
    }
    font.SetScale(1, 1);
    font.blendType = blend;
}

} // namespace media
