/*
 * Streams music entries from disk to an audio output through two alternating packets per channel.
 * Each Update fills free packets from the current entry, puts them in the slot list, hands at most
 * one slot to the output and then works out the fade and volume. A packet stays Pending while its
 * slot waits, and its memory must not be refilled until the slot is handed on or flushed. Create
 * must succeed before Update, since it allocates the packet memory.
 */
#include "media/soundstream.h"

#include <algorithm>

namespace media {
namespace {

constexpr int32_t kFadeRange = 6400;

// Music is read while a level runs: the file manager's loading display must not draw over the level.
bool ReadQuietly(files::FileHandle& file, uint32_t offset, uint8_t* out, uint32_t count) {
    files::CFileManager* fm = files::GetFileManager();
    // Seek takes a signed offset, so anything above INT32_MAX is refused before the cast.
    if (fm == nullptr || offset > static_cast<uint32_t>(INT32_MAX))
        return false;
    const bool show = fm->showProgress;
    fm->showProgress = false;
    const bool ok = fm->Seek(file, static_cast<int32_t>(offset)) && fm->Read(file, out, count);
    fm->showProgress = show;
    return ok;
}

} // namespace

// Rounds the packet's duration up to whole units: 176400 bytes per second for 510 ms is 89964
// bytes, which becomes 44 x 2048 = 90112. The lower bound of one unit means the size is never 0,
// which StreamEntry::Open would refuse.
uint32_t StreamPacketSize(uint32_t bytesPerSecond, uint32_t channels, uint32_t packetMs) {
    const uint64_t unit = channels == 6 ? 6144 : 2048;
    const uint64_t bytes = uint64_t{bytesPerSecond} * packetMs / 1000;
    const uint64_t rounded = (bytes + unit - 1) / unit * unit;
    return static_cast<uint32_t>(std::clamp<uint64_t>(rounded, unit, 64ull << 20));
}

StreamEntry::~StreamEntry() {
    if (file_.IsOpen())
        if (files::CFileManager* fm = files::GetFileManager())
            fm->Close(file_);
}

bool StreamEntry::Open(const std::string& fileName, uint32_t index, uint32_t packetSize, uint32_t alignment,
                       uint32_t start, uint32_t length) {
    files::CFileManager* fm = files::GetFileManager();
    if (fm == nullptr || packetSize == 0)
        return false;
    file_ = fm->Open(fileName);
    if (!file_.IsOpen())
        return false;
    index_ = index;
    packetSize_ = packetSize;
    alignment_ = alignment;
    start_ = start;
    length_ = length;
    // The first packet stays in memory for the entry's lifetime, so a start or restart needs no
    // disk read. An entry no longer than one packet never reads the file again.
    preload_.resize(std::min(length, packetSize));
    if (!preload_.empty() && !ReadQuietly(file_, start_, preload_.data(), static_cast<uint32_t>(preload_.size())))
        return false;
    Rewind();
    return true;
}

void StreamEntry::Rewind() {
    remaining_ = length_;
    nextOffset_ = start_ + static_cast<uint32_t>(preload_.size());
}

bool StreamEntry::ReadPacket(StreamPacket& packet, uint8_t* ownBuffer) {
    if (remaining_ == 0)
        return false;
    // Nothing consumed yet means the first packet, which points straight into preload_ and leaves
    // ownBuffer unused. With packets of 90112, an entry of 250000 bytes gives 90112 from memory,
    // then 90112 and 69776 from the file.
    if (remaining_ == length_) {
        packet.data = preload_.data();
        packet.byteCount = static_cast<uint32_t>(preload_.size());
        packet.status = PacketStatus::Done;
        packet.needsData = false;
        remaining_ -= packet.byteCount;
        return true;
    }
    const uint32_t count = std::min(remaining_, packetSize_);
    packet.data = ownBuffer;
    packet.byteCount = count;
    packet.needsData = false;
    packet.status = ReadQuietly(file_, nextOffset_, ownBuffer, count) ? PacketStatus::Done : PacketStatus::Failed;
    // The position advances after a failed read too, so the entry moves past the bad part and
    // still ends.
    nextOffset_ += count;
    remaining_ -= count;
    return true;
}

SoundStream::SoundStream(int channel, uint32_t packetSize) : channel_(channel), packetSize_(packetSize) {}

bool SoundStream::Create(platform::audio::AudioDevice& device, const platform::audio::PcmFormat& format) {
    output_ = device.CreateStream(format, kOutputPackets);
    if (!output_)
        return false;
    area_.assign(size_t{packetSize_} * 2, 0);
    for (int i = 0; i < 2; ++i)
        ResetPacket(i);
    return true;
}

std::string SoundStream::EventName(const char* what) const {
    return std::string("strm") + static_cast<char>('0' + channel_) + what;
}

// The status is left alone on purpose: SubmitPacket calls this just after marking the packet
// Pending, and that mark must survive.
void SoundStream::ResetPacket(int i) {
    packets_[i].needsData = true;
    packets_[i].byteCount = packetSize_;
    packets_[i].data = area_.data() + size_t{packetSize_} * i;
}

void SoundStream::NextEntry(std::vector<std::string>& events) {
    if (queue_.empty()) {
        current_ = nullptr;
        return;
    }
    current_ = queue_.front();
    queue_.pop_front();
    // Fires when the last queued entry is taken up, not when it ends, so a script can queue the
    // next one while this one plays.
    if (queue_.empty())
        events.push_back(EventName("_empty_queue"));
}

void SoundStream::SubmitPacket(int i) {
    StreamPacket& p = packets_[i];
    if (p.status == PacketStatus::Failed) {
        // Its bytes are not the music's: better a gap than noise.
        p.status = PacketStatus::Done;
    } else if (slots_.size() < kOutputPackets) {
        p.status = PacketStatus::Pending;
        // The slot copies the data pointer and size before ResetPacket overwrites them, and keeps
        // the address of the status so that ProcessOutput can free the packet later.
        slots_.push_back(Slot{p.data, p.byteCount, &p.status});
    }
    ResetPacket(i);
}

void SoundStream::ProcessOutput() {
    if (!output_)
        return;
    const uint32_t pending = output_->Pending();
    if (slots_.empty() || pending >= kOutputPackets)
        return;
    const Slot slot = slots_.front();
    // An empty slot skips the output and just frees its packet. If the output refuses the data,
    // the slot stays at the front and is tried again on the next update.
    if (slot.bytes != 0 && !output_->Queue(slot.data, slot.bytes))
        return;
    *slot.status = PacketStatus::Done;
    slots_.pop_front();
}

void SoundStream::FlushOutput() {
    // Aborted is not Pending, so the packets become free for refilling.
    for (const Slot& slot : slots_)
        *slot.status = PacketStatus::Aborted;
    slots_.clear();
    if (output_)
        output_->Flush();
}

void SoundStream::Update(float t, int32_t musicAttenuation, std::vector<std::string>& events) {
    if (t == 0.0f)
        return;
    if (current_ == nullptr)
        NextEntry(events);
    // Three passes cover both packets plus one change of entry: when an entry runs out, its packet
    // still needs data, and the next pass fills it from the new entry.
    for (int pass = 0; pass < 3; ++pass) {
        int i = packets_[0].status != PacketStatus::Pending ? 0 : packets_[1].status != PacketStatus::Pending ? 1 : -1;
        if (i < 0)
            break;
        StreamPacket& p = packets_[i];
        if (p.needsData && current_ != nullptr) {
            if (!current_->ReadPacket(p, area_.data() + size_t{packetSize_} * i)) {
                // Rewound so that the same entry can be queued and played again from its start.
                current_->Rewind();
                NextEntry(events);
                if (current_ == nullptr)
                    events.push_back(EventName("_empty"));
            }
        }
        if (!p.needsData)
            SubmitPacket(i);
    }
    ProcessOutput();

    fadeElapsed_ += t;
    if (fadingIn_ || fadingOut_) {
        const float r = fadeElapsed_ / fadeDuration_;
        if (r <= 1.0f) {
            // The fade is linear in hundredths of a decibel. A quarter of the way through, a
            // fade-in is at 1600 - 6400 = -4800 and a fade-out at -1600; a fade-out starts from 0
            // whatever the volume was.
            volume_ =
                fadingIn_ ? static_cast<int32_t>(r * kFadeRange - kFadeRange) : static_cast<int32_t>(-(r * kFadeRange));
        } else if (fadingIn_) {
            fadingIn_ = false;
            events.push_back(EventName("_faded_in"));
            volume_ = target_;
        } else {
            fadingOut_ = false;
            events.push_back(EventName("_faded_out"));
            volume_ = platform::audio::kSilentVolume;
        }
    }
    // The target caps the curve: with a target of -2000, a fade-out stays at -2000 until its curve
    // passes that, at r = 0.3125.
    volume_ = volume_ <= platform::audio::kSilentVolume ? platform::audio::kSilentVolume : std::min(volume_, target_);
    if (output_) {
        // The master volume is applied only to the output, so volume_ does not drift: -4800 with
        // an attenuation of 602 plays at -5402.
        const int32_t v = volume_ - musicAttenuation;
        output_->SetVolume(v <= platform::audio::kSilentVolume ? platform::audio::kSilentVolume : v);
    }
}

void SoundStream::Stop() {
    queue_.clear();
    FlushOutput();
    for (int i = 0; i < 2; ++i) {
        packets_[i].status = PacketStatus::Aborted;
        // A packet read but not yet handed on belongs to the entry being dropped.
        ResetPacket(i);
    }
    if (current_ != nullptr)
        current_->Rewind();
    current_ = nullptr;
}

void SoundStream::FadeIn(int32_t ms) {
    if (ms <= 0) {
        volume_ = target_;
        return;
    }
    fadingIn_ = true;
    fadingOut_ = false;
    fadeElapsed_ = 0;
    fadeDuration_ = static_cast<float>(ms) * 0.001f;
}

void SoundStream::FadeOut(int32_t ms) {
    if (ms <= 0) {
        volume_ = platform::audio::kSilentVolume;
        return;
    }
    fadingOut_ = true;
    fadingIn_ = false;
    fadeElapsed_ = 0;
    fadeDuration_ = static_cast<float>(ms) * 0.001f;
}

void SoundStream::Pause(bool pause) {
    if (!output_)
        return;
    if (pause)
        output_->Stop();
    else
        output_->Play();
}

} // namespace media
