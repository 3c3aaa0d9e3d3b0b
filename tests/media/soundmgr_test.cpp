// The sound manager on the null sound back end: the volume law, banks loaded through the file manager, 2D
// sounds, the system sounds, the options and the script commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "app/commandline.h"
#include "app/configinfo.h"
#include "app/services.h"
#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "core/log.h"
#include "soundfixture.h"

namespace {

using platform::audio::NullSoundBuffer;
using testsupport::XwbBank;
using testsupport::XwbFormatWord;

// Runs the sound manager on the recording null device, mostly through script commands, and reads
// the outcome back from the manager's getters, the null buffers and the device's call list. Each
// test starts with a manager the base fixture has already initialised, so the built-in system bank
// is loaded before any bank of the test's own. A test writes its bank into the temporary folder
// first and loads it by its bare name, without folder or extension. The indices that come back are
// positions in the bank, which is why the order of the entries in the shared effects bank matters.
class SoundManager : public soundtest::SoundTest {
protected:
    // The tests rely on this order: Hum is 0, shot is 1 and music_pad is 2. The bank mixes ADPCM
    // with mono and stereo PCM, so one load goes through both codecs and both channel counts.
    XwbBank Effects() {
        XwbBank bank;
        bank.entries.push_back(soundtest::AdpcmEntry("Hum", 64 * 20));
        bank.entries.push_back(
            {"shot", XwbFormatWord(false, 1, 22050), soundtest::Pcm16(soundtest::Sine(500, 800, 22050))});
        bank.entries.push_back(
            {"music_pad", XwbFormatWord(false, 2, 44100), soundtest::Pcm16(soundtest::Sine(800, 200, 44100))});
        return bank;
    }
    // Counts the buffers made so far from the device's recorded calls, so two readings with a load
    // between them show whether that load made new ones. The const_cast is needed because Null()
    // is not a const method.
    int Creates() const {
        const auto& calls = const_cast<SoundManager*>(this)->Null()->Calls();
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("create ", 0) == 0; }));
    }
};

TEST_F(SoundManager, TheVolumeLawAttenuatesByTheMasterVolume) {
    using media::CSoundManager2;
    // Volumes are whole hundredths of a decibel. Half the master volume gives 2000 x log10(2) =
    // 602.06, kept as 602, and zero, whose logarithm has no finite value, gives the full 10000.
    EXPECT_EQ(CSoundManager2::Attenuation(1.0f), 0);
    EXPECT_EQ(CSoundManager2::Attenuation(0.5f), 602);
    EXPECT_EQ(CSoundManager2::Attenuation(0.0f), 10000);
    // The sum is held to -10000 ... 0. A sound's own 300 is cut to 0, and -9500 - 602 = -10102
    // stops at -10000.
    EXPECT_EQ(CSoundManager2::PlayVolume(300, 1.0f), 0);
    EXPECT_EQ(CSoundManager2::PlayVolume(-1000, 0.5f), -1602);
    EXPECT_EQ(CSoundManager2::PlayVolume(-9500, 0.5f), -10000);
    EXPECT_EQ(CSoundManager2::PlayVolume(0, 0.0f), -10000);
}

TEST_F(SoundManager, PlaysEffectsByExactNameAtTheLawsVolume) {
    WriteBank("sounds/fx.xwb", Effects());
    // The path is put before the bank's name, so this load reads sounds/fx.xwb. It has to be set
    // before the load.
    Ok("/sys/soundmgr.setpath sounds/");
    Ok("/sys/soundmgr.loadwavebank fx");
    ASSERT_EQ(manager->EffectBankName(), "fx") << manager->LastError();

    // The command's result is the entry's index in the bank. The volume argument is in decibels,
    // so 3 becomes 300 and is then cut to 0.
    EXPECT_EQ(Ok("/sys/soundmgr.playsound shot 3"), "1");
    NullSoundBuffer* shot = NullBuffer(manager->EffectBuffer(1));
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(shot->IsPlaying());
    EXPECT_FALSE(shot->Looping());
    EXPECT_EQ(shot->Volume(), 0);
    EXPECT_EQ(shot->GetMode3D(), platform::audio::Mode3D::Disabled);

    Ok("/sys/soundmgr.setvolsfx 0.5");
    // The entry keeps its one buffer between plays, so the pointer taken above also shows the
    // second play: -10 dB is -1000, less 602 for the halved effects volume.
    EXPECT_EQ(Ok("/sys/soundmgr.playsoundlooped shot -10"), "1");
    EXPECT_EQ(shot->Volume(), -1602);
    EXPECT_TRUE(shot->Looping());
    Ok("/sys/soundmgr.stopsound 1");
    EXPECT_FALSE(shot->IsPlaying());
    // The bank has only entries 0 to 2. Stopping an index beyond them must still leave the command
    // successful.
    Ok("/sys/soundmgr.stopsound 7");

    Ok("/sys/soundmgr.setvolsfx 0");
    EXPECT_EQ(Ok("/sys/soundmgr.playsound Hum 0"), "0");
    EXPECT_EQ(NullBuffer(manager->EffectBuffer(0))->Volume(), -10000);

    // Playing by name is exact; the sources' lookup ignores case and what follows a ".".
    EXPECT_EQ(Ok("/sys/soundmgr.playsound hum 0"), "-1");
    EXPECT_EQ(Ok("/sys/soundmgr.playsound {} 0"), "-1");
    EXPECT_EQ(manager->FindWaveIndex("hum"), 0);
    EXPECT_EQ(manager->FindWaveIndex("HUM.wav"), 0);
    EXPECT_EQ(manager->FindWaveIndex("MUSIC_PAD"), 2);
    EXPECT_EQ(manager->FindWaveIndex("none"), -1);
    // Mono entries can go 3D, stereo ones cannot.
    EXPECT_TRUE(manager->EffectBuffer(0)->Has3D());
    EXPECT_FALSE(manager->EffectBuffer(2)->Has3D());
}

TEST_F(SoundManager, LoadsABankOnceAndAFailedLoadKeepsNoName) {
    WriteBank("fx.xwb", Effects());
    ASSERT_TRUE(manager->LoadWaveBank("fx")) << manager->LastError();
    const int created = Creates();
    EXPECT_EQ(created, 3 + 6); // the system bank's six and this bank's three
    // Asking again for the bank already loaded succeeds without making a buffer, so the count
    // stays at nine.
    EXPECT_TRUE(manager->LoadWaveBank("fx"));
    EXPECT_EQ(Creates(), created);

    // A damaged bank: the command succeeds, the error is logged and kept, no name stays behind.
    std::vector<std::string> logged;
    // The sink's lambda holds a reference to the local vector, so it must be removed before the
    // vector goes out of scope. It is removed straight after the one command whose log lines
    // matter.
    const int sink = core::AddLogSink([&](core::LogLevel, std::string_view line) { logged.emplace_back(line); });
    // The text has the signature's four letters but is far too short for a header, so the load
    // gets past "file not found" and fails at the header check.
    dir.Write("broken.xwb", std::string("WBND and nothing else"));
    Ok("/sys/soundmgr.loadwavebank broken");
    core::RemoveLogSink(sink);
    EXPECT_EQ(manager->LastError(), "CSoundManager2::LoadWaveBank(): invalid wbHeader!");
    EXPECT_NE(std::find(logged.begin(), logged.end(), manager->LastError()), logged.end());
    EXPECT_EQ(manager->EffectBankName(), "");
    // The failed load has also let go of the bank loaded before it: "shot" was in that bank and
    // can no longer be played.
    EXPECT_EQ(manager->PlaySound("shot", 0, false), -1);

    // Mended, the same name loads.
    WriteBank("broken.xwb", Effects());
    // This works only because the failure left no name behind. Had "broken" been kept, the rule
    // that a bank is loaded once would have answered without reading the mended file.
    EXPECT_TRUE(manager->LoadWaveBank("broken")) << manager->LastError();
    EXPECT_EQ(manager->PlaySound("shot", 0, false), 1);
}

TEST_F(SoundManager, ReportsEachRefusalWithItsOwnText) {
    XwbBank streaming = Effects();
    // The other two banks carry one fault each: a flags word of 0 leaves the bank without entry
    // names, and five channels is a format no buffer can be made for.
    streaming.flags = 0x10001;
    XwbBank nameless = Effects();
    nameless.flags = 0;
    XwbBank unplayable;
    unplayable.entries.push_back({"five", XwbFormatWord(false, 5, 22050), std::vector<uint8_t>(100, 0)});
    WriteBank("streaming.xwb", streaming);
    WriteBank("nameless.xwb", nameless);
    WriteBank("unplayable.xwb", unplayable);
    struct Case {
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {"missing", "CSoundManager2::LoadWaveBank(): file not found!"},
        {"../escape", "CSoundManager2::LoadWaveBank(): file not found!"},
        {"streaming", "CSoundManager2::LoadWaveBank(): streaming wavebanks are not supported !"},
        {"nameless", "CSoundManager2::LoadWaveBank(): wavebanks without entrynames are not supported !"},
        {"unplayable", "CSoundManager2::LoadWaveBank(): create soundbuffer from wavebankentry failed !"},
    };
    // One manager takes all the cases in turn, so each refusal must replace the error text of the
    // case before it.
    for (const Case& c : cases) {
        EXPECT_FALSE(manager->LoadWaveBank(c.name)) << c.name;
        EXPECT_EQ(manager->LastError(), c.error);
        EXPECT_EQ(manager->EffectBankName(), "");
    }
}

TEST_F(SoundManager, TheBuiltInBankHoldsTheSixSystemSounds) {
    const char* names[] = {"beep_5_1_l", "sfx_beep_yes", "sfx_beep_no", "sfx_ticker", "sfx_ticker_1", "sfx_msg_2"};
    // Bank order: beep_5_1_l, sfx_ticker, sfx_ticker_1, sfx_msg_2, sfx_beep_no, sfx_beep_yes.
    const int expected[] = {0, 5, 4, 1, 2, 3};
    // The rates follow the system sound's number, as the names do, and not the bank order. Number
    // 1, sfx_beep_yes, is entry 5 of the bank and has 16000 Hz.
    const uint32_t rates[] = {44100, 16000, 16000, 44100, 44100, 44100};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(manager->PlaySystemSound(i, 0, false), expected[i]) << names[i];
        platform::audio::SoundBuffer* buffer = manager->SystemBuffer(expected[i]);
        ASSERT_NE(buffer, nullptr);
        EXPECT_TRUE(buffer->IsPlaying());
        EXPECT_EQ(buffer->Format().sampleRate, rates[i]) << names[i];
    }
    // The valid numbers are 0 to 5, so these two are the first ones outside at either end.
    EXPECT_EQ(manager->PlaySystemSound(6, 0, false), -1);
    EXPECT_EQ(manager->PlaySystemSound(-1, 0, false), -1);
    // The core reaches the same manager through its interface.
    EXPECT_EQ(app::GetSoundManager(), static_cast<app::ISoundManager*>(manager));
}

TEST_F(SoundManager, OptionsClampAndTheCommandsReadThemBack) {
    Ok("/sys/soundmgr.setvolsfx 2");
    Ok("/sys/soundmgr.setvolmsc -1");
    Ok("/sys/soundmgr.setheadphones 1");
    EXPECT_EQ(Ok("/sys/soundmgr.getvolsfx"), "1.0");
    EXPECT_EQ(Ok("/sys/soundmgr.getvolmsc"), "0.0");
    EXPECT_EQ(Ok("/sys/soundmgr.getheadphones"), "1");
    // These three have no getter here, so the test shows only that the commands take their
    // arguments without an error.
    Ok("/sys/soundmgr.setenveffect 3");
    Ok("/sys/soundmgr.setenveffect2 1 2 1.0 2.0 3.0 4 5.0 6 7.0 8.0 9.0 1.0");
    Ok("/sys/soundmgr.callsub x");
    // Without a streaming bank there are no channels, and the stream commands do nothing.
    Ok("/sys/soundmgr.strmplay 0; /sys/soundmgr.strmqueue 0 x; /sys/soundmgr.strmfadein 2 100; "
       "/sys/soundmgr.strmsetvol 1 -10; /sys/soundmgr.strmclr 0; /sys/soundmgr.strmclrqueue 0; "
       "/sys/soundmgr.strmstop 0; /sys/soundmgr.strmfadeout 0 10");
    EXPECT_EQ(manager->ChannelCount(), 0);
}

// The volume commands clamp as the options do, infinities included; only what is no number at all is refused (Tcl
// hands no NaN to a command, so the handler is called as the dispatcher would with one).
TEST_F(SoundManager, TheVolumeCommandsClampEveryNumberAndRefuseWhatIsNone) {
    // 1e39 is beyond the largest float, about 3.4e38, so it must clamp like an infinity. Negative
    // zero has to read back as plain 0.0.
    const struct {
        const char* value;
        const char* stored;
    } rows[] = {
        {"inf", "1.0"}, {"1e39", "1.0"},  {"1", "1.0"},    {"0.25", "0.25"},
        {"-0", "0.0"},  {"-1e39", "0.0"}, {"-inf", "0.0"},
    };
    for (const char* which : {"sfx", "msc"}) {
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(which) + " " + r.value);
            // Each row starts from 0.5, so a command that stored nothing could not pass on the
            // value left by the row before.
            Ok(std::string("/sys/soundmgr.setvol") + which + " 0.5");
            Ok(std::string("/sys/soundmgr.setvol") + which + " " + r.value);
            EXPECT_EQ(Ok(std::string("/sys/soundmgr.getvol") + which), r.stored);
        }
        Ok(std::string("/sys/soundmgr.setvol") + which + " 0.5");
        core::CCommandPrototype* command = manager->GetClassDescriptor()->FindCommand(std::string("setvol") + which);
        ASSERT_NE(command, nullptr);
        command->args[0].f = std::numeric_limits<float>::quiet_NaN();
        // The range check runs first and the handler only if it passes, so a refusal by either one
        // counts. The text must name the command, and the 0.5 stored before must survive.
        EXPECT_FALSE(command->ArgsInRange(manager) && command->handler(manager, command));
        EXPECT_EQ(command->errorText, std::string("soundmgr.setvol") + which + " - value out of range.");
        EXPECT_EQ(Ok(std::string("/sys/soundmgr.getvol") + which), "0.5");
    }
}

TEST_F(SoundManager, TheMusicScriptRunsWithTheManagerAsCurrentObject) {
    // The script calls onevent without an object path, which resolves only if the manager is the
    // current object while the script runs.
    dir.Write("tunes.qsc", std::string("onevent strm0_empty {set ::emptied 1}\n"));
    Ok("/sys/soundmgr.setscript tunes");
    EXPECT_TRUE(manager->scriptLoaded);
    manager->FireEvent("strm0_empty");
    EXPECT_EQ(Ok("set ::emptied"), "1");
    EXPECT_EQ(Err("/sys/soundmgr.setscript nothing"), "TCLScript: soundmgr.setscript - loading music script failed.");
    // A failed load clears the flag even though the script before it had loaded.
    EXPECT_FALSE(manager->scriptLoaded);
}

TEST_F(SoundManager, AStreamingBankMakesThreeChannelsWithTheFormatsPacketSize) {
    XwbBank music;
    music.flags = 0x10001;
    music.entries.push_back({"a", XwbFormatWord(false, 2, 44100), std::vector<uint8_t>(200000, 0)});
    // Later entries play in entry 0's format whatever their own word says.
    music.entries.push_back({"b", XwbFormatWord(true, 1, 8000), std::vector<uint8_t>(4000, 0)});
    WriteBank("music/tunes.xwb", music);
    ASSERT_TRUE(manager->LoadStreamingWaveBank("tunes")) << manager->LastError();
    // Half a second of 44100 Hz 16-bit stereo is 88200 bytes, and 90112 is the next multiple of
    // 4096 above that (22 x 4096).
    EXPECT_EQ(manager->StreamPacketBytes(), 90112u);
    EXPECT_EQ(manager->ChannelCount(), 3);
    EXPECT_EQ(manager->FindStreamEntry("b"), 1);
    // Stream entries are found by exact case, unlike FindWaveIndex, which ignores it.
    EXPECT_EQ(manager->FindStreamEntry("B"), -1);

    // An effects bank is no streaming bank, nor is a bank whose names region is empty.
    WriteBank("music/fx.xwb", Effects());
    EXPECT_FALSE(manager->LoadStreamingWaveBank("fx"));
    EXPECT_EQ(manager->LastError(),
              "CSoundManager2::LoadStreamingWaveBank(): only streaming wavebanks are supported !");
    // The refused load has also closed the streaming bank that was open, with its three channels.
    EXPECT_EQ(manager->ChannelCount(), 0);
    EXPECT_EQ(manager->StreamingBankName(), "");
}

TEST_F(SoundManager, TheVoiceCountComesFromTheSettingWithinItsBounds) {
    app::CConfigInfo* config = app::GetConfigInfo();
    ASSERT_NE(config, nullptr);
    // Settings are held to 8 ... 256, so 2 becomes 8, 1000 becomes 256 and 40 stays. The
    // constructor reads the setting, so it must be stored before the manager is made.
    for (auto [setting, voices] : {std::pair{2, 8}, std::pair{1000, 256}, std::pair{40, 40}}) {
        config->SetInt(app::CFG_SND_MAX3DVOICES, setting);
        media::CSoundManager2 another; // beside the engine's own, which the engine keeps one of
        EXPECT_EQ(another.MaxVoices(), voices) << setting;
    }
    EXPECT_EQ(media::GetSoundManager(), manager);
}

TEST_F(SoundManager, WithNosoundNothingIsMadeAndNothingPlays) {
    app::CommandLineSwitches quiet;
    quiet.noSound = true;
    // The switches must be attached before the new manager is created. They are declared before
    // the attachment, so they outlive it when the test ends.
    core::ServiceAttachment<const app::CommandLineSwitches> nosound(app::commandLineSwitchesSlot, &quiet);
    // The engine keeps one sound manager: the fixture's goes first.
    ASSERT_TRUE(objects().DeleteObject("/sys/soundmgr"));
    // The deleted manager owned the device, so both fixture pointers would dangle from here on.
    manager = nullptr;
    device = nullptr;
    Ok("create csoundmgr /sys/soundmgr");
    media::CSoundManager2* silent = media::GetSoundManager();
    // Running without sound is no failure: Init and the bank load report success, while the play
    // calls answer -1 because there is no device.
    EXPECT_TRUE(silent->Init());
    EXPECT_EQ(silent->Device(), nullptr);
    WriteBank("fx.xwb", Effects());
    EXPECT_TRUE(silent->LoadWaveBank("fx"));
    EXPECT_EQ(Ok("/sys/soundmgr.playsound shot 0"), "-1");
    EXPECT_EQ(silent->PlaySystemSound(0, 0, false), -1);
    Ok("/sys/soundmgr.loadstreamingwavebank tunes; /sys/soundmgr.strmplay 0");
    EXPECT_EQ(silent->ChannelCount(), 0);
    // With no device the step must also accept a null frame context.
    silent->UpdateSound(nullptr, 0.1f, 1.0f);
    objects().DeleteObject("/sys/soundmgr");
}

} // namespace
