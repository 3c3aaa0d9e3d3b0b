// Sample lists and tracks: the cursor over shared keyframes under every repeat rule and direction, turning,
// seeking, sharing, and tracks that must return whatever their samples hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "sim/sampletrack.h"

namespace {

using sim::CSampleList;
using sim::CSampleTrack;
using sim::RepeatType;
using sim::SampleListPtr;

// One-value samples (time, value); the list is handed to the caller with its one reference.
SampleListPtr MakeList(const std::vector<std::pair<float, float>>& samples) {
    SampleListPtr list(CSampleList::Create(1));
    for (const auto& [time, value] : samples) {
        const float v[1] = {value};
        list->Append(time, v);
    }
    return list;
}

// The value the owner of the track shows after an advance with weight w.
float Shown(const CSampleTrack& t, float w) {
    const float a = t.samples->Value(t.current, 0);
    const float b = t.samples->Value(t.next, 0);
    return a + w * (b - a);
}

CSampleTrack Track(CSampleList* list, RepeatType type, bool backward) {
    CSampleTrack t(list);
    t.repeatType = type;
    t.backward = backward;
    t.Reset();
    return t;
}

TEST(SampleTrack, PlaysEveryRepeatRuleInBothDirectionsInSeconds) {
    // Values are ten times the sample times, so the shown value is ten times the played time.
    SampleListPtr list = MakeList({{0, 0}, {1, 10}, {3, 30}});
    struct Case {
        RepeatType type;
        bool backward;
        std::vector<float> steps; // frame times in seconds
        float shown;
        bool backwardAfter;
        int32_t finished;
    } cases[] = {
        {RepeatType::Loop, false, {0.5f}, 5, false, 0},
        {RepeatType::Loop, false, {1.5f}, 15, false, 0},
        {RepeatType::Loop, false, {3.5f}, 5, false, 0}, // no time passes from the last sample to the first
        {RepeatType::Loop, false, {2, 2}, 10, false, 0},
        {RepeatType::Loop, false, {0.25f, 0.25f, 0.25f, 0.25f}, 10, false, 0},
        {RepeatType::Loop, true, {0.5f}, 25, true, 0},
        {RepeatType::Loop, true, {3.5f}, 25, true, 0},
        {RepeatType::Cycle, false, {3.5f}, 25, true, 0}, // turned at the end and on the way back
        {RepeatType::Cycle, false, {6.5f}, 5, false, 0},
        {RepeatType::Cycle, false, {2, 2, 2}, 0, true, 0}, // back at the start, still in the last interval
        {RepeatType::Cycle, true, {3.5f}, 5, false, 0},
        {RepeatType::None, false, {2.5f}, 25, false, 0},
        {RepeatType::None, false, {3.5f}, 30, false, 1},
        {RepeatType::None, false, {3.5f, 1}, 30, false, 2},
        {RepeatType::None, true, {3.5f}, 0, true, 1},
        {RepeatType::None, true, {1, 1, 1, 1}, 0, true, 1},
        {RepeatType::None, true, {3.5f, 1}, 0, true, 2},
    };
    for (const Case& c : cases) {
        CSampleTrack t = Track(list.get(), c.type, c.backward);
        float w = 0;
        for (float dt : c.steps)
            w = t.Advance(dt);
        const std::string name = "type " + std::to_string(static_cast<int>(c.type)) + (c.backward ? " bwd" : " fwd") +
                                 " after " + std::to_string(c.steps.size()) + " steps";
        EXPECT_NEAR(Shown(t, w), c.shown, 1e-4f) << name;
        EXPECT_EQ(t.backward, c.backwardAfter) << name;
        EXPECT_EQ(t.finished, c.finished) << name;
    }
}

TEST(SampleTrack, TwoSamplesStepAsTheirRulesSay) {
    SampleListPtr list = MakeList({{0, 0}, {1, 1}});
    CSampleTrack loop = Track(list.get(), RepeatType::Loop, false);
    EXPECT_FLOAT_EQ(loop.Advance(0.4f), 0.4f);
    EXPECT_FLOAT_EQ(loop.Advance(0.4f), 0.8f);
    EXPECT_NEAR(loop.Advance(0.4f), 0.2f, 1e-6f);
    EXPECT_EQ(loop.current, 0);
    EXPECT_EQ(loop.next, 1);

    CSampleTrack cycle = Track(list.get(), RepeatType::Cycle, false);
    const float w = cycle.Advance(1.2f);
    EXPECT_TRUE(cycle.backward);
    EXPECT_EQ(cycle.current, 1);
    EXPECT_EQ(cycle.next, 0);
    EXPECT_NEAR(w, 0.2f, 1e-6f);
    EXPECT_NEAR(Shown(cycle, w), 0.8f, 1e-6f);

    CSampleTrack none = Track(list.get(), RepeatType::None, false);
    EXPECT_EQ(none.Advance(1.2f), 1.0f);
    EXPECT_EQ(none.finished, 1);
    EXPECT_EQ(none.current, 0);
    EXPECT_EQ(none.next, 1);
    EXPECT_NEAR(none.elapsed, 0.2f, 1e-6f);
    EXPECT_EQ(none.Advance(5), 1.0f);
    EXPECT_EQ(none.finished, 2);
    EXPECT_NEAR(none.elapsed, 0.2f, 1e-6f);

    // An elapsed time exactly the interval's length stays in the interval with weight 1.
    CSampleTrack exact = Track(list.get(), RepeatType::Loop, false);
    EXPECT_EQ(exact.Advance(1.0f), 1.0f);
    EXPECT_EQ(exact.current, 0);
}

TEST(SampleTrack, TurningKeepsTheShownValueAndRestartsAFinishedTrack) {
    SampleListPtr list = MakeList({{0, 0}, {1, 10}, {3, 30}});
    CSampleTrack t = Track(list.get(), RepeatType::Loop, false);
    const float before = Shown(t, t.Advance(0.5f));
    t.SetPlayDir(true);
    EXPECT_EQ(t.current, 1);
    EXPECT_EQ(t.next, 0);
    EXPECT_FLOAT_EQ(t.elapsed, 0.5f);
    EXPECT_FLOAT_EQ(Shown(t, t.elapsed / 1.0f), before);
    EXPECT_NEAR(Shown(t, t.Advance(0.25f)), 2.5f, 1e-5f);
    t.SetPlayDir(true); // the same direction: nothing
    EXPECT_EQ(t.current, 1);

    CSampleTrack ended = Track(list.get(), RepeatType::None, false);
    ended.Advance(10);
    ASSERT_EQ(ended.finished, 1);
    ended.SetPlayDir(true);
    EXPECT_EQ(ended.finished, 0);
    EXPECT_EQ(ended.current, 2);
    EXPECT_EQ(ended.next, 1);
    EXPECT_EQ(ended.elapsed, 0);
}

TEST(SampleTrack, SeekPlacesThePairInAscendingOrderAndFoldsACycle) {
    SampleListPtr list = MakeList({{0, 0}, {1, 10}, {2, 20}, {4, 40}});
    CSampleTrack t = Track(list.get(), RepeatType::Cycle, true);
    float w = t.Seek(5); // one pass behind, played back: 3
    EXPECT_EQ(t.current, 2);
    EXPECT_EQ(t.next, 3);
    EXPECT_NEAR(Shown(t, w), 30, 1e-4f);
    EXPECT_TRUE(t.backward); // direction, finished and repeat type stay

    w = t.Seek(9); // two passes behind: 1
    EXPECT_NEAR(Shown(t, w), 10, 1e-4f);
    w = t.Seek(1.5f);
    EXPECT_EQ(t.current, 1);
    EXPECT_EQ(t.next, 2);
    EXPECT_NEAR(w, 0.5f, 1e-6f);

    // Beyond the end of a looping track the last interval extends.
    CSampleTrack loop = Track(list.get(), RepeatType::Loop, false);
    w = loop.Seek(5);
    EXPECT_EQ(loop.current, 2);
    EXPECT_EQ(loop.next, 3);
    EXPECT_NEAR(Shown(loop, w), 50, 1e-4f);

    SampleListPtr single = MakeList({{2, 7}});
    CSampleTrack one(single.get());
    EXPECT_EQ(one.Seek(3), 0.0f);
    EXPECT_EQ(one.current, 0);
    EXPECT_EQ(one.next, 0);
    CSampleTrack empty;
    EXPECT_EQ(empty.Seek(3), 0.0f);
}

TEST(SampleTrack, AListIsSharedByItsHoldersAndFreedWithTheLast) {
    CSampleList* list = CSampleList::Create(3);
    EXPECT_EQ(list->RefCount(), 1);
    {
        CSampleTrack a(list);
        CSampleTrack b(list);
        EXPECT_EQ(list->RefCount(), 3);
        const float v[3] = {1, 2, 3};
        list->Append(0, v);
        list->Append(2, v);
        EXPECT_EQ(a.Count(), 2);
        EXPECT_EQ(b.Count(), 2);
        EXPECT_FLOAT_EQ(b.samples->Value(1, 2), 3);
        EXPECT_FLOAT_EQ(a.Advance(1), 0.5f);
    }
    EXPECT_EQ(list->RefCount(), 1);
    list->Release(); // the last holder: ASan reports a leak or a double free otherwise
}

// Samples with equal times make intervals of no length: an advance still returns, and a track that takes no time
// at all shows its first sample.
TEST(SampleTrack, TracksWithoutDurationReturnAndStayOnTheirFirstSample) {
    SampleListPtr flat = MakeList({{1, 5}, {1, 6}, {1, 7}});
    for (RepeatType type : {RepeatType::Loop, RepeatType::Cycle}) {
        for (bool backward : {false, true}) {
            CSampleTrack t = Track(flat.get(), type, backward);
            for (int i = 0; i < 3; ++i) {
                const float w = t.Advance(0.1f);
                EXPECT_EQ(w, 0.0f);
                EXPECT_EQ(Shown(t, w), backward ? 7 : 5);
            }
        }
    }
    CSampleTrack none = Track(flat.get(), RepeatType::None, false);
    EXPECT_EQ(none.Advance(0.1f), 1.0f);
    EXPECT_EQ(none.finished, 1);

    // A step key: two samples share a time; the value jumps there instead of blending.
    SampleListPtr step = MakeList({{0, 0}, {1, 0}, {1, 10}, {2, 10}});
    CSampleTrack t = Track(step.get(), RepeatType::Loop, false);
    EXPECT_NEAR(Shown(t, t.Advance(0.99f)), 0, 1e-6f);
    EXPECT_NEAR(Shown(t, t.Advance(0.02f)), 10, 1e-6f);
    // A zero frame at the very start of a zero-length interval shows its current sample.
    CSampleTrack start = Track(step.get(), RepeatType::Loop, false);
    start.Advance(0.5f);
    start.current = 1;
    start.next = 2;
    start.elapsed = 0;
    const float w = start.Advance(0);
    EXPECT_TRUE(std::isfinite(w));
}

TEST(SampleTrack, HugeFrameTimesEndInsideTheTrack) {
    SampleListPtr list = MakeList({{0, 0}, {1, 10}, {3, 30}});
    const float inf = std::numeric_limits<float>::infinity();
    for (RepeatType type : {RepeatType::Loop, RepeatType::Cycle, RepeatType::None}) {
        for (float dt : {1e6f + 0.5f, 3e30f, inf}) {
            CSampleTrack t = Track(list.get(), type, false);
            const float w = t.Advance(dt);
            EXPECT_TRUE(t.HasPair());
            EXPECT_GE(w, 0.0f);
            EXPECT_LE(w, 1.0f);
        }
    }
    // Going round many times keeps the place in the pass.
    CSampleTrack t = Track(list.get(), RepeatType::Loop, false);
    EXPECT_NEAR(Shown(t, t.Advance(3000.5f)), 5, 1e-2f);
    CSampleTrack c = Track(list.get(), RepeatType::Cycle, false);
    EXPECT_NEAR(Shown(c, c.Advance(6003.5f)), 25, 1e-2f);
    EXPECT_TRUE(c.backward);
}

TEST(SampleTrack, APairLeftBehindByAnEmptiedListStartsAgain) {
    SampleListPtr list = MakeList({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    CSampleTrack t = Track(list.get(), RepeatType::Loop, false);
    t.Advance(3.5f);
    ASSERT_EQ(t.current, 3);
    list->Clear();
    const float v[1] = {0};
    list->Append(0, v);
    list->Append(1, v);
    EXPECT_FALSE(t.HasPair());
    const float w = t.Advance(0.25f);
    EXPECT_TRUE(t.HasPair());
    EXPECT_FLOAT_EQ(w, 0.25f);
}

TEST(SampleTrack, ResetGoesToTheFirstSampleOfTheDirection) {
    SampleListPtr list = MakeList({{0, 0}, {1, 10}, {3, 30}});
    CSampleTrack t = Track(list.get(), RepeatType::Cycle, true);
    EXPECT_EQ(t.current, 2);
    EXPECT_EQ(t.next, 1);
    t.timeScale = 2;
    t.Advance(0.5f);
    t.Reset();
    EXPECT_EQ(t.current, 2);
    EXPECT_EQ(t.elapsed, 0);
    EXPECT_EQ(t.timeScale, 2);
    EXPECT_EQ(t.repeatType, RepeatType::Cycle);

    CSampleTrack none; // without a list only elapsed and finished change
    none.current = 4;
    none.elapsed = 1;
    none.Reset();
    EXPECT_EQ(none.current, 4);
    EXPECT_EQ(none.elapsed, 0);
}

} // namespace
