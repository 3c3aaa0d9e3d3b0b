#pragma once
// CVideoPlayer ("cvideoplayer", the one object "/sys/vp"): the game's videos. It plays them two ways:
//
//   - the communication sequence: one video file per level holding many short clips. Scripts describe the clips
//     as entries (start, length, type, subtitle text), queue them by id or by group, and the level's frame starts
//     them one at a time; a clip's frames are decoded into the video texture "cutscenetex" (which the cockpit
//     shows while Playing() and FrameReady()), its sound plays on a stream of the sound manager's device, and its
//     subtitle goes to the render device in timed chunks;
//   - the cutscene: a whole video played full-screen in a loop that blocks the game thread until it ends or the
//     player skips it, with its subtitles from the script "data/seq_subtitles_scripts/" + name + ".qsc". In a
//     network game, whose frames go on for the other players, it plays over the level's frames instead: the level
//     runs on beneath it and draws it over its own picture, and the player skips it with the pause key.
//
// Files are opened through the file manager (packs included) and decoded by the platform's video layer; the
// player keeps the timing: a frame is due when its time since the clip started has passed on the engine clock.
// Without a decoder (no file, "nobink", the null back end) the queue and the subtitles still run at 30 frames
// per second and no frame is ever ready.
//
// Reached through GetVideoPlayer() (media/services.h), app::GetVideoPlayer() and game::GetLevelVideo() from its
// constructor to its destructor. Game thread only, except RequestSkip (the window thread's quit request).
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/interfaces.h"
#include "app/services.h"
#include "core/base.h"
#include "core/commandprototype.h"
#include "game/interfaces.h"
#include "game/services.h"
#include "media/services.h"
#include "platform/audio/audiodevice.h"
#include "platform/video/videodecoder.h"

namespace render {
class CRenderDevice;
}

namespace media {

struct ComSeqEntry {
    uint32_t startFrame = 0; // frames counted from 1
    uint32_t endFrame = 0;
    float timeout = 0; // seconds a queued item may wait
    float delay = 0;   // seconds before a clip that had to wait starts
    uint8_t type = 1;  // 1..3: 1 ranks first and alone interrupts
    bool hidden = false;
    std::string text;
};

struct ComSeqQueueItem {
    int32_t id = 0;
    float timeout = 0;
    float delay = 0;
    uint8_t type = 1;
};

struct ComSeqGroup {
    std::string name;
    std::string key;
    int32_t firstId = 0;
    int32_t lastId = 0;
    int32_t offset = 0;
    bool once = false;
    uint32_t playCount = 0;
};

struct CutsceneSubtitle {
    float start = 0; // seconds from the start of the cutscene
    float duration = 0;
    std::string text;
};

struct CutsceneMessage {
    float start = 0;
    float duration = 0;
    float x = 0;
    float y = 0;
    std::string text; // in the game's code page, as the command took it
};

class CVideoPlayer final : public core::CBase, public app::IVideoPlayer, public game::ILevelVideo {
public:
    static constexpr uint32_t kTextureWidth = 1024;
    static constexpr uint32_t kTextureHeight = 512;

    CVideoPlayer();
    ~CVideoPlayer() override;

    // Fires "init" and creates the video texture once; false when the render device cannot make it.
    bool Init() override;

    // ---- the communication sequence ------------------------------------------------------------------------
    // Opens path + name (lower case) + ".bik" through the file manager; false with the reason in LastError().
    bool SetComSeq(const std::string& name, bool noSound);
    // Ends playback, empties the queue and the cutscene lists and closes the file; entries and groups stay.
    void Close() override;
    bool AddEntry(int32_t id, uint32_t startMs, uint32_t durationMs, uint32_t type, float timeoutMs, float delayMs,
                  const std::string& text);
    void PlayComSeqEntry(int32_t id);
    void PlayGroup(const std::string& name, const std::string& key, const std::string& mode);
    void AddGroup(const std::string& name, const std::string& key, int32_t firstId, int32_t lastId, bool once);
    void StopComSeq();
    // The per-frame step of the queue and the subtitle chunks (dt in seconds; 0 does nothing).
    void Update(float dt);
    // Decodes the due frame into the video texture; false when the texture cannot be locked. A clip whose frame
    // cannot be decoded (damaged or truncated) ends with a log line.
    bool DoWork();
    void SetComSeqVolume(float volume) override;
    float ComSeqVolume() const override { return volume_; }
    void PauseComSeq(bool pause) override;
    bool SeekToFrame(uint32_t frame);
    void StopPlayback();
    void DrawQueueInfo();
    // The next chunk of the entry's subtitle: its display time in milliseconds (chunk start and end set).
    uint32_t NextSubtitleChunk(int32_t id);

    // ---- cutscenes -----------------------------------------------------------------------------------------
    // Plays the cutscene and returns when it ended or was skipped, or, in a network game with a level, starts it
    // over the level's frames and returns at once; true in every case, whoever's script asked for it.
    bool PlayCutscene(const std::string& name);
    // One pass of the loop's picture: the due frame decoded, then drawn over the whole back buffer.
    void DrawCutscene();
    void DrawCutsceneInfo(uint32_t timeMs);
    void AddCutsceneSubtitle(uint32_t startMs, uint32_t durationMs, const std::string& text);
    void AddCutsceneMessage(uint32_t startMs, uint32_t durationMs, uint32_t x, uint32_t y, const std::string& text);
    // The first subtitle (message) whose start lies within 50 ms of the time, or whose start passed since the
    // previous pass at previousMs (a slow pass must not miss one); -1 when none.
    int FindCutsceneSubtitle(uint32_t timeMs, uint32_t previousMs) const;
    int FindCutsceneMessage(uint32_t timeMs, uint32_t previousMs) const;
    // Window thread, the game's quit request: a running cutscene ends after its current pass, and none plays any
    // more (the request may come while one is about to start).
    void RequestSkip() override {
        quitting_ = true;
        abort_ = true;
    }

    // ---- game::ILevelVideo ---------------------------------------------------------------------------------
    void UpdateVideo(float frameTime) override { Update(frameTime); }
    void DecodeVideo() override { DoWork(); }
    void RestartComSeq() override;
    // One level frame's video at once: the queue's step, then the due frame decoded.
    void StepAndDecode(float frameTime);
    void DrawVideoInfo() override { DrawQueueInfo(); }
    void PauseVideo(bool pause) override { PauseComSeq(pause); }
    void CloseVideo() override { Close(); }
    bool CutscenePlaysOverLevel() const override { return overLevel_.on; }
    void DrawCutsceneOverLevel() override;
    void SkipCutscene() override { abort_ = true; }

    // ---- state read by the cockpit, the scripts and the tests ----------------------------------------------
    bool Playing() const { return playing_; }
    bool FrameReady() const { return frameReady_; }
    int32_t VideoTexture() const { return videoTexture_; }
    bool IsOpen() const { return decoder_ != nullptr; }
    uint32_t EndFrame() const { return endFrame_; }
    uint32_t CurrentFrame() const;
    int32_t CurrentEntryId() const { return currentEntry_; }
    bool EntryPending() const { return entryPending_; }
    bool SubtitleShowing() const { return subtitleShowing_; }
    const std::map<int32_t, ComSeqEntry>& Entries() const { return entries_; }
    const std::list<ComSeqQueueItem>& Queue() const { return queue_; }
    const std::list<ComSeqGroup>& Groups() const { return groups_; }
    const std::vector<CutsceneSubtitle>& Subtitles() const { return subtitles_; }
    const std::vector<CutsceneMessage>& Messages() const { return messages_; }
    const std::string& LastError() const { return lastError_; }
    const std::string& CurrentName() const { return currentName_; }
    platform::audio::StreamBuffer* SoundOutput() const { return sound_.get(); }
    void ClearEntries() { entries_.clear(); }
    void ClearQueue() { queue_.clear(); }
    // A failed mission shows no more of the waiting messages.
    void ClearMessageQueue() override { ClearQueue(); }
    void ClearSubtitles() { subtitles_.clear(); }

    // Folder prefix of communication-sequence files ("setpath").
    std::string path;
    bool showInfo = false;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    // The steps of PlayCutscene: the cutscene's subtitle script, the playback loop of an opened video, the
    // subtitles and messages due at t (looked up from fromMs on), the skip keys read over the elapsed time
    // (setting abort_), and the cleanup that gives the level and the sound back.
    // Closes what plays, runs the cutscene's subtitle script and opens its video; false (the reason in LastError())
    // when nothing can be played.
    bool OpenCutscene(const std::string& name, CSoundManager2* soundManager);
    void RunSubtitleScript(const std::string& lowerName);
    void PlayOpenedCutscene(game::CLevelMgr* level, CSoundManager2* soundManager);
    void DrawCutscenePicture();
    void ShowCutsceneTexts(uint32_t t, uint32_t fromMs, game::CLevelMgr* level, render::CRenderDevice* device);
    // A cutscene over the level's frames: opened and started, a frame's step of its texts and its end (played out,
    // skipped or the game's quit), which gives the level back its communication sequence.
    void StartCutsceneOverLevel(const std::string& name);
    void StepCutsceneOverLevel();
    void ReadCutsceneSkip(uint32_t elapsedMs);
    void EndCutscene(game::CLevelMgr* level, CSoundManager2* soundManager);

    // Opens a file through the file manager into a decoder; false (nothing open) when it cannot.
    bool OpenDecoder(const std::string& fileName, bool withSound, uint32_t soundTrack, std::string& error);
    void CloseDecoder();
    float FramesPerSecond() const;
    void ShowNextChunk(const ComSeqEntry& entry);
    // Codec operations: pause, volume of the playing sound, seek.
    void PauseCodec(bool pause);
    void SetSoundVolume(float linear);
    // Moves the decoded sound on to the output stream.
    void FeedSound(bool flush);
    // The frame (from 1) that is due now by the clock.
    uint32_t DueFrame() const;
    void EndClip(const char* why);

    std::map<int32_t, ComSeqEntry> entries_;
    std::list<ComSeqQueueItem> queue_;
    std::list<ComSeqGroup> groups_;
    std::vector<CutsceneSubtitle> subtitles_;
    std::vector<CutsceneMessage> messages_;

    std::unique_ptr<platform::video::VideoDecoder> decoder_;
    std::unique_ptr<platform::audio::StreamBuffer> sound_;
    std::vector<int16_t> soundPending_;
    std::string currentName_;
    float volume_ = 1.0f;
    float soundGain_ = 0.0f;
    bool playing_ = false;
    std::atomic<bool> abort_{false};
    std::atomic<bool> quitting_{false};
    bool frameReady_ = false;
    int32_t videoTexture_ = 0;
    uint32_t endFrame_ = 0;
    uint32_t seekFrame_ = 1;
    bool resumePending_ = false;
    float startDelay_ = 0;
    bool entryPending_ = false;
    bool subtitleShowing_ = false;
    int32_t currentEntry_ = 0;
    float subtitleEnd_ = 0;
    float subtitleStart_ = 0;
    uint32_t chunkTime_ = 0;
    float chunkTimer_ = 0;
    float chunkTimeSum_ = 0;
    uint32_t readPosition_ = 0;
    uint32_t chunkStart_ = 0;
    uint32_t chunkEnd_ = 0;
    // The codec's clock: paused or not, and the time and frame from which frames fall due.
    bool codecPaused_ = true;
    uint64_t baseMs_ = 0;
    uint32_t baseFrame_ = 1;
    std::string lastError_;
    // The cutscene over the level's frames: whether one plays, when it started (engine clock) and the time of its
    // last step (from its start).
    struct OverLevel {
        bool on = false;
        uint64_t startMs = 0;
        uint32_t previousMs = 0;
        bool first = true;
    } overLevel_;

    // In its slots for its whole life; declared last, so it leaves them before any member goes.
    core::ServiceAttachment<CVideoPlayer> attached_{videoPlayerSlot, this};
    core::ServiceAttachment<app::IVideoPlayer> attachedForApp_{app::videoPlayerSlot, this};
    core::ServiceAttachment<game::ILevelVideo> attachedForLevel_{game::levelVideoSlot, this};
};

} // namespace media
