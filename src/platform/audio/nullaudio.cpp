/*
 * Works out playback from elapsed time instead of mixing samples. No timer runs: calls that depend
 * on a position or a queue first run Advance, which charges the milliseconds since the last look
 * to the settings then in force, and change those settings afterwards. The device, its buffers and
 * its streams share one NullLog, which hands out the ids and lives as long as the last of them.
 */
#include "platform/audio/nullaudio.h"

#include <algorithm>

#include "platform/os/clock.h"

namespace platform::audio {

NullSoundBuffer::NullSoundBuffer(std::shared_ptr<NullLog> log, const PcmFormat& format, uint32_t bytes, bool control3d)
    : log_(std::move(log)), id_(log_->nextId++), format_(format), bytes_(bytes), control3d_(control3d),
      frequency_(format.sampleRate) {}

void NullSoundBuffer::Record(const std::string& what) {
    log_->Add(what + " " + std::to_string(id_));
}

// While stopped just the time stamp moves on, so a pause is not counted as playing time. While
// playing, 100 ms at 22050 Hz are 2205 frames, or 4410 bytes of 16-bit mono.
void NullSoundBuffer::Advance() {
    const uint64_t now = NowMs();
    if (!playing_) {
        lastMs_ = now;
        return;
    }
    const uint64_t elapsed = now - lastMs_;
    lastMs_ = now;
    const uint64_t block = format_.BlockAlign();
    const uint64_t frames = elapsed * frequency_ / 1000;
    const uint64_t bytes = frames * block;
    if (bytes_ == 0)
        return;
    if (loop_) {
        // The 64-bit sum wraps round the length: position 900 plus 250 bytes in a 1000-byte loop
        // gives 150.
        position_ = static_cast<uint32_t>((position_ + bytes) % bytes_);
    } else if (position_ + bytes >= bytes_) {
        position_ = bytes_;
        playing_ = false;
    } else {
        position_ = static_cast<uint32_t>(position_ + bytes);
    }
}

// Advance comes before loop_ changes, so the time already played is counted by the old mode. A
// voice still playing keeps its position.
void NullSoundBuffer::Play(bool loop) {
    Advance();
    Record(loop ? "play-loop" : "play");
    // A sound that ran to its end stands at bytes_; without the rewind the next Advance would end
    // it again at once.
    if (!loop && position_ >= bytes_)
        position_ = 0;
    loop_ = loop;
    playing_ = true;
    ++plays_;
    lastMs_ = NowMs();
}

void NullSoundBuffer::Stop() {
    Advance();
    Record("stop");
    playing_ = false;
}

bool NullSoundBuffer::IsPlaying() {
    Advance();
    return playing_;
}

void NullSoundBuffer::SetPosition(uint32_t byteOffset) {
    Advance();
    const uint32_t block = format_.BlockAlign();
    // Rounds down to a whole frame, then holds the position within the data: with 4-byte frames,
    // 1003 becomes 1000.
    position_ = std::min(byteOffset - byteOffset % block, bytes_);
    Record("position " + std::to_string(position_));
}

void NullSoundBuffer::SetVolume(int32_t hundredthsDb) {
    volume_ = std::clamp(hundredthsDb, kSilentVolume, 0);
    Record("volume " + std::to_string(volume_));
}

void NullSoundBuffer::SetFrequency(uint32_t hz) {
    // The time up to now passed at the old rate, so it is charged before the rate changes.
    Advance();
    frequency_ = hz;
    Record("frequency " + std::to_string(hz));
}

void NullSoundBuffer::SetMode3D(Mode3D mode) {
    mode_ = mode;
    params_.mode = mode;
    Record(mode == Mode3D::Normal ? "mode3d normal" : "mode3d off");
}

void NullSoundBuffer::Set3D(const Params3D& params) {
    if (!control3d_)
        return;
    params_ = params;
    mode_ = params.mode;
    Record("params3d");
}

NullStreamBuffer::NullStreamBuffer(std::shared_ptr<NullLog> log, const PcmFormat& format, uint32_t capacity)
    : log_(std::move(log)), id_(log_->nextId++), format_(format), capacity_(capacity) {}

// Milliseconds times bytes per second give bytes x 1000, so no fraction is lost to division. At
// 44100 bytes per second, 100 ms add 4410000, which uses up one packet of 4410 bytes; a remainder
// carries over to the next packet.
void NullStreamBuffer::Advance() {
    const uint64_t now = NowMs();
    if (playing_) {
        carry_ += (now - lastMs_) * format_.BytesPerSecond();
        while (!packets_.empty() && carry_ >= uint64_t{packets_.front()} * 1000) {
            carry_ -= uint64_t{packets_.front()} * 1000;
            packets_.pop_front();
        }
        // A dry queue waits for the next packet; time spent waiting plays nothing of it.
        if (packets_.empty())
            carry_ = 0;
    }
    lastMs_ = now;
}

bool NullStreamBuffer::Queue(const void* data, uint32_t bytes) {
    // Packets that have finished by now leave the queue first and make room under the capacity.
    Advance();
    if (packets_.size() >= capacity_)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    if (log_->recording)
        queuedBytes_.insert(queuedBytes_.end(), p, p + bytes);
    packets_.push_back(bytes);
    log_->Add("queue " + std::to_string(id_) + " " + std::to_string(bytes));
    return true;
}

uint32_t NullStreamBuffer::Pending() {
    Advance();
    return static_cast<uint32_t>(packets_.size());
}

void NullStreamBuffer::Play() {
    Advance();
    playing_ = true;
    log_->Add("stream-play " + std::to_string(id_));
}

void NullStreamBuffer::Stop() {
    Advance();
    playing_ = false;
    log_->Add("stream-stop " + std::to_string(id_));
}

// Needs no Advance, since the queue and the carried time are dropped anyway; the next Play sets a
// new time stamp.
void NullStreamBuffer::Flush() {
    playing_ = false;
    packets_.clear();
    carry_ = 0;
    log_->Add("stream-flush " + std::to_string(id_));
}

void NullStreamBuffer::SetVolume(int32_t hundredthsDb) {
    volume_ = std::clamp(hundredthsDb, kSilentVolume, 0);
}

NullAudioDevice::NullAudioDevice(Recording recording) : log_(std::make_shared<NullLog>()) {
    log_->recording = recording == Recording::On;
}

std::unique_ptr<SoundBuffer> NullAudioDevice::CreateBuffer(const PcmFormat& format, std::span<const uint8_t> data,
                                                           bool control3d) {
    // Less than one whole frame counts as empty. IsPlayable is tested first, so BlockAlign is not
    // zero in the remainder below.
    if (!format.IsPlayable() || data.size() < format.BlockAlign())
        return nullptr;
    const uint32_t bytes = static_cast<uint32_t>(data.size() - data.size() % format.BlockAlign());
    auto buffer = std::make_unique<NullSoundBuffer>(log_, format, bytes, control3d && format.channels == 1);
    log_->Add("create " + std::to_string(buffer->Id()) + " " + std::to_string(bytes));
    return buffer;
}

std::unique_ptr<SoundBuffer> NullAudioDevice::Duplicate(SoundBuffer& original) {
    // The copy goes through the public interface, so its volume, frequency and mode lines reach a
    // recording log before the duplicate line.
    auto buffer = std::make_unique<NullSoundBuffer>(log_, original.Format(), original.Bytes(), original.Has3D());
    buffer->SetVolume(original.Volume());
    buffer->SetFrequency(original.Frequency());
    buffer->SetMode3D(original.GetMode3D());
    log_->Add("duplicate " + std::to_string(buffer->Id()));
    return buffer;
}

std::unique_ptr<StreamBuffer> NullAudioDevice::CreateStream(const PcmFormat& format, uint32_t capacity) {
    if (!format.IsPlayable() || capacity == 0)
        return nullptr;
    auto stream = std::make_unique<NullStreamBuffer>(log_, format, capacity);
    log_->Add("stream " + std::to_string(stream->Id()));
    return stream;
}

void NullAudioDevice::SetListener(const ListenerParams& params) {
    log_->listener = params;
}

void NullAudioDevice::Commit() {
    ++log_->commits;
}

} // namespace platform::audio
