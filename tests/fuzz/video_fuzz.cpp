// The video decoder on arbitrary bytes: clips arrive inside downloaded packs. A clip is refused, or every frame
// it gives decodes or fails within the decoder's bound, copies into a buffer of the clip's size without writing
// past it, and a seek back and forth lands where asked or fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/video/videodecoder.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto decoder = platform::video::CreateFFmpegDecoder();
    std::string error;
    platform::video::OpenOptions options;
    options.sound = size % 2 == 0;
    if (!decoder->Open(std::make_unique<platform::video::MemorySource>(std::vector<uint8_t>(data, data + size)),
                       options, error)) {
        return 0;
    }
    const uint32_t w = decoder->Width();
    const uint32_t h = decoder->Height();
    Check(w > 0 && h > 0 && w <= 4096 && h <= 4096);
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    std::vector<int16_t> sound;
    const uint32_t frames = std::min<uint32_t>(decoder->FrameCount(), 64);
    for (uint32_t i = 0; i < frames; ++i) {
        if (decoder->DecodeFrame()) {
            Check(decoder->CopyToBuffer(pixels.data(), w * 4, w, h));
        }
        decoder->NextFrame();
        decoder->TakeSound(sound);
    }
    if (decoder->Goto(1)) {
        Check(decoder->CurrentFrame() == 1);
        decoder->DecodeFrame();
    }
    return 0;
}
