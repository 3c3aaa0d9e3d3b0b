// 3D sound sources: collection by the visit, voices handed to the nearest, pitch and volume, the listener.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "media/soundsrc.h"
#include <cstring>

#include "mesh/classes.h"
#include "render/classes.h"
#include "soundfixture.h"
#include "support/fakeclock.h"

namespace {

using media::CSoundSrc;
using testsupport::XwbFormatWord;

// Drives 3D sources through whole frames on the null device and checks which of them hold a voice
// and what that voice was told. A frame first visits the scene, which lists the sources within
// hearing in the frame context, and then hands that list to the manager, which gives out voices
// and updates their buffers. The link between the two is the source's voice index, negative while
// it has none, and the voice's owner, 0 while it is free. Settings changed by a script command
// therefore show up only after a later frame, and some of them only after two.
class SoundSources : public soundtest::SoundTest {
protected:
    // The manager's constructor reads the voice count, so this has to run before it is created.
    // Eight is also the lowest count the manager accepts, which keeps the number of sources needed
    // small.
    void BeforeManager() override { app::GetConfigInfo()->SetInt(app::CFG_SND_MAX3DVOICES, 8); }
    // The scene and viewer created in SetUp need the render and mesh classes on top of those the
    // base fixture installs.
    void InstallClasses() override {
        SoundTest::InstallClasses();
        render::InstallRenderClasses();
        mesh::InstallMeshClasses();
    }

    // The bank is loaded before any source exists because setsound looks the name up in the loaded
    // bank when it is called. The blip's 1103 samples at 11025 Hz last 0.1 s, a length the
    // one-shot test counts on.
    void SetUp() override {
        SoundTest::SetUp();
        testsupport::XwbBank bank;
        bank.entries.push_back(soundtest::AdpcmEntry("hum", 64 * 40, 22050));
        bank.entries.push_back(
            {"blip", XwbFormatWord(false, 1, 11025), soundtest::Pcm16(soundtest::Sine(1103, 900, 11025))});
        WriteBank("fx.xwb", bank);
        ASSERT_TRUE(manager->LoadWaveBank("fx")) << manager->LastError();
        Ok("create cscene /gfx/scene");
        Ok("create cviewer /gfx/scene/viewer_000");
    }

    // A looping source on the x axis, heard within 5000 units.
    CSoundSrc* Source(const std::string& name, float x, const char* sound = "hum", bool loop = true) {
        const std::string path = "/gfx/scene/" + name;
        Ok("create csoundsrc " + path);
        Ok(path + ".setpos " + std::to_string(x) + " 0 0");
        Ok(path + ".setsound " + sound);
        Ok(path + ".setminmaxdist 10 5000");
        Ok(path + ".setloop " + (loop ? "1" : "0"));
        return Find<CSoundSrc>(path);
    }

    // One level frame: tick and visit, then the sound step.
    void Frame(float dt = 0.02f, float timeScale = 1.0f) {
        // The clock moves by the same time as the frame, so a sound's progress and the frame's dt
        // agree.
        clock.Advance(static_cast<uint64_t>(dt * 1000));
        // The visit must come before the sound step, which works from the sources collected in
        // this frame's context.
        frame.Run(dt);
        manager->UpdateSound(&frame.context, dt, timeScale);
    }

    testsupport::FakeClock clock;
};

TEST_F(SoundSources, TheNearestHaveTheVoicesAndAFarSourceMovingNearGetsOneSoon) {
    ASSERT_EQ(manager->MaxVoices(), 8);
    std::vector<CSoundSrc*> sources;
    for (int i = 0; i < 12; ++i)
        sources.push_back(Source("s" + std::to_string(i), 100.0f * static_cast<float>(i + 1)));
    // Two voices are handed out per frame.
    Frame();
    int withVoice = 0;
    for (CSoundSrc* s : sources)
        withVoice += s->voiceIndex >= 0;
    // Only two of the twelve have a voice after one frame. Four more frames make room for ten
    // hand-outs, enough to fill all eight voices.
    EXPECT_EQ(withVoice, 2);
    for (int i = 0; i < 4; ++i)
        Frame();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(sources[static_cast<size_t>(i)]->voiceIndex >= 0, i < 8) << i;
    for (int v = 0; v < 8; ++v) {
        EXPECT_NE(manager->Voice(v).owner, 0u);
        EXPECT_TRUE(manager->Voice(v).buffer->IsPlaying());
    }

    // The farthest comes nearest: the eighth loses its voice at once and the newcomer has one within two frames.
    Ok("/gfx/scene/s11.setpos 50 0 0");
    // s11 moves from 1200 to 50 units, so the source at 800 drops from eighth to ninth nearest.
    // Its voice is taken in this frame, and the newcomer may have to wait for the next.
    Frame();
    EXPECT_LT(sources[7]->voiceIndex, 0);
    EXPECT_TRUE(sources[7]->IsActive()); // it loops, so it waits for a voice
    Frame();
    EXPECT_GE(sources[11]->voiceIndex, 0);
}

TEST_F(SoundSources, AreCollectedUpToTheirMaximumDistance) {
    CSoundSrc* at = Source("at", 0);
    CSoundSrc* beyond = Source("beyond", 0);
    Ok("/gfx/scene/at.setminmaxdist 10 300");
    // The viewer stands exactly 300 units away. A maximum of 300 still counts as heard (90000
    // against 90000), while 299.9 squared is about 89940 and falls short.
    Ok("/gfx/scene/beyond.setminmaxdist 10 299.9");
    Ok("/gfx/scene/viewer_000.setpos 300 0 0");
    Frame();
    ASSERT_EQ(frame.context.soundSources.size(), 1u);
    EXPECT_EQ(frame.context.soundSources.front().object, at);
    EXPECT_FLOAT_EQ(frame.context.soundSources.front().distanceSq, 90000.0f);
    EXPECT_LT(beyond->voiceIndex, 0);

    // An infinite maximum distance is heard everywhere, even where the distance squared leaves the float range; its
    // voice is given it as it is.
    CSoundSrc* everywhere = Source("everywhere", 0);
    Ok("/gfx/scene/everywhere.setminmaxdist 10 inf");
    // 1e19 squared is 1e38, which a float can hold. 2e19 squared is 4e38, which it cannot, so the
    // distance becomes infinite and must still pass against an infinite maximum. The two earlier
    // sources are out of range here, which leaves one in the list.
    for (const char* place : {"1e19 0 0", "2e19 0 0"}) {
        Ok(std::string("/gfx/scene/viewer_000.setpos ") + place);
        Frame();
        ASSERT_EQ(frame.context.soundSources.size(), 1u) << place;
        EXPECT_EQ(frame.context.soundSources.front().object, everywhere) << place;
    }
    Frame();
    ASSERT_GE(everywhere->voiceIndex, 0);
    auto* buffer = NullBuffer(manager->Voice(everywhere->voiceIndex).buffer.get());
    EXPECT_EQ(buffer->Params().maxDistance, INFINITY);
}

TEST_F(SoundSources, PitchStartsFrom48000HzWhateverTheEntrysRateAndFollowsTheTimeScale) {
    CSoundSrc* hum = Source("hum", 100); // a 22,050 Hz entry
    Frame();
    ASSERT_GE(hum->voiceIndex, 0);
    platform::audio::SoundBuffer* buffer = manager->Voice(hum->voiceIndex).buffer.get();
    EXPECT_EQ(buffer->Frequency(), 48000u);
    Frame(0.02f, 0.5f);
    // Pitch is counted in 4096 steps to the octave. A time scale of 0.5 lowers it by 750 steps,
    // which gives about 42278 Hz.
    EXPECT_EQ(buffer->Frequency(), static_cast<uint32_t>(48000 * std::pow(2.0, -750 / 4096.0)));
    Ok("/gfx/scene/hum.setpitch -4598"); // an octave and a little more down: the entry's own rate
    Frame();
    // 48000 x 2^(-4598/4096) is about 22045 Hz, hence the tolerance of 5.
    EXPECT_NEAR(buffer->Frequency(), 22050u, 5u);
    Ok("/gfx/scene/hum.setpitch 9000");
    // The command holds the pitch to 8191, one step short of two octaves up.
    EXPECT_EQ(hum->pitch, 8191);
    Frame();
    EXPECT_EQ(buffer->Frequency(), static_cast<uint32_t>(48000 * std::pow(2.0, 8191 / 4096.0)));
    // Volume: the source's own, less the effects attenuation.
    Ok("/gfx/scene/hum.setvol -12");
    Ok("/sys/soundmgr.setvolsfx 0.5");
    Frame();
    // -12 dB is stored as -1200, and the halved effects volume takes off another 602.
    EXPECT_EQ(buffer->Volume(), -1200 - 602);
}

TEST_F(SoundSources, VoicesGetTheirThreeDimensionalSettingsEverySecondFrame) {
    CSoundSrc* s = Source("s", 100);
    Ok("/gfx/scene/s.setconeangles 400 -1");
    // Angles outside 0 ... 360 both end at 360: the one above is cut to it, and a negative one
    // becomes it too.
    EXPECT_EQ(s->insideConeAngle, 360);
    EXPECT_EQ(s->outsideConeAngle, 360);
    Ok("/gfx/scene/s.setconeangles 0 0");
    Frame();
    ASSERT_GE(s->voiceIndex, 0);
    auto* buffer = NullBuffer(manager->Voice(s->voiceIndex).buffer.get());
    EXPECT_EQ(buffer->GetMode3D(), platform::audio::Mode3D::Normal);
    EXPECT_FLOAT_EQ(buffer->Params().position.x, 100.0f);
    // The source was given 0 for both angles, but the voice gets a full circle, so a zero cone
    // does not silence the sound.
    EXPECT_EQ(buffer->Params().insideConeAngle, 360u);
    EXPECT_FLOAT_EQ(buffer->Params().coneOrientation.x, 1.0f);
    EXPECT_FLOAT_EQ(buffer->Params().maxDistance, 5000.0f);
    Ok("/gfx/scene/s.setpos 200 0 0");
    Frame();
    // The first frame set the position, so this one is the skipped frame and still shows the old
    // place. The frame after it passes on the move.
    EXPECT_FLOAT_EQ(buffer->Params().position.x, 100.0f);
    Frame();
    EXPECT_FLOAT_EQ(buffer->Params().position.x, 200.0f);
}

TEST_F(SoundSources, TheListenerFollowsTheCameraButNotItsJumps) {
    Source("s", 100);
    // The first frame gives the listener a position to measure the next movement from.
    Frame(0.1f);
    Ok("/gfx/scene/viewer_000.setpos 10 0 0");
    Frame(0.1f);
    EXPECT_FLOAT_EQ(Null()->Listener().position.x, 10.0f);
    // 10 units in 0.1 s make 100 units per second. The later move of 990 units in the same time
    // would be 9900, which is taken as a jump and gives no velocity.
    EXPECT_NEAR(Null()->Listener().velocity.x, 100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(Null()->Listener().distanceFactor, 0.01f);
    Ok("/gfx/scene/viewer_000.setpos 1000 0 0");
    Frame(0.1f);
    EXPECT_FLOAT_EQ(Null()->Listener().velocity.x, 0.0f);
}

TEST_F(SoundSources, AOneShotSourceEndsWithItsSoundAndADeletedOneFreesItsVoice) {
    CSoundSrc* blip = Source("blip", 100, "blip", false);
    Source("keep", 300);
    Frame();
    ASSERT_GE(blip->voiceIndex, 0);
    // The index is kept in a local because the source gives its voice up once the sound has ended.
    const int voice = blip->voiceIndex;
    EXPECT_TRUE(manager->IsVoicePlaying(voice));
    // The blip lasts 0.1 s at its own rate.
    for (int i = 0; i < 8; ++i)
        Frame();
    EXPECT_FALSE(blip->IsActive());
    // The source switches itself off first, and its voice is checked as free only after one more
    // frame.
    Frame();
    EXPECT_EQ(manager->Voice(voice).owner, 0u);

    CSoundSrc* keep = Find<CSoundSrc>("/gfx/scene/keep");
    ASSERT_GE(keep->voiceIndex, 0);
    // The index must be read before the delete, since the source pointer is dangling afterwards.
    // The next frame finds the owner gone and releases both the voice and its buffer.
    const int kept = keep->voiceIndex;
    Ok("delete /gfx/scene/keep");
    Frame();
    EXPECT_EQ(manager->Voice(kept).owner, 0u);
    EXPECT_EQ(manager->Voice(kept).buffer, nullptr);
}

TEST_F(SoundSources, PauseSilencesTheVoicesAndTheLevelEndStopsThem) {
    CSoundSrc* s = Source("s", 100);
    Frame();
    ASSERT_GE(s->voiceIndex, 0);
    platform::audio::SoundBuffer* buffer = manager->Voice(s->voiceIndex).buffer.get();
    EXPECT_EQ(buffer->Volume(), 0);
    manager->Silence3DVoices(true);
    // Silencing acts on the buffers at once, without waiting for a frame. The next frame with time
    // in it sets the volume again from the source.
    EXPECT_EQ(buffer->Volume(), -10000);
    manager->UpdateSound(&frame.context, 0.0f, 1.0f); // a paused frame changes nothing
    EXPECT_EQ(buffer->Volume(), -10000);
    Frame();
    EXPECT_EQ(buffer->Volume(), 0);
    // This releases the voices' buffers, so the buffer pointer taken above must not be used after
    // it.
    manager->StopAllSounds();
    for (int v = 0; v < manager->MaxVoices(); ++v) {
        EXPECT_EQ(manager->Voice(v).owner, 0u);
        EXPECT_EQ(manager->Voice(v).buffer, nullptr);
    }
}

TEST_F(SoundSources, CommandsStoreTheirClampedValues) {
    CSoundSrc* s = Source("s", 100);
    // Each value lies outside its range: -200 dB would be -20000 and stops at -10000, and a cone
    // volume above 0 stops at 0.
    Ok("/gfx/scene/s.setvol -200; /gfx/scene/s.setconeoutvol 5; /gfx/scene/s.setpitch -9000");
    Ok("/gfx/scene/s.setdopplerfactor 12; /gfx/scene/s.setrollofffactor -1; /gfx/scene/s.usephysics 1");
    // The two factors are stored as given, sign included. The reset comes last, and the checks
    // below show that it leaves the settings alone.
    Ok("/gfx/scene/s.setpitchfactor 2.5; /gfx/scene/s.setvolfactor -1.5; /gfx/scene/s.reset");
    EXPECT_EQ(s->volume, -10000);
    EXPECT_EQ(s->coneOutsideVolume, 0);
    EXPECT_EQ(s->pitch, -8192);
    EXPECT_FLOAT_EQ(s->dopplerFactor, 10.0f);
    EXPECT_FLOAT_EQ(s->rolloffFactor, 0.0f);
    EXPECT_TRUE(s->usePhysics);
    EXPECT_FLOAT_EQ(s->pitchFactor, 2.5f);
    EXPECT_FLOAT_EQ(s->volumeFactor, -1.5f);
    Ok("/gfx/scene/s.setsound nothing");
    // An unknown name is no error for the command; it only leaves the source without an entry.
    EXPECT_EQ(s->waveIndex, -1);
    // Without a sound the source switches itself off at its next update.
    Frame();
    EXPECT_FALSE(s->IsActive());
}

TEST_F(SoundSources, SpeedFromMotionRaisesThePitch) {
    CSoundSrc* s = Source("s", 100);
    Ok("/gfx/scene/s.usephysics 1; /gfx/scene/s.setpitchfactor 10");
    Frame(0.1f);
    ASSERT_GE(s->voiceIndex, 0);
    Ok("/gfx/scene/s.setpos 110 0 0");
    Frame(0.1f);
    // 10 units in 0.1 s are 100 units per second. Times the factor of 10 that adds 1000 pitch
    // steps, about a quarter of an octave.
    EXPECT_NEAR(s->speed, 100.0f, 1e-3f);
    EXPECT_EQ(manager->Voice(s->voiceIndex).buffer->Frequency(),
              static_cast<uint32_t>(48000 * std::pow(2.0, 1000 / 4096.0)));
    // A jump faster than 5000 units per second counts as standing still.
    Ok("/gfx/scene/s.setpos 2000 0 0");
    Frame(0.1f);
    EXPECT_EQ(s->speed, 0.0f);
}

// pitch + trunc(speed x factor) is held to -8192 ... 8191 and the volume likewise to -10000 ... 0, whatever the factor:
// one so large that the product leaves the range of a whole number (or of a float) gives the end it points to.
TEST_F(SoundSources, TheSpeedsShareOfPitchAndVolumeIsHeldToItsRangeForAnyFactor) {
    CSoundSrc* s = Source("s", 100);
    Ok("/gfx/scene/s.usephysics 1");
    Frame(0.1f);
    ASSERT_GE(s->voiceIndex, 0);
    // The baseline is taken while the source stands still, so the rows can name the speed's share
    // alone.
    const int32_t unshifted = manager->Voice(s->voiceIndex).buffer->Volume(); // the effects volume's own law
    // At a speed of 100 the factor -0.001 gives -0.1, which is cut to 0. 1e30 gives 1e32, too big
    // for a whole number, and 3e38 overflows the float itself. A positive share of volume ends at
    // 0 because a source cannot be louder than that.
    const struct {
        const char* factor;
        int32_t pitch, volume;
    } rows[] = {{"10", 1000, 0},          {"-10", -1000, -1000}, {"-0.001", 0, 0},        {"1e30", 8191, 0},
                {"-1e30", -8192, -10000}, {"3e38", 8191, 0},     {"-3e38", -8192, -10000}};
    float x = 100;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.factor);
        Ok(std::string("/gfx/scene/s.setpitchfactor ") + row.factor + "; /gfx/scene/s.setvolfactor " + row.factor);
        // The source moves on by 10 units in each row, which keeps its speed at 100 while only the
        // factors change.
        x += 10;
        Ok("/gfx/scene/s.setpos " + std::to_string(x) + " 0 0");
        Frame(0.1f);
        ASSERT_NEAR(s->speed, 100.0f, 1e-3f);
        const platform::audio::SoundBuffer& buffer = *manager->Voice(s->voiceIndex).buffer;
        EXPECT_EQ(buffer.Frequency(), static_cast<uint32_t>(48000 * std::pow(2.0, row.pitch / 4096.0)));
        EXPECT_EQ(buffer.Volume(), std::max(row.volume + unshifted, -10000));
    }
}

TEST_F(SoundSources, TheDebugDisplayShowsTheNearRangeAndTheDirection) {
    CSoundSrc* s = Source("s", 100);
    Frame();
    StartNullDevice();
    // Clearing the list here leaves only the draws of the source itself to be counted.
    gfx->ClearDraws();
    s->Draw(frame.context);
    // The direction as a thin band in the debug colour, then the near range as a wireframe sphere.
    ASSERT_EQ(gfx->Draws().size(), 2u);
    const platform::gfx::DrawRecord& band = gfx->Draws()[0];
    ASSERT_GE(band.vertexBytes.size(), 16u);
    uint32_t colour;
    // The colour follows the three position floats, 12 bytes into the vertex. It is copied out
    // because the bytes need not be aligned for a 32-bit read.
    std::memcpy(&colour, band.vertexBytes.data() + 12, 4);
    EXPECT_EQ(colour, 0xff00ff00u);
    // The render state and the world matrix are those left by the last draw, the sphere. Its scale
    // is the minimum distance of 10, and row 3 holds its position.
    EXPECT_EQ(gfx->GetRenderState(platform::gfx::RenderState::TextureFactor), 0x1fff00ffu);
    render::CRenderDevice* renderDevice = render::GetRenderDevice();
    EXPECT_FLOAT_EQ(renderDevice->Transforms().GetWorldTransform().m[0][0], 10.0f) << "the near range is the radius";
    EXPECT_FLOAT_EQ(renderDevice->Transforms().GetWorldTransform().m[3][0], 100.0f) << "centred on the source";
}

} // namespace
