// The video decoder's work per call, on the demo's intro (clip 0) and on two crafted clips of the fuzz corpus (11 KB
// and 9 KB, 16 x 16, 4 frames) whose streams announce pictures of 8190 x 8190, the second through a damaged header
// (clips 1 and 2): opening a clip, and one frame as the player asks for it (decode, copy into the texture's buffer,
// step on; at the end the clip goes back to its first frame, as a looping clip does). A clip that is refused as it
// opens has no frame times.
// Besides the mean, each benchmark reports the slowest single call ("worst_ms"): a call is made within one game
// frame, so the slowest call is what a player sees as a stall.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/videodecoder.h"

namespace {

std::vector<uint8_t> ReadClip(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<uint8_t>& Clip(int which) {
    static const std::vector<uint8_t> clips[] = {ReadClip(DEMO_INTRO), ReadClip(CRAFTED_CLIP), ReadClip(DAMAGED_CLIP)};
    return clips[which];
}

std::unique_ptr<platform::video::VideoDecoder> Open(const std::vector<uint8_t>& bytes, std::string& error) {
    auto decoder = platform::video::CreateFFmpegDecoder();
    platform::video::OpenOptions options;
    if (!decoder->Open(std::make_unique<platform::video::MemorySource>(bytes), options, error))
        return nullptr;
    return decoder;
}

class Worst {
public:
    void Start() { start_ = std::chrono::steady_clock::now(); }
    void Stop() {
        worst_ = std::max(worst_,
                          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count());
    }
    void Report(benchmark::State& state) const { state.counters["worst_ms"] = worst_; }

private:
    std::chrono::steady_clock::time_point start_;
    double worst_ = 0;
};

void BM_OpenClip(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Clip(static_cast<int>(state.range(0)));
    if (bytes.empty()) {
        state.SkipWithError("the clip is missing");
        return;
    }
    Worst worst;
    for (auto _ : state) {
        std::string error;
        worst.Start();
        auto decoder = Open(bytes, error);
        worst.Stop();
        benchmark::DoNotOptimize(decoder.get());
        state.PauseTiming();
        decoder.reset();
        state.ResumeTiming();
    }
    worst.Report(state);
}

void BM_PlayFrame(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Clip(static_cast<int>(state.range(0)));
    std::string error;
    auto decoder = Open(bytes, error);
    if (!decoder) {
        state.SkipWithError(("the clip does not open: " + error).c_str());
        return;
    }
    std::vector<uint8_t> pixels(size_t(decoder->Width()) * decoder->Height() * 4);
    std::vector<int16_t> sound;
    Worst worst;
    for (auto _ : state) {
        worst.Start();
        if (decoder->CurrentFrame() > decoder->FrameCount())
            decoder->Goto(1);
        if (decoder->DecodeFrame())
            decoder->CopyToBuffer(pixels.data(), decoder->Width() * 4, decoder->Width(), decoder->Height());
        decoder->NextFrame();
        decoder->TakeSound(sound);
        worst.Stop();
    }
    worst.Report(state);
}

} // namespace

BENCHMARK(BM_OpenClip)->ArgName("clip")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayFrame)->ArgName("clip")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
