/*
 * Picks the sound back end and turns engine volumes into linear gains. CreateAudioDevice goes
 * through a temporary AudioDeviceFactory, whose Create falls back to the null device when OpenAL
 * fails, so the caller holds a device either way.
 */
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/audio/audiodevice.h"
#include "platform/audio/nullaudio.h"
#include "platform/os/oslog.h"

namespace platform::audio {

float GainOf(int32_t hundredthsDb) {
    if (hundredthsDb <= kSilentVolume)
        return 0.0f;
    if (hundredthsDb >= 0)
        return 1.0f;
    // 2000 hundredths are 20 dB, a factor of ten in amplitude: -602 gives 10^-0.301, about 0.5.
    return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

Backend SelectedBackend() {
    static const Backend chosen = [] {
        const char* value = std::getenv("VARNO_AUDIO");
        return value && std::strcmp(value, "null") == 0 ? Backend::Null : Backend::OpenAL;
    }();
    return chosen;
}

std::unique_ptr<AudioDevice> CreateNullAudioDevice() {
    return std::make_unique<NullAudioDevice>();
}

std::unique_ptr<AudioDevice> CreateAudioDevice() {
    return AudioDeviceFactory().Create();
}

std::unique_ptr<AudioDevice> AudioDeviceFactory::Create() {
    if (SelectedBackend() == Backend::Null || noOutput_)
        return CreateNullAudioDevice();
    std::string error;
    if (std::unique_ptr<AudioDevice> device = CreateOpenALDevice(error))
        return device;
    // exchange returns the old flag, so of several threads failing at once just one writes the
    // line.
    if (!noOutput_.exchange(true))
        OsLog("no sound device (" + error + "): sound plays on the null back end for this run");
    return CreateNullAudioDevice();
}

} // namespace platform::audio
