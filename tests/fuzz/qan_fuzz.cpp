// The QAN reader on arbitrary bytes, as object animations and as splines: animation files arrive inside
// downloaded packs. A file is either refused whole, with an error text, or every name it gives stays inside its
// set and every list it gives can be played: one advance of a track on each list, under every repeat rule and in
// both directions, returns with a pair inside the list, however its times are spaced.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/qanfile.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void Play(sim::CSampleList* list, int valueCount) {
    if (list == nullptr) {
        return;
    }
    Check(list->ValueCount() == valueCount);
    for (const sim::RepeatType type : {sim::RepeatType::None, sim::RepeatType::Loop, sim::RepeatType::Cycle}) {
        for (const bool backward : {false, true}) {
            for (const float dt : {0.0f, 0.04f, 1e30f}) {
                sim::CSampleTrack track(list);
                track.repeatType = type;
                track.backward = backward;
                track.Reset();
                if (track.Count() < 2) {
                    continue;
                }
                track.Advance(dt);
                Check(track.HasPair());
                list->Value(static_cast<size_t>(track.current), 0);
                list->Value(static_cast<size_t>(track.next), valueCount - 1);
                track.SetPlayDir(!backward);
                track.Seek(list->Time(list->Count() - 1) * 1.5f);
                Check(track.HasPair());
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const bool splines : {false, true}) {
        sim::QanFile file;
        std::string error;
        if (!sim::ParseQan({data, size}, splines, file, error)) {
            Check(file.blocks.empty() && file.setName.empty() && !error.empty());
            continue;
        }
        Check(sim::IsPlainObjectName(file.setName) && !file.blocks.empty());
        for (sim::QanBlock& block : file.blocks) {
            Check(!splines || sim::IsPlainObjectName(block.target));
            Play(block.position.get(), 3);
            Play(block.rotation.get(), 4);
            Play(block.scale.get(), 1);
            Play(block.visibility.get(), 1);
        }
    }
    return 0;
}
