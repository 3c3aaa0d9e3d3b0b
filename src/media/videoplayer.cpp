/*
 * Plays video clips from files through a decoder, a sound stream and one texture, in two ways. For
 * the communication sequence one file stays open, entries name frame ranges of it, and a queue
 * sorted by type decides which range comes next; for a cutscene a whole file is played, either in
 * a blocking loop or step by step over a running level. Update moves the queue, subtitles and
 * seeks, while DoWork decodes the frame that is due by the wall clock, copies it to the texture
 * and feeds the sound. Both ways share the decoder, the playing flags and the subtitle times, so a
 * cutscene closes the sequence first and reopens it by its stored name afterwards.
 */
#include "media/videoplayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/commandline.h"
#include "app/configinfo.h"
#include "app/services.h"
#include "app/timer.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "core/random.h"
#include "core/tclmanager.h"
#include "files/filemgr.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "media/inputcodes.h"
#include "media/inputmgr.h"
#include "media/soundmgr.h"
#include "platform/common/asciistring.h"
#include "platform/os/clock.h"
#include "render/renderdevice.h"

namespace media {
namespace {

namespace gfx = platform::gfx;

// In milliseconds. AddEntry turns it into 1e35 seconds, a number so large that subtracting frame
// times from a float of that size leaves it unchanged.
constexpr float kNeverTimesOut = 1.0e38f;
constexpr uint32_t kScreenFvf = 0x144;
constexpr uint32_t kCutsceneRenderMode = 0xE0000000;
constexpr uint32_t kInfoBoxRenderMode = 0xE0000005;
constexpr int kVideoStagePreset = 7;
constexpr uint32_t kSoundCapacity = 16;
constexpr size_t kMaxErrorText = 4096;
constexpr float kWindowSeconds = 0.05f;

// Handed to DrawIndexedPrimitiveUP as raw memory with its size as the stride, so order and size of
// the fields have to fit kScreenFvf.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
// Four floats, one 32-bit colour and two floats: 16 + 4 + 8 = 28 bytes, with no padding.
static_assert(sizeof(ScreenVertex) == 28);

// A name from a script or a level may name only a file below the file manager's folders: nothing absolute, no
// "..", no drive letter.
bool IsConfinedName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos)
        return false;
    // Compares whole path segments, split at either slash. "a/../b" is refused because its second
    // segment is exactly "..", while "a..b" passes. The loop condition includes name.size(), so a
    // name that ends in a slash gets its empty last segment checked and then the loop ends.
    size_t begin = 0;
    while (begin <= name.size()) {
        size_t end = name.find_first_of("/\\", begin);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(begin, end - begin, "..") == 0)
            return false;
        begin = end + 1;
    }
    return true;
}

// Chooses the sound track when a video is opened. Without a configuration the answer is no, which
// leads to track 0.
bool AudioIsGerman() {
    app::CConfigInfo* config = app::GetConfigInfo();
    return config != nullptr && config->GetString(app::CFG_GAM_AUDIOLANGUAGE) == "ger";
}

// The bytes of a file opened through the file manager, for the decoder. The file manager is looked up on every
// call, so a source that outlives it reads nothing; reads never show the loading animation.
class FileSource final : public platform::video::ByteSource {
public:
    // Takes over the open handle: the destructor closes it, so nobody else may close it or read
    // through it meanwhile.
    explicit FileSource(files::FileHandle handle) : handle_(handle) {}
    ~FileSource() override {
        if (files::CFileManager* files = files::GetFileManager())
            files->Close(handle_);
    }

    // Returns the number of bytes read, 0 at the end of the file and -1 on failure. The count is
    // cut to what is left: with 1000 bytes in the file and position 900, a request for 256 reads
    // 100.
    int64_t Read(uint8_t* buffer, uint32_t count) override {
        files::CFileManager* files = files::GetFileManager();
        if (files == nullptr)
            return -1;
        const uint32_t size = files->GetFileSize(handle_);
        if (position_ >= size)
            return 0;
        const uint32_t n = std::min(count, size - position_);
        // The flag belongs to the file manager and is shared with its other users, so the old
        // value is put back, also when the read fails.
        const bool show = files->showProgress;
        files->showProgress = false;
        const bool ok = files->Read(handle_, buffer, n);
        files->showProgress = show;
        if (!ok)
            return -1;
        // Moves on after a successful read only, so a failed one leaves position_ where it was.
        position_ += n;
        return n;
    }

    bool Seek(uint64_t position) override {
        files::CFileManager* files = files::GetFileManager();
        // The file manager seeks with a signed 32-bit offset, hence the limit before the cast. A
        // position equal to the file size is accepted; the next Read then returns 0.
        if (files == nullptr || position > INT32_MAX || position > files->GetFileSize(handle_) ||
            !files->Seek(handle_, static_cast<int32_t>(position), files::SeekMethod::Begin))
            return false;
        position_ = static_cast<uint32_t>(position);
        return true;
    }

    uint64_t Size() override {
        files::CFileManager* files = files::GetFileManager();
        return files ? files->GetFileSize(handle_) : 0;
    }

private:
    files::FileHandle handle_;
    uint32_t position_ = 0;
};

// Adds a failure text to the last error; a text repeated pass after pass is kept once, and the whole stays
// bounded, since nobody clears it.
void AppendError(std::string& lastError, const std::string& text) {
    // Compares just the end of the stored text. A different failure in between therefore lets the
    // same text be added again.
    if (lastError.size() >= text.size() && lastError.compare(lastError.size() - text.size(), text.size(), text) == 0)
        return;
    // When the new text would take the whole past kMaxErrorText, the older texts are all dropped
    // and the new one starts afresh.
    if (lastError.size() + text.size() > kMaxErrorText)
        lastError.clear();
    lastError += text;
}

} // namespace

CVideoPlayer::CVideoPlayer() {
    HoldForEngine();
}

CVideoPlayer::~CVideoPlayer() {
    CloseDecoder();
}

// May be called again: an existing texture is kept. Without a render device it still succeeds, and
// videos are then decoded without a picture.
bool CVideoPlayer::Init() {
    FireEvent("init");
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device != nullptr && videoTexture_ == 0) {
        const int index = device->Textures().CreateVideoTexture("cutscenetex", kTextureWidth, kTextureHeight);
        if (index == -1) {
            lastError_ = "ERROR CVideoPlayer::Init(): CreateTexture failed";
            return false;
        }
        videoTexture_ = index;
    }
    return true;
}

// ---- the decoder --------------------------------------------------------------------------------------------

bool CVideoPlayer::OpenDecoder(const std::string& fileName, bool withSound, uint32_t soundTrack, std::string& error) {
    // Closes the old video before trying the new one, so after a failure no video is open at all.
    // A new video starts paused; the caller sets endFrame_ and the flags, and PauseCodec(false) or
    // a pending resume starts it.
    CloseDecoder();
    files::CFileManager* files = files::GetFileManager();
    files::FileHandle handle;
    // A refused name leaves the handle closed and so ends in the same "open" error as a file that
    // cannot be opened. SetComSeq compares against that word to choose its message.
    if (files != nullptr && IsConfinedName(fileName))
        handle = files->Open(fileName);
    if (!handle.IsOpen()) {
        error = "open";
        return false;
    }
    auto decoder = platform::video::CreateVideoDecoder();
    platform::video::OpenOptions options;
    options.sound = withSound;
    options.soundTrack = soundTrack;
    // On failure the local decoder goes out of scope and decoder_ stays empty, which the other
    // methods take as "no video".
    if (!decoder->Open(std::make_unique<FileSource>(handle), options, error)) {
        core::LogPrintf(core::LogLevel::Warning, "video %s cannot be played: %s", fileName.c_str(), error.c_str());
        return false;
    }
    decoder_ = std::move(decoder);
    CSoundManager2* sound = GetSoundManager();
    // The stream exists only if sound was asked for, a device is there and the video has sound
    // channels. Otherwise sound_ stays null and the picture plays silently, since its pace comes
    // from the clock and not from the sound.
    if (withSound && sound != nullptr && sound->Device() != nullptr && decoder_->SoundChannels() > 0) {
        platform::audio::PcmFormat format;
        format.channels = decoder_->SoundChannels();
        format.sampleRate = decoder_->SoundRate();
        format.bitsPerSample = 16;
        sound_ = sound->Device()->CreateStream(format, kSoundCapacity);
    }
    codecPaused_ = true;
    // A new stream knows nothing of the gain set earlier, so the stored value is applied to it.
    SetSoundVolume(soundGain_);
    return true;
}

void CVideoPlayer::CloseDecoder() {
    sound_.reset();
    soundPending_.clear();
    decoder_.reset();
    codecPaused_ = true;
}

// Without a video, or with a divisor of 0, it answers 30, so callers can divide by the result. A
// rate of 30000 with divisor 1001 gives about 29.97.
float CVideoPlayer::FramesPerSecond() const {
    if (!decoder_ || decoder_->FrameRateDivisor() == 0)
        return 30.0f;
    return static_cast<float>(decoder_->FrameRate()) / static_cast<float>(decoder_->FrameRateDivisor());
}

uint32_t CVideoPlayer::CurrentFrame() const {
    return decoder_ ? decoder_->CurrentFrame() : 0;
}

// The frame that should be showing now, counted from the moment the codec was last started. At 25
// frames per second, 100 ms after the start, 100 * 25 / 1000 gives 2 whole frames past baseFrame_.
// The cap keeps the cast within 32 bits. Needs an open decoder.
uint32_t CVideoPlayer::DueFrame() const {
    const uint64_t elapsed = platform::NowMs() - baseMs_;
    const uint64_t rate = decoder_->FrameRate();
    const uint64_t divisor = std::max<uint64_t>(decoder_->FrameRateDivisor(), 1);
    return baseFrame_ + static_cast<uint32_t>(std::min<uint64_t>(elapsed * rate / (divisor * 1000), UINT32_MAX / 2));
}

// Asking for the state it already has does nothing, so a second PauseCodec(false) does not restart
// the clock.
void CVideoPlayer::PauseCodec(bool pause) {
    if (!decoder_ || pause == codecPaused_)
        return;
    codecPaused_ = pause;
    if (pause) {
        if (sound_)
            sound_->Stop();
        return;
    }
    // Clock and frame are taken anew at every start, so time spent paused does not count and the
    // current frame is due at once. A seek has to happen before this point, or DueFrame would
    // count from the old place.
    baseMs_ = platform::NowMs();
    baseFrame_ = decoder_->CurrentFrame();
    if (sound_)
        sound_->Play();
}

// Turns a linear gain into hundredths of a decibel: 1.0 gives 0, 0.5 gives -602 and 0.1 gives
// -2000. Gains above 1 count as 1. Zero and below take the silent value directly, as their
// logarithm is no finite number. The gain is stored even without a stream, for OpenDecoder to
// apply.
void CVideoPlayer::SetSoundVolume(float linear) {
    soundGain_ = linear;
    if (!sound_)
        return;
    int32_t hundredths = platform::audio::kSilentVolume;
    if (linear > 0.0f)
        hundredths = std::max(platform::audio::kSilentVolume,
                              static_cast<int32_t>(std::lround(2000.0 * std::log10(std::min(linear, 1.0f)))));
    sound_->SetVolume(hundredths);
}

void CVideoPlayer::FeedSound(bool flush) {
    if (!decoder_)
        return;
    std::vector<int16_t> decoded;
    // Taken from the decoder before the test for a stream, so without an output the decoded sound
    // is simply dropped.
    decoder_->TakeSound(decoded);
    if (!sound_)
        return;
    const size_t channels = std::max<size_t>(decoder_->SoundChannels(), 1);
    soundPending_.insert(soundPending_.end(), decoded.begin(), decoded.end());
    // Packets of a tenth of a second; what the output cannot take yet waits, up to two seconds.
    const size_t packet = std::max<size_t>(decoder_->SoundRate() / 10, 1) * channels;
    // Counts are in samples over all channels, not bytes. For 44100 Hz stereo a packet is 4410 * 2
    // = 8820 samples. Less than a packet waits for more sound unless flush is set, which lets a
    // short last packet through.
    while (!soundPending_.empty() && (soundPending_.size() >= packet || flush)) {
        const size_t n = std::min(packet, soundPending_.size());
        if (!sound_->Queue(soundPending_.data(), static_cast<uint32_t>(n * sizeof(int16_t))))
            break;
        soundPending_.erase(soundPending_.begin(), soundPending_.begin() + static_cast<ptrdiff_t>(n));
    }
    const size_t limit = packet * 20;
    // Drops the oldest samples, so a blocked output does not make the sound fall further and
    // further behind. For 44100 Hz stereo the limit is 176400 samples; with 180000 waiting, the
    // first 3600 go.
    if (soundPending_.size() > limit)
        soundPending_.erase(soundPending_.begin(),
                            soundPending_.begin() + static_cast<ptrdiff_t>(soundPending_.size() - limit));
}

// Ends the clip but leaves the decoder open, so a later entry of the same sequence can still seek
// and play.
void CVideoPlayer::EndClip(const char* why) {
    core::LogPrintf(core::LogLevel::Warning, "video %s: frame %u %s; the clip ends", currentName_.c_str(),
                    CurrentFrame(), why);
    PauseCodec(true);
    playing_ = false;
    frameReady_ = false;
}

// ---- the communication sequence -----------------------------------------------------------------------------

bool CVideoPlayer::SetComSeq(const std::string& name, bool noSound) {
    // Opens a sequence and leaves it paused; its entries are played later through the queue. An
    // empty name returns false without touching the open video or lastError_, which the calls that
    // reopen a sequence after a cutscene rely on when there was none.
    if (name.empty())
        return false;
    // Also empties the queue and the cutscene texts. entries_ and groups_ are kept and go on to
    // serve the new file.
    if (decoder_)
        Close();
    std::string fileName = path + platform::AsciiLowered(name) + ".bik";
    // Everything up to and including ":\" is cut off, since IsConfinedName refuses a colon:
    // "c:\video\intro.bik" becomes "video\intro.bik".
    if (size_t drive = fileName.find(":\\"); drive != std::string::npos)
        fileName = fileName.substr(drive + 2);
    const uint32_t track = !noSound && AudioIsGerman() ? 1 : 0;
    std::string error;
    bool opened = false;
    // The noVideo switch holds back only an open with sound; a silent one goes ahead regardless.
    if (noSound || !app::Switches().noVideo)
        opened = OpenDecoder(fileName, !noSound, track, error);
    if (!opened) {
        lastError_ = error == "open" ? "ERROR: CVideoPlayer::SetComSeq(): Open File " + fileName + " failed!"
                                     : "ERROR: CVideoPlayer::SetComSeq(): Bink Handle invalid!";
        return false;
    }
    SetComSeqVolume(volume_);
    PauseCodec(true);
    endFrame_ = decoder_->FrameCount();
    // Set only after a successful open, and not by cutscenes. That is why SetComSeq(currentName_,
    // ...) after a cutscene brings back the sequence that was open before it.
    currentName_ = name;
    return true;
}

void CVideoPlayer::Close() {
    // Must be cleared before StopPlayback: PauseComSeq ignores calls while a cutscene over the
    // level is on, and the codec would not be paused.
    overLevel_.on = false;
    subtitles_.clear();
    messages_.clear();
    queue_.clear();
    if (decoder_) {
        StopPlayback();
        CloseDecoder();
    }
}

bool CVideoPlayer::AddEntry(int32_t id, uint32_t startMs, uint32_t durationMs, uint32_t type, float timeoutMs,
                            float delayMs, const std::string& text) {
    // An entry without length is accepted and not stored, so playing its id later does nothing.
    if (durationMs == 0)
        return true;
    ComSeqEntry entry;
    // Types 11 to 13 are types 1 to 3 with a hidden picture: 12 becomes type 2 with hidden set.
    // What is not 1 to 3 after that is refused.
    if (type > 10) {
        entry.hidden = true;
        type -= 10;
    }
    if (type == 0 || type > 3)
        return false;
    entry.type = static_cast<uint8_t>(type);
    if (decoder_) {
        const float fps = FramesPerSecond();
        // The start is rounded and counted from 1, the length is cut to whole frames. At 30 frames
        // per second, 1000 ms with a length of 2000 ms gives frames 31 to 91.
        entry.startFrame = static_cast<uint32_t>(std::floor(float(startMs) * fps * 0.001f + 0.5f)) + 1;
        entry.endFrame = entry.startFrame + static_cast<uint32_t>(float(durationMs) * fps * 0.001f);
        // The start has to lie a multiple of 15 frames after frame 1, and the range must end
        // within the video. At 30 frames per second 500 ms gives frame 16 and passes, while 100 ms
        // gives frame 4 and is refused.
        if ((entry.startFrame - 1) % 15 != 0 || entry.endFrame > decoder_->FrameCount())
            return false;
    } else {
        // With no video open there is no rate or length to check against: 30 frames per second are
        // assumed, the start is not moved up by one, and neither of the tests above applies.
        entry.startFrame = static_cast<uint32_t>(float(startMs) * 0.03f);
        entry.endFrame = entry.startFrame + static_cast<uint32_t>(float(durationMs) * 0.03f);
    }
    entry.timeout = (timeoutMs == 0.0f ? kNeverTimesOut : timeoutMs) * 0.001f;
    entry.delay = delayMs * 0.001f;
    entry.text = text;
    // An id used before is overwritten. Items already queued keep their own timeout, delay and
    // type, but take frames and text from the new entry once they start.
    entries_[id] = std::move(entry);
    return true;
}

void CVideoPlayer::PlayComSeqEntry(int32_t id) {
    auto it = entries_.find(id);
    if (it == entries_.end())
        return;
    const ComSeqEntry& entry = it->second;
    // The delay separates an entry from what comes before it, so it counts only when something is
    // playing or waiting; otherwise it is 0.
    ComSeqQueueItem item{id, entry.timeout, playing_ || !queue_.empty() ? entry.delay : 0.0f, entry.type};
    // Inserts before the first item of a higher type. The queue thus stays sorted by type, lowest
    // first, and in order of arrival within a type: with types 1, 2, 3 waiting, a new 2 goes
    // between the 2 and the 3.
    auto before =
        std::find_if(queue_.begin(), queue_.end(), [&](const ComSeqQueueItem& q) { return q.type > item.type; });
    queue_.insert(before, item);
}

void CVideoPlayer::AddGroup(const std::string& name, const std::string& key, int32_t firstId, int32_t lastId,
                            bool once) {
    ComSeqGroup group{name, key, firstId, lastId, 0, once, 0};
    // A random starting offset within the group, so "next" and "prev" do not begin at the same
    // entry each time. The product is formed in 64 bits to keep it from overflowing before the
    // division.
    group.offset = static_cast<int32_t>(int64_t{lastId - firstId} * core::Rand() / core::RandMax);
    groups_.push_back(group);
}

void CVideoPlayer::PlayGroup(const std::string& name, const std::string& key, const std::string& mode) {
    auto it = std::find_if(groups_.begin(), groups_.end(),
                           [&](const ComSeqGroup& g) { return g.name == name && g.key == key; });
    if (it == groups_.end())
        return;
    ComSeqGroup& group = *it;
    // Such a group plays as many times as it has ids: with ids 10 to 14 the difference is 4, so
    // the counts 0 to 4 pass and a sixth call returns. The count goes up even if the mode is
    // unknown or the id has no entry.
    if (group.once) {
        if (int64_t{group.playCount} > int64_t{group.lastId} - group.firstId)
            return;
        ++group.playCount;
    }
    int32_t id;
    // Plays the current offset, then moves it and wraps at the end. With ids 10 to 14, offset 4
    // plays 14 and goes back to 0, so 10 follows.
    if (mode == "next") {
        id = group.firstId + group.offset;
        ++group.offset;
        if (id >= group.lastId)
            group.offset = 0;
    } else if (mode == "prev") {
        // The same walk downwards: after the first id the offset jumps to the last one.
        id = group.firstId + group.offset;
        --group.offset;
        if (id <= group.firstId)
            group.offset = group.lastId - group.firstId;
    } else if (mode == "rnd") {
        id = group.firstId + static_cast<int32_t>(int64_t{group.lastId - group.firstId} * core::Rand() / core::RandMax);
    } else {
        return;
    }
    PlayComSeqEntry(id);
}

// Stops the running clip and takes its subtitle away. The video stays open and the queue is left
// alone, so a later Update can start the next waiting item.
void CVideoPlayer::StopComSeq() {
    if (!playing_ || !decoder_)
        return;
    SetSoundVolume(0.0f);
    PauseCodec(true);
    playing_ = subtitleShowing_ = entryPending_ = frameReady_ = false;
    if (render::CRenderDevice* device = render::GetRenderDevice())
        device->Overlays().ShowSubtitle("", 0);
}

uint32_t CVideoPlayer::NextSubtitleChunk(int32_t id) {
    // Finds the next piece of the entry's text and returns its time in milliseconds. A newline
    // followed by digits ends a piece, and the digits are the time of the piece before them. In
    // "Hello\n1500World" the first call gives "Hello" and 1500, and moves readPosition_ to 10. The
    // second gives "World" with the rest of the clip: 90 frames at 30 per second are 3000 ms, less
    // the 1500 already used.
    auto it = entries_.find(id);
    if (it == entries_.end())
        return 0;
    const ComSeqEntry& entry = it->second;
    const std::string& text = entry.text;
    // AddEntry may have replaced the text with a shorter one since the last call.
    readPosition_ = std::min<uint32_t>(readPosition_, static_cast<uint32_t>(text.size()));
    for (size_t p = readPosition_; p + 1 < text.size(); ++p) {
        // A newline without a digit after it is an ordinary line break and stays in the piece.
        if (text[p] != '\n' || !platform::IsAsciiDigit(text[p + 1]))
            continue;
        chunkStart_ = readPosition_;
        chunkEnd_ = static_cast<uint32_t>(p);
        uint64_t ms = 0;
        size_t q = p + 1;
        for (; q < text.size() && platform::IsAsciiDigit(text[q]); ++q)
            ms = std::min<uint64_t>(ms * 10 + uint64_t(text[q] - '0'), UINT32_MAX);
        readPosition_ = static_cast<uint32_t>(q);
        return static_cast<uint32_t>(ms);
    }
    // No mark is left, so the rest is the last piece. readPosition_ stays put, and a further call
    // yields the same text with whatever time remains.
    chunkStart_ = readPosition_;
    chunkEnd_ = static_cast<uint32_t>(text.size());
    // What is left of the clip once the marked chunks had their time; none (not a wrapped-around number) when
    // they took longer than the clip.
    const double left = double(entry.endFrame - entry.startFrame) / FramesPerSecond() * 1000.0 - chunkTimeSum_;
    return left > 0 ? static_cast<uint32_t>(std::min<double>(left, UINT32_MAX)) : 0;
}

void CVideoPlayer::ShowNextChunk(const ComSeqEntry& entry) {
    // The sum is raised after this call, because the last piece gets the clip's length less the
    // time of the pieces before it.
    chunkTime_ = NextSubtitleChunk(currentEntry_);
    chunkTimeSum_ += static_cast<float>(chunkTime_);
    if (render::CRenderDevice* device = render::GetRenderDevice())
        device->Overlays().ShowSubtitle(entry.text.substr(chunkStart_, chunkEnd_ - chunkStart_), chunkTime_);
    chunkTimer_ = static_cast<float>(chunkTime_) * 0.001f;
}

void CVideoPlayer::Update(float dt) {
    // A cutscene over the level runs on the wall clock, as it would on its own, and holds the communication
    // sequence's queue until it ends.
    if (overLevel_.on) {
        StepCutsceneOverLevel();
        return;
    }
    // A step of zero seconds leaves timers and queue as they are; the cutscene branch above does
    // not depend on dt.
    if (dt == 0.0f)
        return;
    if (subtitleShowing_) {
        // subtitleEnd_ itself counts down towards subtitleStart_, so their difference is the time
        // left. An entry from frame 31 to 91 at 30 frames per second starts with a difference of 2
        // seconds.
        subtitleEnd_ -= dt;
        chunkTimer_ -= dt;
        if (subtitleEnd_ <= subtitleStart_) {
            subtitleShowing_ = false;
        } else if (chunkTimer_ < 0.0f) {
            if (auto it = entries_.find(currentEntry_); it != entries_.end())
                ShowNextChunk(it->second);
        }
    }
    // Starts the entry that an earlier Update took from the queue. The delay runs out first, and
    // the start comes in a pass after that.
    if (entryPending_) {
        if (startDelay_ > 0.0f) {
            startDelay_ -= dt;
        } else {
            entryPending_ = false;
            startDelay_ = 0.0f;
            frameReady_ = false;
            if (auto it = entries_.find(currentEntry_); it != entries_.end()) {
                const ComSeqEntry& entry = it->second;
                // Leaves the codec paused with resumePending_ set; the next DoWork starts it and
                // its clock.
                SeekToFrame(entry.startFrame);
                endFrame_ = entry.endFrame;
                playing_ = true;
                // The piece positions and the time sum belong to one entry and must be reset
                // before ShowNextChunk reads them.
                chunkTimeSum_ = 0.0f;
                readPosition_ = chunkStart_ = chunkEnd_ = 0;
                ShowNextChunk(entry);
                subtitleShowing_ = true;
                const float spf = 1.0f / FramesPerSecond();
                subtitleStart_ = spf * static_cast<float>(entry.startFrame);
                subtitleEnd_ = spf * static_cast<float>(entry.endFrame);
            }
        }
    }
    for (auto it = queue_.begin(); it != queue_.end();) {
        it->timeout -= dt;
        // An item that waited too long is dropped, unless it is of type 1.
        if (it->timeout < 0.0f && it->type != 1) {
            it = queue_.erase(it);
            continue;
        }
        // A type 1 item whose time is up does not leave the queue but cuts off what is playing or
        // pending. As type 1 sorts to the front, the block below can then start one in this same
        // pass.
        if (it->timeout < 0.0f) {
            playing_ = subtitleShowing_ = entryPending_ = false;
            SetSoundVolume(0.0f);
        }
        ++it;
    }
    // The next item is taken as soon as either the picture or the subtitle of the running entry
    // has ended, provided no entry is still waiting to start.
    if ((!playing_ || !subtitleShowing_) && !entryPending_ && !queue_.empty()) {
        const ComSeqQueueItem item = queue_.front();
        queue_.pop_front();
        if (item.type >= 1 && item.type <= 3) {
            currentEntry_ = item.id;
            startDelay_ = item.delay;
            entryPending_ = true;
        }
    }
}

// Decodes at most one picture per call and shows it if it is due. False comes back only when the
// texture cannot be locked; an undecodable frame ends the clip and still returns true.
bool CVideoPlayer::DoWork() {
    if (!decoder_ || !playing_)
        return true;
    // A seek is resumed here and not in SeekToFrame, so the clock starts right before the first
    // frame is decoded.
    if (resumePending_) {
        PauseCodec(false);
        SetSoundVolume(volume_);
        resumePending_ = false;
    }
    // The decoder already stands on the next frame, so this means that frame's time has not come
    // yet.
    if (codecPaused_ || decoder_->CurrentFrame() > DueFrame())
        return true;
    // A late frame: the frames that fell due meanwhile are stepped over, so the picture keeps pace with the
    // sound and the clock.
    const uint32_t due = DueFrame();
    // With frame 40 current and 43 due, three frames are skipped. The second condition stops short
    // of endFrame_, so a very late call still decodes a frame of the clip instead of running past
    // its end.
    while (decoder_->CurrentFrame() < due && decoder_->CurrentFrame() + 1 < endFrame_)
        decoder_->NextFrame();
    if (!decoder_->DecodeFrame()) {
        // A frame further ahead than one call decodes comes in a later one; the last picture stays meanwhile.
        if (decoder_->Pending()) {
            FeedSound(false);
            return true;
        }
        EndClip("cannot be decoded");
        return true;
    }
    render::CRenderDevice* device = render::GetRenderDevice();
    gfx::Texture* texture = device && videoTexture_ > 0 ? device->Textures().GetTextureObject(videoTexture_) : nullptr;
    if (texture != nullptr) {
        gfx::LockedRect locked;
        // Returns before NextFrame, so the same frame is tried again on the next call.
        if (!texture->LockRect(0, locked) || locked.bits == nullptr || locked.pitch <= 0) {
            AppendError(lastError_, "CVideoPlayer::DoWork(): LockRect failed ");
            return false;
        }
        // The smaller size counts, so a video larger than the texture is cropped and does not
        // write past the locked memory.
        const uint32_t width = std::min(decoder_->Width(), texture->Width());
        const uint32_t height = std::min(decoder_->Height(), texture->Height());
        if (!decoder_->CopyToBuffer(static_cast<uint8_t*>(locked.bits), static_cast<uint32_t>(locked.pitch), width,
                                    height))
            AppendError(lastError_, "INFO CVideoPlayer::DoWork(): BinkCopyToBuffer() frame skipped!");
        texture->UnlockRect(0);
        // A hidden entry is decoded and heard, but its picture is not reported as ready.
        auto it = entries_.find(currentEntry_);
        frameReady_ = !(it != entries_.end() && it->second.hidden);
    }
    decoder_->NextFrame();
    FeedSound(false);
    if (decoder_->CurrentFrame() >= endFrame_) {
        FeedSound(true);
        PauseCodec(true);
        playing_ = false;
        frameReady_ = false;
    }
    return true;
}

void CVideoPlayer::SetComSeqVolume(float volume) {
    // Limits the volume to 0 to 1. The order of the comparisons also turns a NaN into 0.
    volume_ = volume >= 1.0f ? 1.0f : volume > 0.0f ? volume : 0.0f;
    if (decoder_)
        SetSoundVolume(volume_);
}

void CVideoPlayer::PauseComSeq(bool pause) {
    // A cutscene over the level of a match goes on with the match, its pause menu or not.
    if (!decoder_ || !playing_ || overLevel_.on)
        return;
    // playing_ stays true, so the same clip can go on later; until then DoWork returns early
    // because the codec is paused.
    PauseCodec(pause);
    SetSoundVolume(pause ? 0.0f : volume_);
}

void CVideoPlayer::StopPlayback() {
    // Has to come before playing_ is cleared, since PauseComSeq does nothing for a clip that is
    // not playing.
    PauseComSeq(true);
    playing_ = false;
    frameReady_ = false;
}

bool CVideoPlayer::SeekToFrame(uint32_t frame) {
    if (!decoder_)
        return true;
    // Moves the decoder and leaves the restart to DoWork. The codec is paused first, so that the
    // restart takes its base frame from the new position. A target that cannot be reached is
    // logged, and the result is true all the same.
    seekFrame_ = frame;
    resumePending_ = true;
    PauseCodec(true);
    if (!decoder_->Goto(frame))
        core::LogPrintf(core::LogLevel::Warning, "video %s: frame %u cannot be reached", currentName_.c_str(), frame);
    // Sound queued in the output or waiting here belongs to the old position and would be heard
    // over the new one.
    if (sound_)
        sound_->Flush();
    soundPending_.clear();
    return true;
}

void CVideoPlayer::StepAndDecode(float frameTime) {
    Update(frameTime);
    DoWork();
}

void CVideoPlayer::RestartComSeq() {
    // Only a sequence that is open now: a closed one's name may be an earlier level's.
    if (!decoder_ || currentName_.empty())
        return;
    // Reopens without sound, and through SetComSeq also empties the queue.
    if (!SetComSeq(currentName_, true))
        core::LogPrintf(core::LogLevel::Warning, "%s", lastError_.c_str());
}

void CVideoPlayer::DrawQueueInfo() {
    render::CRenderDevice* device = render::GetRenderDevice();
    render::CBitmapFont* font = device ? device->Builtins().SystemFont() : nullptr;
    if (!showInfo || font == nullptr)
        return;
    font->blendType = 1;
    const float x = static_cast<float>(device->GetWidth()) / 2.0f;
    float y = 50.0f;
    char line[160];
    // Length of the current subtitle piece less the time it has left, which is how long it has
    // been showing.
    std::snprintf(line, sizeof line, "VP Queue Infos %.3f", double(chunkTime_) * 0.001 - double(chunkTimer_));
    font->DrawText(x, y, playing_ ? 0xFF00FF00u : 0xFFFF0000u, line, 2, 0.0f);
    y += font->LineHeight();
    auto current = entries_.find(currentEntry_);
    std::snprintf(line, sizeof line, "%d, %d, %.3f", currentEntry_,
                  current == entries_.end() ? 0 : int(current->second.type), double(startDelay_));
    font->DrawText(x, y, 0xFFFFFFFFu, line, 2, 0.0f);
    for (const ComSeqQueueItem& item : queue_) {
        y += font->LineHeight();
        std::snprintf(line, sizeof line, "%d, %d, %.3f", item.id, int(item.type), double(item.timeout));
        font->DrawText(x, y, 0xFF7F7F7Fu, line, 2, 0.0f);
    }
    font->blendType = 0;
}

// ---- cutscenes ----------------------------------------------------------------------------------------------

void CVideoPlayer::AddCutsceneSubtitle(uint32_t startMs, uint32_t durationMs, const std::string& text) {
    // Kept in seconds. An empty text is accepted here, unlike for messages.
    subtitles_.push_back({float(startMs) * 0.001f, float(durationMs) * 0.001f, text});
}

void CVideoPlayer::AddCutsceneMessage(uint32_t startMs, uint32_t durationMs, uint32_t x, uint32_t y,
                                      const std::string& text) {
    if (text.empty())
        return;
    messages_.push_back({float(startMs) * 0.001f, float(durationMs) * 0.001f, float(x), float(y), text});
}

namespace {

// Finds the first item whose start lies within 0.05 s of the time, or was passed since the
// previous pass. A start of 2.0 s is found at 1.96 s through the window, and at 2.3 s after a pass
// at 1.8 s through the second test, so a slow pass misses nothing. The same item can be found in
// several passes in a row. Returns -1 when none fits.
template <typename T> int FindTimed(const std::vector<T>& list, uint32_t timeMs, uint32_t previousMs) {
    const double t = timeMs * 0.001;
    const double previous = previousMs * 0.001;
    for (size_t i = 0; i < list.size(); ++i) {
        const double s = list[i].start;
        if ((s - kWindowSeconds <= t && t <= s + kWindowSeconds) || (previous < s && s <= t))
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

int CVideoPlayer::FindCutsceneSubtitle(uint32_t timeMs, uint32_t previousMs) const {
    return FindTimed(subtitles_, timeMs, previousMs);
}

int CVideoPlayer::FindCutsceneMessage(uint32_t timeMs, uint32_t previousMs) const {
    return FindTimed(messages_, timeMs, previousMs);
}

void CVideoPlayer::DrawCutscene() {
    if (!DoWork()) {
        AppendError(lastError_, "CVideoPlayer::DrawCutscene(): DoWork Failed ");
        return;
    }
    DrawCutscenePicture();
}

void CVideoPlayer::DrawCutscenePicture() {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr || videoTexture_ <= 0 || !decoder_)
        return;
    device->States().SetRenderMode(kCutsceneRenderMode, kVideoStagePreset, -1);
    // Keeps filtering at the picture's edges from fetching texels of the opposite side. Wrapping
    // is set again at the end for the drawing that follows.
    device->States().SetTextureAddress(gfx::TextureAddress::Clamp, 0);
    device->Textures().SetTexture(videoTexture_, 0);
    if (device->Shaders().GetCurrentVertexShader() != kScreenFvf)
        device->Shaders().SetVertexShader(kScreenFvf);
    const float w = static_cast<float>(device->GetWidth());
    const float h = static_cast<float>(device->GetHeight());
    // The picture lies in the texture's top-left corner, as large as the video.
    const float u = static_cast<float>(std::min(decoder_->Width(), kTextureWidth)) / float(kTextureWidth);
    // Only the part of the texture that the video fills is stretched over the screen: a video half
    // as high as the texture gives 0.5.
    const float v = static_cast<float>(std::min(decoder_->Height(), kTextureHeight)) / float(kTextureHeight);
    const ScreenVertex quad[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
                                  {0, h, 0, 1, 0xFFFFFFFFu, 0, v},
                                  {w, 0, 0, 1, 0xFFFFFFFFu, u, 0},
                                  {w, h, 0, 1, 0xFFFFFFFFu, u, v}};
    // The corners are top left, bottom left, top right and bottom right; the two triangles share
    // the diagonal from bottom left to top right.
    static constexpr uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    device->Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleList);
    device->Draws().DrawIndexedPrimitiveUP(quad, sizeof(ScreenVertex), indices, 0, 4, 2);
    device->Textures().SetTexture(0, 0);
    device->States().SetTextureAddress(gfx::TextureAddress::Wrap, 0);
}

void CVideoPlayer::DrawCutsceneInfo(uint32_t timeMs) {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (!showInfo || device == nullptr)
        return;
    char text[256];
    // subtitleEnd_ is 0 when a cutscene starts, so the fields stay blank until a subtitle has been
    // shown, and again after its end.
    if (float(timeMs) < subtitleEnd_ * 1000.0f)
        std::snprintf(text, sizeof text,
                      "actual cutscene time: %05u\nsubtitle start time: %u\nsubtitle length: %u\nsubtitle end time: %u",
                      timeMs, uint32_t(subtitleStart_ * 1000.0f),
                      uint32_t(std::floor(subtitleEnd_ * 1000.0f - subtitleStart_ * 1000.0f + 0.5f)),
                      uint32_t(subtitleEnd_ * 1000.0f));
    else
        std::snprintf(
            text, sizeof text,
            "actual cutscene time: %05u\nsubtitle start time: \nsubtitle length: \nsubtitle end time: ", timeMs);
    render::CBitmapFont* font = device->Builtins().SystemFont();
    if (font == nullptr)
        return;
    float w = 0, h = 0;
    // Measured first, because the box behind the text has to be drawn before it.
    font->MeasureText(text, w, h, false);
    device->States().SetRenderMode(kInfoBoxRenderMode, 0, -1);
    device->Textures().SetTexture(0, 0);
    device->Draws().DrawQuad2D(50.0f, 50.0f, w, h, 0, 0, 0, 0, 0x7F000000u, 0.0f);
    font->blendType = 1;
    font->DrawText(50.0f, 50.0f, 0xFFFFFFFFu, text, 0, 0.0f);
    font->blendType = 0;
}

namespace {

// A network game with a level: its frames go on for the other players, whatever this one watches.
bool MatchGoesOn(const game::CLevelMgr* level) {
    const core::INetworkSink* net = core::GetNetworkSink();
    return level != nullptr && net != nullptr && net->IsMultiplayer();
}

} // namespace

bool CVideoPlayer::PlayCutscene(const std::string& name) {
    // Outside a match this returns only after the cutscene has ended or been skipped; in a match
    // it merely starts it and Update does the rest. The result is true either way, and a failed
    // open shows up in lastError_.
    game::CLevelMgr* level = game::GetLevelManager();
    // Whoever's script starts it, the player is there to watch it or to skip it; in a match the others play on.
    if (MatchGoesOn(level)) {
        StartCutsceneOverLevel(name);
        return true;
    }
    if (level != nullptr)
        level->SetPause(true);
    CSoundManager2* soundManager = GetSoundManager();
    if (soundManager != nullptr) {
        soundManager->Silence3DVoices(true);
        soundManager->PauseStreams(true);
    }
    if (OpenCutscene(name, soundManager))
        PlayOpenedCutscene(level, soundManager);
    // Runs even if the video could not be opened, since level, voices and streams were already
    // paused above.
    EndCutscene(level, soundManager);
    return true;
}

bool CVideoPlayer::OpenCutscene(const std::string& name, CSoundManager2* soundManager) {
    // Comes before the subtitle script because it empties the lists of subtitles and messages.
    Close();
    const std::string lower = platform::AsciiLowered(name);
    const bool confined = IsConfinedName(lower);
    std::string folder;
    if (app::CConfigInfo* config = app::GetConfigInfo())
        folder = config->GetString(app::CFG_GAM_PATHFMV);
    const std::string videoPath = folder + lower + ".bik";

    if (confined)
        RunSubtitleScript(lower);

    // The game manager keeps no second video folder, so a second try would open the same file again; under
    // "nobink" no video is opened at all. The video comes with the game, whichever level names it.
    std::string error;
    const bool withSound = soundManager != nullptr && soundManager->Device() != nullptr;
    const files::CFileManager::InstalledFile installed(videoPath);
    // The conditions are tested left to right, so a refused name, the switch or a quitting program
    // keeps the file from being touched. Cutscenes use sound track 4 for German, where sequences
    // use 1.
    const bool opened = confined && !app::Switches().noVideo && !quitting_ &&
                        OpenDecoder(videoPath, withSound, AudioIsGerman() ? 4 : 0, error);
    if (!opened)
        lastError_ = "CVideoPlayer::SetComSeq(): Open File " + videoPath + " failed!";
    return opened;
}

void CVideoPlayer::StartCutsceneOverLevel(const std::string& name) {
    CSoundManager2* soundManager = GetSoundManager();
    if (!OpenCutscene(name, soundManager)) {
        // OpenCutscene has already closed the communication sequence, so it is opened again when
        // there is no cutscene to show.
        SetComSeq(currentName_, false);
        return;
    }
    SetSoundVolume(soundManager != nullptr ? soundManager->SfxVolume() : 1.0f);
    endFrame_ = decoder_->FrameCount();
    currentEntry_ = 0;
    frameReady_ = false;
    playing_ = true;
    // Clears a skip left over from before. When the program is quitting, the flag is set at once
    // and the first step ends the cutscene.
    abort_ = quitting_.load();
    subtitleEnd_ = 0.0f;
    // Set after OpenCutscene, whose Close switches it off. From here on Update goes to
    // StepCutsceneOverLevel and the sequence's queue stands still.
    overLevel_ = OverLevel{true, platform::NowMs(), 0, true};
    PauseCodec(false);
}

void CVideoPlayer::StepCutsceneOverLevel() {
    game::CLevelMgr* level = game::GetLevelManager();
    const uint32_t t = static_cast<uint32_t>(platform::NowMs() - overLevel_.startMs);
    ShowCutsceneTexts(t, overLevel_.first ? 0 : overLevel_.previousMs, level, render::GetRenderDevice());
    overLevel_.previousMs = t;
    overLevel_.first = false;
    // playing_ falls when DoWork reaches the last frame or gives up on the clip; abort_ ends it
    // early.
    if (playing_ && !abort_)
        return;
    // Kept aside because abort_ is cleared on the next line, while the event is fired only after
    // everything is closed.
    const bool skipped = abort_;
    playing_ = abort_ = frameReady_ = subtitleShowing_ = false;
    // Switches overLevel_ off, so the next Update serves the sequence again.
    Close();
    if (render::CRenderDevice* device = render::GetRenderDevice())
        device->Overlays().ShowSubtitle("", 0);
    if (level != nullptr)
        level->ShowMessage("", 0, 0, 0, 0, 0);
    SetComSeq(currentName_, false);
    // Last: the level's answer to the skip may start the next cutscene.
    if (skipped && level != nullptr)
        level->FireEvent("skipcutscene");
}

void CVideoPlayer::DrawCutsceneOverLevel() {
    // Until its first picture is decoded, the level's own shows.
    if (!overLevel_.on || (playing_ && !frameReady_))
        return;
    // Once playing_ has fallen, the last picture goes on showing until the next step closes the
    // video.
    DrawCutscenePicture();
    DrawCutsceneInfo(static_cast<uint32_t>(platform::NowMs() - overLevel_.startMs));
}

void CVideoPlayer::RunSubtitleScript(const std::string& lowerName) {
    core::CObjManager* kernel = core::GetObjManager();
    core::CTclManager* tcl = core::GetTclManager();
    files::CFileManager* files = files::GetFileManager();
    if (kernel != nullptr && tcl != nullptr) {
        if (files != nullptr)
            files->showProgress = false;
        // A missing or failing subtitle script is ignored: its error is no result of "playcutscene". The script comes
        // with the game, as the video does; it runs as what asked for the cutscene.
        core::CTclManager::KeptResult kept(tcl);
        const std::string script = "data/seq_subtitles_scripts/" + lowerName + ".qsc";
        const files::CFileManager::InstalledFile installed(script);
        // Makes this player the current object while the script runs. The pop has to follow on
        // every path, which is why nothing returns in between.
        kernel->PushCurrent(this);
        tcl->RunScriptFile(script, core::CTclManager::Uncached);
        kernel->PopCurrent();
        if (files != nullptr)
            files->showProgress = true;
    }
}

void CVideoPlayer::PlayOpenedCutscene(game::CLevelMgr* level, CSoundManager2* soundManager) {
    // The player watches: the script that started the cutscene is not running meanwhile.
    core::CTclManager::PlayerWait watching;
    SetSoundVolume(soundManager != nullptr ? soundManager->SfxVolume() : 1.0f);
    const uint64_t t0 = platform::NowMs();
    endFrame_ = decoder_->FrameCount();
    currentEntry_ = 0;
    render::CRenderDevice* device = render::GetRenderDevice();
    // Remembers whether the caller had a scene open. It is used for the first picture, and at the
    // end a scene is left open or closed to match.
    const bool wasInScene = device != nullptr && device->InScene();
    bool inScene = wasInScene || (device != nullptr && device->BeginScene(0.0f));
    playing_ = true;
    abort_ = quitting_.load();
    subtitleEnd_ = 0.0f;
    uint32_t previous = 0;
    bool first = true;
    // Started last, so the time spent on setting up does not make the first frames late.
    PauseCodec(false);
    while (playing_) {
        const uint32_t t = static_cast<uint32_t>(platform::NowMs() - t0);
        if (inScene) {
            DrawCutscene();
            DrawCutsceneInfo(t);
        } else {
            // Without a scene nothing is drawn, but decoding goes on, so the cutscene still
            // reaches its end.
            DoWork();
        }
        ShowCutsceneTexts(t, first ? 0 : previous, level, device);
        // The level is paused, so its messages are given the real time since the last pass.
        if (level != nullptr)
            level->DrawMessagesRealTime(static_cast<float>(t - previous) * 0.001f);
        ReadCutsceneSkip(t - previous);
        if (abort_) {
            // Clearing playing_ ends the loop after this pass; the scene is still ended and
            // presented below.
            playing_ = abort_ = frameReady_ = subtitleShowing_ = false;
            if (level != nullptr) {
                level->ConsumeSkipPress();
                level->FireEvent("skipcutscene");
            }
        }
        if (device != nullptr) {
            if (inScene) {
                device->EndScene();
                device->Present();
            }
            // Opens the scene for the next pass. If that fails, the next pass only decodes, and
            // another attempt is made at its end.
            inScene = device->BeginScene(static_cast<float>(t - previous) * 0.001f);
        }
        previous = t;
        first = false;
        // Gives the processor up between passes; frames fall due by the clock, not by the passes.
        platform::SleepMs(1);
    }
    // The loop leaves with a scene open, which is closed unless the caller came with one.
    if (device != nullptr && inScene && !wasInScene)
        device->EndScene();
    if (level != nullptr)
        level->CutsceneEnded();
}

void CVideoPlayer::ShowCutsceneTexts(uint32_t t, uint32_t fromMs, game::CLevelMgr* level,
                                     render::CRenderDevice* device) {
    if (int i = FindCutsceneSubtitle(t, fromMs); i >= 0) {
        const CutsceneSubtitle& subtitle = subtitles_[static_cast<size_t>(i)];
        if (device != nullptr)
            device->Overlays().ShowSubtitle(subtitle.text, static_cast<uint32_t>(subtitle.duration * 1000.0f));
        // The times are for DrawCutsceneInfo; here they stay fixed and are not counted down as for
        // an entry.
        subtitleShowing_ = true;
        subtitleStart_ = subtitle.start;
        subtitleEnd_ = subtitle.start + subtitle.duration;
    }
    if (level != nullptr) {
        if (int i = FindCutsceneMessage(t, fromMs); i >= 0) {
            const CutsceneMessage& message = messages_[static_cast<size_t>(i)];
            level->ShowMessage(message.text, message.x, message.y, message.duration, 0, 0);
        }
    }
}

void CVideoPlayer::ReadCutsceneSkip(uint32_t elapsedMs) {
    if (app::IInputManager* input = app::GetInputManager()) {
        input->Update(static_cast<float>(elapsedMs) * 0.001f);
        // Asks for a fresh press, so a key already held when the cutscene began does not skip it.
        bool skip = (input->CurrentActions() & IPT_PAUSE) != 0 && (input->PreviousActions() & IPT_PAUSE) == 0;
        if (CInputMgr* manager = GetInputMgr()) {
            const uint8_t threshold = manager->buttonThresholds[0];
            // The same for the analogue button, as a crossing of its threshold: with a threshold
            // of 30, going from 10 to 200 skips, while staying at 200 does not.
            skip = skip || (manager->analogButtons[0] > threshold && manager->prevAnalogButtons[0] <= threshold);
        }
        if (skip) {
            abort_ = true;
            input->Update(0.0f);
        }
    }
}

void CVideoPlayer::EndCutscene(game::CLevelMgr* level, CSoundManager2* soundManager) {
    // Undoes what PlayCutscene set up. The video is closed first, so its sound has ended before
    // voices and streams come back.
    Close();
    if (render::CRenderDevice* device = render::GetRenderDevice())
        device->Overlays().ShowSubtitle("", 0);
    subtitleShowing_ = false;
    if (level != nullptr) {
        level->ShowMessage("", 0, 0, 0, 0, 0);
        level->SetPause(false);
    }
    if (soundManager != nullptr) {
        soundManager->Silence3DVoices(false);
        soundManager->PauseStreams(false);
    }
    // Reopens the communication sequence that the cutscene closed. Its queue is not restored, and
    // with no earlier sequence the empty name makes this a no-op.
    SetComSeq(currentName_, false);
}

} // namespace media
