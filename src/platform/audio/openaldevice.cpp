// The OpenAL Soft back end. One context per device; every call first makes the device's context current, so
// two devices may live side by side (a test's loopback device beside the game's). The engine's world is
// left-handed with z forward, OpenAL's right-handed: z is negated on the way in.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/audio/audiodevice.h"

namespace platform::audio {
namespace {

// Source counts asked for when a context is made, on the real output and the loopback device
// alike.
constexpr ALCint kMonoSources = 1024;
constexpr ALCint kStereoSources = 64;
constexpr float kSpeedOfSound = 343.3f; // metres per second
constexpr float kMaxPitch = 255.0f;

// Owns one device and its context. The AlDevice, the sample data and the streams each hold a
// reference, so both stay open until the last of them is gone, whatever order they are destroyed
// in.
struct AlContext {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    bool directChannels = false;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    LPALDEFERUPDATESSOFT deferUpdates = nullptr;
    LPALPROCESSUPDATESSOFT processUpdates = nullptr;

    // OpenAL calls act on the current context, so this must run before any al call on this
    // context's objects. The test skips the switch when the context is current already.
    void Use() const {
        if (alcGetCurrentContext() != context)
            alcMakeContextCurrent(context);
    }
    // The order matters: the context stops being current before it is destroyed, and is destroyed
    // before its device closes. It also copes with a half-built object, where the device or the
    // context is still null.
    ~AlContext() {
        if (context != nullptr) {
            if (alcGetCurrentContext() == context)
                alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device != nullptr)
            alcCloseDevice(device);
    }
};
using ContextRef = std::shared_ptr<AlContext>;

// Expects a format that passed IsPlayable: whatever is not mono counts as stereo, and whatever is
// not 8-bit as 16-bit.
ALenum AlFormat(const PcmFormat& f) {
    if (f.channels == 1)
        return f.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return f.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

// The data of one wave-bank entry, shared by the entry's buffer and its duplicates.
struct AlData {
    ContextRef ctx;
    ALuint buffer = 0;
    ~AlData() {
        if (buffer != 0) {
            ctx->Use();
            alDeleteBuffers(1, &buffer);
        }
    }
};

// A voice whose settings live in the fields, with an OpenAL source added on the first Play.
// Setters store the value and pass it on if the source exists; EnsureSource applies the stored
// values to a new one. So a new setting needs both paths, or it is lost when set before the first
// play.
class AlSoundBuffer final : public SoundBuffer {
public:
    AlSoundBuffer(std::shared_ptr<AlData> data, const PcmFormat& format, uint32_t bytes, bool control3d)
        : data_(std::move(data)), format_(format), bytes_(bytes), control3d_(control3d), frequency_(format.sampleRate) {
    }
    // The source goes before data_ is released, because OpenAL refuses to delete a buffer that a
    // source still uses.
    ~AlSoundBuffer() override {
        if (source_ != 0) {
            data_->ctx->Use();
            alSourceStop(source_);
            alDeleteSources(1, &source_);
        }
    }

    const PcmFormat& Format() const override { return format_; }
    uint32_t Bytes() const override { return bytes_; }
    bool Has3D() const override { return control3d_; }

    void Play(bool loop) override {
        loop_ = loop;
        // Also makes the context current for the calls below. When no source can be had the sound
        // is skipped without an error, and the next Play tries again.
        if (!EnsureSource())
            return;
        alSourcei(source_, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        ALint state = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) {
            // A paused source resumes at its own offset; writing position_ here would throw it
            // back to the last offset asked for.
            if (state != AL_PAUSED)
                alSourcei(source_, AL_BYTE_OFFSET, static_cast<ALint>(position_));
            alSourcePlay(source_);
        }
    }
    // Pauses instead of stopping, because a stopped OpenAL source loses its offset. Before the
    // first play there is no source and nothing to do.
    void Stop() override {
        if (source_ == 0)
            return;
        data_->ctx->Use();
        ALint state = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING)
            alSourcePause(source_);
    }
    bool IsPlaying() override {
        if (source_ == 0)
            return false;
        data_->ctx->Use();
        ALint state = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }
    // The offset is cut to a whole frame (1003 becomes 1000 with 4-byte frames) and held within
    // the data. Without a source it waits in position_ for Play; a playing or paused source gets
    // it at once, since Play does not write it to those.
    void SetPosition(uint32_t byteOffset) override {
        position_ = std::min(byteOffset - byteOffset % format_.BlockAlign(), bytes_);
        if (source_ == 0)
            return;
        data_->ctx->Use();
        ALint state = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED) {
            // A stopped source forgets offsets; rewinding makes the next play start where asked.
            alSourceRewind(source_);
            return;
        }
        alSourcei(source_, AL_BYTE_OFFSET, static_cast<ALint>(position_));
    }
    void SetVolume(int32_t hundredthsDb) override {
        volume_ = std::clamp(hundredthsDb, kSilentVolume, 0);
        if (source_ != 0) {
            data_->ctx->Use();
            alSourcef(source_, AL_GAIN, GainOf(volume_));
        }
    }
    int32_t Volume() const override { return volume_; }
    void SetFrequency(uint32_t hz) override {
        frequency_ = hz;
        if (source_ != 0) {
            data_->ctx->Use();
            alSourcef(source_, AL_PITCH, Pitch());
        }
    }
    uint32_t Frequency() const override { return frequency_; }
    void SetMode3D(Mode3D mode) override {
        mode_ = mode;
        // The mode is held twice, in mode_ and in params_; both setters keep the two equal.
        params_.mode = mode;
        if (source_ != 0) {
            data_->ctx->Use();
            Apply3D();
        }
    }
    Mode3D GetMode3D() const override { return mode_; }
    std::unique_ptr<SoundBuffer> Clone() const;
    void Set3D(const Params3D& params) override {
        if (!control3d_)
            return;
        params_ = params;
        mode_ = params.mode;
        if (source_ != 0) {
            data_->ctx->Use();
            Apply3D();
        }
    }

private:
    // The ratio to the buffer's own rate: 44100 Hz on 22050 Hz data gives 2.0. The lower bound
    // keeps the pitch above zero even for a frequency of 0.
    float Pitch() const {
        return std::clamp(static_cast<float>(frequency_) / static_cast<float>(format_.sampleRate), 0.001f, kMaxPitch);
    }
    // Sources are made when first played, so a large bank does not use up the device's sources.
    bool EnsureSource() {
        data_->ctx->Use();
        if (source_ != 0)
            return true;
        // Clears an older error, so the check below sees the result of alGenSources alone.
        alGetError();
        alGenSources(1, &source_);
        if (alGetError() != AL_NO_ERROR) {
            source_ = 0;
            return false;
        }
        alSourcei(source_, AL_BUFFER, static_cast<ALint>(data_->buffer));
        // Direct channels send stereo straight to the matching outputs, without virtual speaker
        // positions.
        if (format_.channels == 2 && data_->ctx->directChannels)
            alSourcei(source_, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        alSourcef(source_, AL_GAIN, GainOf(volume_));
        alSourcef(source_, AL_PITCH, Pitch());
        Apply3D();
        return true;
    }
    // Needs the context current and source_ made. It writes the whole 3D state from the fields, so
    // it serves a new source as well as a change of mode.
    void Apply3D() {
        if (mode_ == Mode3D::Disabled || !control3d_) {
            // With 3D off the source sits on the listener: relative position zero, no rolloff, and
            // a zero direction, which makes it non-directional so the cone has no effect.
            alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(source_, AL_POSITION, 0, 0, 0);
            alSource3f(source_, AL_VELOCITY, 0, 0, 0);
            alSource3f(source_, AL_DIRECTION, 0, 0, 0);
            alSourcef(source_, AL_ROLLOFF_FACTOR, 0);
            return;
        }
        const Params3D& p = params_;
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_FALSE);
        alSource3f(source_, AL_POSITION, p.position.x, p.position.y, -p.position.z);
        alSource3f(source_, AL_VELOCITY, p.velocity.x, p.velocity.y, -p.velocity.z);
        alSource3f(source_, AL_DIRECTION, p.coneOrientation.x, p.coneOrientation.y, -p.coneOrientation.z);
        // OpenAL takes cone angles up to 360 degrees, so larger ones are capped before the
        // conversion.
        alSourcef(source_, AL_CONE_INNER_ANGLE, static_cast<float>(std::min(p.insideConeAngle, 360u)));
        alSourcef(source_, AL_CONE_OUTER_ANGLE, static_cast<float>(std::min(p.outsideConeAngle, 360u)));
        alSourcef(source_, AL_CONE_OUTER_GAIN, GainOf(p.coneOutsideVolume));
        // Keeps the reference distance above zero and the maximum no smaller than it, so the
        // clamped distance model has a valid range.
        const float reference = std::max(p.minDistance, 0.001f);
        alSourcef(source_, AL_REFERENCE_DISTANCE, reference);
        alSourcef(source_, AL_MAX_DISTANCE, std::max(p.maxDistance, reference));
        alSourcef(source_, AL_ROLLOFF_FACTOR, 1.0f);
    }

    std::shared_ptr<AlData> data_;
    PcmFormat format_;
    uint32_t bytes_;
    bool control3d_;
    ALuint source_ = 0;
    bool loop_ = false;
    // The last offset asked for, not the live one: OpenAL moves the play position inside the
    // source and nothing writes it back here.
    uint32_t position_ = 0;
    int32_t volume_ = 0;
    uint32_t frequency_;
    Mode3D mode_ = Mode3D::Disabled;
    Params3D params_;
};

// Feeds one source from a queue of OpenAL buffers. Each buffer id is either in queued_, in the
// order the source plays them, or in free_, ready to be filled again. playing_ records what the
// caller asked for, not the state of the source, so it stays true while the queue is dry.
class AlStreamBuffer final : public StreamBuffer {
public:
    AlStreamBuffer(ContextRef ctx, ALuint source, const PcmFormat& format, uint32_t capacity)
        : ctx_(std::move(ctx)), source_(source), format_(format), capacity_(capacity) {}
    ~AlStreamBuffer() override {
        ctx_->Use();
        alSourceStop(source_);
        // Detaching the queue frees the buffers from the source; attached ones could not be
        // deleted. Afterwards both lists are deleted together.
        alSourcei(source_, AL_BUFFER, 0);
        alDeleteSources(1, &source_);
        for (ALuint b : queued_)
            free_.push_back(b);
        if (!free_.empty())
            alDeleteBuffers(static_cast<ALsizei>(free_.size()), free_.data());
    }

    const PcmFormat& Format() const override { return format_; }
    bool Queue(const void* data, uint32_t bytes) override {
        // Played packets are taken back first, so they neither count against the capacity nor keep
        // their buffers from being reused.
        Reclaim();
        if (queued_.size() >= capacity_ || bytes < format_.BlockAlign())
            return false;
        ALuint buffer = 0;
        // New ids are made just when none is free, so the stream owns at most capacity_ of them.
        if (!free_.empty()) {
            buffer = free_.back();
            free_.pop_back();
        } else {
            alGetError();
            alGenBuffers(1, &buffer);
            if (alGetError() != AL_NO_ERROR)
                return false;
        }
        // alBufferData copies the samples, so the caller may reuse its memory on return. A
        // trailing part of a frame is cut off: 1003 bytes of 4-byte frames store 1000.
        alBufferData(buffer, AlFormat(format_), data, static_cast<ALsizei>(bytes - bytes % format_.BlockAlign()),
                     static_cast<ALsizei>(format_.sampleRate));
        alSourceQueueBuffers(source_, 1, &buffer);
        queued_.push_back(buffer);
        KeepPlaying();
        return true;
    }
    // More than a query: it also restarts a source that stopped with packets waiting. Reclaim goes
    // first, because a restarted source begins at the head of its queue and would repeat packets
    // already played.
    uint32_t Pending() override {
        Reclaim();
        KeepPlaying();
        return static_cast<uint32_t>(queued_.size());
    }
    void Play() override {
        playing_ = true;
        ctx_->Use();
        KeepPlaying();
    }
    void Stop() override {
        // Cleared so that a later Queue or Pending does not start the source again through
        // KeepPlaying.
        playing_ = false;
        ctx_->Use();
        ALint state = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING)
            alSourcePause(source_);
    }
    bool IsPlaying() const override { return playing_; }
    void Flush() override {
        playing_ = false;
        ctx_->Use();
        // The source must be stopped before its queue can be detached. Setting buffer 0 then
        // releases all packets, played or not, so their ids can go to free_.
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        for (ALuint b : queued_)
            free_.push_back(b);
        queued_.clear();
    }
    void SetVolume(int32_t hundredthsDb) override {
        volume_ = std::clamp(hundredthsDb, kSilentVolume, 0);
        ctx_->Use();
        alSourcef(source_, AL_GAIN, GainOf(volume_));
    }
    int32_t Volume() const override { return volume_; }

private:
    void Reclaim() {
        ctx_->Use();
        ALint processed = 0;
        alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
        // The source hands buffers back oldest first, which matches the front of queued_.
        while (processed-- > 0 && !queued_.empty()) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(source_, 1, &buffer);
            queued_.pop_front();
            free_.push_back(buffer);
        }
    }
    // A queue that ran dry stopped the source; it starts again with the next packet.
    void KeepPlaying() {
        if (!playing_ || queued_.empty())
            return;
        ALint state = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING)
            alSourcePlay(source_);
    }

    ContextRef ctx_;
    ALuint source_;
    PcmFormat format_;
    uint32_t capacity_;
    std::deque<ALuint> queued_;
    std::vector<ALuint> free_;
    bool playing_ = false;
    int32_t volume_ = 0;
};

class AlDevice final : public AudioDevice {
public:
    explicit AlDevice(ContextRef ctx) : ctx_(std::move(ctx)) {}

    std::string Name() const override {
        const ALCchar* name = alcGetString(ctx_->device, ALC_DEVICE_SPECIFIER);
        return ctx_->loopback ? "OpenAL loopback" : std::string("OpenAL ") + (name ? name : "");
    }
    Caps GetCaps() const override { return Caps{}; }

    std::unique_ptr<SoundBuffer> CreateBuffer(const PcmFormat& format, std::span<const uint8_t> data,
                                              bool control3d) override {
        if (!format.IsPlayable() || data.size() < format.BlockAlign())
            return nullptr;
        ctx_->Use();
        auto shared = std::make_shared<AlData>();
        shared->ctx = ctx_;
        alGetError();
        alGenBuffers(1, &shared->buffer);
        if (alGetError() != AL_NO_ERROR) {
            // Zero tells the AlData destructor that there is nothing to delete.
            shared->buffer = 0;
            return nullptr;
        }
        const uint32_t bytes = static_cast<uint32_t>(data.size() - data.size() % format.BlockAlign());
        alBufferData(shared->buffer, AlFormat(format), data.data(), static_cast<ALsizei>(bytes),
                     static_cast<ALsizei>(format.sampleRate));
        // The data may be refused, for example for want of memory; releasing shared then deletes
        // the buffer made above.
        if (alGetError() != AL_NO_ERROR)
            return nullptr;
        // OpenAL positions mono sounds only, so stereo data gets no 3D control even when asked
        // for.
        return std::make_unique<AlSoundBuffer>(std::move(shared), format, bytes, control3d && format.channels == 1);
    }

    std::unique_ptr<SoundBuffer> Duplicate(SoundBuffer& original) override {
        // A buffer from another back end has no OpenAL data to share, so it gives null.
        auto* al = dynamic_cast<AlSoundBuffer*>(&original);
        if (al == nullptr)
            return nullptr;
        return al->Clone();
    }

    std::unique_ptr<StreamBuffer> CreateStream(const PcmFormat& format, uint32_t capacity) override {
        if (!format.IsPlayable() || capacity == 0)
            return nullptr;
        ctx_->Use();
        ALuint source = 0;
        alGetError();
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR)
            return nullptr;
        // Music stays on the listener without rolloff, so moving the listener changes neither its
        // loudness nor its direction. The stream takes over the source and deletes it.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0, 0, 0);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0);
        if (format.channels == 2 && ctx_->directChannels)
            alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        return std::make_unique<AlStreamBuffer>(ctx_, source, format, capacity);
    }

    void SetListener(const ListenerParams& p) override {
        ctx_->Use();
        alListener3f(AL_POSITION, p.position.x, p.position.y, -p.position.z);
        alListener3f(AL_VELOCITY, p.velocity.x, p.velocity.y, -p.velocity.z);
        // Both vectors have z negated like the positions: the default forward (0, 0, 1) becomes
        // (0, 0, -1), which is OpenAL's own forward.
        const ALfloat orientation[6] = {p.forward.x, p.forward.y, -p.forward.z, p.up.x, p.up.y, -p.up.z};
        alListenerfv(AL_ORIENTATION, orientation);
        // Positions stay in world units, so the speed of sound is converted instead: at 0.01
        // metres per unit it is 34330 units per second. A factor of zero or less leaves the speed
        // as it was.
        if (p.distanceFactor > 0)
            alSpeedOfSound(kSpeedOfSound / p.distanceFactor);
    }
    // Without the extension both this and Commit do nothing, and settings made between them take
    // effect one by one.
    void Defer() override {
        ctx_->Use();
        if (ctx_->deferUpdates != nullptr)
            ctx_->deferUpdates();
    }
    void Commit() override {
        ctx_->Use();
        if (ctx_->processUpdates != nullptr)
            ctx_->processUpdates();
    }
    // out must hold two floats for each frame, as the loopback context is made with stereo float
    // output.
    bool Render(float* out, uint32_t frames) override {
        if (!ctx_->loopback || ctx_->renderSamples == nullptr)
            return false;
        ctx_->Use();
        ctx_->renderSamples(ctx_->device, out, static_cast<ALCsizei>(frames));
        return true;
    }

private:
    ContextRef ctx_;
};

// The context's own settings, once it is current.
void Prepare(AlContext& ctx) {
    // Gain falls as reference / distance beyond the reference: with a minDistance of 10, a source
    // at 20 plays at half gain. Past maxDistance it falls no further.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    ctx.directChannels = alIsExtensionPresent("AL_SOFT_direct_channels") == AL_TRUE;
    if (alIsExtensionPresent("AL_SOFT_deferred_updates") == AL_TRUE) {
        ctx.deferUpdates = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
        ctx.processUpdates = reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
    }
}

// Takes a context object whose device is open. If the context cannot be made, releasing ctx closes
// that device, so callers have nothing to clean up.
std::unique_ptr<AudioDevice> Finish(ContextRef ctx, const ALCint* attributes, std::string& error) {
    ctx->context = alcCreateContext(ctx->device, attributes);
    if (ctx->context == nullptr) {
        error = "the OpenAL context could not be made";
        return nullptr;
    }
    // Prepare asks the current context for its extensions, so this has to come first.
    ctx->Use();
    Prepare(*ctx);
    return std::make_unique<AlDevice>(std::move(ctx));
}

} // namespace

// The duplicate shares the entry's data and takes the original's settings.
std::unique_ptr<SoundBuffer> AlSoundBuffer::Clone() const {
    // The fields are copied without any OpenAL call, because the copy has no source yet; its first
    // Play applies them. Position and looping start afresh.
    auto copy = std::make_unique<AlSoundBuffer>(data_, format_, bytes_, control3d_);
    copy->volume_ = volume_;
    copy->frequency_ = frequency_;
    copy->mode_ = mode_;
    copy->params_ = params_;
    return copy;
}

std::unique_ptr<AudioDevice> CreateOpenALDevice(std::string& error) {
    auto ctx = std::make_shared<AlContext>();
    ctx->device = alcOpenDevice(nullptr);
    if (ctx->device == nullptr) {
        error = "alcOpenDevice failed";
        return nullptr;
    }
    const ALCint attributes[] = {ALC_MONO_SOURCES, kMonoSources, ALC_STEREO_SOURCES, kStereoSources, 0};
    return Finish(std::move(ctx), attributes, error);
}

std::unique_ptr<AudioDevice> CreateLoopbackAudioDevice(uint32_t sampleRate, std::string& error) {
    // Asked without a device, since the extension must be known before a loopback device can be
    // opened.
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
        error = "OpenAL has no loopback device";
        return nullptr;
    }
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (open == nullptr || render == nullptr) {
        error = "OpenAL has no loopback device";
        return nullptr;
    }
    auto ctx = std::make_shared<AlContext>();
    ctx->device = open(nullptr);
    if (ctx->device == nullptr) {
        error = "the loopback device could not be opened";
        return nullptr;
    }
    ctx->loopback = true;
    ctx->renderSamples = render;
    // A loopback device has no output to take a format from, so channels, sample type and rate are
    // given here. HRTF and the limiter are off because both would alter the mixed samples. The
    // final 0 ends the list.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 static_cast<ALCint>(sampleRate),
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT,
                                 ALC_FALSE,
                                 ALC_MONO_SOURCES,
                                 kMonoSources,
                                 ALC_STEREO_SOURCES,
                                 kStereoSources,
                                 0};
    return Finish(std::move(ctx), attributes, error);
}

} // namespace platform::audio
