#pragma once
// A kernel with the world's and the sound classes, a file manager working in a folder of the test's own, the
// configuration, and "/sys/soundmgr" on a device of the test's choosing (the null back end unless a test asks for
// OpenAL's loopback device). Wave banks are written into the folder with the tests' writer; ADPCM entries are
// encoded with the game's own codec.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/classes.h"
#include "app/configinfo.h"
#include "app/services.h"
#include "files/filemgr.h"
#include "media/adpcm.h"
#include "media/classes.h"
#include "media/soundmgr.h"
#include "platform/audio/nullaudio.h"
#include "platform/common/bytereader.h"
#include "support/scenefixture.h"
#include "support/tempdir.h"
#include "support/xwbwriter.h"

namespace soundtest {

// Mono 16-bit samples as ADPCM blocks (the last block padded with its last sample), silently.
inline std::vector<uint8_t> EncodeAdpcm(const std::vector<int16_t>& samples, uint16_t channels = 1) {
    const uint32_t per = media::kAdpcmSamplesPerBlock;
    const uint32_t frames = static_cast<uint32_t>(samples.size() / channels);
    const uint32_t blocks = (frames + per - 1) / per;
    std::vector<uint8_t> pcm(size_t{blocks} * per * 2 * channels, 0);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        const int16_t s = i < samples.size() ? samples[i] : (samples.empty() ? 0 : samples.back());
        platform::StoreLittle(pcm.data() + 2 * i, s);
    }
    media::AdpcmCodec codec;
    EXPECT_TRUE(codec.Init(media::MakeAdpcmFormat(channels, 22050, static_cast<uint16_t>(per)),
                           media::AdpcmCodec::EncodeNormal));
    std::vector<uint8_t> out(size_t{blocks} * codec.AdpcmBlockBytes());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(codec.Convert(pcm, out, blocks));
    testing::internal::GetCapturedStdout();
    return out;
}

inline std::vector<int16_t> Sine(size_t count, double frequency, double rate, double amplitude = 12000) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(std::lrint(amplitude * std::sin(2 * 3.141592653589793 * frequency * i / rate)));
    return out;
}

inline testsupport::XwbEntry AdpcmEntry(const std::string& name, size_t samples, uint32_t rate = 22050) {
    return {name, testsupport::XwbFormatWord(true, 1, rate), EncodeAdpcm(Sine(samples, 440, rate))};
}

inline std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    platform::ByteWriter w(out);
    for (int16_t s : samples)
        w.I16(s);
    return out;
}

class SoundTest : public testsupport::SceneTest {
protected:
    void SetUp() override {
        app::InstallAppClasses();
        files::InstallFilesClasses();
        media::InstallMediaClasses();
        SceneTest::SetUp();
        Ok("create cfilemgr sys/filemgr");
        files::GetFileManager()->SetWorkingDirectory(dir.Path());
        Ok("create cconfiginfo /sys/cfginfo");
        BeforeManager();
        Ok("create csoundmgr /sys/soundmgr");
        manager = media::GetSoundManager();
        ASSERT_NE(manager, nullptr);
        std::unique_ptr<platform::audio::AudioDevice> made = MakeDevice();
        ASSERT_NE(made, nullptr);
        device = made.get();
        ASSERT_TRUE(manager->InitWithDevice(std::move(made)));
    }

    // Settings read by the manager's constructor.
    virtual void BeforeManager() {}
    virtual std::unique_ptr<platform::audio::AudioDevice> MakeDevice() {
        return std::make_unique<platform::audio::NullAudioDevice>(platform::audio::NullAudioDevice::Recording::On);
    }

    platform::audio::NullAudioDevice* Null() { return dynamic_cast<platform::audio::NullAudioDevice*>(device); }
    static platform::audio::NullSoundBuffer* NullBuffer(platform::audio::SoundBuffer* buffer) {
        return dynamic_cast<platform::audio::NullSoundBuffer*>(buffer);
    }

    void WriteBank(const std::string& path, const testsupport::XwbBank& bank) {
        dir.Write(path, testsupport::WriteXwb(bank));
    }

    testsupport::TempDir dir;
    media::CSoundManager2* manager = nullptr;
    platform::audio::AudioDevice* device = nullptr;
};

} // namespace soundtest
