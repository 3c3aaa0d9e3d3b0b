// The sound layer: its two back ends and the choice between them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/audiodevice.h"
#include "platform/audio/nullaudio.h"
#include "platform/os/oslog.h"
#include "support/fakeclock.h"

namespace {

namespace audio = platform::audio;

std::vector<uint8_t> Silence(size_t bytes) {
    return std::vector<uint8_t>(bytes, 0);
}

TEST(AudioDevice, WithoutAnOutputDeviceTheNullBackEndStandsInWithOneLine) {
    // Before OpenAL's first call in this process: no driver it knows.
    setenv("ALSOFT_DRIVERS", "nothing", 1);
    unsetenv("VARNO_AUDIO");
    std::vector<std::string> lines;
    platform::SetOsLogHook([&](std::string_view line) { lines.emplace_back(line); });
    std::unique_ptr<audio::AudioDevice> device = audio::CreateAudioDevice();
    platform::SetOsLogHook({});
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Name(), "null");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("null back end"), std::string::npos) << lines[0];

    // The run's factory: every sound manager after the first failure gets the null device, and nobody is told
    // again.
    audio::AudioDeviceFactory run;
    lines.clear();
    platform::SetOsLogHook([&](std::string_view line) { lines.emplace_back(line); });
    for (int manager = 0; manager < 3; ++manager) {
        device = run.Create();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->Name(), "null");
    }
    platform::SetOsLogHook({});
    EXPECT_EQ(lines.size(), 1u);
}

TEST(AudioDevice, GainsFollowTheDecibelScale) {
    EXPECT_EQ(audio::GainOf(0), 1.0f);
    EXPECT_EQ(audio::GainOf(-10000), 0.0f);
    EXPECT_NEAR(audio::GainOf(-2000), 0.1f, 1e-6f);
    EXPECT_NEAR(audio::GainOf(-602), 0.5f, 1e-3f);
}

TEST(NullAudio, RecordsCallsAndEndsAOneShotByTheClock) {
    testsupport::FakeClock clock;
    audio::NullAudioDevice device(audio::NullAudioDevice::Recording::On);
    audio::PcmFormat mono{1, 10000, 16};
    const std::vector<uint8_t> data = Silence(20000); // one second
    std::unique_ptr<audio::SoundBuffer> buffer = device.CreateBuffer(mono, data, true);
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(buffer->Has3D());
    buffer->SetVolume(-300);
    buffer->Play(false);
    clock.Advance(999);
    EXPECT_TRUE(buffer->IsPlaying());
    clock.Advance(1);
    EXPECT_FALSE(buffer->IsPlaying());
    // Twice the rate ends in half the time; a looping buffer goes on.
    buffer->SetPosition(0);
    buffer->SetFrequency(20000);
    buffer->Play(false);
    clock.Advance(500);
    EXPECT_FALSE(buffer->IsPlaying());
    buffer->Play(true);
    clock.Advance(5000);
    EXPECT_TRUE(buffer->IsPlaying());

    std::unique_ptr<audio::SoundBuffer> copy = device.Duplicate(*buffer);
    EXPECT_EQ(copy->Volume(), -300);
    EXPECT_FALSE(copy->IsPlaying());
    EXPECT_EQ(device.Calls().front(), "create 1 20000");
    EXPECT_EQ(device.Calls().back(), "duplicate 2");
    // Stereo buffers have no 3D, and formats no back end plays are refused.
    EXPECT_FALSE(device.CreateBuffer(audio::PcmFormat{2, 10000, 16}, data, true)->Has3D());
    EXPECT_EQ(device.CreateBuffer(audio::PcmFormat{3, 10000, 16}, data, false), nullptr);
    EXPECT_EQ(device.CreateBuffer(audio::PcmFormat{1, 10000, 12}, data, false), nullptr);
    EXPECT_EQ(device.CreateBuffer(mono, {}, false), nullptr);
}

// A window-less host streams music for hours: without recording, nothing of what it queued stays behind.
TEST(NullAudio, AStreamPlaysItsPacketsThroughByTheClockAndKeepsThemOnlyWhenRecording) {
    using Recording = audio::NullAudioDevice::Recording;
    for (Recording recording : {Recording::Off, Recording::On}) {
        const bool on = recording == Recording::On;
        SCOPED_TRACE(on ? "recording" : "not recording");
        testsupport::FakeClock clock;
        audio::NullAudioDevice device(recording);
        std::unique_ptr<audio::StreamBuffer> stream = device.CreateStream(audio::PcmFormat{2, 1000, 16}, 2);
        const std::vector<uint8_t> packet = Silence(400); // 100 ms
        EXPECT_TRUE(stream->Queue(packet.data(), 400));
        EXPECT_TRUE(stream->Queue(packet.data(), 400));
        EXPECT_FALSE(stream->Queue(packet.data(), 400));
        clock.Advance(500);
        EXPECT_EQ(stream->Pending(), 2u); // not playing yet
        stream->Play();
        clock.Advance(100);
        EXPECT_EQ(stream->Pending(), 1u);
        clock.Advance(150);
        EXPECT_EQ(stream->Pending(), 0u);
        EXPECT_TRUE(stream->Queue(packet.data(), 400));
        stream->Flush();
        EXPECT_FALSE(stream->IsPlaying());
        EXPECT_EQ(stream->Pending(), 0u);

        auto* null = dynamic_cast<audio::NullStreamBuffer*>(stream.get());
        ASSERT_NE(null, nullptr);
        EXPECT_EQ(null->QueuedBytes().size(), on ? 1200u : 0u);
        // stream, three queues, play, flush
        EXPECT_EQ(device.Calls().size(), on ? 6u : 0u);
    }
}

class Loopback : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        device = audio::CreateLoopbackAudioDevice(22050, error);
        ASSERT_NE(device, nullptr) << error;
    }
    // Sums of the absolute left and right samples over the frames.
    std::pair<double, double> Levels(uint32_t frames) {
        std::vector<float> mix(2 * frames);
        EXPECT_TRUE(device->Render(mix.data(), frames));
        double left = 0, right = 0;
        for (uint32_t i = 0; i < frames; ++i) {
            left += std::fabs(mix[2 * i]);
            right += std::fabs(mix[2 * i + 1]);
        }
        return {left, right};
    }
    std::unique_ptr<audio::AudioDevice> device;
};

TEST_F(Loopback, ASourceOnTheRightOfTheListenerIsHeardOnTheRight) {
    std::vector<uint8_t> tone;
    for (int i = 0; i < 22050; ++i) {
        const auto v = static_cast<int16_t>(std::lrint(8000 * std::sin(i * 0.1)));
        tone.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v)));
        tone.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    std::unique_ptr<audio::SoundBuffer> buffer = device->CreateBuffer(audio::PcmFormat{1, 22050, 16}, tone, true);
    ASSERT_NE(buffer, nullptr);
    audio::ListenerParams listener; // at the origin, facing +z, up +y: +x is to the right
    device->SetListener(listener);
    audio::Params3D right;
    right.position = audio::Vec{20, 0, 0};
    right.minDistance = 10;
    right.maxDistance = 1000;
    buffer->Set3D(right);
    buffer->Play(true);
    const auto [l1, r1] = Levels(4096);
    EXPECT_GT(r1, 2 * l1);

    // Turned to face -z, the same source is on the left.
    listener.forward = audio::Vec{0, 0, -1};
    device->SetListener(listener);
    Levels(1024);
    const auto [l2, r2] = Levels(4096);
    EXPECT_GT(l2, 2 * r2);

    // Silenced, nothing is heard.
    buffer->SetVolume(-10000);
    Levels(1024);
    const auto [l3, r3] = Levels(1024);
    EXPECT_EQ(l3 + r3, 0.0);
}

} // namespace
