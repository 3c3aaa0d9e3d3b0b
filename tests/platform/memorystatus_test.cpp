/*
 * Checks how meminfo text in the Linux kernel's format, together with the overcommit policy,
 * becomes the byte counts and paging-file flag of a MemoryStatus. ParseMemInfo takes both inputs
 * as strings, so most cases run on literal text and depend on no particular machine. It returns
 * false when the figures cannot be had, so success is asserted before a field is read. The last
 * test alone asks the running system, and can therefore check only plausibility.
 */
#include "platform/os/memorystatus.h"

#include <gtest/gtest.h>

namespace {

using platform::MemoryStatus;

constexpr uint64_t kMiB = 1024 * 1024;

TEST(ParseMemInfo, ReadsTotalAvailableAndSwapFromTheKernelsText) {
    // A kB here is 1024 bytes, so 262144 kB is 256 MiB. MemFree, Buffers and Cached add up to
    // 450000 kB, which shows that MemAvailable is preferred to their sum.
    const char* text = "MemTotal:        8000000 kB\n"
                       "MemFree:          100000 kB\n"
                       "MemAvailable:     262144 kB\n"
                       "Buffers:           50000 kB\n"
                       "Cached:           300000 kB\n"
                       "SwapCached:            0 kB\n"
                       "SwapTotal:       2097148 kB\n"
                       "SwapFree:        2097148 kB\n"
                       "HugePages_Total:       0\n";
    MemoryStatus status;
    ASSERT_TRUE(platform::ParseMemInfo(text, "0\n", status));
    EXPECT_EQ(status.totalPhysical, 8000000ull * 1024);
    EXPECT_EQ(status.availablePhysical, 256 * kMiB); // exactly the start-up check's limit
    EXPECT_TRUE(status.hasPagingFile);
}

// Without swap only a strict commit limit takes away what the check calls a paging file.
TEST(ParseMemInfo, SwapAndTheCommitPolicyDecideWhetherThereIsAPagingFile) {
    struct Case {
        const char* swapLine;
        const char* policy;
        bool hasPagingFile;
    } cases[] = {
        {"SwapTotal:             0 kB\n", "2\n", false},
        {"SwapTotal:             4 kB\n", "2\n", true},
        {"SwapTotal:             0 kB\n", "0\n", true}, // heuristic overcommit, the usual default
        {"SwapTotal:             0 kB\n", "1\n", true},
        {"SwapTotal:             0 kB\n", "", true},     // policy unknown
        {"", "2\n", true},                            // swap not reported: no reason to refuse
        {"SwapTotal:     garbage kB\n", "2", true},    // unreadable counts as not reported
    };
    for (const Case& c : cases) {
        // Both memory figures are present in every case, so only the swap line and the policy can
        // change the flag.
        std::string text = std::string("MemTotal: 1000 kB\nMemAvailable: 500 kB\n") + c.swapLine;
        MemoryStatus status;
        ASSERT_TRUE(platform::ParseMemInfo(text, c.policy, status)) << c.swapLine;
        EXPECT_EQ(status.hasPagingFile, c.hasPagingFile) << c.swapLine << " policy " << c.policy;
    }
}

TEST(ParseMemInfo, OlderKernelsWithoutMemAvailableAddFreeBuffersAndCache) {
    MemoryStatus status;
    ASSERT_TRUE(platform::ParseMemInfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nCached: 3 kB\n", "", status));
    EXPECT_EQ(status.availablePhysical, 123u * 1024);
}

TEST(ParseMemInfo, RefusesTextWithoutTheFiguresAndSkipsBrokenLines) {
    MemoryStatus status;
    EXPECT_FALSE(platform::ParseMemInfo("", "", status));
    EXPECT_FALSE(platform::ParseMemInfo("MemAvailable: 5 kB\n", "", status));
    EXPECT_FALSE(platform::ParseMemInfo("MemTotal: 5 kB\n", "", status));
    // About 1e23, more than 64 bits can hold.
    EXPECT_FALSE(platform::ParseMemInfo("MemTotal: 99999999999999999999999 kB\nMemAvailable: 1 kB\n", "", status));
    // 2^54 fits in 64 bits, but times 1024 it is 2^64, which would wrap to 0.
    EXPECT_FALSE(platform::ParseMemInfo("MemTotal: 18014398509481984 kB\nMemAvailable: 1 kB\n", "", status));
    // Another unit is refused, not converted.
    EXPECT_FALSE(platform::ParseMemInfo("MemTotal: 5 MB\nMemAvailable: 1 kB\n", "", status));
    // A later good line still counts, and a line without a colon is ignored.
    ASSERT_TRUE(platform::ParseMemInfo("MemTotal: x kB\nnonsense\nMemTotal: 7 kB\r\nMemAvailable: 2 kB", "", status));
    // The 7 stands before "\r\n" and the 2 on a last line without a line end; both must parse.
    EXPECT_EQ(status.totalPhysical, 7u * 1024);
    EXPECT_EQ(status.availablePhysical, 2u * 1024);
}

TEST(ReadMemoryStatus, ThisMachineReportsSomeMemory) {
    MemoryStatus status;
    ASSERT_TRUE(platform::ReadMemoryStatus(status));
    EXPECT_GT(status.totalPhysical, 0u);
    EXPECT_LE(status.availablePhysical, status.totalPhysical);
}

} // namespace
