/*
 * Plays the game's audio in three ways: 2D sounds straight from bank buffers, 3D sounds through a
 * fixed pool of voices, and music through streaming channels. The effects and system banks are
 * held in memory, while the music bank keeps only its head there. Once a frame, UpdateSound hands
 * voices to the nearest sources, places voices and listener, tunes pitch and volume, and then
 * steps the music. A voice stores its owner's handle and the source stores the voice's index, so
 * both must change together. Volumes are hundredths of a decibel, with 0 the loudest.
 */
#include "media/soundmgr.h"

#include <algorithm>
#include <cmath>

#include "app/commandline.h"
#include "app/configinfo.h"
#include "app/services.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "files/filemgr.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "math/quaternion.h"
#include "math/wholenumber.h"
#include "media/soundsrc.h"
#include "platform/common/asciistring.h"
#include "render/builtinresources.h"
#include "render/framevisitcontext.h"
#include "world/viewer.h"

namespace media {
namespace {

namespace audio = platform::audio;

// The index given to PlaySystemSound picks a name here, which is then looked up in the system
// bank. Reordering the list changes which sound a caller gets.
constexpr const char* kSystemSoundNames[CSoundManager2::kSystemSoundCount] = {
    "beep_5_1_l", "sfx_beep_yes", "sfx_beep_no", "sfx_ticker", "sfx_ticker_1", "sfx_msg_2"};
// Bounds for the configured voice count: a setting of 0 still gives 8 voices, and 1000 gives 256.
constexpr int kMinVoices = 8;
constexpr int kMaxVoices = 256;
// Spreads the cost of starting sounds: ten sources that come into range together need five frames
// until the last has its voice.
constexpr int kVoiceStartsPerFrame = 2;
constexpr float kMaxListenerSpeed = 2500.0f;
constexpr float kDistanceFactor = 0.1f * 0.1f;
// Limits of the summed pitch in TuneVoices. At 4096 units to a doubling they reach from a quarter
// of the base rate to just under four times it.
constexpr int32_t kMinPitch = -8192;
constexpr int32_t kMaxPitch = 8191;
constexpr double kSourceBaseRate = 48000.0; // Hz of a 3D source at pitch 0

audio::Vec ToVec(const math::Vec3& v) {
    return audio::Vec{v.x, v.y, v.z};
}

// base + trunc(shift) held within low ... high, added in 64 bits so that neither part overflows.
int32_t ShiftedWithin(int32_t base, double shift, int32_t low, int32_t high) {
    // With base 8000, shift 500.7 and high 8191, the sum is 8500 and the result 8191.
    const int64_t sum = int64_t{base} + math::TruncatedToInt32(shift);
    return static_cast<int32_t>(std::clamp<int64_t>(sum, low, high));
}

} // namespace

CSoundManager2::CSoundManager2() {
    HoldForEngine();
    int maxVoices = kDefaultMaxVoices;
    if (app::CConfigInfo* config = app::GetConfigInfo())
        maxVoices = config->GetInt(app::CFG_SND_MAX3DVOICES);
    // No method below resizes the pool, so a voice index handed to a source stays in range.
    voices_.resize(static_cast<size_t>(std::clamp(maxVoices, kMinVoices, kMaxVoices)));
    // The same object fills three slots, one for each area that looks it up; the destructor
    // empties them in reverse order.
    soundManagerSlot.Attach(this);
    app::soundManagerSlot.Attach(this);
    game::levelSoundSlot.Attach(this);
}

CSoundManager2::~CSoundManager2() {
    ReleaseAll();
    game::levelSoundSlot.Detach(this);
    app::soundManagerSlot.Detach(this);
    soundManagerSlot.Detach(this);
}

// The result is false in every case, so a caller can record the error and fail in one return
// statement. A new text replaces the one before.
bool CSoundManager2::Fail(std::string text) {
    lastError_ = std::move(text);
    return false;
}

// Turns a master volume into the hundredths of a decibel to subtract: 1.0 gives 0, 0.5 gives 602
// and 0 gives about 10000. The small added term keeps the logarithm finite at 0.
int32_t CSoundManager2::Attenuation(float masterVolume) {
    return static_cast<int32_t>(-2000.0 * std::log10(0.00001 + static_cast<double>(masterVolume)));
}

// An offset above 0 counts as 0, so a sound can be lowered but not raised. At master volume 0.5 an
// offset of -500 gives -1102, while -9500 gives -10102 and so becomes silence.
int32_t CSoundManager2::PlayVolume(int32_t offset, float masterVolume) {
    const int32_t v = std::min(offset, 0) - Attenuation(masterVolume);
    return v < -9999 ? audio::kSilentVolume : v;
}

bool CSoundManager2::Init() {
    core::CBase::Init();
    // Running without sound is a success: device_ stays null, and the loading and playing methods
    // test for that and return early.
    if (device_ || app::Switches().noSound)
        return true;
    // A factory, where one is set, decides which device is made; the platform's own device is used
    // only without one.
    audio::AudioDeviceFactory* devices = app::GetAudioDeviceFactory();
    return InitWithDevice(devices != nullptr ? devices->Create() : audio::CreateAudioDevice());
}

bool CSoundManager2::InitWithDevice(std::unique_ptr<audio::AudioDevice> device) {
    if (device_)
        return true;
    if (!device)
        return Fail("CSoundManager2::Init() DirectSoundCreate() failed");
    device_ = std::move(device);
    caps_ = device_->GetCaps();
    core::LogPrintf(core::LogLevel::Info, "sound: %s", device_->Name().c_str());
    // The result is not passed on: if the system bank fails to load, lastError_ tells why, but the
    // device stays in use and effects and music can still play.
    LoadSystemWaveBank("syssound");
    return true;
}

// Everything made by the device goes before the device itself, which is why device_ is reset last.
// Both Exit and the destructor come here; a second pass finds everything empty already.
void CSoundManager2::ReleaseAll() {
    UnloadWaveBank();
    UnloadStreamingWaveBank();
    UnloadSystemWaveBank();
    soundPath.clear();
    sysBuffers_.clear();
    // The voices are emptied but kept in the vector, so the pool has its full size if a device is
    // set up again.
    for (SoundVoice& voice : voices_) {
        voice.buffer.reset();
        voice.owner = 0;
        voice.updateDue = false;
    }
    sfxBuffers_.clear();
    device_.reset();
}

bool CSoundManager2::Exit() {
    ReleaseAll();
    return core::CBase::Exit();
}

// ---- banks --------------------------------------------------------------------------------------------------

std::unique_ptr<audio::SoundBuffer> CSoundManager2::CreateBufferFromEntry(const Bank& bank, uint32_t index) {
    if (!device_)
        return nullptr;
    DecodedEntry decoded;
    if (!DecodeEntry(bank.image, bank.bank, index, decoded))
        return nullptr;
    audio::PcmFormat format;
    format.channels = static_cast<uint16_t>(decoded.channels);
    format.sampleRate = decoded.sampleRate;
    format.bitsPerSample = static_cast<uint16_t>(decoded.bitsPerSample);
    std::unique_ptr<audio::SoundBuffer> buffer = device_->CreateBuffer(format, decoded.pcm, decoded.channels == 1);
    // Bank buffers start outside 3D mode. PlaceVoices switches a voice's duplicate to Normal when
    // it gives it a position.
    if (buffer)
        buffer->SetMode3D(audio::Mode3D::Disabled);
    return buffer;
}

// Appends in entry order to a list that must start empty, so that buffer i belongs to entry i;
// PlaySound and FindWaveIndex depend on this. On failure the buffers made so far stay in the list
// for LoadBankImage to clear.
bool CSoundManager2::CreateBuffers(const Bank& bank, std::vector<std::unique_ptr<audio::SoundBuffer>>& out) {
    for (uint32_t i = 0; i < bank.bank.entryCount; ++i) {
        std::unique_ptr<audio::SoundBuffer> buffer = CreateBufferFromEntry(bank, i);
        if (!buffer)
            return false;
        out.push_back(std::move(buffer));
    }
    return true;
}

// The checks and the buffers common to the effects and the system bank. On failure the bank is left empty and
// nameless, so that loading the same name again tries again.
bool CSoundManager2::LoadBankImage(Bank& bank, std::vector<std::unique_ptr<audio::SoundBuffer>>& buffers,
                                   const char* method) {
    const std::string prefix = std::string("CSoundManager2::") + method + "(): ";
    std::string error;
    // The whole bank is in memory here, so the image's size is also the file's size.
    // LoadStreamingWaveBank holds just the head and passes the real file size instead.
    switch (ParseWaveBank(bank.image, bank.image.size(), false, bank.bank)) {
    case BankCheck::Ok:
        break;
    case BankCheck::Streaming:
        error = "streaming wavebanks are not supported !";
        break;
    case BankCheck::NoNames:
        error = "wavebanks without entrynames are not supported !";
        break;
    default:
        error = "invalid wbHeader!";
        break;
    }
    if (error.empty() && !CreateBuffers(bank, buffers))
        error = "create soundbuffer from wavebankentry failed !";
    if (!error.empty()) {
        buffers.clear();
        bank = Bank{};
        return Fail(prefix + error);
    }
    return true;
}

// Without a device this reports success, so a level loads the same way when sound is off. Asking
// for the bank that is already loaded keeps it and its buffers.
bool CSoundManager2::LoadWaveBank(const std::string& name) {
    const core::ResourceLoad loading; // a level's resource: its load's own limit counts it
    if (!device_)
        return true;
    if (!sfx_.name.empty() && name == sfx_.name)
        return true;
    // The old bank goes before the new file is opened, so a failed load leaves no effects bank at
    // all and not the previous one.
    UnloadWaveBank();
    // Voices keep their duplicates (which share the old data) until they are stopped.
    sfxBuffers_.clear();
    files::CFileManager* fm = files::GetFileManager();
    files::FileHandle file = fm ? fm->Open(soundPath + name + ".xwb") : files::FileHandle{};
    if (!file.IsOpen())
        return Fail("CSoundManager2::LoadWaveBank(): file not found!");
    // The test above also covers a missing file manager, which yields an empty handle, so fm can
    // be used without a check from here on.
    sfx_.image.resize(fm->GetFileSize(file));
    const bool read = fm->Read(file, sfx_.image.data(), static_cast<uint32_t>(sfx_.image.size()));
    fm->Close(file);
    if (!read) {
        sfx_ = Bank{};
        return Fail("CSoundManager2::LoadWaveBank(): read wavebank failed !");
    }
    if (!LoadBankImage(sfx_, sfxBuffers_, "LoadWaveBank"))
        return false;
    // The name is set last because it marks a complete bank: the test at the top skips a load on
    // the strength of it.
    sfx_.name = name;
    // Keeps the lowered names at the same positions as the entries, so that FindWaveIndex can
    // return a position in this list as a wave index.
    for (const WaveBankEntry& entry : sfx_.bank.entries)
        sfxLowerNames_.push_back(platform::AsciiLowered(entry.name));
    return true;
}

// The name serves only to recognise a repeated load. The data comes from the same built-in
// resource whatever the name, so another name builds the same bank again.
bool CSoundManager2::LoadSystemWaveBank(const std::string& name) {
    if (!device_)
        return true;
    if (!system_.name.empty() && name == system_.name)
        return true;
    UnloadSystemWaveBank();
    sysBuffers_.clear();
    const std::span<const uint8_t> resource =
        render::resources::FindBuiltinResource(render::resources::kSystemWaveBank);
    system_.image.assign(resource.begin(), resource.end());
    if (!LoadBankImage(system_, sysBuffers_, "LoadSystemWaveBank"))
        return false;
    system_.name = name;
    return true;
}

// Reads the head of the music bank, then builds one StreamEntry for each bank entry and a fixed
// number of channels to play them. The samples stay in the file.
bool CSoundManager2::LoadStreamingWaveBank(const std::string& name) {
    const core::ResourceLoad loading; // a level's resource: its load's own limit counts it
    if (!device_)
        return true;
    if (!music_.name.empty() && name == music_.name)
        return true;
    UnloadStreamingWaveBank();
    // With a level manager present and the music volume at 0, nothing is loaded and the call still
    // succeeds. The bank's name stays empty, so a later call with the volume raised loads it.
    if (game::GetLevelManager() != nullptr && musicVolume == 0.0f)
        return true;
    std::string musicPath = "music/";
    if (app::CConfigInfo* config = app::GetConfigInfo())
        musicPath = config->GetString(app::CFG_GAM_PATHMUSIC);
    const std::string fileName = musicPath + name + ".xwb";
    const char* prefix = "CSoundManager2::LoadStreamingWaveBank(): ";
    files::CFileManager* fm = files::GetFileManager();
    files::FileHandle file = fm ? fm->Open(fileName) : files::FileHandle{};
    if (!file.IsOpen())
        return Fail(std::string(prefix) + "file not found!");
    const uint32_t fileBytes = fm->GetFileSize(file);
    uint8_t head[kWaveBankHeaderBytes];
    WaveBankHeader header;
    // The header is read by itself first, because it tells where the names end and thus how much
    // of the file to keep.
    if (!fm->Read(file, head, sizeof head) || !ReadWaveBankHeader(head, header)) {
        fm->Close(file);
        return Fail(std::string(prefix) + "read wbHeader failed !");
    }
    if (header.magic != kWaveBankMagic) {
        fm->Close(file);
        return Fail(std::string(prefix) + "invalid wbHeader!");
    }
    if (header.names.length == 0) {
        fm->Close(file);
        return Fail(std::string(prefix) + "wavebanks without entrynames are not supported !");
    }
    // Only the head of the file is kept: everything up to the end of the names, which must lie within it.
    if (header.names.End() > fileBytes) {
        fm->Close(file);
        return Fail(std::string(prefix) + "invalid wbHeader!");
    }
    // The second read starts again at 0, so the image includes the header and offsets from the
    // file's start fit the image too.
    music_.image.resize(static_cast<size_t>(header.names.End()));
    const bool read =
        fm->Seek(file, 0) && fm->Read(file, music_.image.data(), static_cast<uint32_t>(music_.image.size()));
    fm->Close(file);
    if (!read) {
        music_ = Bank{};
        return Fail(std::string(prefix) + "read wavebank failed!");
    }
    std::string error;
    switch (ParseWaveBank(music_.image, fileBytes, true, music_.bank)) {
    case BankCheck::Ok:
        break;
    case BankCheck::NotStreaming:
        error = "only streaming wavebanks are supported !";
        break;
    case BankCheck::NoNames:
        error = "wavebanks without entrynames are not supported !";
        break;
    case BankCheck::Empty:
        error = "empty wavebank found !";
        break;
    default:
        error = "invalid wbHeader!";
        break;
    }
    // Every entry plays in entry 0's format, read as PCM.
    const EntryFormat& first = music_.bank.entries.empty() ? EntryFormat{} : music_.bank.entries[0].format;
    // One arm of the choice above is a temporary, so first refers to a copy that lives as long as
    // the reference. An empty bank yields a default format.
    streamFormat_.channels = static_cast<uint16_t>(first.channels);
    streamFormat_.sampleRate = first.sampleRate;
    streamFormat_.bitsPerSample = static_cast<uint16_t>(first.bitsPerSample);
    // Asked only when no error is set, so an earlier message is not overwritten. It has to come
    // before the remainders below, which need a block size other than 0.
    if (error.empty() && !streamFormat_.IsPlayable())
        error = "invalid wbHeader!";
    if (!error.empty()) {
        music_ = Bank{};
        return Fail(prefix + error);
    }
    // The packet time is raised to at least 1 ms; a negative setting would otherwise turn into a
    // huge unsigned number.
    packetSize_ = StreamPacketSize(streamFormat_.BytesPerSecond(), streamFormat_.channels,
                                   static_cast<uint32_t>(std::max(streamPacketMs, 1)));
    // Whole sample frames only, so a packet never splits a frame.
    packetSize_ -= packetSize_ % streamFormat_.BlockAlign();
    for (uint32_t i = 0; i < music_.bank.entryCount; ++i) {
        const WaveBankEntry& entry = music_.bank.entries[i];
        auto stream = std::make_unique<StreamEntry>();
        // An entry is cut to whole sample frames too: with 4-byte frames, 1003 bytes become 1000.
        const uint32_t length = entry.playLength - entry.playLength % streamFormat_.BlockAlign();
        // Entries are opened by file name because the handle used above is closed by now. The
        // start is counted from the beginning of the file: the wave data's offset plus the entry's
        // own.
        if (!stream->Open(fileName, i, packetSize_, music_.bank.alignment,
                          music_.bank.header.waveData.offset + entry.playOffset, length)) {
            // Unloading also drops the entries opened before this one, so a failed load leaves
            // nothing half built.
            UnloadStreamingWaveBank();
            return Fail(std::string(prefix) + "file not found!");
        }
        // Entry i of the bank gets stream i; FindStreamEntry and StreamQueue use one index for
        // both lists.
        streamEntries_.push_back(std::move(stream));
    }
    for (int n = 0; n < kStreamChannels; ++n) {
        auto channel = std::make_unique<SoundStream>(n, packetSize_);
        if (!channel->Create(*device_, streamFormat_)) {
            UnloadStreamingWaveBank();
            return Fail(std::string(prefix) + "create soundbuffer failed !");
        }
        streams_.push_back(std::move(channel));
    }
    music_.name = name;
    return true;
}

// Leaves sfxBuffers_ to the caller. With the image empty, PlaySound and FindWaveIndex return -1
// even while buffers remain.
void CSoundManager2::UnloadWaveBank() {
    sfx_ = Bank{};
    sfxLowerNames_.clear();
}

void CSoundManager2::UnloadSystemWaveBank() {
    system_ = Bank{};
}

void CSoundManager2::UnloadStreamingWaveBank() {
    // Channels go before entries, because StreamQueue gives them plain pointers into
    // streamEntries_.
    streams_.clear();
    streamEntries_.clear();
    packetSize_ = 0;
    music_ = Bank{};
}

// Runs the script with this object pushed as the kernel's current one; the push and the pop must
// stay paired. The old events are cleared first, so they are gone even if the script cannot be
// run.
bool CSoundManager2::LoadMusicScript(const std::string& name) {
    ClearEvents();
    scriptLoaded = false;
    core::CObjManager* kernel = core::GetObjManager();
    core::CTclManager* tcl = core::GetTclManager();
    if (kernel == nullptr || tcl == nullptr)
        return false;
    kernel->PushCurrent(this);
    scriptLoaded = tcl->RunNamedScriptFile(name + ".qsc", core::CTclManager::Uncached);
    kernel->PopCurrent();
    return scriptLoaded;
}

audio::SoundBuffer* CSoundManager2::EffectBuffer(int i) const {
    // Null for an index outside the bank, including the -1 that PlaySound and FindWaveIndex return
    // when they find nothing. The sign is tested before the cast, which would turn -1 into a huge
    // number.
    return i >= 0 && static_cast<size_t>(i) < sfxBuffers_.size() ? sfxBuffers_[static_cast<size_t>(i)].get() : nullptr;
}

audio::SoundBuffer* CSoundManager2::SystemBuffer(int i) const {
    return i >= 0 && static_cast<size_t>(i) < sysBuffers_.size() ? sysBuffers_[static_cast<size_t>(i)].get() : nullptr;
}

// ---- 2D sounds and voices -----------------------------------------------------------------------------------

void CSoundManager2::Play2D(audio::SoundBuffer& buffer, int32_t volumeOffset, bool loop) {
    // Plays the bank's own buffer and not a duplicate, so starting a sound that is still playing
    // takes it back to its beginning instead of layering a second copy.
    buffer.SetMode3D(audio::Mode3D::Disabled);
    buffer.SetVolume(PlayVolume(volumeOffset, sfxVolume));
    buffer.SetPosition(0);
    buffer.Play(loop);
}

// Returns the entry's index, which StopSound takes, or -1. The name must match exactly, including
// case; FindWaveIndex is the lenient lookup.
int CSoundManager2::PlaySound(const std::string& name, int32_t volumeOffset, bool loop) {
    if (!device_ || name.empty() || sfx_.image.empty())
        return -1;
    for (size_t i = 0; i < sfx_.bank.entries.size(); ++i) {
        if (sfx_.bank.entries[i].name != name)
            continue;
        audio::SoundBuffer* buffer = EffectBuffer(static_cast<int>(i));
        if (buffer == nullptr)
            return -1;
        Play2D(*buffer, volumeOffset, loop);
        return static_cast<int>(i);
    }
    return -1;
}

// The index selects a name from kSystemSoundNames, but the result is the position in the system
// bank. It is no use to StopSound, which works on the effects bank.
int CSoundManager2::PlaySystemSound(int index, float volumeOffset, bool loop) {
    if (!device_ || index < 0 || index >= kSystemSoundCount || system_.image.empty())
        return -1;
    for (size_t i = 0; i < system_.bank.entries.size(); ++i) {
        if (system_.bank.entries[i].name != kSystemSoundNames[index])
            continue;
        audio::SoundBuffer* buffer = SystemBuffer(static_cast<int>(i));
        if (buffer == nullptr)
            return -1;
        Play2D(*buffer, static_cast<int32_t>(volumeOffset), loop);
        return static_cast<int>(i);
    }
    return -1;
}

void CSoundManager2::StopSound(int index) {
    if (audio::SoundBuffer* buffer = EffectBuffer(index))
        buffer->Stop();
}

int CSoundManager2::FindWaveIndex(const std::string& name) {
    if (!device_ || name.empty() || sfx_.image.empty())
        return -1;
    // Everything from the first dot on is dropped, so "Door.WAV" is looked up as "door". Without a
    // dot, find gives npos and substr takes the whole name.
    const std::string wanted = platform::AsciiLowered(std::string_view(name).substr(0, name.find('.')));
    for (size_t i = 0; i < sfxLowerNames_.size(); ++i)
        if (sfxLowerNames_[i] == wanted)
            return static_cast<int>(i);
    return -1;
}

void CSoundManager2::StartVoice(int voice, int waveIndex, bool loop) {
    if (!device_ || voice < 0 || voice >= MaxVoices())
        return;
    SoundVoice& v = voices_[static_cast<size_t>(voice)];
    // A voice that still has a buffer keeps it and waveIndex is ignored, so changing the sound of
    // a voice needs StopVoice first.
    if (!v.buffer) {
        audio::SoundBuffer* original = EffectBuffer(waveIndex);
        if (original == nullptr)
            return;
        v.buffer = device_->Duplicate(*original);
        if (!v.buffer)
            return;
    }
    // The voice starts silent because it has no position yet. The flag makes the next PlaceVoices
    // place it, and TuneVoices then sets the real volume.
    v.buffer->SetVolume(audio::kSilentVolume);
    v.buffer->Play(loop);
    v.updateDue = true;
}

// Releases the duplicate but leaves the owner set, so a caller that wants the voice free must
// clear the owner as well.
void CSoundManager2::StopVoice(int voice) {
    if (voice < 0 || voice >= MaxVoices())
        return;
    SoundVoice& v = voices_[static_cast<size_t>(voice)];
    if (v.buffer)
        v.buffer->Stop();
    v.buffer.reset();
}

bool CSoundManager2::IsVoicePlaying(int voice) {
    if (voice < 0 || voice >= MaxVoices())
        return false;
    SoundVoice& v = voices_[static_cast<size_t>(voice)];
    return v.buffer && v.buffer->IsPlaying();
}

void CSoundManager2::RewindVoice(int voice) {
    if (voice >= 0 && voice < MaxVoices())
        if (SoundVoice& v = voices_[static_cast<size_t>(voice)]; v.buffer)
            v.buffer->SetPosition(0);
}

// Unlike StartVoice, this changes neither volume nor placement and makes no buffer; a voice
// without one is left alone.
void CSoundManager2::PlayVoice(int voice, bool loop) {
    if (voice >= 0 && voice < MaxVoices())
        if (SoundVoice& v = voices_[static_cast<size_t>(voice)]; v.buffer)
            v.buffer->Play(loop);
}

// The voices' duplicates are released, while the bank's buffers are only stopped because PlaySound
// needs them again. System sounds and music are not touched.
void CSoundManager2::StopAllSounds() {
    for (int i = 0; i < MaxVoices(); ++i) {
        StopVoice(i);
        voices_[static_cast<size_t>(i)].owner = 0;
    }
    for (auto& buffer : sfxBuffers_)
        if (buffer)
            buffer->Stop();
}

// There is nothing to undo for false, since TuneVoices sets the volume of heard voices on each 3D
// update. For the same reason the silence lasts only while those updates are not running.
void CSoundManager2::Silence3DVoices(bool silence) {
    if (!silence)
        return;
    for (SoundVoice& v : voices_)
        if (v.buffer)
            v.buffer->SetVolume(audio::kSilentVolume);
}

void CSoundManager2::PauseStreams(bool pause) {
    for (auto& stream : streams_)
        stream->Pause(pause);
}

// Does to every channel what StreamStop and then StreamClear do to one.
void CSoundManager2::StopAllStreams() {
    for (auto& stream : streams_) {
        stream->Pause(true);
        stream->Stop();
    }
}

// ---- the frame ----------------------------------------------------------------------------------------------

void CSoundManager2::UpdateSound(game::IFrameContext* context, float frameTime, float timeScale) {
    // A frame time of 0 skips the 3D part, because PlaceListener divides by it.
    if (context != nullptr && frameTime != 0.0f && device_)
        Update3D(*context, frameTime, timeScale);
    // Dividing by the level's time scale keeps music at its normal pace in slow motion: 0.01 s at
    // scale 0.5 counts as 0.02 s. At a scale of 0 the frame time is used as it is.
    float streamTime = frameTime;
    if (game::CLevelMgr* level = game::GetLevelManager(); level != nullptr && level->FrameTimeScale() > 0.0f)
        streamTime = frameTime / level->FrameTimeScale();
    UpdateStreams(streamTime);
}

void CSoundManager2::Update3D(game::IFrameContext& frameContext, float t, float timeScale) {
    auto* context = dynamic_cast<render::FrameVisitContext*>(&frameContext);
    if (context == nullptr)
        return;
    AudibleList list;
    for (const render::DistanceEntry& entry : context->soundSources)
        if (auto* source = dynamic_cast<CSoundSrc*>(entry.object))
            list.push_back(Audible{source, entry.distanceSq});
    // Nearest first, as AssignVoices takes voices from the back of the list and gives them out
    // from the front. Squared distances sort like distances, and equal ones keep their visit
    // order.
    std::stable_sort(list.begin(), list.end(),
                     [](const Audible& a, const Audible& b) { return a.distanceSq < b.distanceSq; });

    // Voices are shared out first, because the steps after it find a voice through its source's
    // index. The changes between Defer and Commit are applied together, so voices and listener
    // move at the same moment.
    AssignVoices(list);
    device_->Defer();
    PlaceVoices(list);
    PlaceListener(*context, t);
    device_->Commit();
    TuneVoices(list, timeScale);
}

// Works in three passes: sources beyond the voice count lose their voices, then voices with
// unheard owners are freed, then free voices go to the nearest sources. In this order a voice
// freed in a frame can be given out again in the same frame.
void CSoundManager2::AssignVoices(AudibleList& list) {
    core::CObjManager* kernel = core::GetObjManager();
    // The farthest beyond the voice count give their voices back.
    while (list.size() > voices_.size()) {
        CSoundSrc* source = list.back().source;
        if (source->voiceIndex >= 0) {
            const int voice = source->voiceIndex;
            StopVoice(voice);
            if (voice < MaxVoices())
                voices_[static_cast<size_t>(voice)].owner = 0;
            source->SetVoice(-1);
            // A one-shot sound that loses its voice is over, so its source is switched off. A
            // looping one stays active and can get a voice again later.
            if (!source->loop)
                source->SetActive(false);
        }
        list.pop_back();
    }
    // Voices whose source was not heard this frame (out of range, inactive or deleted) are freed.
    for (int i = 0; i < MaxVoices(); ++i) {
        SoundVoice& voice = voices_[static_cast<size_t>(i)];
        if (voice.owner == 0)
            continue;
        const bool heard = std::any_of(list.begin(), list.end(),
                                       [&](const Audible& a) { return a.source->GetHandle() == voice.owner; });
        if (heard)
            continue;
        // The handle is copied before the owner is cleared, as it is still needed to find the
        // source. The lookup goes through the kernel because the source may have been deleted.
        const uint32_t owner = voice.owner;
        StopVoice(i);
        voice.owner = 0;
        if (auto* source = kernel ? dynamic_cast<CSoundSrc*>(kernel->GetObjectByHandle(owner)) : nullptr) {
            source->SetVoice(-1);
            if (!source->loop)
                source->SetActive(false);
        }
    }
    // The nearest without a voice get free ones, two per frame.
    int budget = kVoiceStartsPerFrame;
    // Sources that find no budget or no free voice keep a negative index and are tried again next
    // frame.
    for (const Audible& a : list) {
        if (budget == 0)
            break;
        if (a.source->voiceIndex >= 0)
            continue;
        for (int i = 0; i < MaxVoices(); ++i) {
            if (voices_[static_cast<size_t>(i)].owner != 0)
                continue;
            // The owner is set before SetVoice, so the voice already counts as taken when the
            // source is told of it.
            voices_[static_cast<size_t>(i)].owner = a.source->GetHandle();
            a.source->SetVoice(i);
            --budget;
            break;
        }
    }
}

void CSoundManager2::PlaceVoices(const AudibleList& list) {
    for (const Audible& a : list) {
        const int index = a.source->voiceIndex;
        if (index < 0 || index >= MaxVoices())
            continue;
        SoundVoice& voice = voices_[static_cast<size_t>(index)];
        // Each voice is placed every second frame: one pass only raises the flag, the next sends
        // the parameters and lowers it. StartVoice raises the flag itself, so a new voice is
        // placed without that wait.
        if (!voice.updateDue) {
            voice.updateDue = true;
            continue;
        }
        if (!voice.buffer)
            continue;
        const CSoundSrc& s = *a.source;
        audio::Params3D p;
        p.position = ToVec(s.GetPosition());
        p.velocity = ToVec(s.velocity);
        // Two angles of 0 mean that the source has no cone, which is expressed as a full circle of
        // 360 degrees.
        if (s.insideConeAngle == 0 && s.outsideConeAngle == 0) {
            p.insideConeAngle = p.outsideConeAngle = 360;
            p.coneOrientation = audio::Vec{1, 0, 0};
            p.coneOutsideVolume = 0;
        } else {
            p.insideConeAngle = s.insideConeAngle;
            p.outsideConeAngle = s.outsideConeAngle;
            math::Vec3 forward;
            p.coneOrientation = ToVec(math::QuatAxisZ(s.GetRotation(), forward));
            p.coneOutsideVolume = s.coneOutsideVolume;
        }
        p.minDistance = s.minDistance;
        p.maxDistance = s.maxDistance;
        p.mode = audio::Mode3D::Normal;
        voice.buffer->Set3D(p);
        voice.updateDue = false;
    }
}

void CSoundManager2::PlaceListener(const render::FrameVisitContext& context, float t) {
    if (auto* viewer = dynamic_cast<world::CViewer*>(context.viewer)) {
        const math::Vec3 position = viewer->GetPosition();
        // The listener's speed is derived from the distance moved since the last call; t must not
        // be 0, which UpdateSound ensures.
        math::Vec3 velocity{(position.x - prevListenerPosition_.x) / t, (position.y - prevListenerPosition_.y) / t,
                            (position.z - prevListenerPosition_.z) / t};
        const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
        // A jump, such as 100 units in 0.02 s, gives a speed of 5000 and counts as standing still,
        // so it causes no Doppler sweep. The negated comparison also catches a speed that is not a
        // number.
        if (!(speed <= kMaxListenerSpeed))
            velocity = math::Vec3{0, 0, 0};
        audio::ListenerParams listener;
        listener.position = ToVec(position);
        listener.forward = ToVec(viewer->forward);
        listener.up = ToVec(viewer->up);
        listener.velocity = ToVec(velocity);
        listener.distanceFactor = kDistanceFactor;
        device_->SetListener(listener);
        // Stored after a jump as well, so the next frame measures from the new place.
        prevListenerPosition_ = position;
    }
}

void CSoundManager2::TuneVoices(const AudibleList& list, float timeScale) {
    // Time scale 1 adds nothing to the pitch, 0.5 takes off 750 and 2 adds 1500.
    const int32_t timePitch = math::TruncatedToInt32(timeScale * 1500.0f - 1500.0f);
    const int32_t attenuation = Attenuation(sfxVolume);
    for (const Audible& a : list) {
        const int index = a.source->voiceIndex;
        if (index < 0 || index >= MaxVoices() || !voices_[static_cast<size_t>(index)].buffer)
            continue;
        const CSoundSrc& s = *a.source;
        audio::SoundBuffer& buffer = *voices_[static_cast<size_t>(index)].buffer;
        // The speed's share made a whole number that saturates: a huge factor gives the end of the range it points
        // to, not whatever an overflowing conversion would.
        int32_t pitch = s.pitch;
        // A speed of 10 with a factor of 50 raises the pitch by 500.
        if (s.usePhysics && s.pitchFactor != 0.0f)
            pitch = ShiftedWithin(s.pitch, s.speed * s.pitchFactor, kMinPitch, kMaxPitch);
        const int32_t total = ShiftedWithin(pitch, timePitch, kMinPitch, kMaxPitch);
        // The base is 48,000 Hz whatever the entry's own rate: 3D sounds are made at that rate, and one made at
        // another plays at pitch 0 faster or slower by the ratio.
        const auto frequency = static_cast<uint32_t>(std::clamp(kSourceBaseRate * std::pow(2.0, total / 4096.0),
                                                                static_cast<double>(caps_.minSampleRate),
                                                                static_cast<double>(caps_.maxSampleRate)));
        // A total of 4096 asks for 96000 Hz and -4096 for 24000 Hz; the device's own limits then
        // apply.
        buffer.SetFrequency(frequency);
        int32_t volume = s.volume;
        if (s.usePhysics && s.volumeFactor != 0.0f)
            volume = ShiftedWithin(s.volume, s.speed * s.volumeFactor, audio::kSilentVolume, 0);
        // A source volume of -300 at master volume 0.5 gives -902. Sums below the silent level are
        // held there.
        const int32_t v = volume - attenuation;
        buffer.SetVolume(v <= audio::kSilentVolume ? audio::kSilentVolume : v);
    }
}

void CSoundManager2::UpdateStreams(float seconds) {
    if (streams_.empty())
        return;
    // The event names are collected in a local list, which remains valid if a script unloads the
    // channels.
    std::vector<std::string> events;
    const int32_t attenuation = Attenuation(musicVolume);
    for (auto& stream : streams_)
        stream->Update(seconds, attenuation, events);
    // Fired once every channel has had its step: an event script may change the channels, even unload them.
    for (const std::string& event : events)
        FireEvent(event);
}

// ---- music channels -----------------------------------------------------------------------------------------

SoundStream* CSoundManager2::Channel(int n) {
    // Null for a number out of range, and for every number while no music bank is loaded; the
    // Stream methods below then do nothing.
    return n >= 0 && static_cast<size_t>(n) < streams_.size() ? streams_[static_cast<size_t>(n)].get() : nullptr;
}

int CSoundManager2::FindStreamEntry(const std::string& name) const {
    // The second bound keeps the result valid for streamEntries_, which StreamQueue indexes
    // without a check.
    for (size_t i = 0; i < music_.bank.entries.size() && i < streamEntries_.size(); ++i)
        if (music_.bank.entries[i].name == name)
            return static_cast<int>(i);
    return -1;
}

void CSoundManager2::StreamPlay(int n) {
    if (SoundStream* s = Channel(n))
        s->Pause(false);
}

// Only pauses the channel, and StreamPlay lifts the pause again; StreamClear is the one that calls
// the channel's Stop.
void CSoundManager2::StreamStop(int n) {
    if (SoundStream* s = Channel(n))
        s->Pause(true);
}

void CSoundManager2::StreamQueue(int n, const std::string& name) {
    SoundStream* s = Channel(n);
    const int index = FindStreamEntry(name);
    // An unknown name is ignored without an error. The channel gets a plain pointer, while
    // streamEntries_ keeps ownership.
    if (s != nullptr && index >= 0)
        s->Queue(streamEntries_[static_cast<size_t>(index)].get());
}

void CSoundManager2::StreamClear(int n) {
    if (SoundStream* s = Channel(n))
        s->Stop();
}

void CSoundManager2::StreamClearQueue(int n) {
    if (SoundStream* s = Channel(n))
        s->ClearQueue();
}

void CSoundManager2::StreamFadeIn(int n, int32_t ms) {
    if (SoundStream* s = Channel(n))
        s->FadeIn(ms);
}

void CSoundManager2::StreamFadeOut(int n, int32_t ms) {
    if (SoundStream* s = Channel(n))
        s->FadeOut(ms);
}

void CSoundManager2::StreamSetVolume(int n, int32_t decibels) {
    // Whole decibels become hundredths: -12 gives -1200, and anything above 0 gives 0. The product
    // is formed in 64 bits, so an extreme argument cannot overflow before it is clamped.
    if (SoundStream* s = Channel(n))
        s->SetVolume(
            std::clamp(static_cast<int32_t>(std::clamp<int64_t>(int64_t{decibels} * 100, INT32_MIN, INT32_MAX)),
                       audio::kSilentVolume, 0));
}

} // namespace media
