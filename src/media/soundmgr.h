#pragma once
// CSoundManager2 ("csoundmgr", the one object "/sys/soundmgr"): all sound of the game. It owns the sound device
// (platform/audio), one sound buffer per entry of three wave banks (the system bank built into the program with
// the six system sounds, one effects bank loaded by script, one streaming music bank), a fixed table of 3D voices
// that the frame hands to the nearest sound sources (CSoundSrc), and three music channels (SoundStream). It
// offers 2D playback of bank entries by name, the system sounds, the volume law, the pause and level-end
// operations and 27 script commands.
//
// Volumes are hundredths of a decibel, -10000 (silent) to 0. Every sound plays at min(offset, 0) - A(v), floored
// at -10000, where A(v) = trunc(-2000 x log10(0.00001 + v)) and v is the effects (or music) master volume.
//
// With the command line's "nosound" no device is made and every operation does nothing (index results are -1).
// Without a sound card the null back end plays silently. Reached through GetSoundManager() (media/services.h),
// app::GetSoundManager() and game::GetLevelSound() from its constructor to its destructor. Game thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/interfaces.h"
#include "core/base.h"
#include "core/commandprototype.h"
#include "game/interfaces.h"
#include "math/types.h"
#include "media/services.h"
#include "media/soundstream.h"
#include "media/wavebank.h"
#include "platform/audio/audiodevice.h"

namespace render {
class FrameVisitContext;
}

namespace media {

class CSoundSrc;

// One 3D voice: a duplicate of an effects-bank buffer while it plays for a source.
struct SoundVoice {
    std::unique_ptr<platform::audio::SoundBuffer> buffer;
    uint32_t owner = 0; // handle of the sound source, 0 = free
    bool updateDue = false;
};

class CSoundManager2 final : public core::CBase, public app::ISoundManager, public game::ILevelSound {
public:
    static constexpr int kSystemSoundCount = 6;
    static constexpr int kStreamChannels = 3;
    static constexpr int kDefaultMaxVoices = 32;

    CSoundManager2();
    ~CSoundManager2() override;

    // Makes the device (unless sound is off) and loads the system bank; true also when the bank fails.
    bool Init() override;
    // Init with a device of the caller's (a test's loopback or null device).
    bool InitWithDevice(std::unique_ptr<platform::audio::AudioDevice> device);
    // Unloads the banks, releases every buffer and the device, then fires "exit".
    bool Exit() override;

    // ---- 2D sounds and voices ------------------------------------------------------------------------------
    // The effects-bank entry of exactly that name, restarted from its beginning; its index, or -1.
    int PlaySound(const std::string& name, int32_t volumeOffset, bool loop);
    int PlaySystemSound(int index, float volumeOffset, bool loop) override;
    void StopSound(int index);
    // Case-insensitive, the name cut at its first ".": the entry index for a sound source, or -1.
    int FindWaveIndex(const std::string& name);
    void StartVoice(int voice, int waveIndex, bool loop);
    void StopVoice(int voice);
    bool IsVoicePlaying(int voice);
    void RewindVoice(int voice);
    void PlayVoice(int voice, bool loop);

    // ---- the level (game::ILevelSound) -------------------------------------------------------------------
    void UpdateSound(game::IFrameContext* context, float frameTime, float timeScale) override;
    void DrawSoundInfo() override;
    void Silence3DVoices(bool silence) override;
    void PauseStreams(bool pause) override;
    void StopAllSounds() override;
    void StopAllStreams() override;
    // The music channels' step; the frame passes real time.
    void UpdateStreams(float seconds);

    // ---- options (app::ISoundManager) ----------------------------------------------------------------------
    void SetSfxVolume(float volume) override { sfxVolume = ClampVolume(volume); }
    void SetMusicVolume(float volume) override { musicVolume = ClampVolume(volume); }
    float SfxVolume() const override { return sfxVolume; }
    float MusicVolume() const override { return musicVolume; }
    void SetHeadphones(bool on) override { headphones = on; }
    bool Headphones() const override { return headphones; }

    // ---- banks ---------------------------------------------------------------------------------------------
    // A failed load leaves no bank (and no name) behind; its message is in LastError().
    bool LoadWaveBank(const std::string& name);
    bool LoadSystemWaveBank(const std::string& name);
    bool LoadStreamingWaveBank(const std::string& name);
    void UnloadWaveBank();
    void UnloadSystemWaveBank();
    void UnloadStreamingWaveBank();
    // Sources the script (name + ".qsc") with the manager as the current object; clears its events first.
    bool LoadMusicScript(const std::string& name);

    // ---- music channels (the "strm" commands; a channel that does not exist does nothing) -----------------
    int FindStreamEntry(const std::string& name) const;
    SoundStream* Channel(int n);
    void StreamPlay(int n);
    void StreamStop(int n);
    void StreamQueue(int n, const std::string& name);
    void StreamClear(int n);
    void StreamClearQueue(int n);
    void StreamFadeIn(int n, int32_t ms);
    void StreamFadeOut(int n, int32_t ms);
    void StreamSetVolume(int n, int32_t decibels);

    // ---- the volume law ------------------------------------------------------------------------------------
    static float ClampVolume(float v) { return v >= 1.0f ? 1.0f : v > 0.0f ? v : 0.0f; }
    // A(v) = trunc(-2000 x log10(0.00001 + v)).
    static int32_t Attenuation(float masterVolume);
    // min(offset, 0) - A(master), -10000 when below -9999.
    static int32_t PlayVolume(int32_t offset, float masterVolume);

    platform::audio::AudioDevice* Device() const { return device_.get(); }
    const std::string& LastError() const { return lastError_; }
    int MaxVoices() const { return static_cast<int>(voices_.size()); }
    const SoundVoice& Voice(int i) const { return voices_[static_cast<size_t>(i)]; }
    platform::audio::SoundBuffer* EffectBuffer(int i) const;
    platform::audio::SoundBuffer* SystemBuffer(int i) const;
    const std::string& EffectBankName() const { return sfx_.name; }
    const std::string& StreamingBankName() const { return music_.name; }
    uint32_t StreamPacketBytes() const { return packetSize_; }
    int ChannelCount() const { return static_cast<int>(streams_.size()); }

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

    float musicVolume = 1.0f;
    float sfxVolume = 1.0f;
    bool headphones = false;
    bool showInfo = false;
    bool showStreamInfo = false;
    bool scriptLoaded = false;
    std::string soundPath;
    int32_t streamPacketMs = 510;

private:
    struct Bank {
        std::vector<uint8_t> image;
        WaveBank bank;
        std::string name;
    };

    bool Fail(std::string text);
    // One buffer per entry of the bank's image, appended to the list; false at the first that fails.
    bool CreateBuffers(const Bank& bank, std::vector<std::unique_ptr<platform::audio::SoundBuffer>>& out);
    std::unique_ptr<platform::audio::SoundBuffer> CreateBufferFromEntry(const Bank& bank, uint32_t index);
    bool LoadBankImage(Bank& bank, std::vector<std::unique_ptr<platform::audio::SoundBuffer>>& buffers,
                       const char* method);
    void ReleaseAll();
    void Play2D(platform::audio::SoundBuffer& buffer, int32_t volumeOffset, bool loop);
    // A source heard this frame, with its squared distance to the camera.
    struct Audible {
        CSoundSrc* source;
        float distanceSq;
    };
    using AudibleList = std::vector<Audible>;

    // The frame's 3D sound step: voices to the nearest sources, their 3D parameters, the listener, then pitch
    // and volume.
    void Update3D(game::IFrameContext& context, float t, float timeScale);
    // Takes voices from the sources beyond the voice count (dropping them from the list) and from sources not
    // heard, then gives free voices to the nearest without one.
    void AssignVoices(AudibleList& list);
    // Position, velocity, cone and distances of each voiced source whose update is due.
    void PlaceVoices(const AudibleList& list);
    // The camera as the listener, its velocity from its movement over the frame time t.
    void PlaceListener(const render::FrameVisitContext& context, float t);
    // Pitch (with the time scale's and the source's speed) and volume (less the effects attenuation) per voice.
    void TuneVoices(const AudibleList& list, float timeScale);
    void DrawStreamInfo();

    std::unique_ptr<platform::audio::AudioDevice> device_;
    platform::audio::Caps caps_;
    std::vector<std::unique_ptr<platform::audio::SoundBuffer>> sfxBuffers_;
    std::vector<std::unique_ptr<platform::audio::SoundBuffer>> sysBuffers_;
    std::vector<std::string> sfxLowerNames_;
    std::vector<SoundVoice> voices_;
    platform::audio::PcmFormat streamFormat_;
    uint32_t packetSize_ = 0;
    std::vector<std::unique_ptr<StreamEntry>> streamEntries_;
    std::vector<std::unique_ptr<SoundStream>> streams_;
    Bank sfx_;
    Bank system_;
    Bank music_;
    math::Vec3 prevListenerPosition_;
    std::string lastError_;
};

} // namespace media
