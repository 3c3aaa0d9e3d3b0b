#pragma once
// The null sound back end: plays nothing. Every buffer keeps its settings where a test can read them. A test that
// asks for it (Recording::On) also gets one line per call ("play 3 loop", "volume 3 -602", ...; buffers are
// numbered from 1 in the order they were made) and every byte queued on a stream; without it (a window-less host,
// which plays music for hours) nothing piles up. A buffer that plays once ends when its length (at its frequency)
// has passed on the engine clock; a stream plays its packets through by the same clock.
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/audiodevice.h"

namespace platform::audio {

struct NullLog {
    bool recording = false;
    std::vector<std::string> calls;
    int nextId = 1;
    ListenerParams listener;
    int commits = 0;

    void Add(std::string line) {
        if (recording)
            calls.push_back(std::move(line));
    }
};

class NullSoundBuffer final : public SoundBuffer {
public:
    NullSoundBuffer(std::shared_ptr<NullLog> log, const PcmFormat& format, uint32_t bytes, bool control3d);

    const PcmFormat& Format() const override { return format_; }
    uint32_t Bytes() const override { return bytes_; }
    bool Has3D() const override { return control3d_; }
    void Play(bool loop) override;
    void Stop() override;
    bool IsPlaying() override;
    void SetPosition(uint32_t byteOffset) override;
    void SetVolume(int32_t hundredthsDb) override;
    int32_t Volume() const override { return volume_; }
    void SetFrequency(uint32_t hz) override;
    uint32_t Frequency() const override { return frequency_; }
    void SetMode3D(Mode3D mode) override;
    Mode3D GetMode3D() const override { return mode_; }
    void Set3D(const Params3D& params) override;

    int Id() const { return id_; }
    bool Looping() const { return loop_; }
    uint32_t Position() const { return position_; }
    const Params3D& Params() const { return params_; }
    int PlayCount() const { return plays_; }

private:
    void Record(const std::string& what);
    // Moves the position by the time played since the last look; a buffer played once stops at its end.
    void Advance();

    std::shared_ptr<NullLog> log_;
    int id_;
    PcmFormat format_;
    uint32_t bytes_;
    bool control3d_;
    bool playing_ = false;
    bool loop_ = false;
    uint32_t position_ = 0;
    uint64_t lastMs_ = 0;
    int32_t volume_ = 0;
    uint32_t frequency_;
    Mode3D mode_ = Mode3D::Disabled;
    Params3D params_;
    int plays_ = 0;
};

class NullStreamBuffer final : public StreamBuffer {
public:
    NullStreamBuffer(std::shared_ptr<NullLog> log, const PcmFormat& format, uint32_t capacity);

    const PcmFormat& Format() const override { return format_; }
    bool Queue(const void* data, uint32_t bytes) override;
    uint32_t Pending() override;
    void Play() override;
    void Stop() override;
    bool IsPlaying() const override { return playing_; }
    void Flush() override;
    void SetVolume(int32_t hundredthsDb) override;
    int32_t Volume() const override { return volume_; }

    int Id() const { return id_; }
    // Every byte queued since the stream was made, in order (flushed packets included), while recording.
    const std::vector<uint8_t>& QueuedBytes() const { return queuedBytes_; }

private:
    void Advance();

    std::shared_ptr<NullLog> log_;
    int id_;
    PcmFormat format_;
    uint32_t capacity_;
    std::deque<uint32_t> packets_; // bytes left of each waiting packet
    std::vector<uint8_t> queuedBytes_;
    bool playing_ = false;
    uint64_t lastMs_ = 0;
    uint64_t carry_ = 0; // bytes x 1000 played but not yet taken from a packet
    int32_t volume_ = 0;
};

class NullAudioDevice final : public AudioDevice {
public:
    enum class Recording { Off, On };
    explicit NullAudioDevice(Recording recording = Recording::Off);

    std::string Name() const override { return "null"; }
    Caps GetCaps() const override { return Caps{}; }
    std::unique_ptr<SoundBuffer> CreateBuffer(const PcmFormat& format, std::span<const uint8_t> data,
                                              bool control3d) override;
    std::unique_ptr<SoundBuffer> Duplicate(SoundBuffer& original) override;
    std::unique_ptr<StreamBuffer> CreateStream(const PcmFormat& format, uint32_t capacity) override;
    void SetListener(const ListenerParams& params) override;
    void Defer() override {}
    void Commit() override;
    bool Render(float*, uint32_t) override { return false; }

    const std::vector<std::string>& Calls() const { return log_->calls; }
    void ClearCalls() { log_->calls.clear(); }
    const ListenerParams& Listener() const { return log_->listener; }
    int Commits() const { return log_->commits; }

private:
    std::shared_ptr<NullLog> log_;
};

} // namespace platform::audio
