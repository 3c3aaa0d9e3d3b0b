#pragma once
// Streamed music. A streaming wave bank's entries are read from the bank file in packets of about half a second
// (StreamEntry) and played one after the other without gaps on three channels (SoundStream), each with a queue
// of entries, two packets in flight, fades and events. The output is the sound layer's queued stream buffer:
// at most three packets wait in it, so a channel runs about 1.5 s ahead of what is heard.
//
// Every sample of an entry is played exactly once: the first packet comes from the entry's preload, reading
// goes on after it (also after a rewind), the last packet carries only the bytes that are left, a packet whose
// read failed is dropped rather than played, and a channel whose queue runs dry falls silent instead of
// repeating what it played last.
//
// Reads go through the file manager (the bank may lie in the level's pack) without its loading display; they
// complete at once. Game thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "files/filemgr.h"
#include "platform/audio/audiodevice.h"

namespace media {

enum class PacketStatus { Pending, Done, Failed, Aborted };

// One half of a channel's packet area, or an entry's preload, on its way to the output.
struct StreamPacket {
    PacketStatus status = PacketStatus::Done;
    bool needsData = true;
    uint32_t byteCount = 0;
    const uint8_t* data = nullptr;
};

// One entry of the streaming bank, with a file handle of its own.
class StreamEntry {
public:
    StreamEntry() = default;
    ~StreamEntry();
    StreamEntry(const StreamEntry&) = delete;
    StreamEntry& operator=(const StreamEntry&) = delete;

    // Opens the bank file through the file manager and reads the entry's first packet; false when the file
    // cannot be opened or read.
    bool Open(const std::string& fileName, uint32_t index, uint32_t packetSize, uint32_t alignment, uint32_t start,
              uint32_t length);
    // Fills the packet with the entry's next bytes: the preload for the first packet, else a read into the
    // packet's own buffer (a failed read marks it failed). False when the entry has run out.
    bool ReadPacket(StreamPacket& packet, uint8_t* ownBuffer);
    // Back to the start; the preload stands for the first packet, so reading goes on after it.
    void Rewind();

    uint32_t Index() const { return index_; }
    uint32_t Length() const { return length_; }
    uint32_t Remaining() const { return remaining_; }

private:
    files::FileHandle file_;
    uint32_t index_ = 0;
    uint32_t packetSize_ = 0;
    uint32_t alignment_ = 0;
    uint32_t start_ = 0;
    uint32_t length_ = 0;
    uint32_t remaining_ = 0;
    uint32_t nextOffset_ = 0;
    std::vector<uint8_t> preload_;
};

// The packet size of a streaming format: bytesPerSecond x ms / 1000, rounded up to a multiple of 6144 for six
// channels and of 2048 otherwise.
uint32_t StreamPacketSize(uint32_t bytesPerSecond, uint32_t channels, uint32_t packetMs);

class SoundStream {
public:
    static constexpr uint32_t kOutputPackets = 3;

    // The channel's events ("strm" digit "_empty", ...) are collected by Update for the owner to fire.
    SoundStream(int channel, uint32_t packetSize);

    // The output in the device's streaming format; false when it cannot be made.
    bool Create(platform::audio::AudioDevice& device, const platform::audio::PcmFormat& format);

    // One step of t seconds (0: nothing at all): reads and hands packets on, fades, and sets the output's volume
    // from the channel's volume less the music attenuation. Events that arose are appended to `events`.
    void Update(float t, int32_t musicAttenuation, std::vector<std::string>& events);
    void Queue(StreamEntry* entry) { queue_.push_back(entry); }
    void ClearQueue() { queue_.clear(); }
    // Empties the queue, drops the output's packets and the entry being played (rewound).
    void Stop();
    void FadeIn(int32_t ms);
    void FadeOut(int32_t ms);
    // Volume and target, hundredths of a decibel.
    void SetVolume(int32_t volume) { volume_ = target_ = volume; }
    // true: the output stops (queue and place kept); false: it plays.
    void Pause(bool pause);

    int32_t Volume() const { return volume_; }
    int32_t TargetVolume() const { return target_; }
    bool IsFading() const { return fadingIn_ || fadingOut_; }
    const StreamEntry* Current() const { return current_; }
    const std::deque<StreamEntry*>& Queued() const { return queue_; }
    platform::audio::StreamBuffer* Output() const { return output_.get(); }

private:
    struct Slot {
        const uint8_t* data;
        uint32_t bytes;
        PacketStatus* status;
    };

    void NextEntry(std::vector<std::string>& events);
    void SubmitPacket(int i);
    void ResetPacket(int i);
    // Moves at most one waiting packet into the output when it has room.
    void ProcessOutput();
    void FlushOutput();
    std::string EventName(const char* what) const;

    int channel_;
    uint32_t packetSize_;
    std::unique_ptr<platform::audio::StreamBuffer> output_;
    std::deque<Slot> slots_;
    std::vector<uint8_t> area_;
    StreamPacket packets_[2];
    StreamEntry* current_ = nullptr;
    std::deque<StreamEntry*> queue_;
    float fadeDuration_ = 0;
    float fadeElapsed_ = 0;
    int32_t volume_ = 0;
    int32_t target_ = 0;
    bool fadingIn_ = false;
    bool fadingOut_ = false;
};

} // namespace media
