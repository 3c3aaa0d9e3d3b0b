/*
 * Stores keyframes as one flat run of 32-bit words and moves a pair of indices, current and next,
 * over them. Advance uses up the elapsed time interval by interval and applies the repeat rule at
 * the end of the list, while Seek finds the pair for an absolute time by bisection. Both normally
 * leave elapsed measured from the current sample and return it divided by the length of the
 * interval. The play direction decides where PlaceAtStart puts the pair, so it has to be set
 * before a reset.
 */
#include "sim/sampletrack.h"

#include <bit>
#include <cmath>
#include <utility>

namespace sim {

bool RepeatTypeFromWord(std::string_view word, RepeatType& type) {
    if (word == "none")
        type = RepeatType::None;
    else if (word == "loop")
        type = RepeatType::Loop;
    else if (word == "cycle")
        type = RepeatType::Cycle;
    else
        return false;
    return true;
}

bool PlayDirFromWord(std::string_view word, bool& backward) {
    if (word != "fwd" && word != "bwd")
        return false;
    backward = word == "bwd";
    return true;
}

CSampleList* CSampleList::Create(int valueCount, size_t reserve) {
    auto* list = new CSampleList(valueCount);
    // A sample takes one word for its time plus its values: 10 samples of three values reserve 40
    // words.
    list->words_.reserve(reserve * static_cast<size_t>(list->stride_));
    return list;
}

void CSampleList::Release() {
    if (--refCount_ == 0)
        delete this;
}

float CSampleList::Time(size_t i) const {
    return std::bit_cast<float>(words_[i * stride_]);
}

float CSampleList::Value(size_t i, int k) const {
    return std::bit_cast<float>(Word(i, k));
}

void CSampleList::Append(float time, std::span<const float> values) {
    words_.push_back(std::bit_cast<uint32_t>(time));
    // Missing values become 0 and surplus ones are dropped, so the sample fills exactly stride_
    // words. Count and all index arithmetic depend on that.
    for (int k = 0; k < stride_ - 1; ++k)
        words_.push_back(static_cast<size_t>(k) < values.size() ? std::bit_cast<uint32_t>(values[k]) : 0u);
}

void CSampleList::AppendWord(float time, uint32_t word) {
    words_.push_back(std::bit_cast<uint32_t>(time));
    words_.push_back(word);
    for (int k = 1; k < stride_ - 1; ++k)
        words_.push_back(0);
}

SampleListPtr ShareSampleList(CSampleList* list) {
    if (list != nullptr)
        list->AddRef();
    return SampleListPtr(list);
}

bool CSampleTrack::HasPair() const {
    const int32_t n = Count();
    return current >= 0 && current < n && next >= 0 && next < n;
}

float CSampleTrack::Interval() const {
    // Absolute, because the times fall from current to next when playing backward.
    return std::fabs(samples->Time(next) - samples->Time(current));
}

void CSampleTrack::PlaceAtStart() {
    const int32_t n = Count();
    if (backward) {
        current = n - 1;
        // With a single sample this gives -1, which HasPair rejects.
        next = n - 2;
    } else {
        current = 0;
        next = 1;
    }
}

void CSampleTrack::Reset() {
    elapsed = 0;
    finished = 0;
    if (samples)
        PlaceAtStart();
}

// The time of one pass over every interval; only asked for when a single advance has gone round twice.
float CSampleTrack::PassLength() const {
    float length = 0;
    for (size_t i = 1; i < samples->Count(); ++i)
        length += std::fabs(samples->Time(i) - samples->Time(i - 1));
    return length;
}

float CSampleTrack::Advance(float dt) {
    // A finished track stays where it stopped. The weight is 1 forward, showing the last sample,
    // and 0 backward, showing sample 0.
    if (repeatType == RepeatType::None && finished != 0) {
        finished = 2;
        return backward ? 0.0f : 1.0f;
    }
    const int32_t n = Count();
    if (n < 2)
        return 0.0f;
    if (!HasPair()) {
        PlaceAtStart();
        elapsed = 0;
    }

    elapsed += dt * timeScale;
    // A NaN would end the loop at once, pass into the weight and stay in elapsed for later frames.
    if (std::isnan(elapsed))
        elapsed = 0;
    int32_t end = backward ? 0 : n - 1;
    float h = Interval();
    // A frame normally crosses a few intervals. One that goes round twice (a huge frame time, or samples that
    // share one time, so that a pass takes no time at all) is cut down to less than one period; should rounding
    // still leave it going round, the track stops in the interval it has reached.
    int32_t steps = 0;
    bool reduced = false;
    // Looping over times 0, 1 and 3 with 3.5 s elapsed: 1 s is taken off, then 2 s, the pair
    // returns to the start, and the remaining 0.5 s gives weight 0.5.
    while (h < elapsed) {
        elapsed -= h;
        const int32_t step = backward ? -1 : 1;
        current += step;
        next += step;
        if (current == end) {
            if (repeatType == RepeatType::Loop) {
                PlaceAtStart();
            } else if (repeatType == RepeatType::Cycle) {
                if (!backward) {
                    current = n - 1;
                    next = n - 2;
                    end = 0;
                } else {
                    current = 0;
                    next = 1;
                    end = n - 1;
                }
                backward = !backward;
            } else {
                finished = 1;
                // The step has just moved next past the list, so the pair goes back to the last
                // interval, where weight 1 shows the last sample.
                if (!backward) {
                    --current;
                    --next;
                    return 1.0f;
                }
                current = 0;
                next = 1;
                return 0.0f;
            }
        }
        h = Interval();
        if (++steps < 2 * (n - 1))
            continue;
        if (reduced) {
            elapsed = h;
            break;
        }
        reduced = true;
        steps = 0;
        const float pass = PassLength();
        // A cycle repeats only after going there and back. With a pass of 3 s, its period is 6 s
        // and 20 s elapsed are cut to 2 s.
        const float period = repeatType == RepeatType::Cycle ? 2 * pass : pass;
        if (!(period > 0)) {
            // No duration: the track stays on its first sample.
            PlaceAtStart();
            elapsed = 0;
            return 0.0f;
        }
        elapsed = std::fmod(elapsed, period);
        // The remainder of an infinite elapsed time is NaN.
        if (!std::isfinite(elapsed))
            elapsed = 0;
    }
    return h > 0 ? elapsed / h : 0.0f;
}

void CSampleTrack::SetPlayDir(bool toBackward) {
    if (backward == toBackward)
        return;
    backward = toBackward;
    if (Count() < 2)
        return;
    if (finished != 0 || !HasPair()) {
        Reset();
        return;
    }
    std::swap(current, next);
    // What was left of the interval is now what has been played: 0.5 s into a 2 s interval becomes
    // 1.5 s from the other side, which is the same point.
    elapsed = Interval() - elapsed;
}

float CSampleTrack::Seek(float time) {
    const int32_t n = Count();
    if (n == 0)
        return 0.0f;
    elapsed = time;
    const float last = samples->Time(static_cast<size_t>(n - 1));
    if (repeatType == RepeatType::Cycle && time > last && last > 0) {
        // Folded as a back-and-forth play: k passes of length `last` lie behind, and an odd k runs backward.
        const double k = std::ceil(static_cast<double>(time) / last) - 1;
        // With last = 4, a time of 10 gives k = 2 and 2 s forward; a time of 7 gives k = 1 and 3
        // s, folded to 1 s.
        time = static_cast<float>(time - k * last);
        if (std::fmod(k, 2.0) == 1.0)
            time = last - time;
    }
    int32_t lo = 0;
    int32_t hi = n - 1;
    // One or two samples need no search. With one, both indices are 0, so the interval and the
    // weight are 0.
    if (hi <= 1) {
        current = 0;
        next = hi;
    } else {
        while (hi - lo > 1) {
            const int32_t mid = (lo + hi) / 2;
            // Reading mid + 1 stays inside the list because mid is below hi. For times 0, 1, 3 and
            // 6, a seek to 2 stops here at once with the pair 1 and 2 and a weight of 0.5.
            if (samples->Time(mid) <= time && time <= samples->Time(mid + 1)) {
                lo = mid;
                hi = mid + 1;
                break;
            }
            if (time > samples->Time(mid))
                lo = mid;
            else
                hi = mid;
        }
        current = lo;
        next = hi;
    }
    // Not clamped: a time before the first sample makes elapsed negative, and one after the last
    // can give a weight above 1.
    elapsed = time - samples->Time(current);
    const float h = Interval();
    return h > 0 ? elapsed / h : 0.0f;
}

} // namespace sim
