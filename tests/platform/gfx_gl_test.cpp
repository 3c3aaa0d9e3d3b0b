// The GL back end on Mesa's software rasteriser, headless. Pixel values are exact: llvmpipe gives the same
// result on every run.
#include "platform/common/bytereader.h"
#include "platform/gfx/formats.h"
#include "platform/gfx/gldevice.h"
#include "platform/gfx/imageloader.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/ddswriter.h"
#include "support/imagewriter.h"

namespace {

using namespace platform::gfx;

// Prepares SDL once for the whole program: googletest runs this SetUp before the first test, so
// the fixture can create its windows without starting the video system again.
class HeadlessVideo : public ::testing::Environment {
public:
    void SetUp() override {
        // Both variables must be set before SDL_Init and the loading of the GL library, which pick
        // their drivers from the environment. The final 1 overwrites a value inherited from the
        // shell.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Held for the whole run, so the GL driver is not unloaded and reloaded with every test's window.
        ASSERT_EQ(SDL_GL_LoadLibrary(nullptr), 0) << SDL_GetError();
        PrepareGlWindow();
    }
    // SDL_Quit is left out: it unloads the GL driver, and the leak checker could then no longer tell the driver's
    // own per-process allocations (which it keeps until exit) from ours.
};
// The initialiser runs before main, which registers the environment in time for the test run.
// Googletest takes ownership of the object, so nothing here deletes it.
const auto* const video = ::testing::AddGlobalTestEnvironment(new HeadlessVideo);

// The size of the window and back buffer. Probe positions throughout depend on it, such as (32,
// 24) for the centre, and At takes Width as its default row length.
constexpr uint32_t Width = 64, Height = 48;

// A vertex already in pixels, with rhw 1 so that no perspective applies. The order of the fields
// must match ScreenFvf, because the device receives the raw bytes and sizeof(ScreenVertex) as the
// stride.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
// Describes ScreenVertex to the device: position with rhw, then the diffuse colour, then one pair
// of texture coordinates. Change the two together.
constexpr uint32_t ScreenFvf = fvf::XyzRhw | fvf::Diffuse | fvf::Tex1;

// A vertex for the lighting tests, drawn as Xyz with Normal. It carries no colour, so what shows
// comes from the material and the lights.
struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
};

// Gives each test its own hidden window and device, so render state set in one test cannot reach
// the next. Tests draw with Quad or their own vertices, then judge the picture through Read and
// At.
class GlDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = SDL_CreateWindow("gfx", 0, 0, Width, Height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        PresentParams p;
        p.backBufferWidth = Width;
        p.backBufferHeight = Height;
        p.backBufferFormat = Format::A8R8G8B8; // so that readback shows alpha too
        ASSERT_TRUE(device.CreateDevice(window, p)) << device.LastError();
        // The context has to be current on this thread before the state calls and draws that
        // follow.
        ASSERT_TRUE(device.MakeCurrent()) << device.LastError();
        // The plain state 2D overlays draw with.
        device.SetRenderState(RenderState::Lighting, false);
        device.SetRenderState(RenderState::ZEnable, false);
        device.SetRenderState(RenderState::CullMode, CullMode::None);
        // Stage 0 multiplies texture by diffuse in colour and alpha. With no texture bound a quad
        // shows its plain diffuse colour, which many tests below rely on.
        device.SetStageState(0, StageState::ColorOp, TextureOp::Modulate);
        device.SetStageState(0, StageState::ColorArg1, texarg::Texture);
        device.SetStageState(0, StageState::ColorArg2, texarg::Diffuse);
        device.SetStageState(0, StageState::AlphaOp, TextureOp::Modulate);
        device.SetStageState(0, StageState::AlphaArg1, texarg::Texture);
        device.SetStageState(0, StageState::AlphaArg2, texarg::Diffuse);
    }
    void TearDown() override {
        // Teardown undoes SetUp in reverse: the context is let go, then the device released, then
        // the window it draws to destroyed. Textures and buffers local to a test body are gone by
        // then, since the body has already returned.
        device.DoneCurrent();
        device.ReleaseDevice();
        SDL_DestroyWindow(window);
    }

    // The engine's screen quad: corners shifted by half a pixel so the quad covers whole pixels.
    void Quad(float x, float y, float w, float h, uint32_t color, float z = 0.0f, float du = 1.0f, float dv = 1.0f) {
        // Pixel centres lie on whole coordinates here. A quad at x 10 with width 20 runs from 9.5
        // to 29.5 and so takes in the centres 10 to 29, with no centre lying on an edge.
        float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x0 + w, y1 = y0 + h;
        // Strip order: bottom left, top left, bottom right, top right. Texture v is 0 at the top,
        // so the first row of a texture lands on the upper edge.
        ScreenVertex v[4] = {{x0, y1, z, 1, color, 0, dv},
                             {x0, y0, z, 1, color, 0, 0},
                             {x1, y1, z, 1, color, du, dv},
                             {x1, y0, z, 1, color, du, 0}};
        // An FVF code goes through the same call that other tests give a shader handle. A failed
        // ASSERT here leaves Quad but not the test that called it.
        ASSERT_TRUE(device.SetVertexShader(ScreenFvf));
        ASSERT_TRUE(device.DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(ScreenVertex)))
            << device.LastError();
    }

    // Returns a surface's pixels, or the back buffer's when s is null. The size the device reports
    // is dropped, so a caller reading another surface must tell At its width. EXPECT is used
    // because ASSERT cannot return from a function with a result.
    std::vector<uint8_t> Read(Surface* s = nullptr) {
        std::vector<uint8_t> pixels;
        uint32_t w, h;
        EXPECT_TRUE(device.ReadSurface(s ? s : device.GetBackBuffer(), pixels, w, h)) << device.LastError();
        return pixels;
    }
    // The ARGB word of pixel (x, y), y from the top.
    static uint32_t At(const std::vector<uint8_t>& p, uint32_t x, uint32_t y, uint32_t width = Width) {
        // Rows are packed without padding, four bytes to a pixel in the order blue, green, red,
        // alpha, which a little-endian load turns into an ARGB word. Pixel (5, 4) of a 16-wide
        // surface starts at byte (4 * 16 + 5) * 4 = 276.
        return platform::LoadLittle<uint32_t>(&p[(y * width + x) * 4]);
    }

    // A left-handed perspective projection with a 90 degree field of view, near 1 and far 100 (z/w in 0..1).
    static Matrix Perspective() {
        Matrix proj;
        // Row vectors multiply from the left, so z becomes z * 100/99 - 100/99 and w becomes z.
        // Depth 1 gives 0 / 1 = 0 and depth 100 gives 100 / 100 = 1. The diagonal entries for x
        // and y stay at 1, which is the 90 degree view.
        proj.m[2][2] = 100.0f / 99.0f;
        proj.m[2][3] = 1.0f;
        proj.m[3][2] = -100.0f / 99.0f;
        proj.m[3][3] = 0.0f;
        return proj;
    }

    SDL_Window* window = nullptr;
    // A member, so its destructor runs after TearDown has released the device and destroyed the
    // window.
    GlDevice device;
};

TEST_F(GlDeviceTest, TheSoftwareRasteriserIsKnownAndOffersNoAnisotropicFilter) {
    // Mesa's llvmpipe, which these tests run on: its anisotropic samples cost the whole footprint.
    const Caps& caps = device.GetCaps();
    EXPECT_TRUE(caps.softwareRasterizer);
    EXPECT_FALSE(caps.anisotropicFilter);
    EXPECT_EQ(caps.maxAnisotropy, 1u);
}

TEST_F(GlDeviceTest, ClearsTheViewportAndReadsBackTopRowFirst) {
    ASSERT_TRUE(device.Clear(clear::Target | clear::ZBuffer | clear::Stencil, 0xFF336699u, 1.0f, 0));
    // The viewport limits Clear as well as drawing: this one covers rows 0 to 9, so the second
    // clear must leave the rest in the first colour.
    ASSERT_TRUE(device.SetViewport({0, 0, Width, 10, 0, 1}));
    ASSERT_TRUE(device.Clear(clear::Target, 0xFFFF0000u, 1.0f, 0));
    std::vector<uint8_t> p = Read();
    ASSERT_EQ(p.size(), Width * Height * 4);
    // Bytes are checked directly here, because At would hide a mistake in the channel order behind
    // its own load.
    EXPECT_EQ(p[0], 0x00); // blue, green, red, alpha
    EXPECT_EQ(p[2], 0xFF);
    // The last row of the viewport and the first row below it: an error of one row, or a picture
    // read bottom first, fails here.
    EXPECT_EQ(At(p, 63, 9), 0xFFFF0000u);
    EXPECT_EQ(At(p, 0, 10), 0xFF336699u);
    EXPECT_EQ(At(p, 63, 47), 0xFF336699u);
    EXPECT_TRUE(device.Present());
}

TEST_F(GlDeviceTest, ScreenQuadCoversExactlyItsPixels) {
    ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device.BeginScene());
    Quad(10, 5, 20, 10, 0xFFFFFFFFu);
    ASSERT_TRUE(device.EndScene());
    std::vector<uint8_t> p = Read();
    struct Probe {
        uint32_t x, y;
        bool inside;
    };
    // The quad owns columns 10 to 29 and rows 5 to 14. The probes take two opposite corner pixels,
    // a point inside and the neighbours one step outside, where a wrong half-pixel shift would
    // show.
    const Probe probes[] = {{10, 5, true},  {29, 14, true},  {9, 5, false},   {30, 5, false},
                            {10, 4, false}, {10, 15, false}, {29, 15, false}, {20, 10, true}};
    for (const Probe& pr : probes) {
        EXPECT_EQ(At(p, pr.x, pr.y), pr.inside ? 0xFFFFFFFFu : 0xFF000000u) << pr.x << "," << pr.y;
    }
}

TEST_F(GlDeviceTest, TexelsLandOnPixelsTheRightWayUp) {
    std::unique_ptr<Texture> tex;
    ASSERT_TRUE(device.CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, tex)) << device.LastError();
    LockedRect r;
    ASSERT_TRUE(tex->LockRect(0, r, 0));
    for (uint32_t y = 0; y < 4; ++y) {
        // The pitch counts bytes, so the row is stepped to in bytes before the cast to texels.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + y * r.pitch);
        for (uint32_t x = 0; x < 4; ++x) {
            // Red grows by 0x40 with the column and green by 0x40 with the row. A mirrored,
            // flipped or transposed picture therefore differs from the expected one.
            row[x] = 0xFF000000u | (x * 0x40 << 16) | (y * 0x40 << 8);
        }
    }
    ASSERT_TRUE(tex->UnlockRect(0));
    ASSERT_TRUE(device.SetTexture(0, tex.get()));
    ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device.BeginScene());
    // Four texels over four pixels: with the half-pixel shift each pixel centre falls on a texel
    // centre, so the colours come through unmixed and can be compared exactly.
    Quad(8, 8, 4, 4, 0xFFFFFFFFu);
    ASSERT_TRUE(device.EndScene());
    std::vector<uint8_t> p = Read();
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(At(p, 8 + x, 8 + y), 0xFF000000u | (x * 0x40 << 16) | (y * 0x40 << 8)) << x << "," << y;
        }
    }
}

TEST_F(GlDeviceTest, DxtOneTextureFromADdsFileShowsItsBlocks) {
    // Four 4x4 blocks: red, green, blue, white, row by row.
    testsupport::DdsFile image;
    image.width = image.height = 8;
    // One 5:6:5 colour for each block: five bits of red on top, six of green, five of blue.
    image.surfaces.push_back(testsupport::Dxt1Surface(8, 8, {0xF800, 0x07E0, 0x001F, 0xFFFF}));
    std::vector<uint8_t> file = testsupport::WriteDds(image);
    std::unique_ptr<Texture> tex;
    std::string error;
    TextureLoadParams params;
    // One level is enough, as the quad shows the texture at its own size.
    params.levels = 1;
    ASSERT_TRUE(CreateTextureFromMemory(device, file.data(), file.size(), params, tex, error)) << error;
    EXPECT_EQ(tex->Format(), Format::Dxt1);
    ASSERT_TRUE(device.SetTexture(0, tex.get()));
    ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device.BeginScene());
    Quad(20, 20, 8, 8, 0xFFFFFFFFu);
    ASSERT_TRUE(device.EndScene());
    std::vector<uint8_t> p = Read();
    // The 8x8 quad starts at 20, so its blocks meet at 24. The probes take one pixel from each
    // block, then column 28, the first one past the quad.
    EXPECT_EQ(At(p, 21, 21), 0xFFFF0000u);
    EXPECT_EQ(At(p, 26, 21), 0xFF00FF00u);
    EXPECT_EQ(At(p, 21, 26), 0xFF0000FFu);
    EXPECT_EQ(At(p, 27, 27), 0xFFFFFFFFu);
    EXPECT_EQ(At(p, 28, 27), 0xFF000000u);
}

// An image with one side under a block and the other over it becomes a compressed texture of whole blocks that
// shows the image's colour.
TEST_F(GlDeviceTest, CompressedStripsLoadAndShowTheirImage) {
    // Shapes with a side of less than one block: long and flat, tall and thin, and 5x3, whose
    // longer side is just over a block and not a multiple of 4.
    const uint32_t shapes[][2] = {{64, 1}, {256, 2}, {1, 64}, {16, 3}, {5, 3}};
    for (Format format : {Format::Dxt1, Format::Dxt5}) {
        for (const auto& shape : shapes) {
            SCOPED_TRACE(std::to_string(shape[0]) + "x" + std::to_string(shape[1]) + " " + FormatName(format));
            const std::vector<uint8_t> file = testsupport::WriteImage("png", shape[0], shape[1], 0xFFFF0000u);
            std::unique_ptr<Texture> tex;
            std::string error;
            TextureLoadParams params;
            // Asking for a format makes the loader compress the plain image. Red 0xFF0000 is exact
            // in 5:6:5, so compression itself cannot shift the colour.
            params.format = format;
            ASSERT_TRUE(CreateTextureFromMemory(device, file.data(), file.size(), params, tex, error)) << error;
            EXPECT_EQ(tex->Width() % 4, 0u);
            EXPECT_EQ(tex->Height() % 4, 0u);
            ASSERT_TRUE(device.SetTexture(0, tex.get()));
            ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
            ASSERT_TRUE(device.BeginScene());
            // The quad has a fixed size whatever the image's shape. As the image is a single
            // colour, stretching does not matter; a wrong colour would mean that padding or badly
            // placed texels reached the block.
            Quad(20, 20, 8, 8, 0xFFFFFFFFu);
            ASSERT_TRUE(device.EndScene());
            const std::vector<uint8_t> p = Read();
            EXPECT_EQ(At(p, 23, 23), 0xFFFF0000u);
        }
    }
}

// Interpolated texels are where decoders differ: where the blocks are decoded at upload (on a software rasteriser,
// whose own decoding of every sample was a quarter of the frame), a block's thirds and halves show exactly what the
// CPU decoder gives.
TEST_F(GlDeviceTest, CompressedBlocksShowTheirInterpolatedTexelsAsTheDecoderGivesThem) {
    // Palette indices, one per texel. Each row holds 0, 1, 2 and 3 in a different order, so both
    // end colours and both derived entries are seen in every row, and a misplaced row is noticed.
    const uint8_t ramp[16] = {0, 2, 3, 1, 2, 3, 1, 0, 3, 1, 0, 2, 1, 0, 2, 3};
    struct Case {
        const char* name;
        testsupport::DdsLayout layout;
        Format format;
        uint16_t c0, c1; // c0 <= c1 is DXT1's three-colour block
    } const cases[] = {
        {"dxt1 four colours", testsupport::DdsLayout::Dxt1, Format::Dxt1, 0xB5A7, 0x2946},
        {"dxt1 three colours", testsupport::DdsLayout::Dxt1, Format::Dxt1, 0x2946, 0xB5A7},
        {"dxt5 colour half", testsupport::DdsLayout::Dxt5, Format::Dxt5, 0x2946, 0xF81F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block = testsupport::Dxt1Block(c.c0, c.c1, ramp);
        // Two alpha ends of 0xFF and all-zero indices make the sixteen texels opaque. A DXT5
        // colour half uses four colours even when c0 <= c1, which the third case's order of ends
        // puts to the test.
        if (c.layout == testsupport::DdsLayout::Dxt5) // an opaque alpha half first
            block.insert(block.begin(), {0xFF, 0xFF, 0, 0, 0, 0, 0, 0});
        testsupport::DdsFile image;
        image.layout = c.layout;
        image.surfaces.push_back(block);
        const std::vector<uint8_t> file = testsupport::WriteDds(image);
        std::unique_ptr<Texture> tex;
        std::string error;
        TextureLoadParams params;
        params.levels = 1;
        ASSERT_TRUE(CreateTextureFromMemory(device, file.data(), file.size(), params, tex, error)) << error;
        ASSERT_EQ(tex->Format(), c.format);
        uint32_t expected[16];
        // The expected picture comes from the CPU decoder reading the same block, so the test
        // compares two decoders and not a table of colours.
        ASSERT_TRUE(DecodeToArgb(c.format, block.data(), 4, 4, expected));
        ASSERT_TRUE(device.SetTexture(0, tex.get()));
        ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
        ASSERT_TRUE(device.BeginScene());
        // Drawn at the texture's own size, so each of the sixteen texels has one pixel to itself.
        Quad(20, 20, 4, 4, 0xFFFFFFFFu);
        ASSERT_TRUE(device.EndScene());
        const std::vector<uint8_t> p = Read();
        // Only a driver that keeps the blocks decodes them itself; hardware rounds the thirds its own way.
        const int slack = device.GetCaps().s3tc ? 2 : 0;
        for (uint32_t i = 0; i < 16; ++i) {
            // Texel i sits in column i % 4 and row i / 4 of the block: texel 6 shows at (22, 21).
            const uint32_t shown = At(p, 20 + i % 4, 20 + i / 4);
            // The loop includes alpha. Blending is off, so the texture's alpha reaches the back
            // buffer unchanged, and the transparent entry of the three-colour block is compared as
            // well.
            for (int shift = 0; shift < 32; shift += 8)
                EXPECT_LE(std::abs(static_cast<int>((shown >> shift) & 0xFF) -
                                   static_cast<int>((expected[i] >> shift) & 0xFF)),
                          slack)
                    << "texel " << i << ": " << std::hex << shown << " for " << expected[i];
        }
    }
}

TEST_F(GlDeviceTest, NearerPixelsWinAndClipSpaceDepthRunsFromZeroToOne) {
    ASSERT_TRUE(device.Clear(clear::Target | clear::ZBuffer, 0xFF000000u, 1.0f, 0));
    // SetUp turns the depth test off for flat drawing, so it must be turned on again here.
    device.SetRenderState(RenderState::ZEnable, true);
    ASSERT_TRUE(device.BeginScene());
    // The nearer quad is drawn first. In the overlap, columns 16 to 31, the later red one must
    // lose by its depth; without the test it would simply paint over the green.
    Quad(0, 0, 32, 48, 0xFF00FF00u, 0.25f);
    Quad(16, 0, 32, 48, 0xFFFF0000u, 0.75f); // behind the first where they overlap
    ASSERT_TRUE(device.EndScene());
    std::vector<uint8_t> p = Read();
    EXPECT_EQ(At(p, 20, 10), 0xFF00FF00u);
    EXPECT_EQ(At(p, 40, 10), 0xFFFF0000u);

    // With near 1 and far 100, a triangle half a unit in front of the camera lies before the near plane and must
    // not show, one at 50 must.
    ASSERT_TRUE(device.SetTransform(TransformType::Projection, Perspective()));
    ASSERT_TRUE(device.Clear(clear::Target | clear::ZBuffer, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device.SetVertexShader(fvf::Xyz | fvf::Diffuse));
    struct V {
        float x, y, z;
        uint32_t c;
    };
    auto tri = [&](float z, uint32_t c) {
        // The corners grow with z, and the projection divides by z again. Every such triangle
        // therefore covers the same area of the screen, with corners at (-1, -1), (0, 1) and (1,
        // -1), and depth alone decides what is seen.
        V v[3] = {{-z, -z, z, c}, {0, z, z, c}, {z, -z, z, c}};
        ASSERT_TRUE(device.DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, sizeof(V)));
    };
    ASSERT_TRUE(device.BeginScene());
    // At z 0.5 the projected depth is about -1.01, outside 0 to 1. If this white triangle were not
    // clipped, it would lie in front of the blue one and hide it at the probe.
    tri(0.5f, 0xFFFFFFFFu);
    tri(50.0f, 0xFF0000FFu);
    ASSERT_TRUE(device.EndScene());
    p = Read();
    EXPECT_EQ(At(p, 32, 30), 0xFF0000FFu);
}

TEST_F(GlDeviceTest, ScreenVerticesOutsideTheViewportsDepthRangeStillShow) {
    // The level's scene runs in the depth range 0.05..1 (the cockpit has 0..0.05); text drawn in it at z 0, as the
    // name tags over the ships are, must not be clipped away.
    ASSERT_TRUE(device.Clear(clear::Target | clear::ZBuffer, 0xFF000000u, 1.0f, 0));
    // The range starts at 0.05, so the first quad's z of 0 lies outside it while the second's 0.5
    // lies within. Both must show.
    ASSERT_TRUE(device.SetViewport({0, 0, Width, Height, 0.05f, 1.0f}));
    ASSERT_TRUE(device.BeginScene());
    Quad(0, 0, 32, 48, 0xFF00FF00u, 0.0f);
    Quad(32, 0, 32, 48, 0xFFFF0000u, 0.5f);
    ASSERT_TRUE(device.EndScene());
    std::vector<uint8_t> p = Read();
    EXPECT_EQ(At(p, 10, 10), 0xFF00FF00u);
    EXPECT_EQ(At(p, 40, 10), 0xFFFF0000u);
}

TEST_F(GlDeviceTest, CullingJudgesWindingAsSeenOnTheScreen) {
    // Clockwise on the screen (y down): top-left, top-right, bottom-left.
    ScreenVertex cw[3] = {
        {10, 10, 0, 1, 0xFFFFFFFFu, 0, 0}, {40, 10, 0, 1, 0xFFFFFFFFu, 0, 0}, {10, 40, 0, 1, 0xFFFFFFFFu, 0, 0}};
    struct Case {
        CullMode mode;
        bool visible;
    };
    for (Case c : {Case{CullMode::CounterClockwise, true}, Case{CullMode::Clockwise, false}}) {
        // The mode names the winding that is thrown away: this clockwise triangle survives
        // CounterClockwise and disappears under Clockwise.
        device.SetRenderState(RenderState::CullMode, c.mode);
        ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
        ASSERT_TRUE(device.BeginScene());
        ASSERT_TRUE(device.SetVertexShader(ScreenFvf));
        ASSERT_TRUE(device.DrawPrimitiveUP(PrimitiveType::TriangleList, 1, cw, sizeof(ScreenVertex)));
        ASSERT_TRUE(device.EndScene());
        // (15, 15) is well inside the triangle, whose long edge runs where x + y is 50.
        EXPECT_EQ(At(Read(), 15, 15), c.visible ? 0xFFFFFFFFu : 0xFF000000u) << static_cast<int>(c.mode);
    }
}

TEST_F(GlDeviceTest, AlphaTestComparesEightBitAlphaWithTheReference) {
    device.SetRenderState(RenderState::AlphaTestEnable, true);
    // The reference is set once and holds for all the cases below; the loop changes just the
    // comparison.
    device.SetRenderState(RenderState::AlphaRef, 0x80u);
    struct Case {
        Cmp func;
        uint32_t alpha;
        bool drawn;
    };
    // Alpha 0x80 equals the reference, so Greater must refuse it while GreaterEqual takes it, and
    // 0x7F and 0x81 are one step to either side. An inexact conversion of alpha would turn one of
    // these.
    const Case cases[] = {{Cmp::Greater, 0x80, false},
                          {Cmp::Greater, 0x81, true},
                          {Cmp::GreaterEqual, 0x80, true},
                          {Cmp::Less, 0x7F, true},
                          {Cmp::Equal, 0x81, false},
                          // A test that passes everything is left out of the program, and comes back.
                          {Cmp::Always, 0x00, true},
                          {Cmp::Greater, 0x80, false}};
    for (const Case& c : cases) {
        device.SetRenderState(RenderState::AlphaFunc, c.func);
        ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
        ASSERT_TRUE(device.BeginScene());
        // No texture is bound, so the alpha being tested is the one in the vertex colour.
        Quad(0, 0, 8, 8, (c.alpha << 24) | 0x00FFFFFFu);
        ASSERT_TRUE(device.EndScene());
        // The mask leaves alpha out, because a pixel that is drawn also writes its own alpha.
        // Blending is off, so its colour is full white even when its alpha is 0.
        EXPECT_EQ(At(Read(), 4, 4) & 0xFFFFFF, c.drawn ? 0xFFFFFFu : 0u) << static_cast<int>(c.func) << " " << c.alpha;
    }
}

TEST_F(GlDeviceTest, BlendTypesGiveTheirResultOnAKnownPixel) {
    // Source colour (alpha 0x40, red 0x80, green 0x40, blue 0xC0) over destination (0x20, 0x60, 0xA0).
    const uint32_t src = 0x408040C0u, dst = 0xFF2060A0u;
    struct Case {
        Blend s, d;
        uint32_t expect; // rgb
    };
    // Takes one 8-bit channel as a number from 0 to 1, the scale on which blending is defined.
    auto ch = [](uint32_t c, int shift) { return static_cast<float>((c >> shift) & 0xFF) / 255.0f; };
    const float sa = ch(src, 24);
    // Builds the expected colour by applying f to red, green and blue and holding the result at 1.
    // With source alpha 0x40, the usual alpha blend gives red 128 * 64/255 + 32 * 191/255 = 56;
    // adding the blues gives 192 + 160, which stops at 255.
    auto mix = [&](auto f) {
        uint32_t out = 0;
        for (int shift : {16, 8, 0}) {
            float v = std::min(1.0f, f(ch(src, shift), ch(dst, shift)));
            out |= static_cast<uint32_t>(std::lround(v * 255.0f)) << shift;
        }
        return out;
    };
    // The formulas receive the source channel s and the destination channel d. Each must say the
    // same as the two factors beside it: source times the first factor plus destination times the
    // second.
    const Case cases[] = {
        {Blend::One, Blend::Zero, mix([](float s, float) { return s; })},
        {Blend::One, Blend::One, mix([](float s, float d) { return s + d; })},
        {Blend::One, Blend::InvSrcColor, mix([](float s, float d) { return s + d * (1 - s); })},
        {Blend::Zero, Blend::SrcColor, mix([](float s, float d) { return d * s; })},
        {Blend::DestColor, Blend::SrcColor, mix([](float s, float d) { return s * d + d * s; })},
        {Blend::SrcAlpha, Blend::InvSrcAlpha, mix([&](float s, float d) { return s * sa + d * (1 - sa); })},
        {Blend::One, Blend::InvSrcAlpha, mix([&](float s, float d) { return s + d * (1 - sa); })},
        {Blend::Zero, Blend::One, mix([](float, float d) { return d; })},
    };
    device.SetRenderState(RenderState::AlphaBlendEnable, true);
    for (const Case& c : cases) {
        device.SetRenderState(RenderState::SrcBlend, c.s);
        device.SetRenderState(RenderState::DestBlend, c.d);
        // The destination is laid down afresh for every case, or a result would become the next
        // case's background.
        ASSERT_TRUE(device.Clear(clear::Target, dst, 1.0f, 0));
        ASSERT_TRUE(device.BeginScene());
        Quad(0, 0, 8, 8, src);
        ASSERT_TRUE(device.EndScene());
        uint32_t got = At(Read(), 4, 4) & 0xFFFFFF;
        for (int shift : {16, 8, 0}) {
            // One step of tolerance allows for rounding in the rasteriser that differs from
            // lround.
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((c.expect >> shift) & 0xFF), 1)
                << static_cast<int>(c.s) << "/" << static_cast<int>(c.d) << " channel " << shift;
        }
    }
}

TEST_F(GlDeviceTest, DirectionalLightFollowsTheLightingFormula) {
    // An orthographic view of a flat triangle whose normal faces the camera (-z), lit from above and in front.
    Matrix proj;
    // The corners at +-10 land on the edges of the view and z 5 gives depth 0.05. w stays 1, so
    // there is no perspective to disturb the numbers.
    proj.m[0][0] = 0.1f;
    proj.m[1][1] = 0.1f;
    proj.m[2][2] = 0.01f;
    ASSERT_TRUE(device.SetTransform(TransformType::Projection, proj));
    device.SetRenderState(RenderState::Lighting, true);
    // The scene's own ambient light. Its three channels differ, so a mix-up of red, green and blue
    // would be seen.
    device.SetRenderState(RenderState::Ambient, ColorArgb(0, 0x20, 0x40, 0x60));
    Material m;
    m.diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
    m.ambient = {0.5f, 0.5f, 0.5f, 1.0f};
    m.emissive = {0.05f, 0.0f, 0.1f, 0.0f};
    ASSERT_TRUE(device.SetMaterial(m));
    Light l;
    l.type = LightType::Directional;
    l.diffuse = {1.0f, 0.9f, 0.5f, 0.0f};
    l.ambient = {0.1f, 0.1f, 0.1f, 0.0f};
    l.direction = {0.0f, -0.6f, 0.8f}; // shining down and away from the camera
    ASSERT_TRUE(device.SetLight(0, l));
    // Setting a light does not switch it on; that takes this separate call.
    ASSERT_TRUE(device.LightEnable(0, true));
    ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device.SetVertexShader(fvf::Xyz | fvf::Normal));
    // All three normals are the same and the light has a single direction, so the whole triangle
    // gets one colour and any pixel inside it will do.
    LitVertex v[3] = {{-10, -10, 5, 0, 0, -1}, {0, 10, 5, 0, 0, -1}, {10, -10, 5, 0, 0, -1}};
    ASSERT_TRUE(device.BeginScene());
    ASSERT_TRUE(device.DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, sizeof(LitVertex)));
    ASSERT_TRUE(device.EndScene());
    // colour = emissive + ambient_m * (global + light ambient) + diffuse_m * max(N.L, 0) * light diffuse,
    // with L = -direction, N.L = 0.8.
    const float global[3] = {0x20 / 255.0f, 0x40 / 255.0f, 0x60 / 255.0f};
    const float em[3] = {0.05f, 0.0f, 0.1f}, md[3] = {0.8f, 0.6f, 0.4f}, ld[3] = {1.0f, 0.9f, 0.5f};
    uint32_t got = At(Read(), 32, 24);
    for (int c = 0; c < 3; ++c) {
        // For red: 0.05 + 0.5 * (0.125 + 0.1) + 0.8 * 0.8 * 1.0 is about 0.803, or 205 of 255.
        float expect = em[c] + 0.5f * (global[c] + 0.1f) + md[c] * 0.8f * ld[c];
        int e = static_cast<int>(std::lround(std::min(expect, 1.0f) * 255.0f));
        // Channel 0 is red, in bits 16 to 23 of the word, so the shift falls by 8 with each
        // channel.
        EXPECT_NEAR(static_cast<int>((got >> (16 - 8 * c)) & 0xFF), e, 1) << "channel " << c;
    }
}

TEST_F(GlDeviceTest, PointLightFadesWithItsAttenuation) {
    Matrix proj;
    proj.m[0][0] = 0.1f;
    proj.m[1][1] = 0.1f;
    proj.m[2][2] = 0.01f;
    ASSERT_TRUE(device.SetTransform(TransformType::Projection, proj));
    device.SetRenderState(RenderState::Lighting, true);
    Material m;
    // The test leaves ambient and emissive light alone, so the expected colour has the diffuse
    // term alone in it.
    m.diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
    ASSERT_TRUE(device.SetMaterial(m));
    // Every vertex lies at the same distance from the light, so the triangle is lit evenly.
    Light l;
    l.type = LightType::Point;
    l.diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    // The corners are (10, 7.5, 2) or (0, 12.5, 2) away from the light, signs aside, and both give
    // a squared distance of 160.25. Moving the light or a corner breaks this balance.
    l.position = {0.0f, -2.5f, 3.0f};
    l.range = 100.0f;
    // With the linear term alone, the attenuation is 0.1 times the distance.
    l.attenuation1 = 0.1f;
    // Slot 2 is used with 0 and 1 left empty, so the device must cope with gaps among its lights.
    ASSERT_TRUE(device.SetLight(2, l));
    ASSERT_TRUE(device.LightEnable(2, true));
    ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device.SetVertexShader(fvf::Xyz | fvf::Normal));
    LitVertex v[3] = {{-10, -10, 5, 0, 0, -1}, {0, 10, 5, 0, 0, -1}, {10, -10, 5, 0, 0, -1}};
    ASSERT_TRUE(device.BeginScene());
    ASSERT_TRUE(device.DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, sizeof(LitVertex)));
    ASSERT_TRUE(device.EndScene());
    const float d = std::sqrt(100.0f + 7.5f * 7.5f + 4.0f);
    // N.L is 2 / d, as the light stands 2 units in front of the triangle's plane. With d about
    // 12.66, k comes to 0.125, and red to 0.8 * 0.125 * 255, about 25.
    const float k = (2.0f / d) / (0.1f * d); // N.L over the attenuation 0.1 * d
    const float md[3] = {0.8f, 0.6f, 0.4f};
    uint32_t got = At(Read(), 32, 24);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(static_cast<int>((got >> (16 - 8 * c)) & 0xFF), static_cast<int>(std::lround(md[c] * k * 255)), 1);
    }
    // Out of range, the light gives nothing.
    l.range = 10.0f;
    // The range of 10 is now shorter than the 12.66 to every corner. The light stays enabled in
    // its slot, so black shows that the new range took effect and that no other light is adding to
    // it.
    ASSERT_TRUE(device.SetLight(2, l));
    ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device.BeginScene());
    ASSERT_TRUE(device.DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, sizeof(LitVertex)));
    ASSERT_TRUE(device.EndScene());
    EXPECT_EQ(At(Read(), 32, 24) & 0xFFFFFF, 0u);
}

TEST_F(GlDeviceTest, DeclarationFeedsRegistersFromTwoStreams) {
    // Positions in stream 0, colours in stream 1, drawn by the fixed-function pipeline.
    uint32_t handle;
    // Each entry gives the stream, the byte offset in it, the type and the register to fill. A
    // null program leaves the vertices to the fixed-function pipeline, with the register names
    // telling it what the data means.
    ASSERT_TRUE(device.CreateVertexShader(
        {{0, 0, DeclType::Float4, reg::Position}, {1, 0, DeclType::Color, reg::Diffuse}}, nullptr, handle))
        << device.LastError();
    std::unique_ptr<VertexBuffer> positions, colors;
    // Four vertices of four floats here, and four colour words of 4 bytes in the next buffer.
    ASSERT_TRUE(device.CreateVertexBuffer(4 * 16, 0, 0, Pool::Managed, positions));
    ASSERT_TRUE(device.CreateVertexBuffer(4 * 4, 0, 0, Pool::Managed, colors));
    float* p;
    ASSERT_TRUE(positions->Lock(0, 0, reinterpret_cast<void**>(&p), 0));
    // A 10x10 quad in strip order, shifted by half a pixel as in Quad. The fourth number of each
    // corner is rhw.
    const float quad[16] = {-0.5f, -0.5f, 0, 1, 9.5f, -0.5f, 0, 1, -0.5f, 9.5f, 0, 1, 9.5f, 9.5f, 0, 1};
    std::memcpy(p, quad, sizeof quad);
    ASSERT_TRUE(positions->Unlock());
    uint32_t* c;
    ASSERT_TRUE(colors->Lock(0, 0, reinterpret_cast<void**>(&c), 0));
    for (int i = 0; i < 4; ++i) {
        c[i] = 0xFF208040u;
    }
    ASSERT_TRUE(colors->Unlock());
    // Selects the declaration made above; this call also takes the FVF codes used by other tests.
    ASSERT_TRUE(device.SetVertexShader(handle));
    // The strides are separate: 16 bytes from one position to the next, 4 from one colour to the
    // next. Both streams advance by the same vertex number.
    ASSERT_TRUE(device.SetStreamSource(0, positions.get(), 16));
    ASSERT_TRUE(device.SetStreamSource(1, colors.get(), 4));
    ASSERT_TRUE(device.SetTexture(0, nullptr));
    ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device.BeginScene());
    ASSERT_TRUE(device.DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2)) << device.LastError();
    ASSERT_TRUE(device.EndScene());
    std::vector<uint8_t> px = Read();
    // All corners share one colour, so it must arrive unchanged. Column 10 is the first one
    // outside the quad.
    EXPECT_EQ(At(px, 5, 5), 0xFF208040u);
    EXPECT_EQ(At(px, 10, 5), 0xFF000000u);
}

TEST_F(GlDeviceTest, CubeMapsAreSampledByDirection) {
    std::unique_ptr<Texture> cube;
    ASSERT_TRUE(device.CreateCubeTexture(2, 1, 0, Format::X8R8G8B8, Pool::Managed, cube)) << device.LastError();
    // One colour per face in the order +x, -x, +y, -y, +z, -z, so the colour that shows names the
    // face that was sampled.
    const uint32_t colors[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    for (uint32_t face = 0; face < 6; ++face) {
        LockedRect r;
        ASSERT_TRUE(cube->LockCubeRect(static_cast<CubeFace>(face), 0, r, 0));
        // A face of 2x2 texels, all filled with one colour, so the place hit within the face does
        // not matter.
        for (int i = 0; i < 4; ++i) {
            reinterpret_cast<uint32_t*>(r.bits)[i] = colors[face];
        }
        ASSERT_TRUE(cube->UnlockCubeRect(static_cast<CubeFace>(face), 0));
    }
    ASSERT_TRUE(device.SetTexture(0, cube.get()));
    struct V {
        float x, y, z, rhw;
        float u, v, w;
    };
    struct Case {
        float dx, dy, dz;
        uint32_t expect;
    };
    // The directions pick a positive and two negative axes, which is enough to expose a swapped
    // pair or a face order of another kind.
    for (Case k : {Case{1, 0, 0, colors[0]}, Case{0, -1, 0, colors[3]}, Case{0, 0, -1, colors[5]}}) {
        // All four corners carry the same direction, so interpolation cannot change it and the
        // whole quad samples one point of the cube.
        V v[4] = {{-0.5f, -0.5f, 0, 1, k.dx, k.dy, k.dz},
                  {7.5f, -0.5f, 0, 1, k.dx, k.dy, k.dz},
                  {-0.5f, 7.5f, 0, 1, k.dx, k.dy, k.dz},
                  {7.5f, 7.5f, 0, 1, k.dx, k.dy, k.dz}};
        // Texture coordinates have two parts unless told otherwise; TexCoordSize3 widens set 0 to
        // the three of V, and without it the vertex layout would not match the stride.
        ASSERT_TRUE(device.SetVertexShader(fvf::XyzRhw | fvf::Tex1 | fvf::TexCoordSize3(0)));
        ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
        ASSERT_TRUE(device.BeginScene());
        ASSERT_TRUE(device.DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(V))) << device.LastError();
        ASSERT_TRUE(device.EndScene());
        EXPECT_EQ(At(Read(), 3, 3), k.expect);
    }
}

TEST_F(GlDeviceTest, LinearFogMixesTowardsTheFogColourByEyeDistance) {
    ASSERT_TRUE(device.SetTransform(TransformType::Projection, Perspective()));
    device.SetRenderState(RenderState::FogEnable, true);
    device.SetRenderState(RenderState::FogColor, 0xFF0000FFu);
    // The distances are floating-point states and go through SetRenderStateF, unlike the enable
    // flag and the colour.
    device.SetRenderStateF(RenderState::FogStart, 0.0f);
    device.SetRenderStateF(RenderState::FogEnd, 20.0f);
    struct V {
        float x, y, z;
        uint32_t c;
    };
    // Every corner lies at depth 5, so fog worked out at the vertices and fog worked out at the
    // pixels must agree.
    V v[3] = {{-10, -10, 5, 0xFFFF0000u}, {0, 10, 5, 0xFFFF0000u}, {10, -10, 5, 0xFFFF0000u}};
    ASSERT_TRUE(device.SetVertexShader(fvf::Xyz | fvf::Diffuse));
    // Per vertex and per pixel: at depth 5 of 20 the factor is 0.75, so a quarter of the fog colour shows.
    for (auto [vertexMode, tableMode] : {std::pair{FogMode::Linear, FogMode::None}, {FogMode::None, FogMode::Linear}}) {
        // Both modes are set in both rounds, which switches off the one used before and keeps the
        // fog from being tested through the wrong path.
        device.SetRenderState(RenderState::FogVertexMode, vertexMode);
        device.SetRenderState(RenderState::FogTableMode, tableMode);
        ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
        ASSERT_TRUE(device.BeginScene());
        ASSERT_TRUE(device.DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, sizeof(V)));
        ASSERT_TRUE(device.EndScene());
        uint32_t got = At(Read(), 32, 24);
        // Red keeps 255 * 0.75 = 191.25 and the blue fog adds 255 * 0.25 = 63.75.
        EXPECT_NEAR(static_cast<int>((got >> 16) & 0xFF), 191, 1);
        EXPECT_NEAR(static_cast<int>(got & 0xFF), 64, 1);
    }
}

TEST_F(GlDeviceTest, RenderTargetRoundTripKeepsTheTopRowOnTop) {
    std::unique_ptr<Texture> rt;
    ASSERT_TRUE(device.CreateTexture(16, 16, 1, usage::RenderTarget, Format::A8R8G8B8, Pool::Default, rt))
        << device.LastError();
    // The window's own colour and depth surfaces are remembered here, as they have to be put back
    // before the texture can be sampled.
    Surface* back = device.GetRenderTarget();
    Surface* depth = device.GetDepthStencilSurface();
    // No depth surface goes with the small target, which is enough because SetUp switched the
    // depth test off.
    ASSERT_TRUE(device.SetRenderTarget(rt->GetSurfaceLevel(0), nullptr)) << device.LastError();
    ASSERT_TRUE(device.Clear(clear::Target, 0xFF0000FFu, 1.0f, 0));
    ASSERT_TRUE(device.BeginScene());
    Quad(0, 0, 16, 4, 0xFFFF0000u); // a red band along the top
    ASSERT_TRUE(device.EndScene());
    // Reading the target itself checks how it was drawn; the second half checks how it is sampled.
    // Row 3 is the last red row, so row 4 must already be blue.
    std::vector<uint8_t> target = Read(rt->GetSurfaceLevel(0));
    EXPECT_EQ(At(target, 5, 0, 16), 0xFFFF0000u);
    EXPECT_EQ(At(target, 5, 4, 16), 0xFF0000FFu);

    // The texture must stop being the render target before it is bound as a source, since a draw
    // may not read the image it is writing.
    ASSERT_TRUE(device.SetRenderTarget(back, depth));
    ASSERT_TRUE(device.SetTexture(0, rt.get()));
    ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device.BeginScene());
    Quad(0, 0, 16, 16, 0xFFFFFFFFu);
    ASSERT_TRUE(device.EndScene());
    std::vector<uint8_t> p = Read();
    // GL counts rows from the bottom, so a missing flip on either the drawing or the sampling side
    // would put the red band at the lower edge of this copy.
    EXPECT_EQ(At(p, 5, 1), 0xFFFF0000u);
    EXPECT_EQ(At(p, 5, 10), 0xFF0000FFu);
    // Unbound before the next target is made, so later drawing does not refer to this texture.
    ASSERT_TRUE(device.SetTexture(0, nullptr));

    // The shadow map's 16-bit target.
    std::unique_ptr<Texture> shadow;
    ASSERT_TRUE(device.CreateTexture(8, 8, 1, usage::RenderTarget, Format::R5G6B5, Pool::Default, shadow));
    ASSERT_TRUE(device.SetRenderTarget(shadow->GetSurfaceLevel(0), nullptr));
    ASSERT_TRUE(device.Clear(clear::Target, 0xFFFFFFFFu, 1.0f, 0));
    // White is used because it survives the trip through 5:6:5 exactly: full bits in each channel
    // expand to 0xFF again.
    EXPECT_EQ(At(Read(shadow->GetSurfaceLevel(0)), 3, 3, 8), 0xFFFFFFFFu);
    // The back buffer is restored before the two textures go out of scope, so the device is not
    // left drawing into a surface that no longer exists.
    ASSERT_TRUE(device.SetRenderTarget(back, depth));
}

TEST_F(GlDeviceTest, VertexAndPixelProgramsFollowTheGlslConventions) {
    // The program reads vertex registers v0 and v5 and constants c[0] to c[4], and writes position
    // and diffuse colour. Each dot product takes one constant as a row of the matrix, which is why
    // the matrix is uploaded transposed.
    const char* vs = R"(
void VertexMain() {
    oPos = vec4(dot(v0, c[0]), dot(v0, c[1]), dot(v0, c[2]), dot(v0, c[3]));
    oD0 = v5 * c[4];
}
)";
    uint32_t handle;
    // The last number of an entry is the register: the three floats go to v0, and the colour 12
    // bytes further on goes to v5. The missing fourth part of v0 counts as 1, which the last row
    // of the matrix turns into w.
    ASSERT_TRUE(device.CreateVertexShader({{0, 0, DeclType::Float3, 0}, {0, 12, DeclType::Color, 5}}, vs, handle))
        << device.LastError();
    // In a pixel program v0 is the interpolated diffuse colour, not the vertex position, and c[1]
    // belongs to a separate set of constants from the vertex program's.
    const char* ps = "vec4 PixelMain() { return vec4(v0.rgb, 1.0) + c[1]; }";
    uint32_t pixel;
    ASSERT_TRUE(device.CreatePixelShader(ps, pixel)) << device.LastError();
    // A broken source must be refused with a message that says why, and the device must go on
    // working afterwards.
    EXPECT_FALSE(device.CreatePixelShader("vec4 PixelMain() { return undefined; }", pixel));
    EXPECT_NE(device.LastError().find("does not compile"), std::string::npos);
    // The failed call was given the same variable, so the program is created again and the draw
    // does not depend on what that call left in it.
    ASSERT_TRUE(device.CreatePixelShader(ps, pixel));
    // Identity transform written transposed, colour scale (1, 0.5, 1, 1), pixel bias of 0.25 blue.
    const float constants[5][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0.5f, 1, 1}};
    // The count is in registers of four floats: five here, four for the matrix and one for the
    // colour scale.
    ASSERT_TRUE(device.SetVertexShaderConstant(0, &constants[0][0], 5));
    const float bias[4] = {0, 0, 0.25f, 0};
    ASSERT_TRUE(device.SetPixelShaderConstant(1, bias, 1));
    ASSERT_TRUE(device.SetVertexShader(handle));
    ASSERT_TRUE(device.SetPixelShader(pixel));
    struct V {
        float x, y, z;
        uint32_t c;
    };
    // One oversized triangle covers the whole screen: its long edge runs from (-1, 3) to (3, -1),
    // passing through the corner at (1, 1).
    V v[3] = {{-1, -1, 0.5f, 0xFF80FF00u}, {-1, 3, 0.5f, 0xFF80FF00u}, {3, -1, 0.5f, 0xFF80FF00u}};
    ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device.BeginScene());
    ASSERT_TRUE(device.DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, sizeof(V))) << device.LastError();
    ASSERT_TRUE(device.EndScene());
    uint32_t got = At(Read(), 10, 10);
    // Red is scaled by 1 and stays 0x80. Green is halved from 255 to 127.5, and blue is nothing
    // but the bias, 0.25 * 255 = 63.75, so those two are allowed a step of rounding.
    EXPECT_EQ((got >> 16) & 0xFF, 0x80u);
    EXPECT_NEAR(static_cast<int>((got >> 8) & 0xFF), 128, 1);
    EXPECT_NEAR(static_cast<int>(got & 0xFF), 64, 1);
}

TEST_F(GlDeviceTest, BuffersDrawIndexedWithABaseVertex) {
    std::unique_ptr<VertexBuffer> vb;
    std::unique_ptr<IndexBuffer> ib;
    ASSERT_TRUE(device.CreateVertexBuffer(8 * sizeof(ScreenVertex), usage::WriteOnly | usage::Dynamic, ScreenFvf,
                                          Pool::Default, vb));
    ASSERT_TRUE(device.CreateIndexBuffer(6 * 2, usage::WriteOnly, Format::Index16, Pool::Managed, ib));
    ScreenVertex* v;
    // Discard gives up the old contents, so all eight vertices must be written before the buffer
    // is used.
    ASSERT_TRUE(vb->Lock(0, 0, reinterpret_cast<void**>(&v), lock::Discard));
    // Writes a 10x10 quad at (x, y) in the order top left, top right, bottom left, bottom right;
    // the index list below depends on that order.
    auto quad = [](ScreenVertex* q, float x, float y, uint32_t c) {
        q[0] = {x - 0.5f, y - 0.5f, 0, 1, c, 0, 0};
        q[1] = {x + 9.5f, y - 0.5f, 0, 1, c, 0, 0};
        q[2] = {x - 0.5f, y + 9.5f, 0, 1, c, 0, 0};
        q[3] = {x + 9.5f, y + 9.5f, 0, 1, c, 0, 0};
    };
    quad(v, 0, 0, 0xFFFF0000u);
    quad(v + 4, 20, 20, 0xFF00FF00u);
    ASSERT_TRUE(vb->Unlock());
    uint16_t* idx;
    ASSERT_TRUE(ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0));
    // Two triangles that share the edge between corners 1 and 2, both wound the same way.
    const uint16_t tris[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(idx, tris, sizeof tris);
    ASSERT_TRUE(ib->Unlock());
    ASSERT_TRUE(device.SetVertexShader(ScreenFvf));
    ASSERT_TRUE(device.SetStreamSource(0, vb.get(), sizeof(ScreenVertex)));
    // The base of 4 is added to every index, so 0 to 3 fetch vertices 4 to 7, the green quad.
    ASSERT_TRUE(device.SetIndices(ib.get(), 4));
    ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device.BeginScene());
    ASSERT_TRUE(device.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2)) << device.LastError();
    ASSERT_TRUE(device.EndScene());
    std::vector<uint8_t> p = Read();
    EXPECT_EQ(At(p, 25, 25), 0xFF00FF00u);
    // The red quad is in the same buffer at this spot. It would appear here if the base vertex
    // were ignored.
    EXPECT_EQ(At(p, 5, 5), 0xFF000000u);
    vb.reset(); // default-pool resources go before the device
}

TEST_F(GlDeviceTest, TextureOperationsCombineTheirArgumentsAsSpecified) {
    const uint32_t T = 0x99CC6633u, D = 0x668040BFu, F = 0x331AE64Du; // texture, diffuse, texture factor
    std::unique_ptr<Texture> tex;
    // A single texel, so every sample gives T whatever the filter or coordinates.
    ASSERT_TRUE(device.CreateTexture(1, 1, 1, 0, Format::A8R8G8B8, Pool::Managed, tex));
    LockedRect r;
    ASSERT_TRUE(tex->LockRect(0, r, 0));
    std::memcpy(r.bits, &T, 4);
    ASSERT_TRUE(tex->UnlockRect(0));
    ASSERT_TRUE(device.SetTexture(0, tex.get()));
    device.SetRenderState(RenderState::TextureFactor, F);
    // Channel 0 is red, 1 green and 2 blue, each as a number from 0 to 1; alpha is taken apart by
    // the next helper.
    auto ch = [](uint32_t c, int i) { return static_cast<float>((c >> (16 - 8 * i)) & 0xFF) / 255.0f; };
    auto alpha = [](uint32_t c) { return static_cast<float>(c >> 24) / 255.0f; };
    struct Case {
        TextureOp op;
        uint32_t arg1;
        // Gives the expected value of one colour channel: first the channel of texture, diffuse
        // and factor, then the three alphas, which are the same for all channels.
        float (*f)(float t, float d, float f, float ta, float da, float fa);
    };
    const Case cases[] = {
        {TextureOp::SelectArg1, texarg::Texture, [](float t, float, float, float, float, float) { return t; }},
        {TextureOp::SelectArg2, texarg::Texture, [](float, float d, float, float, float, float) { return d; }},
        {TextureOp::Modulate, texarg::Texture, [](float t, float d, float, float, float, float) { return t * d; }},
        {TextureOp::Modulate2x, texarg::Texture,
         [](float t, float d, float, float, float, float) { return 2 * t * d; }},
        {TextureOp::Add, texarg::Texture, [](float t, float d, float, float, float, float) { return t + d; }},
        {TextureOp::AddSigned, texarg::Texture,
         [](float t, float d, float, float, float, float) { return t + d - 0.5f; }},
        {TextureOp::Subtract, texarg::Texture, [](float t, float d, float, float, float, float) { return t - d; }},
        {TextureOp::AddSmooth, texarg::Texture,
         [](float t, float d, float, float, float, float) { return t + d * (1 - t); }},
        {TextureOp::BlendDiffuseAlpha, texarg::Texture,
         [](float t, float d, float, float, float da, float) { return t * da + d * (1 - da); }},
        {TextureOp::BlendTextureAlpha, texarg::Texture,
         [](float t, float d, float, float ta, float, float) { return t * ta + d * (1 - ta); }},
        {TextureOp::BlendFactorAlpha, texarg::Texture,
         [](float t, float d, float, float, float, float fa) { return t * fa + d * (1 - fa); }},
        {TextureOp::ModulateAlphaAddColor, texarg::Texture,
         [](float t, float d, float, float ta, float, float) { return t + ta * d; }},
        {TextureOp::ModulateInvAlphaAddColor, texarg::Texture,
         [](float t, float d, float, float ta, float, float) { return (1 - ta) * d + t; }},
        {TextureOp::MultiplyAdd, texarg::Texture,
         [](float t, float d, float f, float, float, float) { return f + t * d; }},
        {TextureOp::Lerp, texarg::Texture,
         [](float t, float d, float f, float, float, float) { return f * t + (1 - f) * d; }},
        {TextureOp::Modulate, texarg::Texture | texarg::Complement,
         [](float t, float d, float, float, float, float) { return (1 - t) * d; }},
        {TextureOp::Modulate, texarg::Texture | texarg::AlphaReplicate,
         [](float, float d, float, float ta, float, float) { return ta * d; }},
    };
    for (const Case& c : cases) {
        device.SetStageState(0, StageState::ColorOp, c.op);
        // The third argument is used by MultiplyAdd and Lerp. Setting all the arguments in each
        // round keeps the complement or alpha-replicate flag of one case out of the next.
        device.SetStageState(0, StageState::ColorArg0, texarg::TFactor);
        device.SetStageState(0, StageState::ColorArg1, c.arg1);
        device.SetStageState(0, StageState::ColorArg2, texarg::Diffuse);
        ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
        ASSERT_TRUE(device.BeginScene());
        Quad(0, 0, 4, 4, D);
        ASSERT_TRUE(device.EndScene());
        uint32_t got = At(Read(), 1, 1);
        for (int i = 0; i < 3; ++i) {
            // The stage holds its result between 0 and 1. Modulate gives red 204 * 128 / 255 =
            // 102; Add would reach 332 and stops at 255; Subtract gives blue 51 - 191 and stops at
            // 0.
            float e = std::clamp(c.f(ch(T, i), ch(D, i), ch(F, i), alpha(T), alpha(D), alpha(F)), 0.0f, 1.0f);
            EXPECT_NEAR(static_cast<int>((got >> (16 - 8 * i)) & 0xFF), static_cast<int>(std::lround(e * 255)), 1)
                << "op " << static_cast<int>(c.op) << " arg " << c.arg1 << " channel " << i;
        }
    }
    // The dot product of the signed colours goes to every channel, alpha included.
    device.SetStageState(0, StageState::ColorOp, TextureOp::DotProduct3);
    device.SetStageState(0, StageState::ColorArg1, texarg::Texture);
    ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device.BeginScene());
    Quad(0, 0, 4, 4, D);
    ASSERT_TRUE(device.EndScene());
    float dot = 0;
    for (int i = 0; i < 3; ++i) {
        // Colours stand for signed numbers here, 0 to 255 meaning -1 to 1. The sum is about 0.002
        // + 0.100 - 0.299 = -0.197, which the clamp turns into 0.
        dot += (ch(T, i) * 2 - 1) * (ch(D, i) * 2 - 1);
    }
    int e = static_cast<int>(std::lround(std::clamp(dot, 0.0f, 1.0f) * 255));
    uint32_t got = At(Read(), 1, 1);
    EXPECT_NEAR(static_cast<int>(got & 0xFF), e, 1);
    // The alpha operation is still Modulate, which by itself would give 153 * 102 / 255 = 61. Zero
    // here shows that the dot product replaced it.
    EXPECT_NEAR(static_cast<int>(got >> 24), e, 1);
}

TEST_F(GlDeviceTest, TextureWrappingTakesTheShorterWayRound) {
    std::unique_ptr<Texture> tex;
    ASSERT_TRUE(device.CreateTexture(4, 1, 1, 0, Format::A8R8G8B8, Pool::Managed, tex));
    LockedRect r;
    ASSERT_TRUE(tex->LockRect(0, r, 0));
    const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    std::memcpy(r.bits, texels, sizeof texels);
    ASSERT_TRUE(tex->UnlockRect(0));
    ASSERT_TRUE(device.SetTexture(0, tex.get()));
    // u runs from 0.8 on the left to 0.2 on the right: wrapped, that is 0.8 up to 1.2.
    const float x0 = -0.5f, x1 = 15.5f, y0 = -0.5f, y1 = 7.5f;
    // v is constant, so the colour changes from left to right only, and u alone decides the texel.
    ScreenVertex v[4] = {{x0, y1, 0, 1, 0xFFFFFFFFu, 0.8f, 0.5f},
                         {x0, y0, 0, 1, 0xFFFFFFFFu, 0.8f, 0.5f},
                         {x1, y1, 0, 1, 0xFFFFFFFFu, 0.2f, 0.5f},
                         {x1, y0, 0, 1, 0xFFFFFFFFu, 0.2f, 0.5f}};
    ASSERT_TRUE(device.SetVertexShader(ScreenFvf));
    for (uint32_t wrapU : {0u, 1u}) {
        // Bit 0 asks for wrapping in u. The same vertices are drawn without it and then with it.
        device.SetRenderState(RenderState::Wrap0, wrapU);
        ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
        ASSERT_TRUE(device.BeginScene());
        ASSERT_TRUE(device.DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(ScreenVertex)))
            << device.LastError();
        ASSERT_TRUE(device.EndScene());
        std::vector<uint8_t> p = Read();
        // Pixel 2 is 2.5/16 of the way across. Straight interpolation gives u = 0.8 - 0.6 * 0.156
        // = 0.71, the third texel; the short way gives 0.8 + 0.4 * 0.156 = 0.86, the fourth.
        EXPECT_EQ(At(p, 2, 4), wrapU ? 0xFFFFFFFFu : 0xFF0000FFu);
        // At 13.5/16 the straight path has come down to 0.29, the second texel, while the wrapped
        // one has passed 1 to 1.14 and starts again at the first.
        EXPECT_EQ(At(p, 13, 4), wrapU ? 0xFFFF0000u : 0xFF00FF00u);
    }
}

TEST_F(GlDeviceTest, StencilMarksLimitLaterDrawing) {
    ASSERT_TRUE(device.Clear(clear::Target | clear::Stencil, 0xFF000000u, 1.0f, 0));
    device.SetRenderState(RenderState::StencilEnable, true);
    // The first quad passes everywhere and writes the reference, 1, over the cleared 0 in its 8x8
    // pixels.
    device.SetRenderState(RenderState::StencilFunc, Cmp::Always);
    device.SetRenderState(RenderState::StencilRef, 1u);
    device.SetRenderState(RenderState::StencilPass, StencilOp::Replace);
    ASSERT_TRUE(device.BeginScene());
    Quad(8, 8, 8, 8, 0xFF0000FFu);
    // From here a pixel is drawn where the stencil equals 1, and Keep leaves the marks alone. The
    // reference is still 1 from before.
    device.SetRenderState(RenderState::StencilFunc, Cmp::Equal);
    device.SetRenderState(RenderState::StencilPass, StencilOp::Keep);
    Quad(0, 0, Width, Height, 0xFFFFFFFFu);
    ASSERT_TRUE(device.EndScene());
    std::vector<uint8_t> p = Read();
    // White over the blue shows that the second quad passed in the marked square; the other probe,
    // outside it, must keep the clear colour.
    EXPECT_EQ(At(p, 10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(At(p, 30, 30), 0xFF000000u);
}

TEST_F(GlDeviceTest, WorldSpaceClipPlaneCutsFixedFunctionDrawing) {
    ASSERT_TRUE(device.SetTransform(TransformType::Projection, Perspective()));
    // The plane keeps points where 1 * x + 0 * y + 0 * z + 0 is not negative, the right half of
    // the world.
    const float keepRight[4] = {1, 0, 0, 0};
    ASSERT_TRUE(device.SetClipPlane(0, keepRight));
    // The state is a set of bits, one for each plane: 1 switches on plane 0.
    device.SetRenderState(RenderState::ClipPlaneEnable, 1u);
    struct V {
        float x, y, z;
        uint32_t c;
    };
    // At depth 5 the corners project to +-4, far outside the view, so without the plane both
    // probes would be white.
    V v[3] = {{-20, -20, 5, 0xFFFFFFFFu}, {0, 20, 5, 0xFFFFFFFFu}, {20, -20, 5, 0xFFFFFFFFu}};
    ASSERT_TRUE(device.SetVertexShader(fvf::Xyz | fvf::Diffuse));
    ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device.BeginScene());
    ASSERT_TRUE(device.DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, sizeof(V)));
    ASSERT_TRUE(device.EndScene());
    std::vector<uint8_t> p = Read();
    // World x = 0 projects to the middle of the screen, near column 32. The probes lie four
    // columns to either side of it.
    EXPECT_EQ(At(p, 36, 30), 0xFFFFFFFFu);
    EXPECT_EQ(At(p, 28, 30), 0xFF000000u);
}

TEST_F(GlDeviceTest, PointSpritesSpreadTheTextureTopLeftFirst) {
    std::unique_ptr<Texture> tex;
    ASSERT_TRUE(device.CreateTexture(2, 2, 1, 0, Format::A8R8G8B8, Pool::Managed, tex));
    LockedRect r;
    ASSERT_TRUE(tex->LockRect(0, r, 0));
    const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (int y = 0; y < 2; ++y) {
        // Copied row by row, 8 bytes for two texels, because the pitch may be larger than that.
        std::memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch, texels + y * 2, 8);
    }
    ASSERT_TRUE(tex->UnlockRect(0));
    ASSERT_TRUE(device.SetTexture(0, tex.get()));
    device.SetRenderState(RenderState::PointSpriteEnable, true);
    // The point is 8 pixels wide around (20, 20), so the four texels meet at its centre and the
    // probes at 17 and 22 fall in different quarters.
    device.SetRenderStateF(RenderState::PointSize, 8.0f);
    // Its texture coordinates are 0, 0. Coordinates must be generated across the sprite; with the
    // vertex's own, all four probes would show the red texel.
    ScreenVertex point = {20, 20, 0, 1, 0xFFFFFFFFu, 0, 0};
    ASSERT_TRUE(device.SetVertexShader(ScreenFvf));
    ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device.BeginScene());
    ASSERT_TRUE(device.DrawPrimitiveUP(PrimitiveType::PointList, 1, &point, sizeof point));
    ASSERT_TRUE(device.EndScene());
    std::vector<uint8_t> p = Read();
    EXPECT_EQ(At(p, 17, 17), 0xFFFF0000u);
    EXPECT_EQ(At(p, 22, 17), 0xFF00FF00u);
    EXPECT_EQ(At(p, 17, 22), 0xFF0000FFu);
    EXPECT_EQ(At(p, 22, 22), 0xFFFFFFFFu);
}

// The texture stages' program is chosen per draw by how each stage reads its coordinates and by the specular
// switch: draws that differ only in those, one after the other, each get their own result.
TEST_F(GlDeviceTest, ProjectedCoordinatesAndTheSpecularAddFollowEachDraw) {
    std::unique_ptr<Texture> tex;
    ASSERT_TRUE(device.CreateTexture(2, 1, 1, 0, Format::A8R8G8B8, Pool::Managed, tex));
    LockedRect r;
    ASSERT_TRUE(tex->LockRect(0, r, 0));
    const uint32_t texels[2] = {0xFFFF0000u, 0xFF00FF00u}; // red left, green right
    std::memcpy(r.bits, texels, sizeof texels);
    ASSERT_TRUE(tex->UnlockRect(0));
    ASSERT_TRUE(device.SetTexture(0, tex.get()));
    // Nearest-texel sampling keeps the two colours apart. A linear filter could mix red and green
    // at u 0.15 or 0.6.
    device.SetStageState(0, StageState::MinFilter, static_cast<uint32_t>(TextureFilter::Point));
    device.SetStageState(0, StageState::MagFilter, static_cast<uint32_t>(TextureFilter::Point));
    ASSERT_TRUE(device.SetTransform(TransformType::Projection, Perspective()));
    struct V {
        float x, y, z;
        // The specular colour of the vertices has blue 0x40 and nothing else, so the added
        // highlight can be told from the texture's red and green.
        uint32_t diffuse, specular;
        float u, v;
    };
    // Everywhere (0.6, 4): the plain stage reads the right texel, the projected one 0.6 / 4 on the left.
    const V quad[4] = {{-20, -20, 5, 0xFFFFFFFFu, 0xFF000040u, 0.6f, 4},
                       {-20, 20, 5, 0xFFFFFFFFu, 0xFF000040u, 0.6f, 4},
                       {20, -20, 5, 0xFFFFFFFFu, 0xFF000040u, 0.6f, 4},
                       {20, 20, 5, 0xFFFFFFFFu, 0xFF000040u, 0.6f, 4}};
    // The order of the codes follows the fields of V: position, diffuse, specular, then the
    // coordinates.
    ASSERT_TRUE(device.SetVertexShader(fvf::Xyz | fvf::Diffuse | fvf::Specular | fvf::Tex1));
    const struct {
        // Projected divides by the last coordinate in use, here the second of two: 0.6 / 4 = 0.15
        // lands on red. The table changes one switch or both at a time and ends with its first
        // case, which fails if a program from an earlier draw is kept.
        uint32_t flags;
        bool specular;
        uint32_t expected;
    } cases[] = {
        {ttf::Disable, false, 0xFF00FF00u},
        {ttf::Count2 | ttf::Projected, false, 0xFFFF0000u},
        {ttf::Count2, false, 0xFF00FF00u},
        {ttf::Count2 | ttf::Projected, true, 0xFFFF0040u},
        {ttf::Disable, true, 0xFF00FF40u},
        {ttf::Disable, false, 0xFF00FF00u},
    };
    for (const auto& c : cases) {
        device.SetStageState(0, StageState::TextureTransformFlags, c.flags);
        device.SetRenderState(RenderState::SpecularEnable, c.specular);
        ASSERT_TRUE(device.Clear(clear::Target, 0xFF000000u, 1.0f, 0));
        ASSERT_TRUE(device.BeginScene());
        ASSERT_TRUE(device.DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(V))) << device.LastError();
        ASSERT_TRUE(device.EndScene());
        EXPECT_EQ(At(Read(), Width / 2, Height / 2), c.expected)
            << "flags " << c.flags << " specular " << c.specular;
    }
}

TEST_F(GlDeviceTest, MultisampledBackBufferResolvesForReadback) {
    // The device from SetUp has a plain back buffer, so it is released and built again on the same
    // window. The order is that of TearDown: first the context, then the device.
    device.DoneCurrent();
    device.ReleaseDevice();
    PresentParams p;
    p.backBufferWidth = Width;
    p.backBufferHeight = Height;
    p.multiSample = 4;
    ASSERT_TRUE(device.CreateDevice(window, p)) << device.LastError();
    ASSERT_TRUE(device.MakeCurrent()) << device.LastError();
    // The new device starts from its default state, so the settings this quad needs are made
    // again.
    device.SetRenderState(RenderState::Lighting, false);
    device.SetRenderState(RenderState::CullMode, CullMode::None);
    ASSERT_TRUE(device.Clear(clear::Target | clear::ZBuffer, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device.BeginScene());
    Quad(4, 4, 8, 8, 0xFF00FF00u);
    ASSERT_TRUE(device.EndScene());
    std::vector<uint8_t> px = Read();
    // Pixel (6, 6) is well inside the quad, which runs from 4 to 11. Its samples all have the same
    // colour, so averaging them gives that colour exactly.
    EXPECT_EQ(At(px, 6, 6), 0xFF00FF00u);
    EXPECT_EQ(At(px, 20, 20), 0xFF000000u);
    EXPECT_TRUE(device.Present());
}

TEST_F(GlDeviceTest, ResetFromTheWindowThreadTakesEffectOnTheDrawingThread) {
    // A GL context can be current on one thread at a time, so this thread must let go before the
    // drawing thread can take it.
    device.DoneCurrent();
    // Starts from a copy of the present settings, so the size is the one thing that differs.
    PresentParams bigger = device.GetPresentParams();
    bigger.backBufferWidth = 80;
    bigger.backBufferHeight = 60;
    // This thread uses the device at its old size first, so the later reset meets a context that
    // has already been used elsewhere.
    std::thread drawing([&] {
        ASSERT_TRUE(device.MakeCurrent());
        ASSERT_TRUE(device.Clear(clear::Target, 0xFF112233u, 1.0f, 0));
        device.DoneCurrent();
    });
    // The join ensures that the drawing thread has finished and released the context before the
    // reset begins.
    drawing.join();
    // Called while no thread holds the context. The new size is checked on the next thread, after
    // it has made the context current.
    ASSERT_TRUE(device.ResetDevice(bigger)) << device.LastError();
    std::thread again([&] {
        ASSERT_TRUE(device.MakeCurrent());
        ASSERT_TRUE(device.Clear(clear::Target, 0xFF445566u, 1.0f, 0));
        std::vector<uint8_t> p;
        uint32_t w, h;
        ASSERT_TRUE(device.ReadSurface(device.GetBackBuffer(), p, w, h));
        EXPECT_EQ(w, 80u);
        // The last pixel of the larger buffer, which did not exist at 64x48. The width of 80 has
        // to be passed, as At would otherwise count rows of 64.
        EXPECT_EQ(At(p, 79, 59, 80), 0xFF445566u);
        EXPECT_TRUE(device.Present());
        device.DoneCurrent();
    });
    again.join();
    // The context is taken back because TearDown, on this thread, expects to release it.
    ASSERT_TRUE(device.MakeCurrent());
}

} // namespace
