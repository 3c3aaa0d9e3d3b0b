// The texture registry on the null graphics device: files found by name through the search path and the
// extension list, the format table, shrinking, cube maps, slot reuse, reloads that keep their index, the video
// texture and the texture-animation slots.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/filemgr.h"
#include "render/renderfixture.h"
#include "render/textureregistry.h"
#include "support/ddswriter.h"
#include "support/imagewriter.h"
#include "support/tempdir.h"

namespace {

using platform::gfx::Format;
using testsupport::DdsFile;
using testsupport::DdsLayout;
using testsupport::WriteImage;

// Picture files are written into a temporary folder and loaded by name through the device's
// registry, whose indices, names, sizes and formats are then checked. SetUp makes the file manager
// and its paths before the device, and records how many textures the device brought along; that
// count is therefore the index of a test's first own texture. The File, Image and Dds helpers make
// the input, and Tex fetches the graphics object behind an index. Settings are changed through the
// shared config and the registry's own setters. The last test uses a registry without any device.
class TextureRegistry : public testsupport::RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        files = std::make_unique<files::CFileManager>();
        files->SetWorkingDirectory(dir.Path());
        files->SetDataPath("data/");
        Create();
        builtins = device->Textures().GetTextureCount();
    }
    // The file manager was made after the base set itself up, so it goes before the base is torn
    // down.
    void TearDown() override {
        files.reset();
        RenderDeviceTest::TearDown();
    }

    void File(const std::string& name, const std::vector<uint8_t>& bytes) { dir.Write(name, bytes); }
    // The text after the last dot chooses the encoder, so the name needs an extension; without a
    // dot, npos + 1 is 0 and the whole name would be used.
    void Image(const std::string& name, uint32_t w, uint32_t h, uint32_t argb = 0xFF336699u) {
        File(name, WriteImage(name.substr(name.rfind('.') + 1), w, h, argb));
    }
    static std::vector<uint8_t> Dds(uint32_t w, uint32_t h, uint32_t levels = 1, bool cube = false) {
        DdsFile image;
        image.width = w;
        image.height = h;
        image.levels = levels;
        image.cube = cube;
        // Surfaces are stored face by face, each face with all its levels. Every level halves the
        // sides but never goes below 1, so 16 x 16 with three levels gives 16, 8 and 4.
        for (uint32_t face = 0; face < (cube ? 6u : 1u); ++face)
            for (uint32_t l = 0; l < levels; ++l)
                image.surfaces.push_back(
                    testsupport::Dxt1Surface(std::max(1u, w >> l), std::max(1u, h >> l), {0xF800}));
        return testsupport::WriteDds(image);
    }
    platform::gfx::Texture* Tex(int index) { return device->Textures().GetTextureObject(index); }

    testsupport::TempDir dir;
    std::unique_ptr<files::CFileManager> files;
    int builtins = 0; // entry 0 and the device's built-in textures
};

TEST_F(TextureRegistry, EveryFileFormatLoadsInTheFormatOfTheTable) {
    struct Case {
        const char* extension;
        Format sixteen, thirtyTwo, compressed;
    };
    // The extension decides about alpha, not the picture: the test colour is opaque, yet tga and
    // png get formats with alpha, and the other four get formats without.
    const Case cases[] = {
        {"tga", Format::A4R4G4B4, Format::A8R8G8B8, Format::Dxt5},
        {"png", Format::A4R4G4B4, Format::A8R8G8B8, Format::Dxt5},
        {"bmp", Format::R5G6B5, Format::X8R8G8B8, Format::Dxt1},
        {"jpg", Format::R5G6B5, Format::X8R8G8B8, Format::Dxt1},
        {"ppm", Format::R5G6B5, Format::X8R8G8B8, Format::Dxt1},
        {"dib", Format::R5G6B5, Format::X8R8G8B8, Format::Dxt1},
    };
    for (const Case& c : cases) {
        const std::string ext = c.extension;
        for (int resolution = 0; resolution < 3; ++resolution) {
            // Each resolution needs a name of its own, because loading a registered name again
            // returns the texture already made, in its old format.
            const std::string name = "img_" + ext + std::to_string(resolution);
            Image(name + "." + ext, 8, 8);
            device->Textures().SetTextureResolution(resolution);
            const int index = device->Textures().LoadTexture(name);
            ASSERT_GT(index, 0) << name << ": " << device->GetErrorText();
            const Format expected = resolution == 0 ? c.sixteen : resolution == 1 ? c.thirtyTwo : c.compressed;
            EXPECT_EQ(Tex(index)->Format(), expected) << name;
            EXPECT_EQ(Tex(index)->Width(), 8u);
            // From 8 pixels down to 1 the sides are 8, 4, 2 and 1, which makes four levels.
            EXPECT_EQ(Tex(index)->Levels(), 4u) << "a full chain for files without levels of their own";
        }
    }
    File("plain.dds", Dds(8, 8));
    EXPECT_EQ(Tex(device->Textures().LoadTexture("plain"))->Format(), Format::Dxt1) << "a DDS keeps its own format";
}

// Strips and other shapes with one side under a block and the other over it (gradients, ramps) load under every
// resolution: uncompressed at their own size, compressed rounded up to whole 4x4 blocks.
TEST_F(TextureRegistry, EveryImageShapeLoadsUnderEveryResolution) {
    // Compressed, 5 x 3 becomes 8 x 4 and 30 x 30 becomes 32 x 32. The exception is 3 x 3, with
    // both sides under a block, which keeps its size.
    const struct {
        uint32_t width, height;
        uint32_t blockWidth, blockHeight; // the size of the compressed texture
    } shapes[] = {{64, 1, 64, 4}, {256, 2, 256, 4}, {1, 64, 4, 64},  {16, 3, 16, 4},
                  {5, 3, 8, 4},   {3, 3, 3, 3},     {30, 30, 32, 32}};
    for (const char* extension : {"png", "bmp"}) {
        for (const auto& shape : shapes) {
            for (int resolution = 0; resolution < 3; ++resolution) {
                // Extension, shape and resolution all go into the name, so that no load is
                // answered from a texture registered earlier in the loops.
                const std::string name = std::string("strip_") + extension + std::to_string(shape.width) + "x" +
                                         std::to_string(shape.height) + "_" + std::to_string(resolution);
                SCOPED_TRACE(name);
                Image(name + "." + extension, shape.width, shape.height);
                device->Textures().SetTextureResolution(resolution);
                const int index = device->Textures().LoadTexture(name);
                ASSERT_GT(index, 0) << device->GetErrorText();
                uint32_t w = 0, h = 0;
                // The size reported is that of the texture made, not of the file, which is why
                // compressed strips come back larger than they were written.
                ASSERT_TRUE(device->Textures().GetTextureSize(index, w, h));
                EXPECT_EQ(w, resolution == 2 ? shape.blockWidth : shape.width);
                EXPECT_EQ(h, resolution == 2 ? shape.blockHeight : shape.height);
            }
        }
    }
}

TEST_F(TextureRegistry, NamesIgnoreCaseAndARegisteredNameIsNotLoadedAgain) {
    Image("foo.png", 4, 4);
    const int first = device->Textures().LoadTexture("Foo");
    // The first texture loaded takes the index right after the built-in ones.
    ASSERT_EQ(first, builtins);
    // The file no longer decodes, so the next load can only succeed if the registry answers by
    // name without reading it.
    dir.Write("foo.png", std::string("gone"));
    EXPECT_EQ(device->Textures().LoadTexture("foo"), first);
    EXPECT_EQ(device->Textures().GetTextureIndex("FOO"), first);
    // Names are kept in lower case, whatever spelling they were loaded with.
    EXPECT_EQ(device->Textures().GetTextureName(first), "foo");
    // A freed slot has an empty name, so a search for the empty name must be refused rather than
    // matched.
    EXPECT_EQ(device->Textures().GetTextureIndex(""), -1);
    EXPECT_EQ(device->Textures().GetTextureIndex("bar"), -1);
    EXPECT_EQ(device->Textures().LoadTexture(""), -1);
    EXPECT_EQ(device->Textures().GetTextureCount(), builtins + 1);
}

TEST_F(TextureRegistry, ASearchPathIsAPrefixAndTheExtensionsAreTriedInOrder) {
    Image("menutex/button.png", 8, 8);
    Image("button.dds", 8, 8); // not under the prefix: never seen
    device->Textures().SetTexturePath("MenuTex/");
    // Path 0 is the empty one, present from the start; a new path is appended and becomes current.
    EXPECT_EQ(device->Textures().GetCurrentTexturePath(), 1);
    const int index = device->Textures().LoadTexture("Button");
    ASSERT_GT(index, 0) << device->GetErrorText();
    // Dxt5 is what a png gets under the compressed resolution, so the file under the prefix was
    // the one loaded.
    EXPECT_EQ(Tex(index)->Format(), Format::Dxt5);
    EXPECT_EQ(device->Textures().GetTextureSearchPath(index), 1);
    device->Textures().SetTexturePath("");
    EXPECT_EQ(device->Textures().GetCurrentTexturePath(), 0);
    device->Textures().SetTexturePath("menutex/");
    EXPECT_EQ(device->Textures().GetCurrentTexturePath(), 1);
    // Setting a known path selects its entry again, whatever the case, so switching back and forth
    // does not lengthen the list.
    EXPECT_EQ(device->Textures().GetTexturePaths().size(), 2u);

    // Several files of the name: the first extension of the list wins.
    File("menutex/both.dds", Dds(16, 16));
    Image("menutex/both.png", 8, 8);
    // The two files differ in width, so 16 shows that the dds was taken and not the png.
    EXPECT_EQ(Tex(device->Textures().LoadTexture("both"))->Width(), 16u);

    EXPECT_EQ(device->Textures().LoadTexture("missing"), -1);
    EXPECT_EQ(device->GetErrorText(), "CRenderDevice::LoadTexture() Could not open missing!");
}

TEST_F(TextureRegistry, AFileThatCannotBeDecodedFailsEvenWhenALaterExtensionWouldLoad) {
    const int before = device->Textures().GetTextureCount();
    auto dds = Dds(8, 8);
    dds.resize(100); // shorter than the header
    File("short.dds", dds);
    // This png is valid, but the search ends at the first file that exists; a file that fails to
    // decode does not count as missing.
    Image("short.png", 8, 8);
    EXPECT_EQ(device->Textures().LoadTexture("short"), -1);
    EXPECT_EQ(device->GetErrorText(), "CRenderDevice::LoadTexture() D3DXCreateTextureFromFileInMemoryEx() failed!");
    dir.Write("junk.tga", std::string("not an image"));
    EXPECT_EQ(device->Textures().LoadTexture("junk"), -1);
    auto truncated = Dds(8, 8);
    // One byte less than the header promises is enough to refuse the file.
    truncated.resize(truncated.size() - 1);
    File("cut.dds", truncated);
    EXPECT_EQ(device->Textures().LoadTexture("cut"), -1);
    EXPECT_EQ(device->Textures().GetTextureCount(), before) << "a failed load registers nothing";
}

TEST_F(TextureRegistry, DdsMipCountAndCubeFlagComeFromTheHeader) {
    File("three.dds", Dds(16, 16, 3));
    File("sky.dds", Dds(8, 8, 1, true));
    // Set before loading, since shrinking happens while a texture is made.
    config->SetInt(app::CFG_GFX_TEXSHRINK, 1);
    const int three = device->Textures().LoadTexture("three");
    ASSERT_GT(three, 0) << device->GetErrorText();
    EXPECT_EQ(Tex(three)->Levels(), 3u);
    const int sky = device->Textures().LoadTexture("sky");
    ASSERT_GT(sky, 0) << device->GetErrorText();
    EXPECT_TRUE(Tex(sky)->IsCube());
    EXPECT_EQ(Tex(sky)->Width(), 8u) << "cube maps are never shrunk";
    // The outputs start at 1 so that the zero expected below shows they are written even when the
    // call fails.
    uint32_t w = 1, h = 1;
    // A cube map has no plain size to report, so the call returns false, as it does for entry 0
    // and for an index past the end.
    EXPECT_FALSE(device->Textures().GetTextureSize(sky, w, h));
    EXPECT_EQ(w, 0u);
    EXPECT_TRUE(device->Textures().GetTextureSize(three, w, h));
    EXPECT_EQ(w, 16u);
    EXPECT_FALSE(device->Textures().GetTextureSize(0, w, h));
    EXPECT_FALSE(device->Textures().GetTextureSize(99, w, h));
}

TEST_F(TextureRegistry, ShrinkHalvesLargeTexturesExceptListedNames) {
    config->SetInt(app::CFG_GFX_TEXSHRINK, 2);
    Image("wide.png", 256, 128);
    Image("thin.png", 256, 32);
    Image("keep.png", 256, 128);
    // The list ignores case, and adding a name twice does no harm.
    device->Textures().AddNoShrink("KEEP");
    device->Textures().AddNoShrink("keep");
    uint32_t w, h;
    // A setting of 2 halves each side twice: 256 x 128 becomes 64 x 32.
    ASSERT_TRUE(device->Textures().GetTextureSize(device->Textures().LoadTexture("wide"), w, h));
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 32u);
    ASSERT_TRUE(device->Textures().GetTextureSize(device->Textures().LoadTexture("thin"), w, h));
    // With a side of only 32 the texture keeps its full size; neither side is halved, so its
    // proportions stay.
    EXPECT_EQ(w, 256u);
    EXPECT_EQ(h, 32u);
    ASSERT_TRUE(device->Textures().GetTextureSize(device->Textures().LoadTexture("keep"), w, h));
    EXPECT_EQ(w, 256u);
    // The setting is limited to 0 through 3 when it is read, so 7 counts as 3 and -2 as 0.
    config->SetInt(app::CFG_GFX_TEXSHRINK, 7);
    EXPECT_EQ(device->Textures().GetTextureShrink(), 3);
    config->SetInt(app::CFG_GFX_TEXSHRINK, -2);
    EXPECT_EQ(device->Textures().GetTextureShrink(), 0);
}

TEST_F(TextureRegistry, FreedSlotsAreReusedAndReloadsNeverMoveATexture) {
    for (const char* name : {"a", "b", "c", "d"})
        Image(std::string(name) + ".bmp", 4, 4);
    const int a = builtins, b = builtins + 1, c = builtins + 2;
    ASSERT_EQ(device->Textures().LoadTexture("a"), a);
    ASSERT_EQ(device->Textures().LoadTexture("b"), b);
    ASSERT_EQ(device->Textures().LoadTexture("c"), c);
    // The texture is bound to stage 0 first, so that unloading it has something to unbind.
    device->Textures().SetTexture(b, 0);
    device->Textures().UnloadTexture(b);
    EXPECT_EQ(device->Gfx()->GetTexture(0), nullptr) << "stages are unbound before the texture goes";
    EXPECT_EQ(device->Textures().GetTextureName(b), "");
    EXPECT_EQ(device->Textures().GetTextureObject(b), nullptr);
    EXPECT_EQ(device->Textures().GetTextureCount(), c + 1) << "a freed slot keeps its place";

    // With slot b free, a reload of slot c must stay in slot c: its holders keep that index.
    Image("c.bmp", 8, 8);
    // Unloading and loading again would put the texture into the lowest free slot, b, and anyone
    // holding index c would be left with an empty entry.
    ASSERT_TRUE(device->Textures().ReloadTexture(c));
    EXPECT_EQ(device->Textures().GetTextureIndex("c"), c);
    EXPECT_EQ(Tex(c)->Width(), 8u) << "the new file is in";
    EXPECT_EQ(device->Textures().GetTextureObject(b), nullptr);

    // A reload that fails leaves the old texture in place with the message.
    dir.Write("c.bmp", std::string("broken"));
    // The call returns true even though the new file is broken; the failure shows only in the
    // error text.
    ASSERT_TRUE(device->Textures().ReloadTexture(c));
    EXPECT_EQ(device->GetErrorText(), "CRenderDevice::ReloadTexture() Reloading c failed!");
    ASSERT_NE(Tex(c), nullptr);
    EXPECT_EQ(Tex(c)->Width(), 8u);

    EXPECT_EQ(device->Textures().LoadTexture("d"), b) << "the lowest free slot is filled next";
    // The file of c is still broken here and slot b now belongs to d, yet after a reload of
    // everything all three names keep their indices.
    device->Textures().ReloadTextures();
    EXPECT_EQ(device->Textures().GetTextureIndex("a"), a);
    EXPECT_EQ(device->Textures().GetTextureIndex("d"), b);
    EXPECT_EQ(device->Textures().GetTextureIndex("c"), c);
    EXPECT_EQ(device->Textures().GetTextureIndex("sysfontt"), 1) << "built-in textures are never reloaded";

    // Entry 0 and an index past the end are ignored, so the count does not change.
    device->Textures().UnloadTexture(0);
    device->Textures().UnloadTexture(c + 10);
    EXPECT_EQ(device->Textures().GetTextureCount(), c + 1);
}

TEST_F(TextureRegistry, ReloadUsesTheSearchPathTheTextureCameThrough) {
    Image("menutex/logo.png", 4, 4);
    device->Textures().SetTexturePath("menutex/");
    const int index = device->Textures().LoadTexture("logo");
    // The current path is now empty, so the reload can find the file only through the path
    // recorded with the texture.
    device->Textures().SetTexturePath("");
    Image("menutex/logo.png", 16, 16);
    // The recorded path is used for this reload alone; the current path is still 0 afterwards.
    device->Textures().ReloadTexture(index);
    EXPECT_EQ(Tex(index)->Width(), 16u);
    EXPECT_EQ(device->Textures().GetCurrentTexturePath(), 0);
}

TEST_F(TextureRegistry, TheVideoTextureIsMadeInMemoryWithAWritableLevel) {
    const int index = device->Textures().CreateVideoTexture("Movie", 32, 16);
    ASSERT_GT(index, 0);
    // Names ignore case here too, and asking for a known name returns the existing index instead
    // of making a second texture.
    EXPECT_EQ(device->Textures().CreateVideoTexture("movie", 8, 8), index);
    // A search path of -1 marks a texture that did not come from a file.
    EXPECT_EQ(device->Textures().GetTextureSearchPath(index), -1);
    platform::gfx::Texture* t = Tex(index);
    EXPECT_EQ(t->Format(), Format::A8R8G8B8);
    EXPECT_EQ(t->Levels(), 1u);
    platform::gfx::LockedRect rect;
    ASSERT_TRUE(t->LockRect(0, rect, 0));
    // A8R8G8B8 takes four bytes a pixel, so the level can be written as 32-bit values.
    static_cast<uint32_t*>(rect.bits)[0] = 0xFF00FF00u;
    EXPECT_TRUE(t->UnlockRect(0));
    device->Textures().ReloadTexture(index);
    EXPECT_EQ(Tex(index), t) << "textures made in memory are never reloaded";
    EXPECT_EQ(device->Textures().CreateVideoTexture("", 8, 8), -1);
}

TEST_F(TextureRegistry, ReleaseTexturesEmptiesTheRegistryAndTheSearchPaths) {
    Image("x/one.png", 4, 4);
    device->Textures().SetTexturePath("x/");
    ASSERT_GT(device->Textures().LoadTexture("one"), 0);
    // The first loaded texture sits at index builtins; binding it to stage 1 lets the test see
    // that the release also clears the stages.
    device->Textures().SetTexture(builtins, 1);
    device->ReleaseTextures();
    EXPECT_EQ(device->Textures().GetTextureCount(), builtins) << "only the built-in textures come back";
    // The built-in textures are made anew, so the font has to hold the index under which its
    // texture is registered now.
    EXPECT_EQ(device->Textures().GetTextureIndex("sysfontt2"), device->Builtins().StatsFont()->TextureIndex());
    EXPECT_EQ(device->Textures().GetCurrentTexturePath(), 0);
    EXPECT_EQ(device->Textures().GetTexturePaths().size(), 1u);
    EXPECT_EQ(device->Gfx()->GetTexture(1), nullptr);
    // The file is still on disk, but its prefix went with the search paths, so the bare name no
    // longer leads to it.
    EXPECT_EQ(device->Textures().LoadTexture("one"), -1);
}

TEST_F(TextureRegistry, AnimationSlotsKeepTheirTimeWithinThePeriod) {
    EXPECT_EQ(device->Textures().AddTextureAnimSlot(), 0);
    EXPECT_EQ(device->Textures().AddTextureAnimSlot(), 1);
    render::TextureAnimSlot* slot = device->Textures().GetTextureAnimSlot(1);
    ASSERT_NE(slot, nullptr);
    // Slot 1 gets a period and slot 0 does not, so one scene start can be checked on both.
    slot->uShift = 1.0f;
    slot->period = 1.0f;
    render::TextureAnimSlot* still = device->Textures().GetTextureAnimSlot(0);
    EXPECT_EQ(device->Textures().GetTextureAnimSlot(-1), nullptr);
    EXPECT_EQ(device->Textures().GetTextureAnimSlot(2), nullptr);
    // The 2.5 passed here is added to the slot's time and wrapped by the period of 1, which leaves
    // 0.5.
    ASSERT_TRUE(device->BeginScene(2.5f));
    device->EndScene();
    EXPECT_FLOAT_EQ(slot->time, 0.5f);
    EXPECT_FLOAT_EQ(slot->Phase(), 0.5f);
    EXPECT_FLOAT_EQ(still->time, 0.0f) << "no period, no animation";
    device->Textures().AddTextureAnimSlot();
    // Callers may therefore keep a slot's pointer while others are added, as this test does.
    EXPECT_EQ(device->Textures().GetTextureAnimSlot(1), slot) << "records stay where they are while the list grows";
    device->ClearTextureAnimSlots();
    EXPECT_EQ(device->Textures().GetTextureAnimSlotCount(), 0);
}

TEST(TextureRegistryAlone, WithoutAGraphicsDeviceNamesAndPathsWorkButNothingIsMade) {
    testsupport::TempDir dir;
    // The registry below is not given this manager, yet it looks up files through it, so the
    // manager has to exist before the first load.
    files::CFileManager files;
    files.SetWorkingDirectory(dir.Path());
    dir.Write("menutex/logo.tga", WriteImage("tga", 4, 4, 0xFF102030u));
    render::RenderCore core;
    render::CTextureRegistry registry(core);
    EXPECT_EQ(registry.GetTextureCount(), 1) << "entry 0 only";
    registry.SetTexturePath("MenuTex/");
    // Paths are stored in lower case, after the empty path that is always first.
    EXPECT_EQ(registry.GetTexturePaths(), (std::vector<std::string>{"", "menutex/"}));
    EXPECT_EQ(registry.LoadTexture("logo"), -1) << "found, but no device to make it on";
    // A found file without a device gives the same message as one that cannot be decoded; only a
    // missing file has its own text.
    EXPECT_EQ(core.errorText, "CRenderDevice::LoadTexture() D3DXCreateTextureFromFileInMemoryEx() failed!");
    EXPECT_EQ(registry.LoadTexture("missing"), -1);
    EXPECT_EQ(core.errorText, "CRenderDevice::LoadTexture() Could not open missing!");
    EXPECT_EQ(registry.CreateVideoTexture("video", 8, 8), -1);
    // None of the failed loads, nor the refused video texture, has added an entry.
    EXPECT_EQ(registry.GetTextureCount(), 1);
    registry.SetTexture(1, 0); // nothing to bind on, and nothing happens
}

} // namespace
