/*
 * Checks how the processor set probes each processor it may run on and decides whether all of them
 * have conditional moves. A fake system supplies the count, the affinity mask and the CPUID
 * answers, and records which processors were probed. The set does its probing in the constructor,
 * so each fake is fully configured before a set is built on it. The last test reads the real
 * machine instead.
 */
#include "app/cpuinfo.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A machine described by the test: processor count, affinity mask, which processors have conditional moves.
class FakeProbe : public app::CpuProbeSystem {
public:
    unsigned count = 1;
    std::vector<bool> mask{true};
    bool maskReadable = true;
    std::vector<bool> cmov{true};
    std::vector<unsigned> pinFails;
    std::vector<unsigned> probed;
    unsigned running = 0;

    unsigned ProcessorCount() override { return count; }
    bool AffinityMask(std::vector<bool>& out) override {
        out = mask;
        return maskReadable;
    }
    // A listed failure returns before the probe runs or is recorded. Otherwise the processor
    // number is stored before the thread starts, because CpuidLeaf1Edx answers for that processor,
    // and the join ensures the probe has finished before the next one changes it.
    bool RunPinned(unsigned processor, const std::function<void()>& probe) override {
        if (std::find(pinFails.begin(), pinFails.end(), processor) != pinFails.end())
            return false;
        probed.push_back(processor);
        running = processor;
        std::thread t(probe);
        t.join();
        return true;
    }
    bool HasCpuid() override { return true; }
    // Bit 15 of EDX in CPUID leaf 1 is the conditional move flag. The table needs an entry for
    // every processor that gets probed.
    uint32_t CpuidLeaf1Edx() override { return cmov[running] ? (1u << 15) : 0u; }
};

TEST(CpuInfoSet, SingleProcessorIsIdentifiedByOneProbe) {
    FakeProbe probe;
    app::CCpuInfoSet set(probe);
    EXPECT_EQ(set.processorCount, 1u);
    ASSERT_EQ(set.records.size(), 1u);
    EXPECT_EQ(probe.probed, std::vector<unsigned>{0});
    EXPECT_EQ(set.records[0].hasCpuid, 1);
    EXPECT_EQ(set.records[0].features, app::CCpuInfo::FeatureCmov);
    EXPECT_TRUE(set.AllUsableHaveCmov());
}

TEST(CpuInfoSet, ProcessorsOutsideTheMaskKeepEmptyRecords) {
    FakeProbe probe;
    probe.count = 3;
    probe.mask = {true, false, true};
    probe.cmov = {true, true, true};
    app::CCpuInfoSet set(probe);
    EXPECT_EQ(probe.probed, (std::vector<unsigned>{0, 2}));
    EXPECT_EQ(set.records[0].features, 0x10u);
    EXPECT_EQ(set.records[1].features, 0u);
    EXPECT_EQ(set.records[1].hasCpuid, 0);
    EXPECT_EQ(set.records[2].features, 0x10u);
    EXPECT_TRUE(set.AllUsableHaveCmov()); // processor 1 is not ours to run on
}

TEST(CpuInfoSet, ProcessorWithoutCmovOrUnpinnableProbeFailsTheCheck) {
    FakeProbe noCmov;
    noCmov.count = 2;
    noCmov.mask = {true, true};
    noCmov.cmov = {true, false};
    EXPECT_FALSE(app::CCpuInfoSet(noCmov).AllUsableHaveCmov());

    FakeProbe unpinned;
    unpinned.count = 2;
    unpinned.mask = {true, true};
    unpinned.cmov = {true, true};
    unpinned.pinFails = {1};
    app::CCpuInfoSet set(unpinned);
    // The probe did not run, so the record stays empty as for a masked-out processor. This one is
    // in the mask, however, so the missing flag counts against the set.
    EXPECT_EQ(set.records[1].features, 0u);
    EXPECT_FALSE(set.AllUsableHaveCmov());
}

TEST(CpuInfoSet, UnreadableMaskLeavesAnEmptySetThatPasses) {
    FakeProbe probe;
    probe.count = 4;
    probe.maskReadable = false;
    app::CCpuInfoSet set(probe);
    // The reported four processors are discarded, and with no records there is none to fail the
    // check.
    EXPECT_EQ(set.processorCount, 0u);
    EXPECT_TRUE(set.records.empty());
    EXPECT_TRUE(set.AllUsableHaveCmov());
}

TEST(CpuInfoSet, ProcessWideSetIsBuiltBeforeMainFromThisMachine) {
    app::CCpuInfoSet* set = app::GetCpuInfoSet();
    ASSERT_NE(set, nullptr);
    EXPECT_GE(set->processorCount, 1u);
    // Depends on the hardware running the tests: every usable processor must have conditional
    // moves.
    EXPECT_TRUE(set->AllUsableHaveCmov());
    EXPECT_TRUE(app::HasFpu());
}

} // namespace
