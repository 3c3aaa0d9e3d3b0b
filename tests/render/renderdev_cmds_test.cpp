// The script commands of "/sys/renderdev" on the null graphics device.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "files/filemgr.h"
#include "render/renderfixture.h"
#include "render/shadowbuffer.h"
#include "support/imagewriter.h"
#include "support/tempdir.h"

namespace {

using platform::gfx::DisplayMode;
using platform::gfx::Format;

// Fixture for driving "/sys/renderdev" through its script commands and then reading the effect
// from the device itself. On top of the null graphics device it adds a file manager whose working
// directory is a temporary one holding a single image, so "pic" can be found and other names
// cannot. SetUp leaves the device uncreated: a test calls Create when its commands need it, or
// sets display modes and caps first.
class RenderCommands : public testsupport::RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        // Built once the base fixture is up and released before the base takes it down again, so
        // it lives entirely inside the kernel's lifetime.
        files = std::make_unique<files::CFileManager>();
        files->SetWorkingDirectory(dir.Path());
        // The tests ask for "pic" without the extension, so a successful load also shows that the
        // texture lookup finds the .png by itself.
        dir.Write("pic.png", testsupport::WriteImage("png", 4, 4, 0xFF00FF00u));
    }
    void TearDown() override {
        files.reset();
        RenderDeviceTest::TearDown();
    }
    testsupport::TempDir dir;
    std::unique_ptr<files::CFileManager> files;
};

TEST_F(RenderCommands, AllThirtyOneAreRegistered) {
    const char* names[] = {"fadefrom",
                           "fadeto",
                           "fillmode",
                           "fog",
                           "init",
                           "lighting",
                           "texres",
                           "texcount",
                           "setpath",
                           "setambient",
                           "setsphericalenvmap",
                           "setcubeenvmap",
                           "loadtexture",
                           "loadandregtextures",
                           "reloadtextures",
                           "stats",
                           "setsubtitles",
                           "getsubtitles",
                           "showsubtitle",
                           "setbackbufferscale",
                           "setpresentinterval",
                           "setantialiasing",
                           "setshdcolor",
                           "setshddist",
                           "addnoshrink",
                           "getdisplaymodes",
                           "getpsversion",
                           "hasantialias",
                           "hasanisofilt",
                           "getresx",
                           "getresy"};
    // Asked without Create: the command list does not depend on a graphics device having been
    // created.
    std::istringstream listed(Ok("/sys/renderdev.getcmds"));
    // The answer is split at white space into a set, so the order in which the commands are listed
    // does not matter.
    std::set<std::string> commands{std::istream_iterator<std::string>(listed), std::istream_iterator<std::string>()};
    // The check runs one way only: a command that is listed but not named above does not fail the
    // test.
    for (const char* name : names)
        EXPECT_TRUE(commands.count(name)) << name;
    // Counts the array above, so adding or removing a name there means changing this number too.
    EXPECT_EQ(std::size(names), 31u);
}

TEST_F(RenderCommands, TexturesLoadByNameAndAMissingOneGivesIndexZero) {
    Create();
    // Textures are numbered in the order they are loaded, so the count before a load is the index
    // the next new texture receives.
    const int base = device->Textures().GetTextureCount();
    EXPECT_EQ(Ok("/sys/renderdev.loadtexture pic"), std::to_string(base));
    // A missing texture is not a command error: the call succeeds and answers index 0. It also
    // adds no entry, which is why the count below has grown by one and not by two.
    EXPECT_EQ(Ok("/sys/renderdev.loadtexture nothing"), "0");
    EXPECT_EQ(Ok("/sys/renderdev.texcount"), std::to_string(base + 1));
    Ok("/sys/renderdev.setcubeenvmap nothing");
    // An unknown name leaves the environment map at index 0, the same value a failed load gives.
    EXPECT_EQ(device->States().GetCubeEnvMap(), 0);
    Ok("/sys/renderdev.setsphericalenvmap pic");
    Ok("/sys/renderdev.setpath menutex/");
    EXPECT_EQ(device->Textures().GetCurrentTexturePath(), 1);
    Ok("/sys/renderdev.addnoshrink Pic");
    Ok("/sys/renderdev.reloadtextures");
    // Reloading must keep the indices, because whoever loaded a texture holds on to its number.
    EXPECT_EQ(device->Textures().GetTextureIndex("pic"), base);
    EXPECT_EQ(Ok("/sys/renderdev.loadandregtextures whatever"), "0");
}

TEST_F(RenderCommands, WordsAreComparedExactlyAndOtherWordsFail) {
    Create();
    Ok("/sys/renderdev.texres 16");
    EXPECT_EQ(device->Textures().GetTextureResolution(), 0);
    // A refused word must leave the earlier setting alone: 16 selected resolution 0, and it is
    // still 0 after the failed 24.
    Err("/sys/renderdev.texres 24");
    EXPECT_EQ(device->Textures().GetTextureResolution(), 0);
    Ok("/sys/renderdev.texres compressed");
    EXPECT_EQ(device->Textures().GetTextureResolution(), 2);
    Ok("/sys/renderdev.fillmode wire");
    EXPECT_EQ(device->States().GetFillMode(), platform::gfx::FillMode::Wireframe);
    // The same letters in capitals are refused, although "wire" was accepted just before.
    Err("/sys/renderdev.fillmode WIRE");
    Ok("/sys/renderdev.fillmode solid");
    EXPECT_EQ(device->States().GetFillMode(), platform::gfx::FillMode::Solid);
}

TEST_F(RenderCommands, FadesSubtitlesAndSwitches) {
    Create();
    ASSERT_GT(device->Textures().LoadTexture("pic"), 0);
    // The colour is passed as a signed number: -16777216 is 0xFF000000 in 32 bits.
    Ok("/sys/renderdev.fadeto 500 -16777216 pic");
    EXPECT_TRUE(device->Overlays().FadingTo());
    // A texture name that cannot be found does not stop the fade from starting.
    Ok("/sys/renderdev.fadefrom 500 0 unknown");
    EXPECT_TRUE(device->Overlays().FadingFrom());
    EXPECT_EQ(Ok("/sys/renderdev.getsubtitles"), "0");
    Ok("/sys/renderdev.setsubtitles 1");
    // The braces keep the text with its space together as one argument, and they are not part of
    // the subtitle that is stored.
    Ok("/sys/renderdev.showsubtitle {Hello there} 2000");
    EXPECT_EQ(device->Overlays().SubtitleText(), "Hello there");
    Ok("/sys/renderdev.stats 1");
    EXPECT_TRUE(device->Overlays().StatisticsShown());
    Ok("/sys/renderdev.fog 0");
    EXPECT_FALSE(device->States().FogAllowed());
    Ok("/sys/renderdev.lighting 0");
    EXPECT_FALSE(device->States().LightingAllowed());
    Ok("/sys/renderdev.setambient 255");
    EXPECT_EQ(device->States().GetAmbient(), 255u);
    Ok("/sys/renderdev.setshdcolor 16");
    EXPECT_EQ(device->States().GetShadowColor(), 16u);
    // For these three only acceptance is checked: scripts may call them without getting an error.
    for (const char* ignored : {"setbackbufferscale 1 1", "setpresentinterval fast", "setantialiasing 1"})
        Ok(std::string("/sys/renderdev.") + ignored);
    EXPECT_EQ(Ok("/sys/renderdev.getresx"), "640");
    EXPECT_EQ(Ok("/sys/renderdev.getresy"), "480");
    Ok("/sys/renderdev.init 800 600 0");
    EXPECT_TRUE(device->ResetPending()) << "the new mode is set by the next Present";
}

TEST_F(RenderCommands, DisplayModesCollapseRefreshRatesAndFormatsOfOneDepth) {
    // Five modes become three entries. 60 and 75 Hz fall together, X1R5G5B5 counts as 16 bits just
    // like R5G6B5, and A8R8G8B8 counts as 32.
    gfx->SetDisplayModes({{800, 600, 60, Format::X8R8G8B8},
                          {800, 600, 75, Format::X8R8G8B8},
                          {800, 600, 60, Format::R5G6B5},
                          {800, 600, 60, Format::X1R5G5B5},
                          {640, 480, 60, Format::A8R8G8B8}},
                         DisplayMode{800, 600, 60, Format::X8R8G8B8});
    Create();
    // Every entry ends with the byte 0xFF, the last one included. The literal is split after each
    // \xFF because a hex escape takes in all hex digits that follow, so "\xFF800" would be read as
    // one number.
    EXPECT_EQ(Ok("/sys/renderdev.getdisplaymodes"), "800x600x32\xFF"
                                                    "800x600x16\xFF"
                                                    "640x480x32\xFF");
}

TEST_F(RenderCommands, ThePixelShaderVersionIsWrittenAsANumber) {
    struct Case {
        uint32_t version;
        const char* text;
    };
    // The high byte is the major and the low byte the minor version: 0x0104 gives "1.4". A minor
    // version of zero is dropped, so 0x0200 gives "2" and not "2.0".
    for (Case c : {Case{0x0101, "1.1"}, Case{0x0104, "1.4"}, Case{0x0200, "2"}, Case{0, "0"}}) {
        platform::gfx::Caps caps;
        caps.pixelShaderVersion = c.version;
        gfx->SetCaps(caps);
        // Exit lets go of the graphics device, after which the old gfx pointer must not be used.
        // Each round therefore hands over a new null device and sets its caps before Create.
        device->Exit();
        auto null = std::make_unique<platform::gfx::NullGfxDevice>(platform::gfx::NullGfxDevice::Recording::On);
        gfx = null.get();
        gfx->SetCaps(caps);
        device->UseGfxDevice(std::move(null));
        Create();
        EXPECT_EQ(Ok("/sys/renderdev.getpsversion"), c.text);
    }
    EXPECT_EQ(Ok("/sys/renderdev.hasantialias"), device->HasAntialias() ? "1" : "0");
    EXPECT_EQ(Ok("/sys/renderdev.hasanisofilt"), device->HasAnisotropicFiltering() ? "1" : "0");
}

// The distance reaches the sun's map: its light camera sits that far from the look-at point and sees twice as
// deep. Set before the map exists, it still holds once the map is made.
TEST_F(RenderCommands, ShadowDistanceSetsTheSunsProjection) {
    const render::ShadowView view{{0, 10, 0}, {0, 0, 1}, 1000.0f};
    const math::Vec3 sun{0, 1, -1};
    auto farPlane = [](const render::CShadowBuffer& shadow) {
        // An orthographic projection keeps 1 / (far - near) with a near plane of 1.
        return 1.0f / shadow.lightProjection.m[2][2] + 1.0f;
    };
    EXPECT_FLOAT_EQ(device->GetShadowDistance(), -1.0f);
    Ok("/sys/renderdev.setshddist 250.5");
    EXPECT_FLOAT_EQ(device->GetShadowDistance(), 250.5f);
    Create();
    render::CShadowBuffer* shadow = device->GetShadowBuffer();
    ASSERT_NE(shadow, nullptr);
    shadow->UpdateProjection(view, sun, nullptr);
    // 250.5 seen twice as deep is 501. With the near plane at 1 the matrix holds 1/500, and the
    // lambda turns that back into 500 + 1.
    EXPECT_NEAR(farPlane(*shadow), 501.0f, 0.01f);
    Ok("/sys/renderdev.setshddist -1");
    // The projection is worked out in UpdateProjection, so a changed distance shows only after
    // another call. -1 is also the value before any command, and it returns to the distance taken
    // from the view: 1000 / 2 * 2.
    shadow->UpdateProjection(view, sun, nullptr);
    EXPECT_NEAR(farPlane(*shadow), 1000.0f, 0.05f) << "half the far distance, seen twice as deep";
}

} // namespace
