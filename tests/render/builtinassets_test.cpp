// The built-in fonts and textures (builtinassets.h) that every Init of the render device loads, on the null
// graphics device.
#include <gtest/gtest.h>

#include "render/renderfixture.h"

namespace {

using BuiltinAssets = testsupport::CreatedRenderDeviceTest;

// The indices 1 to 5 follow from the order in which the assets are registered, so a new asset
// placed among them shifts the later ones and breaks these checks.
TEST_F(BuiltinAssets, TheBuiltInResourcesAreRegisteredOnceAndKeepTheirIndicesOverAReset) {
    EXPECT_EQ(device->Textures().GetTextureIndex("sysfontt"), 1);
    EXPECT_EQ(device->Textures().GetTextureIndex("loadanim"), 2);
    EXPECT_EQ(device->Textures().GetTextureIndex("syslightspot"), 3);
    EXPECT_EQ(device->Textures().GetTextureIndex("sysfontt2"), 4);
    EXPECT_EQ(device->Textures().GetTextureIndex("syscursor"), 5);
    EXPECT_EQ(device->Textures().GetTextureSearchPath(1), -1) << "made in memory, never reloaded";
    ASSERT_NE(device->Builtins().SystemFont(), nullptr);
    ASSERT_NE(device->Builtins().StatsFont(), nullptr);
    EXPECT_TRUE(device->Builtins().SystemFont()->IsUsable());
    // Index 4 is "sysfontt2" from the lookup above, which ties the statistics font to its own
    // atlas.
    EXPECT_EQ(device->Builtins().StatsFont()->TextureIndex(), 4);
    uint32_t w, h;
    ASSERT_TRUE(device->Textures().GetTextureSize(2, w, h));
    EXPECT_EQ(device->Textures().GetTextureObject(2)->Format(), platform::gfx::Format::Dxt1);
    EXPECT_EQ(device->Textures().GetTextureObject(5)->Format(), platform::gfx::Format::A8R8G8B8);

    render::CBitmapFont* font = device->Builtins().SystemFont();
    // Init on a running device resets it. The count of 6 is texture 0 plus the five built-in ones;
    // loading them twice would raise it.
    ASSERT_TRUE(device->Init(nullptr, 800, 600, 0));
    EXPECT_EQ(device->Textures().GetTextureCount(), 6);
    EXPECT_EQ(device->Builtins().SystemFont(), font) << "a reset keeps the font objects";
    device->Exit();
    EXPECT_EQ(device->Builtins().SystemFont(), nullptr);
    // Exit drops the five built-in textures and leaves one entry.
    EXPECT_EQ(device->Textures().GetTextureCount(), 1);
}

} // namespace
