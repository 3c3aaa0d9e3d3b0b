#pragma once
// Keyframe samples and the cursor that plays them, shared by every keyframe animation of the engine: the object
// animation, spline and effect controllers, and the menus' colour animations. Nothing here knows what a sample
// means; the owner of a track reads the current and next samples and blends its own values with the weight
// that Advance returns.
//
// CSampleList: a reference-counted array of samples of one layout (a time in seconds, then one, three or four
// 32-bit values), shared by the template that filled it and every track made from it. Samples are kept in the
// order they were added; times are expected to ascend (Seek relies on it, Advance does not). Tracks address
// samples by index, so a list may grow while tracks play it.
//
// CSampleTrack: one player's cursor over a list, with a repeat rule (none, loop, cycle), a direction and a time
// scale. Its fields are public: owners read current, next, elapsed, finished and backward, and write repeatType
// and timeScale directly.
//
// Game thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace sim {

enum class RepeatType : int32_t { None = 0, Loop = 1, Cycle = 2 };

// The controllers' script words: "none", "loop" or "cycle" for a repeat rule, "fwd" or "bwd" for a direction
// (backward true for "bwd"). False, leaving the value as it was, for any other word.
bool RepeatTypeFromWord(std::string_view word, RepeatType& type);
bool PlayDirFromWord(std::string_view word, bool& backward);

class CSampleList {
public:
    // A new empty list holding one reference, for its creator. valueCount is 1, 3 or 4; room is reserved for
    // `reserve` samples.
    static CSampleList* Create(int valueCount, size_t reserve = 0);

    CSampleList(const CSampleList&) = delete;
    CSampleList& operator=(const CSampleList&) = delete;

    void AddRef() { ++refCount_; }
    // Drops one reference; the last one frees the list.
    void Release();
    int32_t RefCount() const { return refCount_; }

    int ValueCount() const { return stride_ - 1; }
    size_t Count() const { return words_.size() / static_cast<size_t>(stride_); }
    float Time(size_t i) const;
    // Value k (0-based, after the time) as a float, or as the raw 32-bit word (booleans, packed colours).
    float Value(size_t i, int k) const;
    uint32_t Word(size_t i, int k) const { return words_[i * stride_ + 1 + k]; }

    // Appends one sample; values beyond what is given stay 0.
    void Append(float time, std::span<const float> values);
    void AppendWord(float time, uint32_t word);
    // Removes every sample; the list and its holders stay.
    void Clear() { words_.clear(); }

private:
    explicit CSampleList(int valueCount) : stride_(valueCount + 1) {}
    ~CSampleList() = default;

    std::vector<uint32_t> words_;
    int stride_;
    int32_t refCount_ = 1;
};

// Owns one reference to a list.
struct SampleListReleaser {
    void operator()(CSampleList* list) const { list->Release(); }
};
using SampleListPtr = std::unique_ptr<CSampleList, SampleListReleaser>;

// Takes one more reference to the list (none for null).
SampleListPtr ShareSampleList(CSampleList* list);

class CSampleTrack {
public:
    CSampleTrack() = default;
    // Takes a reference to the list.
    explicit CSampleTrack(CSampleList* list) : samples(ShareSampleList(list)) {}

    // Back to the first sample of the play direction: elapsed and finished 0. Repeat type, time scale and
    // direction stay.
    void Reset();
    // Plays dt seconds (times the time scale) and returns the weight w of the next sample: the owner shows
    // v[current] + w * (v[next] - v[current]). The caller makes sure the list holds at least two samples.
    // Samples that share a time make an interval of no length, which a frame passes through (a step); a track
    // whose samples all share one time has no duration and stays on its first sample. Any frame time returns.
    float Advance(float dt);
    // Reverses smoothly: the played value carries on from where it was. A track that had already finished
    // restarts at the end it now plays away from.
    void SetPlayDir(bool backward);
    // Places the track at an absolute time (folded back and forth for a cycling track) and returns the weight;
    // leaves current below next whatever the direction.
    float Seek(float time);

    int32_t Count() const { return samples ? static_cast<int32_t>(samples->Count()) : 0; }
    // Whether current and next both index samples of the list (a list emptied and refilled by its owner may
    // leave a track's pair behind).
    bool HasPair() const;

    SampleListPtr samples;
    float elapsed = 0;   // seconds played from the current sample within the current interval
    float timeScale = 1; // setters store its absolute value
    int32_t current = 0; // the sample played from
    int32_t next = 1;    // the sample played toward
    RepeatType repeatType = RepeatType::Loop;
    int32_t finished = 0; // 1: the end was reached during the last advance; 2: advanced while finished
    bool backward = false;

private:
    float Interval() const;
    void PlaceAtStart();
    float PassLength() const;
};

} // namespace sim
