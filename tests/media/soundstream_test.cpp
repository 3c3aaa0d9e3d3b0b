// Music channels and 2D sounds rendered through OpenAL Soft's loopback device: what is heard, sample by sample.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "soundfixture.h"
#include "support/fakeclock.h"

namespace {

using testsupport::XwbFormatWord;

// The music entries and the loopback device share this rate, so nothing is resampled and the mix
// can be compared with the source sample for sample.
constexpr uint32_t kRate = 22050;
// 22050 x 0.02 = 441. Run() moves the clock by 20 ms and passes 0.02 s to the manager, so all
// three must change together.
constexpr uint32_t kStepFrames = 441; // 20 ms

// Stereo frames whose left sample counts up from `first` (or down, when negative) and whose right is half of it.
std::vector<int16_t> Counting(size_t frames, int first) {
    std::vector<int16_t> out;
    for (size_t i = 0; i < frames; ++i) {
        // The remainder keeps the values within 16 bits however long the entry is. With a start of
        // 7 the frames begin 7/3, 8/4, 9/4, so a dropped, repeated or swapped frame shows as a
        // wrong number.
        const int v = first > 0 ? first + static_cast<int>(i % 30000) : first - static_cast<int>(i % 30000);
        out.push_back(static_cast<int16_t>(v));
        out.push_back(static_cast<int16_t>(v / 2));
    }
    return out;
}

class Loopback : public soundtest::SoundTest {
protected:
    // Replaces the null device, so Null() returns a null pointer in these tests.
    std::unique_ptr<platform::audio::AudioDevice> MakeDevice() override {
        std::string error;
        auto made = platform::audio::CreateLoopbackAudioDevice(kRate, error);
        EXPECT_NE(made, nullptr) << error;
        return made;
    }

    // The flags word makes this a streaming bank. The load creates the channels, so it has to come
    // before any stream command.
    void LoadMusic(const std::vector<std::pair<std::string, std::vector<int16_t>>>& entries) {
        testsupport::XwbBank bank;
        bank.flags = 0x10001;
        for (const auto& [name, samples] : entries)
            bank.entries.push_back({name, XwbFormatWord(false, 2, kRate), soundtest::Pcm16(samples)});
        WriteBank("music/tunes.xwb", bank);
        ASSERT_TRUE(manager->LoadStreamingWaveBank("tunes")) << manager->LastError();
    }

    // Frames of the given number of 20 ms steps: each step one sound update, then the mix of its 20 ms, as
    // integer samples.
    std::vector<int32_t> Run(int steps) {
        std::vector<int32_t> out;
        std::vector<float> mix(2 * kStepFrames);
        for (int s = 0; s < steps; ++s) {
            clock.Advance(20);
            // The update comes before the mix so that the channel can refill its output before
            // those 20 ms are drawn from it.
            manager->UpdateSound(nullptr, 0.02f, 1.0f);
            EXPECT_TRUE(device->Render(mix.data(), kStepFrames));
            // Scaling by 32768 turns the device's float samples back into the 16-bit numbers they
            // were made from.
            for (float v : mix)
                out.push_back(static_cast<int32_t>(std::lrint(v * 32768.0f)));
        }
        return out;
    }

    // The heard samples from the first that is not silent.
    static std::vector<int32_t> Heard(const std::vector<int32_t>& mix) {
        size_t first = 0;
        while (first < mix.size() && mix[first] == 0)
            ++first;
        // The first sound may be in a right sample, at an odd index. Stepping back to the even one
        // keeps left and right in phase with the expected samples.
        first -= first % 2;
        return std::vector<int32_t>(mix.begin() + static_cast<std::ptrdiff_t>(first), mix.end());
    }

    static void ExpectPlayed(const std::vector<int32_t>& heard, const std::vector<int16_t>& expected,
                             size_t silentAfter) {
        // The check guards the indexing below. A failure leaves only this helper, not the test
        // that called it.
        ASSERT_GE(heard.size(), expected.size() + silentAfter);
        size_t mismatches = 0;
        // Every mismatch is counted, but only the first five are printed, as a shift by one sample
        // would otherwise report thousands.
        for (size_t i = 0; i < expected.size(); ++i)
            if (heard[i] != expected[i] && mismatches++ < 5)
                ADD_FAILURE() << "sample " << i << ": heard " << heard[i] << ", expected " << expected[i];
        for (size_t i = expected.size(); i < expected.size() + silentAfter; ++i)
            if (heard[i] != 0 && mismatches++ < 5)
                ADD_FAILURE() << "sample " << i << " after the end: " << heard[i];
        EXPECT_EQ(mismatches, 0u);
    }

    testsupport::FakeClock clock;
};

TEST_F(Loopback, AQueueOfTwoPlaysEverySampleOnceInOrder) {
    // Entry a is 2.7 packets long, so its last packet is a part one; b is shorter than a packet.
    const std::vector<int16_t> a = Counting(30000, 1);
    const std::vector<int16_t> b = Counting(5000, -1);
    LoadMusic({{"a", a}, {"b", b}});
    // The smaller rate gives a smaller packet: 11 x 4096 bytes, the first such multiple that holds
    // half a second (44100 bytes). Entry a has 120000 bytes, hence 2.7 packets.
    ASSERT_EQ(manager->StreamPacketBytes(), 45056u);
    Ok("set ::events {}");
    for (const char* e : {"strm0_empty_queue", "strm0_empty"})
        Ok(std::string("/sys/soundmgr.onevent ") + e + " {lappend ::events " + e + "}");
    Ok("/sys/soundmgr.strmqueue 0 a; /sys/soundmgr.strmqueue 0 b; /sys/soundmgr.strmplay 0");
    const std::vector<int32_t> heard = Heard(Run(150));
    std::vector<int16_t> expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    // The last argument comes to 22050 samples, half a second of stereo silence after the end of
    // b.
    ExpectPlayed(heard, expected, 2 * kRate / 2);
    // Each event must come exactly once, the one for the empty queue before the one for the empty
    // channel.
    EXPECT_EQ(Ok("set ::events"), "strm0_empty_queue strm0_empty");
}

TEST_F(Loopback, AnEntryQueuedAgainWhenItRunsOutLoopsWithoutSeamOrRepeat) {
    const std::vector<int16_t> a = Counting(27000, 7);
    LoadMusic({{"a", a}});
    // The handler queues the entry again each time the channel runs out, so the loop is made by
    // the script and not by the channel.
    Ok("/sys/soundmgr.onevent strm0_empty {/sys/soundmgr.strmqueue 0 a}");
    Ok("/sys/soundmgr.strmqueue 0 a; /sys/soundmgr.strmplay 0");
    // 200 steps give 88200 frames, enough for the three passes of 27000 checked below. No silence
    // is expected after them because a fourth pass follows.
    const std::vector<int32_t> heard = Heard(Run(200));
    std::vector<int16_t> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), a.begin(), a.end());
    ExpectPlayed(heard, expected, 0);
}

TEST_F(Loopback, ClearingAChannelDropsWhatItHadReadAhead) {
    const std::vector<int16_t> a = Counting(40000, 1);
    const std::vector<int16_t> b = Counting(3000, -5);
    LoadMusic({{"a", a}, {"b", b}});
    Ok("/sys/soundmgr.strmqueue 0 a; /sys/soundmgr.strmplay 0");
    // 100 ms are enough to start a, whose first packet alone holds about half a second. That
    // leaves data read ahead for the clear to drop.
    Run(5);
    Ok("/sys/soundmgr.strmclr 0; /sys/soundmgr.strmqueue 0 b; /sys/soundmgr.strmplay 0");
    // The first sound heard must already be b's -5. Anything left over from a would fail at the
    // first sample.
    const std::vector<int32_t> heard = Heard(Run(60));
    ExpectPlayed(heard, b, kRate);
}

TEST_F(Loopback, APacketWhoseReadFailedIsDroppedNotPlayed) {
    const std::vector<int16_t> a = Counting(40000, 1);
    LoadMusic({{"a", a}});
    // The file loses its samples after the load: only the entry's first packet, read at the load, is left.
    std::string file = dir.Read("music/tunes.xwb");
    // Half of the 160000 sample bytes are cut off. The first packet of 45056 bytes is whole, the
    // second would need 90112 and comes up short.
    file.resize(file.size() - soundtest::Pcm16(a).size() / 2);
    dir.Write("music/tunes.xwb", file);
    Ok("/sys/soundmgr.strmqueue 0 a; /sys/soundmgr.strmplay 0");
    const std::vector<int32_t> heard = Heard(Run(150));
    // A stereo 16-bit frame has 4 bytes. The expected part is twice this many samples, which is
    // exactly one packet.
    const size_t packetFrames = manager->StreamPacketBytes() / 4;
    ExpectPlayed(heard, std::vector<int16_t>(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(2 * packetFrames)),
                 kRate);
}

TEST_F(Loopback, FadesRunOnRealTimeAndEndInTheirEvents) {
    LoadMusic({{"a", Counting(200000, 1)}});
    Ok("set ::events {}");
    for (const char* e : {"strm0_faded_in", "strm0_faded_out"})
        Ok(std::string("/sys/soundmgr.onevent ") + e + " {lappend ::events " + e + "}");
    Ok("/sys/soundmgr.strmqueue 0 a; /sys/soundmgr.strmplay 0; /sys/soundmgr.strmfadein 0 2000");
    media::SoundStream* channel = manager->Channel(0);
    platform::audio::StreamBuffer* output = channel->Output();
    Run(1);
    // The fade climbs in a straight line from -6400: after 20 of 2000 ms it has gained 64, and
    // after one second it stands halfway at -3200.
    EXPECT_EQ(channel->Volume(), -6336); // 20 ms of 2 s
    Run(49);
    EXPECT_EQ(channel->Volume(), -3200);
    EXPECT_EQ(output->Volume(), -3200);
    // These steps complete the 2000 ms, yet the event is not sent until the update after them.
    Run(50);
    EXPECT_EQ(Ok("set ::events"), "");
    Run(1);
    EXPECT_EQ(channel->Volume(), 0);
    EXPECT_EQ(Ok("set ::events"), "strm0_faded_in");

    // A volume set in decibels caps later fades; a fade-out ends in silence.
    Ok("/sys/soundmgr.strmsetvol 0 -10; /sys/soundmgr.strmfadein 0 100");
    // Five steps fill the 100 ms and the sixth sends the event. The fade stops at the -1000 set by
    // the command and not at 0.
    Run(6);
    EXPECT_EQ(channel->Volume(), -1000);
    Ok("/sys/soundmgr.strmfadeout 0 100");
    Run(6);
    EXPECT_EQ(channel->Volume(), -10000);
    EXPECT_EQ(Ok("set ::events"), "strm0_faded_in strm0_faded_in strm0_faded_out");

    // The music volume applies on top; at 0 every channel is silent. A paused frame neither reads nor fades.
    Ok("/sys/soundmgr.strmsetvol 0 0; /sys/soundmgr.setvolmsc 0.5");
    Run(1);
    // The channel's own volume stays at 0, and the 602 for the halved music volume shows only on
    // the output.
    EXPECT_EQ(output->Volume(), -602);
    Ok("/sys/soundmgr.setvolmsc 0");
    Run(1);
    EXPECT_EQ(output->Volume(), -10000);
    Ok("/sys/soundmgr.strmfadeout 0 1000");
    // A step of no time must not move the fade that was just started.
    manager->UpdateSound(nullptr, 0.0f, 1.0f);
    EXPECT_EQ(channel->Volume(), 0);
}

TEST_F(Loopback, PausedStreamsHoldTheirPlaceAndGoOnWhereTheyStopped) {
    const std::vector<int16_t> a = Counting(20000, 3);
    LoadMusic({{"a", a}});
    Ok("/sys/soundmgr.strmqueue 0 a; /sys/soundmgr.strmplay 0");
    std::vector<int32_t> mix = Run(10);
    manager->PauseStreams(true);
    const std::vector<int32_t> paused = Run(10);
    for (int32_t v : paused)
        ASSERT_EQ(v, 0);
    // The paused stretch is left out of the joined mix, so the comparison fails if a single sample
    // was lost or repeated around the pause.
    manager->PauseStreams(false);
    const std::vector<int32_t> more = Run(60);
    mix.insert(mix.end(), more.begin(), more.end());
    ExpectPlayed(Heard(mix), a, 0);
}

TEST_F(Loopback, AStereoEffectPlaysItsSamplesExactly) {
    testsupport::XwbBank bank;
    const std::vector<int16_t> pcm = Counting(2000, 11);
    bank.entries.push_back({"pad", XwbFormatWord(false, 2, kRate), soundtest::Pcm16(pcm)});
    WriteBank("fx.xwb", bank);
    ASSERT_TRUE(manager->LoadWaveBank("fx")) << manager->LastError();
    EXPECT_EQ(manager->PlaySound("pad", 0, false), 0);
    // At volume 0 and the device's own rate the samples come through unchanged. Ten steps give
    // 8820 samples, room for the 4000 of the effect and the 1000 silent ones after it.
    ExpectPlayed(Heard(Run(10)), pcm, 1000);
}

} // namespace
