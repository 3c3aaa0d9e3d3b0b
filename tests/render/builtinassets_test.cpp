// The built-in fonts and textures (builtinassets.h) that every Init of the render device loads, on the null
// graphics device.
#include <gtest/gtest.h>

#include "render/renderfixture.h"

namespace {

using BuiltinAssets = testsupport::CreatedRenderDeviceTest;

TEST_F(BuiltinAssets, TheBuiltInResourcesAreRegisteredOnceAndKeepTheirIndicesOverAReset) {
    EXPECT_EQ(device->GetTextureIndex("sysfontt"), 1);
    EXPECT_EQ(device->GetTextureIndex("loadanim"), 2);
    EXPECT_EQ(device->GetTextureIndex("syslightspot"), 3);
    EXPECT_EQ(device->GetTextureIndex("sysfontt2"), 4);
    EXPECT_EQ(device->GetTextureIndex("syscursor"), 5);
    EXPECT_EQ(device->GetTextureSearchPath(1), -1) << "made in memory, never reloaded";
    ASSERT_NE(device->SystemFont(), nullptr);
    ASSERT_NE(device->StatsFont(), nullptr);
    EXPECT_TRUE(device->SystemFont()->IsUsable());
    EXPECT_EQ(device->StatsFont()->TextureIndex(), 4);
    uint32_t w, h;
    ASSERT_TRUE(device->GetTextureSize(2, w, h));
    EXPECT_EQ(device->GetTextureObject(2)->Format(), platform::gfx::Format::Dxt1);
    EXPECT_EQ(device->GetTextureObject(5)->Format(), platform::gfx::Format::A8R8G8B8);

    render::CBitmapFont* font = device->SystemFont();
    ASSERT_TRUE(device->Init(nullptr, 800, 600, 0));
    EXPECT_EQ(device->GetTextureCount(), 6);
    EXPECT_EQ(device->SystemFont(), font) << "a reset keeps the font objects";
    device->Exit();
    EXPECT_EQ(device->SystemFont(), nullptr);
    EXPECT_EQ(device->GetTextureCount(), 1);
}

} // namespace
