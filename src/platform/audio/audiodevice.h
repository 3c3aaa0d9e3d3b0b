#pragma once
// The sound layer the engine plays through, in place of DirectSound 8: a device, one-shot or looping sound
// buffers (one per wave-bank entry, duplicated into the 3D voices) and queued stream buffers for music. The real
// back end is OpenAL Soft; the null back end plays nothing, keeps the state of every buffer for tests and lets a
// buffer end when its length has passed on the engine clock.
//
// Units are the engine's: volumes in hundredths of a decibel (-10000 silent .. 0 full), frequencies in Hz,
// positions in the engine's left-handed world (the OpenAL back end turns them into its right-handed one). The
// device and everything it made belong to one thread (the game thread); buffers keep their device alive.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace platform::audio {

inline constexpr int32_t kSilentVolume = -10000;

// Interleaved PCM: 8-bit unsigned or 16-bit signed little-endian samples.
struct PcmFormat {
    uint16_t channels = 1;
    uint32_t sampleRate = 22050;
    uint16_t bitsPerSample = 16;

    uint32_t BlockAlign() const { return uint32_t{channels} * bitsPerSample / 8; }
    uint32_t BytesPerSecond() const { return BlockAlign() * sampleRate; }
    // One or two channels of 8 or 16 bits at a rate of 1 Hz or more: what every back end plays.
    bool IsPlayable() const {
        return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16) && sampleRate > 0;
    }
};

// The linear gain of a volume in hundredths of a decibel; 0 at -10000 and below.
float GainOf(int32_t hundredthsDb);

struct Vec {
    float x = 0, y = 0, z = 0;
};

enum class Mode3D { Normal, Disabled };

// The 3D parameters of a voice, applied together.
struct Params3D {
    Vec position;
    Vec velocity;
    Vec coneOrientation{0, 0, 1};
    uint32_t insideConeAngle = 360; // degrees
    uint32_t outsideConeAngle = 360;
    int32_t coneOutsideVolume = 0; // hundredths of a decibel
    float minDistance = 1.0f;      // full volume up to here
    float maxDistance = 1.0e9f;    // no further attenuation beyond here
    Mode3D mode = Mode3D::Normal;
};

struct ListenerParams {
    Vec position;
    Vec forward{0, 0, 1};
    Vec up{0, 1, 0};
    Vec velocity;
    float distanceFactor = 1.0f; // metres per world unit
};

struct Caps {
    uint32_t minSampleRate = 100;
    uint32_t maxSampleRate = 200000;
};

// One sound: its sample data and one playing voice of it.
class SoundBuffer {
public:
    virtual ~SoundBuffer() = default;
    virtual const PcmFormat& Format() const = 0;
    virtual uint32_t Bytes() const = 0;
    // Made with 3D control (mono buffers only); a buffer without it ignores the 3D calls.
    virtual bool Has3D() const = 0;
    // Plays from the current position, once or looping; playing again restarts nothing.
    virtual void Play(bool loop) = 0;
    // Stops and keeps the position.
    virtual void Stop() = 0;
    virtual bool IsPlaying() = 0;
    // The play position in bytes from the start (whole sample frames).
    virtual void SetPosition(uint32_t byteOffset) = 0;
    virtual void SetVolume(int32_t hundredthsDb) = 0;
    virtual int32_t Volume() const = 0;
    // The playback rate; the buffer's own rate plays it unchanged.
    virtual void SetFrequency(uint32_t hz) = 0;
    virtual uint32_t Frequency() const = 0;
    virtual void SetMode3D(Mode3D mode) = 0;
    virtual Mode3D GetMode3D() const = 0;
    virtual void Set3D(const Params3D& params) = 0;
};

// Music: packets of PCM queued one after the other and played without gaps while packets keep coming.
class StreamBuffer {
public:
    virtual ~StreamBuffer() = default;
    virtual const PcmFormat& Format() const = 0;
    // Queues a copy of the bytes (whole sample frames); false, with nothing queued, while `capacity` packets are
    // waiting to be played already.
    virtual bool Queue(const void* data, uint32_t bytes) = 0;
    // Packets queued and not yet played to their end.
    virtual uint32_t Pending() = 0;
    // Plays the queue, and goes on by itself when a packet arrives after the queue ran dry.
    virtual void Play() = 0;
    // Pauses; queue and position are kept.
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
    // Stops and drops every queued packet.
    virtual void Flush() = 0;
    virtual void SetVolume(int32_t hundredthsDb) = 0;
    virtual int32_t Volume() const = 0;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual std::string Name() const = 0;
    virtual Caps GetCaps() const = 0;
    // A buffer holding a copy of the data (whole sample frames of the format); null when the format cannot be
    // played or the data is empty. New buffers are stopped at position 0, volume 0, their own rate, 3D off.
    virtual std::unique_ptr<SoundBuffer> CreateBuffer(const PcmFormat& format, std::span<const uint8_t> data,
                                                      bool control3d) = 0;
    // A second voice on the same data, with the original's settings, stopped at position 0.
    virtual std::unique_ptr<SoundBuffer> Duplicate(SoundBuffer& original) = 0;
    // `capacity` packets may wait at once; null when the format cannot be played.
    virtual std::unique_ptr<StreamBuffer> CreateStream(const PcmFormat& format, uint32_t capacity) = 0;
    // Listener settings and the 3D settings of voices made between Defer and Commit take effect together.
    virtual void SetListener(const ListenerParams& params) = 0;
    virtual void Defer() = 0;
    virtual void Commit() = 0;
    // A loopback device mixes the next frames (interleaved stereo floats) into out; false on a device that plays
    // to an output of its own.
    virtual bool Render(float* out, uint32_t frames) = 0;
};

enum class Backend { OpenAL, Null };

// VARNO_AUDIO=null selects the null back end; anything else (or nothing) OpenAL. Read once.
Backend SelectedBackend();

// The selected back end on the default output. When OpenAL cannot open a device, the null back end stands in
// and one line says so (platform::OsLog). Each call tries again; AudioDeviceFactory remembers for a run.
std::unique_ptr<AudioDevice> CreateAudioDevice();

// CreateAudioDevice for a whole run. A machine without a sound output has none for the whole run: the sound
// manager is made again for the menu and every level, and each would try again, wait for the system and say so
// again. So after the first failure every device is the null one, and the line is said once. Owned by the
// application; any thread may create.
class AudioDeviceFactory {
public:
    std::unique_ptr<AudioDevice> Create();

private:
    std::atomic<bool> noOutput_{false};
};
std::unique_ptr<AudioDevice> CreateNullAudioDevice();
// Null, with the reason in error, when no output device opens.
std::unique_ptr<AudioDevice> CreateOpenALDevice(std::string& error);
// OpenAL Soft's loopback device: nothing reaches a sound card, Render mixes on demand (stereo floats at the
// rate). Null, with the reason, when the library lacks the extension.
std::unique_ptr<AudioDevice> CreateLoopbackAudioDevice(uint32_t sampleRate, std::string& error);

} // namespace platform::audio
