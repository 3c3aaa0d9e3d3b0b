// The display mode asked for and the pending re-initialisation (moderequest.h), on its own.
#include <gtest/gtest.h>

#include <thread>

#include "render/moderequest.h"

namespace {

using render::CModeRequest;

// A zero argument to Merge means "keep the current value", so width, height and depth can be given
// in separate calls: 640 x 480 first, then 32 bits alone.
TEST(ModeRequest, InitKeepsWhatItLeavesAtZeroAndNothingBecomesPending) {
    CModeRequest request;
    CModeRequest::Mode mode = request.Merge(640, 480, 0);
    EXPECT_EQ(mode.width, 640);
    EXPECT_EQ(mode.height, 480);
    EXPECT_EQ(mode.bits, 0);
    mode = request.Merge(0, 0, 32);
    EXPECT_EQ(mode.width, 640);
    EXPECT_EQ(mode.bits, 32);
    EXPECT_EQ(request.Bits(), 32);
    EXPECT_FALSE(request.Pending());
    EXPECT_FALSE(request.Take(mode));
    EXPECT_EQ(mode.width, 640) << "a failed take leaves the mode as it was";
}

TEST(ModeRequest, OnlyAChangedModeBecomesPendingAndATakeClearsIt) {
    CModeRequest request;
    request.Merge(640, 480, 0);
    request.Request(640, 480, 0);
    EXPECT_FALSE(request.Pending()) << "the same mode changes nothing";
    request.Request(800, 600, 0);
    EXPECT_TRUE(request.Pending());
    CModeRequest::Mode mode;
    ASSERT_TRUE(request.Take(mode));
    EXPECT_EQ(mode.width, 800);
    EXPECT_EQ(mode.height, 600);
    EXPECT_FALSE(request.Pending());
    EXPECT_FALSE(request.Take(mode));

    // A lost device: the current mode again.
    request.SetPending();
    ASSERT_TRUE(request.Take(mode));
    EXPECT_EQ(mode.width, 800);
}

// The main thread plays the renderer and polls while another thread asks for widths 101 to 1100.
// Requests may overwrite one another, so the number of takes is open, but the last one must
// arrive.
TEST(ModeRequest, RequestsFromAnotherThreadAreNeverLost) {
    CModeRequest request;
    request.Merge(100, 100, 0);
    std::thread window([&] {
        for (int i = 1; i <= 1000; ++i)
            request.Request(100 + i, 100, 0);
    });
    int takes = 0;
    CModeRequest::Mode mode;
    // The loop ends only once width 1100 has been taken; if that request were lost, the test would
    // hang here.
    while (mode.width != 1100) {
        if (request.Take(mode))
            ++takes;
        std::this_thread::yield();
    }
    window.join();
    EXPECT_GE(takes, 1);
    // Nothing is requested after the width that ended the loop, so no request may be left over.
    EXPECT_FALSE(request.Pending());
}

} // namespace
